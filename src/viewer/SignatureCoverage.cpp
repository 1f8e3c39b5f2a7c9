/*
 * Tracks which parts of an HTML message a signature covers, from the source to the finished
 * document, and shades the rest. Covered ranges are first bracketed in the HTML with two
 * private-use characters; once a document has been built from that HTML, the characters are found,
 * removed and turned into document positions. The number of runs from the first step must be
 * passed to the second, which returns no ranges at all if the marks do not match it. The shading
 * then works on the gaps between the ranges.
 */
#include "viewer/SignatureCoverage.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Each mark is a single UTF-16 unit, so it takes up exactly one document position; the arithmetic
// in takeMarks rests on that.
const QChar CoveredStart(0xE000);
const QChar CoveredEnd(0xE001);

// Where markup (a tag, a comment, a declaration) covers the position: its
// start, else -1. Read as Qt reads it: "<" opens markup only before a
// letter, "/", "!" or "?".
struct MarkupSpan
{
    qsizetype start;
    qsizetype end; // just after its ">", or the end of the text
};

// The spans come out ascending and without overlap, because each search resumes at the end of the
// last span; spanAt's binary search needs this order. Unclosed markup runs to the end of the text.
QList<MarkupSpan> markupSpans(const QString &html)
{
    QList<MarkupSpan> spans;
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype open = html.indexOf(QLatin1Char('<'), at);
        if (open < 0 || open + 1 >= html.size())
            break;
        const QChar next = html.at(open + 1);
        if (!next.isLetter() && next != QLatin1Char('/') && next != QLatin1Char('!')
            && next != QLatin1Char('?')) {
            at = open + 1;
            continue;
        }
        qsizetype close;
        // A comment may contain ">", so only "-->" ends it: "<!-- a > b -->" is one span.
        if (html.mid(open, 4) == QLatin1String("<!--")) {
            close = html.indexOf(QLatin1String("-->"), open + 4);
            close = close < 0 ? html.size() : close + 3;
        } else {
            close = html.indexOf(QLatin1Char('>'), open + 1);
            close = close < 0 ? html.size() : close + 1;
        }
        spans.append({open, close});
        at = close;
    }
    return spans;
}

// The span holding position (start < position < end), else null.
const MarkupSpan *spanAt(const QList<MarkupSpan> &spans, qsizetype position)
{
    // This finds the first span starting after the position, so only the one before it can hold
    // the position. With spans 0-3 and 10-14, position 12 yields the second; 10 and 14 yield null,
    // as a mark there cuts nothing.
    const auto it = std::upper_bound(
            spans.cbegin(), spans.cend(), position,
            [](qsizetype value, const MarkupSpan &span) { return value < span.start; });
    if (it == spans.cbegin())
        return nullptr;
    const MarkupSpan &span = *(it - 1);
    return position > span.start && position < span.end ? &span : nullptr;
}

bool isBlankOrBreak(QChar c)
{
    return c.isSpace() || c == QChar::ParagraphSeparator || c == QChar::LineSeparator
            || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 // frames
            || c == QChar::Nbsp;
}

} // namespace

// The ranges are offsets into html and are expected in ascending order. On return, runs counts the
// pairs really written, which may be fewer than the ranges given.
QString SignatureCoverage::markCoveredRuns(const QString &html, const QList<TextRange> &covered,
                                           qsizetype &runs)
{
    runs = 0;
    // The sender's own marks, written or as character references, are no
    // marks.
    static const QRegularExpression references(
            QStringLiteral("&#(?:[xX]0*[eE]00[01](?![0-9a-fA-F])|0*5734[45](?![0-9]))"));
    QString source = html;
    // One character replaces one character, so the offsets in the covered ranges stay valid.
    source.replace(CoveredStart, QChar::ReplacementCharacter);
    source.replace(CoveredEnd, QChar::ReplacementCharacter);
    const QList<MarkupSpan> spans = markupSpans(source);
    QString out;
    out.reserve(source.size() + 2 * covered.size());
    qsizetype copied = 0;
    for (const TextRange &range : covered) {
        qsizetype start = qBound<qsizetype>(0, range.start, source.size());
        qsizetype end = qBound<qsizetype>(start, range.start + range.length, source.size());
        // A run starts after markup it would cut and ends before it: the
        // covered text can only shrink.
        if (const MarkupSpan *span = spanAt(spans, start))
            start = span->end;
        if (const MarkupSpan *span = spanAt(spans, end))
            end = span->start;
        // Overlapping ranges are not marked twice: 0-10 and 5-15 become 0-10 and 10-15.
        if (start < copied)
            start = copied;
        // This also drops a range lying wholly inside a tag: for a tag at 4-20 and a range 6-12,
        // start has become 20 and end 4.
        if (end <= start)
            continue;
        out += QStringView(source).mid(copied, start - copied);
        out += CoveredStart;
        out += QStringView(source).mid(start, end - start);
        out += CoveredEnd;
        copied = end;
        ++runs;
    }
    out += QStringView(source).mid(copied);
    // References after the marks went in, so the offsets held; a reference
    // never spans a line, and runs start and end at lines.
    out.replace(references, QStringLiteral("&#xFFFD;"));
    return out;
}

