/*
 * Deletes named header fields from raw message bytes by copying across the lines to keep; a list
 * of names runs as successive passes, each over the previous result.
 */
#include "message/HeaderRemoval.h"

#include "message/MessageText.h"

QByteArray removeHeader(const QByteArray &bytes, const QString &name, bool onlyFirst)
{
    // The colon keeps "To" from matching a longer name such as "Topic:".
    const QByteArray key = name.toLatin1().toLower() + ':';
    // Only the header part is split into lines: the body goes back as it
    // came, final line breaks included (a signed body must not change).
    const qsizetype blank = bytes.startsWith('\n') ? 0 : bytes.indexOf(QByteArrayView("\n\n"));
    // For "A: 1\n\nx" blank is 4, so this takes the five bytes "A: 1\n" and leaves the separator
    // out.
    const QByteArray headerPart = blank < 0 ? bytes : bytes.first(blank == 0 ? 0 : blank + 1);
    const QList<QByteArray> lines = splitLines(headerPart, true);

    QByteArray out;
    out.reserve(bytes.size());
    bool skipping = false;
    bool removedOne = false;
    for (const QByteArray &line : lines) {
        if (skipping) {
            if (line.startsWith(' ') || line.startsWith('\t'))
                continue;
            // No continuation, so this line is itself tested below: two matching fields in a row
            // can both go.
            skipping = false;
        }
        if (line.size() >= key.size() && line.first(key.size()).toLower() == key
            && !(onlyFirst && removedOne)) {
            skipping = true;
            removedOne = true;
            continue;
        }
        out += line;
        out += '\n';
    }
    if (blank >= 0) {
        out += '\n';
        out += QByteArrayView(bytes).sliced(blank == 0 ? 1 : blank + 2);
    }
    return out;
}

QByteArray removeHeaders(const QByteArray &bytes, const QStringList &names, bool onlyFirst)
{
    QByteArray out = bytes;
    for (const QString &name : names)
        out = removeHeader(out, name, onlyFirst);
    return out;
}
