// The text commands of the message editor: they work on the selection or
// on the text at the caret, each as one undo step, and do nothing where
// they do not apply (no selection, the document's edges, outside a table).
#include "viewer/MessageEdit.h"

#include "app/Config.h"
#include "message/Message.h"
#include "viewer/FindReplaceDialog.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {
const QChar RichLineSeparator(0x2028);

char16_t rot13Letter(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return u'a' + (c - u'a' + 13) % 26;
    if (c >= u'A' && c <= u'Z')
        return u'A' + (c - u'A' + 13) % 26;
    return c;
}

// The length of an HTML entity ("&amp;", "&#38;") at pos, 0 when none: a
// lone "&" in running text is text like any other.
int entityLength(const QString &text, int pos)
{
    const int limit = qMin<qsizetype>(text.size(), pos + 34);
    for (int i = pos + 1; i < limit; ++i) {
        const QChar c = text.at(i);
        if (c == u';')
            return i > pos + 1 ? i - pos + 1 : 0;
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'#')
            return 0;
    }
    return 0;
}

// Whether two blocks stand in the same frame and table cell: a deletion
// from one into the other would empty or merge cells.
bool inSameContainer(const QTextBlock &a, const QTextBlock &b)
{
    const QTextCursor first(a);
    const QTextCursor second(b);
    if (first.currentFrame() != second.currentFrame())
        return false;
    QTextTable *table = first.currentTable();
    return !table || table->cellAt(a.position()) == table->cellAt(b.position());
}

// Whether the whole selection lies in one cell or frame, so replacing its
// text keeps the structure around it.
bool selectionInOneContainer(const QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (!inSameContainer(first, block))
            return false;
        if (block == last)
            break;
    }
    return true;
}

QTextTable *tableAtCaret(const QTextCursor &cursor, QTextTableCell *cell)
{
    QTextTable *table = cursor.currentTable();
    if (table)
        *cell = table->cellAt(cursor);
    return table && cell->isValid() ? table : nullptr;
}
} // namespace

// ---- selection and search ----

QString MessageEdit::selectedPlainText() const
{
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

bool MessageEdit::find(bool again)
{
    return FindReplaceDialog::find(this, again, m_searchText, m_searchCaseSensitive,
                                   m_searchBackwards, m_searchWholeWords);
}

int MessageEdit::replace()
{
    return FindReplaceDialog::replace(this);
}

// ---- text commands ----

void MessageEdit::snip()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.beginEditBlock();
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const bool leading = selected.startsWith(QLatin1Char('\n'));
    const bool trailing = selected.endsWith(QLatin1Char('\n'));
    const int start = cursor.selectionStart();
    QString replacement = leading ? QStringLiteral("\n") : QString();
    replacement += QLatin1String("[snip]");
    if (trailing)
        replacement += QLatin1Char('\n');
    cursor.insertText(replacement);
    cursor.endEditBlock();
    // The caret stands right after the marker.
    cursor.setPosition(start + (leading ? 1 : 0) + 6);
    setTextCursor(cursor);
}

QString MessageEdit::rotated13(const QString &text, bool html)
{
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        if (html) {
            // Markup ("<b>", "&amp;") stays readable and keeps working.
            if (out.at(i) == u'<') {
                const int end = out.indexOf(QLatin1Char('>'), i);
                if (end < 0)
                    break;
                i = end;
                continue;
            }
            if (out.at(i) == u'&') {
                const int length = entityLength(out, i);
                if (length > 0) {
                    i += length - 1;
                    continue;
                }
            }
        }
        out[i] = QChar(rot13Letter(out.at(i).unicode()));
    }
    return out;
}

