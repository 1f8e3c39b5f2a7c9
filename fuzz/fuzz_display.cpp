// Shows one message the way the viewer's views do: every text part's HTML
// laid out in the rich view's editor (its own resource answers, so nothing
// is read from the disk), every text highlighted by quote depth and links,
// links looked for at positions of each line, and the covered runs of a
// signature mapped onto the shown text and carried through the layout.

#include "message/Message.h"
#include "message/MessageStructure.h"
#include "viewer/MessageEdit.h"
#include "viewer/MessageHighlighter.h"
#include "viewer/SignatureCoverage.h"
#include "viewer/URLDetection.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QPlainTextDocumentLayout>
#include <QString>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// One editor and one plain document for the whole run, as the viewer keeps
// its views.
MessageEdit *richView()
{
    static MessageEdit *edit = [] {
        auto *created = new MessageEdit;
        created->resize(640, 480);
        return created;
    }();
    return edit;
}

void lookForLinks(const QString &text)
{
    // Every line, at its start, its middle and its end: the pattern never
    // crosses a line.
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(start, qMin<qsizetype>(end - start, 4096));
        for (const qsizetype at : {qsizetype(0), line.size() / 2, line.size() - 1}) {
            if (at < 0 || at >= line.size())
                continue;
            const QString url = URL::urlAt(line, int(at));
            (void)URL::schemePrefix(url);
            (void)URL::urlLengthAt(line, int(at));
        }
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Message message(bytes);
    (void)message.parse(true, false);
    const MessageStructure *structure = message.structure();
    if (!structure)
        return 0;
    const QByteArray working = message.workingText();
    // Covered runs as a signature would leave them: the middle third of
    // the working text.
    const QList<TextRange> ranges{{working.size() / 3, working.size() / 3}};
    MessageEdit *edit = richView();
    for (int n = 1; n <= structure->parts.size(); ++n) {
        const MessagePart &part = structure->parts.at(n - 1);
        if (part.kind != KindPlainText && part.kind != KindHtml && part.kind != KindOtherText)
            continue;
        QList<TextRange> covered;
        const QString text = partTextCovered(working, part, ranges, covered);
        for (const TextRange &range : covered) {
            if (range.start < 0 || range.length <= 0 || range.start + range.length > text.size())
                std::abort();
        }
        lookForLinks(text);

        QTextDocument plain;
        plain.setDocumentLayout(new QPlainTextDocumentLayout(&plain));
        MessageHighlighter highlighter;
        highlighter.setDocument(&plain);
        plain.setPlainText(text);
        (void)SignatureCoverage::uncoveredSelections(&plain, covered, Qt::white, true);

        if (part.kind == KindHtml) {
            edit->clear();
            qsizetype runs = 0;
            edit->setHtml(SignatureCoverage::markCoveredRuns(text, covered, runs));
            (void)edit->document()->documentLayout()->documentSize();
            if (const auto marked = SignatureCoverage::takeMarks(edit->document(), runs))
                (void)SignatureCoverage::uncoveredSelections(edit->document(), *marked,
                                                             Qt::white, false);
            (void)edit->toPlainText();
        }
    }
    return 0;
}
