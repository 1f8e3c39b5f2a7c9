// The "Netiquette" page (the composer's warnings) and the "Confirmations"
// page (the questions a "Don't ask me this again" can switch off). A set
// bit of DisabledWarnings or DisabledConfirmations switches its warning or
// question off; an entry is checked while its bit is clear.

#include "settings/ConfigDialog.h"

#include "widgets/kQGroupBox.h"

#include <QBoxLayout>

// Shows two bit masks as lists of check boxes, one mask to a page. The method supplies only the
// tables of texts and bits and passes them to addBitList with the option's key. A bit has its
// meaning only within its own option, so the same number differs between the tables: 0x40000 is
// the tab check in one and template deletion in the other. Each value is a single bit and occurs
// once in its table.
void ConfigDialog::buildNetiquettePages()
{
    QBoxLayout *page = addPage(tr("Netiquette"), 80);
    auto *warnings = new kQGroupBox(false, tr("Message Netiquette Checks"));
    // The stored meaning hangs on the number and not on the position, so entries may move but must
    // keep their bits. For example, a stored 0x10020 is 0x10000 plus 0x20, so the checks for no
    // content and for only quoted text are unchecked and the rest are checked.
    addBitList(
            warnings, Cfg::DisabledWarnings,
            {{QT_TR_NOOP("Warn if message contains tab characters"), 0x40000},
             {QT_TR_NOOP("Warn if signature contains more than four lines"), 0x200000},
             {QT_TR_NOOP("Warn if message contains lines exceeding 1024 characters in length"),
              0x1000000},
             {QT_TR_NOOP("Warn if message contains lines exceeding 80 characters in length"),
              0x100000},
             {QT_TR_NOOP("Warn if reply typed above quoted text"), 0x4000000},
             {QT_TR_NOOP("Warn if message contains only quoted text"), 0x20},
             {QT_TR_NOOP("Warn if message has no content"), 0x10000},
             {QT_TR_NOOP("Warn if message has not been modified"), 0x10000000},
             {QT_TR_NOOP("Warn if posting rich text (HTML) to newsgroups"), 0x8000000},
             {QT_TR_NOOP("Warn if posting binaries to non-binary newsgroups"), 0x800000},
             {QT_TR_NOOP("Warn if cross-posting without setting followups"), 0x100},
             {QT_TR_NOOP("Warn if message is cross-posted to more than three newsgroups"), 0x200},
             {QT_TR_NOOP("Warn if message has no subject"), 0x2000000}});
    page->addWidget(warnings);

    // The variable now names the second page, so the warnings box has to be added before this
    // line.
    page = addPage(tr("Confirmations"), 90);
    auto *questions = new kQGroupBox(false, tr("Confirmations"));
    // With a stored 0x12, which is 0x10 plus 0x2, the two folder questions (unsubscribing and
    // deleting) are unchecked. A new question needs a bit not yet in this table: one used twice
    // would switch two questions together.
    addBitList(questions, Cfg::DisabledConfirmations,
               {{QT_TR_NOOP("Ask for confirmation before expunging deleted messages"), 0x8000},
                {QT_TR_NOOP("Ask for confirmation before saving files over existing ones"), 0x4000},
                {QT_TR_NOOP("Ask for confirmation before opening attachments"), 0x2000},
                {QT_TR_NOOP("Ask for confirmation before fetching images in messages"), 0x1},
                {QT_TR_NOOP("Ask for confirmation before following misleading links"), 0x20000},
                {QT_TR_NOOP("Ask for confirmation when unsubscribing from newsgroups"), 0x800000},
                {QT_TR_NOOP("Ask for confirmation when cancelling news articles"), 0x8},
                {QT_TR_NOOP("Ask for confirmation when catching up groups"), 0x4},
                {QT_TR_NOOP("Ask for confirmation when unsubscribing from folders"), 0x10},
                {QT_TR_NOOP("Ask for confirmation when deleting public keys"), 0x800},
                {QT_TR_NOOP("Ask for confirmation when deleting mailing lists"), 0x400},
                {QT_TR_NOOP("Ask for confirmation when deleting URLs"), 0x1000},
                {QT_TR_NOOP("Ask for confirmation when deleting junk mail addresses"), 0x200},
                {QT_TR_NOOP("Ask for confirmation when deleting identities"), 0x100},
                {QT_TR_NOOP("Ask for confirmation when deleting filters"), 0x80},
                {QT_TR_NOOP("Ask for confirmation when deleting contacts"), 0x40},
                {QT_TR_NOOP("Ask for confirmation when deleting accounts"), 0x20},
                {QT_TR_NOOP("Ask for confirmation when deleting folders"), 0x2},
                {QT_TR_NOOP("Ask for confirmation when deleting templates"), 0x40000},
                {QT_TR_NOOP("Ask for confirmation when deleting events"), 0x80000},
                {QT_TR_NOOP("Ask for confirmation when deleting event categories"), 0x100000}});
    page->addWidget(questions);
}