std::optional<QList<TextRange>> SignatureCoverage::takeMarks(QTextDocument *document,
                                                              qsizetype runs)
{
    const QString raw = document->toRawText();
    QList<qsizetype> marks;
    bool paired = true;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != CoveredStart && c != CoveredEnd)
            continue;
        // Starts and ends alternate, a start first.
        if ((c == CoveredStart) != (marks.size() % 2 == 0))
            paired = false;
        marks.append(i);
    }
    // The marks are removed even when the check below fails, so they do not stay in the displayed
    // text.
    if (!marks.isEmpty()) {
        const bool undo = document->isUndoRedoEnabled();
        // With undo off, the removal is not recorded and cannot be undone to bring the marks back.
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        // Deleting from the last mark to the first keeps the positions still to be visited valid.
        for (qsizetype i = marks.size() - 1; i >= 0; --i) {
            cursor.setPosition(int(marks.at(i)));
            cursor.deleteChar();
        }
        cursor.endEditBlock();
        document->setUndoRedoEnabled(undo);
    }
    if (!paired || marks.size() != 2 * runs)
        return std::nullopt;
    QList<TextRange> covered;
    // Marks at 0, 6, 10 and 15 give the ranges 0-5 and 8-12 in the cleaned text.
    for (qsizetype i = 0; i < marks.size(); i += 2) {
        // Each mark taken out before this one moved it one place.
        const qsizetype start = marks.at(i) - i;
        const qsizetype end = marks.at(i + 1) - (i + 1);
        if (end > start)
            covered.append({start, end - start});
    }
    return covered;
}

QList<QTextEdit::ExtraSelection>
SignatureCoverage::uncoveredSelections(QTextDocument *document, const QList<TextRange> &covered,
                                       const QColor &background, bool fullWidth)
{
    QList<QTextEdit::ExtraSelection> selections;
    // The character count includes the closing paragraph separator, which is left out here.
    const QString raw = document->toRawText().left(qMax(0, document->characterCount() - 1));
    const auto shade = [&](qsizetype from, qsizetype to) {
        // Blanks at both ends of a gap are trimmed, so a gap of nothing but line breaks between
        // two covered runs gets no shading.
        while (from < to && isBlankOrBreak(raw.at(from)))
            ++from;
        while (to > from && isBlankOrBreak(raw.at(to - 1)))
            --to;
        if (from >= to)
            return;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(int(from));
        selection.cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        selection.format.setBackground(shadingColour(background));
        if (fullWidth)
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.format.setToolTip(
                QCoreApplication::translate("MsgViewer", "Not covered by the signature"));
        selections.append(selection);
    };
    // In a text of 20 characters with 5-10 and 12-15 covered, the gaps are 0-5, 10-12 and 15-20.
    // With no ranges, the whole text is one gap.
    qsizetype at = 0;
    for (const TextRange &range : covered) {
        const qsizetype start = qBound<qsizetype>(at, range.start, raw.size());
        shade(at, start);
        at = qBound<qsizetype>(start, range.start + range.length, raw.size());
    }
    shade(at, raw.size());
    return selections;
}

QColor SignatureCoverage::shadingColour(const QColor &background)
{
    return background.lightness() > 128 ? QColor(0xff, 0xe8, 0xb0) : QColor(0x5a, 0x44, 0x10);
}
