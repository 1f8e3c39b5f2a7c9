#include "program/SpellCheckUrls.h"

#include "composer/SpellChecker.h"
#include "viewer/URLDetection.h"

#include <QRegularExpression>

void installSpellCheckUrlFinder()
{
    setSpellCheckUrlFinder([](const QString &line) {
        // The same matches as the viewer's links, searched once from the
        // start of the line.
        QList<QPair<int, int>> spans;
        QRegularExpressionMatchIterator it = URL::pattern().globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedLength() > 0)
                spans.append({int(match.capturedStart()), int(match.capturedEnd())});
        }
        return spans;
    });
}