void MessageEdit::rot13()
{
    QTextCursor cursor = textCursor();
    // Across table cells the replacement would pour every cell into one.
    if (!cursor.hasSelection() || !selectionInOneContainer(cursor))
        return;
    const QString text = rotated13(cursor.selectedText(), m_contentIsHtml);
    const int start = cursor.selectionStart();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    // The same text stays selected, so a second ROT13 turns it back.
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MessageEdit::swapCase()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    if (cursor.atEnd())
        return;
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QString selected = cursor.selectedText();
    // A line break or an embedded object (an image) is stepped over, not
    // replaced, so the paragraph and the object stay as they are.
    const bool replaceable = !selected.isEmpty() && selected.at(0) != QChar::ParagraphSeparator
            && selected.at(0) != QChar::ObjectReplacementCharacter
            && selected.at(0) != RichLineSeparator
            && inSameContainer(document()->findBlock(cursor.selectionStart()),
                                document()->findBlock(cursor.selectionEnd()));
    if (replaceable) {
        // The first code point of the character; combining marks after it
        // stay. Letters whose other case is longer ("ß") keep their case.
        QList<uint> points = selected.toUcs4();
        const uint c = points.first();
        if (QChar::isUpper(c))
            points.first() = QChar::toLower(c);
        else if (QChar::isLower(c))
            points.first() = QChar::toUpper(c);
        const QString swapped = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()),
                                                  points.size());
        if (swapped != selected)
            cursor.insertText(swapped);
    }
    cursor.clearSelection();
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void MessageEdit::transpose()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    if (cursor.atStart() || cursor.atEnd())
        return;
    const int position = cursor.position();
    QTextCursor before = cursor;
    before.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    QTextCursor after = cursor;
    after.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QString first = before.selectedText();
    const QString second = after.selectedText();
    // Never across the edge of a table cell or frame, which a replacement
    // would merge or empty.
    const QTextBlock here = cursor.block();
    if (first.isEmpty() || second.isEmpty()
        || !inSameContainer(document()->findBlock(before.selectionStart()), here)
        || !inSameContainer(document()->findBlock(after.selectionEnd()), here)) {
        return;
    }
    cursor.beginEditBlock();
    cursor.setPosition(position - int(first.size()));
    cursor.setPosition(position + int(second.size()), QTextCursor::KeepAnchor);
    cursor.insertText(second + first);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void MessageEdit::replaceSignature(const QString &text)
{
    const int caret = textCursor().position();
    // The first line that is exactly "-- ": a paragraph, or a line inside
    // one (a rich-text line break).
    int separator = -1;
    for (QTextBlock block = document()->begin(); block.isValid() && separator < 0;
         block = block.next()) {
        const QString blockText = block.text();
        int lineStart = 0;
        for (const QString &line : blockText.split(RichLineSeparator)) {
            if (line == QLatin1String("-- ")) {
                separator = block.position() + lineStart;
                break;
            }
            lineStart += int(line.size()) + 1;
        }
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    if (separator >= 0)
        cursor.setPosition(separator);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    if (separator < 0)
        cursor.clearSelection();
    cursor.insertText(text);
    cursor.endEditBlock();
    QTextCursor back(document());
    back.setPosition(qBound(0, caret, document()->characterCount() - 1));
    setTextCursor(back);
}

// ---- rewrap ----

void MessageEdit::rewrap(int width)
{
    if (acceptRichText())
        return;
    QTextCursor cursor = textCursor();
    rewrapParagraph(cursor, width);
    setTextCursor(cursor);
}

void MessageEdit::rewrapParagraph(QTextCursor &cursor, int width)
{
    cursor.beginEditBlock();
    QString collected;
    int maxDepth = 0;
    int previousDepth = -1;
    bool stoppedAtLine = false;
    bool signature = false;
    // The paragraph ended at the edge of a table cell or frame rather than
    // at a line that was not taken.
    bool containerEnd = false;
    if (!cursor.atEnd()) {
        for (;;) {
            const QTextBlock block = cursor.block();
            const QTextBlock next = block.next();
            // The last line of a cell or frame is taken without its line
            // break, which no deletion may cross.
            const bool lastInContainer = !next.isValid() || !inSameContainer(block, next);
            cursor.setPosition(block.position());
            if (!lastInContainer)
                cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
            else
                cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            QString text = block.text();
            if (text == QLatin1String("-- ")) {
                signature = true;
                stoppedAtLine = true;
                break;
            }
            int depth = 0;
            while (text.startsWith(QLatin1Char('>'))) {
                text.remove(0, text.startsWith(QLatin1String("> ")) ? 2 : 1);
                ++depth;
            }
            if (previousDepth >= 0 && depth != previousDepth) {
                stoppedAtLine = true;
                break;
            }
            // A blank line or an indented one starts a new paragraph.
            if (text.trimmed().isEmpty() || text.at(0).isSpace()) {
                stoppedAtLine = true;
                break;
            }
            collected += text.trimmed() + QLatin1Char(' ');
            maxDepth = qMax(maxDepth, depth);
            previousDepth = depth;
            cursor.removeSelectedText();
            if (cursor.atEnd())
                break;
            if (lastInContainer) {
                containerEnd = true;
                break;
            }
        }
    }

    if (collected.trimmed().isEmpty()) {
        // Stopped at a line not taken: the caret is after it, so the next
        // rewrap goes on with the following line.
        cursor.clearSelection();
    } else {
        if (stoppedAtLine)
            cursor.setPosition(cursor.selectionStart());
        else
            cursor.clearSelection();
        const QString prefix = QStringLiteral("> ").repeated(maxDepth);
        const int room = width - int(prefix.size());
        while (collected.size() > room) {
            int lastBlank = -1;
            bool found = false;
            for (int i = 0; i < collected.size(); ++i) {
                const QChar c = collected.at(i);
                if (c == u' ' || c == u'\t')
                    lastBlank = i;
                if (i >= room && lastBlank >= 0) {
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            // A word longer than the room gets a line of its own, unsplit.
            const QString line = collected.left(lastBlank).trimmed();
            if (!line.isEmpty())
                cursor.insertText(prefix + line + QLatin1Char('\n'));
            collected.remove(0, lastBlank + 1);
        }
        if (!collected.trimmed().isEmpty()) {
            cursor.insertText(prefix + collected.trimmed()
                              + (containerEnd ? QString() : QStringLiteral("\n")));
        }
    }
    if (signature)
        cursor.movePosition(QTextCursor::End);
    cursor.endEditBlock();
}

// ---- tables ----

void MessageEdit::tableInsertColumn()
{
    QTextTableCell cell;
    if (QTextTable *table = tableAtCaret(textCursor(), &cell))
        table->insertColumns(cell.column(), 1);
}

void MessageEdit::tableInsertRow()
{
    QTextTableCell cell;
    if (QTextTable *table = tableAtCaret(textCursor(), &cell))
        table->insertRows(cell.row(), 1);
}

void MessageEdit::tableDeleteRow()
{
    QTextTableCell cell;
    if (QTextTable *table = tableAtCaret(textCursor(), &cell))
        table->removeRows(cell.row(), 1);
}

void MessageEdit::tableDeleteColumn()
{
    QTextTableCell cell;
    if (QTextTable *table = tableAtCaret(textCursor(), &cell))
        table->removeColumns(cell.column(), 1);
}

// ---- printing ----

QFont MessageEdit::printerHeaderFont()
{
    QFont font;
    if (!font.fromString(configString(Cfg::PrinterHeaderFont)))
        font.fromString(QStringLiteral("Helvetica,10"));
    return font;
}

void MessageEdit::insertPrintHeaderTable(const Message &message, QTextCursor &cursor)
{
    const QList<QPair<QString, QString>> pairs = message.headerSummary();
    if (pairs.isEmpty())
        return;
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setBackground(QColor(239, 239, 239));
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    format.setBottomMargin(18);
    format.setCellSpacing(1);
    format.setCellPadding(1);
    // The names' column as narrow as its text allows.
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 0),
                                      QTextLength(QTextLength::PercentageLength, 100)});
    QTextTable *table = cursor.insertTable(int(pairs.size()), 2, format);
    QTextCharFormat valueFormat;
    valueFormat.setFont(printerHeaderFont());
    QTextCharFormat nameFormat = valueFormat;
    nameFormat.setFontWeight(QFont::Bold);
    for (int row = 0; row < pairs.size(); ++row) {
        QTextCursor name = table->cellAt(row, 0).firstCursorPosition();
        // A column of width 0 breaks its text at every letter unless the
        // names are kept whole.
        QTextBlockFormat unbroken = name.blockFormat();
        unbroken.setNonBreakableLines(true);
        name.setBlockFormat(unbroken);
        name.insertText(pairs.at(row).first + QLatin1String(": "), nameFormat);
        QTextCursor value = table->cellAt(row, 1).firstCursorPosition();
        value.insertText(pairs.at(row).second, valueFormat);
    }
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}
