/* The contact import's yardstick: Evolution's vCard parser (e-vcard) reads
 * every card of a file and every property of each card, its values and
 * parameters, as an importer that fills a contact from them would.
 *
 * Prints "<cards> <seconds>", timed from reading the file to the last
 * property, without the program's start-up.
 *
 * Usage: evcard_read FILE
 */
/* Its headers still name GTimeVal. */
#define GLIB_DISABLE_DEPRECATION_WARNINGS
#include <libebook-contacts/libebook-contacts.h>

#include <stdio.h>
#include <string.h>

/* Splits the text at each line that begins a card: e-vcard parses one card
 * from a string, as Evolution's own importer feeds it. */
static int read_cards(const char *text, gsize length, gsize *touched)
{
    int cards = 0;
    const char *end = text + length;
    const char *start = text;
    while (start < end) {
        const char *next = NULL;
        /* The next "BEGIN:VCARD" at a line start after this card's own. */
        const char *line = strchr(start, '\n');
        while (line && line + 1 < end) {
            if (g_ascii_strncasecmp(line + 1, "BEGIN:VCARD", 11) == 0) {
                next = line + 1;
                break;
            }
            line = strchr(line + 1, '\n');
        }
        const gsize size = (gsize)((next ? next : end) - start);
        gchar *card_text = g_strndup(start, size);
        EVCard *card = e_vcard_new_from_string(card_text);
        g_free(card_text);
        for (GList *a = e_vcard_get_attributes(card); a; a = a->next) {
            EVCardAttribute *attribute = a->data;
            *touched += strlen(e_vcard_attribute_get_name(attribute));
            for (GList *v = e_vcard_attribute_get_values(attribute); v; v = v->next)
                *touched += strlen(v->data);
            for (GList *p = e_vcard_attribute_get_params(attribute); p; p = p->next) {
                EVCardAttributeParam *param = p->data;
                *touched += strlen(e_vcard_attribute_param_get_name(param));
                for (GList *v = e_vcard_attribute_param_get_values(param); v; v = v->next)
                    *touched += strlen(v->data);
            }
        }
        g_object_unref(card);
        ++cards;
        start = next ? next : end;
    }
    return cards;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: evcard_read FILE\n");
        return 2;
    }
    const gint64 started = g_get_monotonic_time();
    gchar *text = NULL;
    gsize length = 0;
    if (!g_file_get_contents(argv[1], &text, &length, NULL)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    gsize touched = 0;
    const int cards = read_cards(text, length, &touched);
    g_free(text);
    const double seconds = (double)(g_get_monotonic_time() - started) / 1e6;
    printf("%d %.6f\n", cards, seconds);
    return touched > 0 ? 0 : 1;
}
