// The message editor's text commands (snip, ROT13, case swap, transposition,
// signature replacement, rewrap, tables), its content setters and keys, and
// the header table of a printed message.
#include "viewer/MessageEdit.h"

#include "app/Config.h"
#include "message/Message.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "viewer/MessageHighlighter.h"
#include "viewer/MessageSourceEdit.h"

#include <QComboBox>
#include <QDialog>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

using namespace Qt::Literals::StringLiterals;

namespace {
// Sets a plain text in which "|" marks the caret, or "[" and "]" the
// selection (anchor at "[").
void setMarked(MessageEdit &edit, QString text)
{
    // The "[" is taken out before the "]" is looked for, so the second index already fits the text
    // without marks. "one [two] three" gives 4, then 7 in "one two] three", and selects "two".
    const int open = int(text.indexOf(u'['));
    int caret = -1;
    int anchor = -1;
    if (open >= 0) {
        text.remove(open, 1);
        const int close = int(text.indexOf(u']'));
        text.remove(close, 1);
        anchor = open;
        caret = close;
    } else {
        caret = int(text.indexOf(u'|'));
        if (caret >= 0)
            text.remove(caret, 1);
    }
    // The text has to be in place before a cursor can be moved in it. With no mark at all both
    // positions stay -1 and the cursor remains at the start.
    edit.setPlainText(text);
    QTextCursor cursor(edit.document());
    if (anchor >= 0)
        cursor.setPosition(anchor);
    if (caret >= 0)
        cursor.setPosition(caret, anchor >= 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    edit.setTextCursor(cursor);
}

// The editor's text with "|" at the caret (selections shown by their ends).
QString marked(const MessageEdit &edit)
{
    QString text = edit.toPlainText();
    text.insert(edit.textCursor().position(), u'|');
    return text;
}
} // namespace

// Many cases here are a text with marks, one command and the marked text expected after it, so
// caret and text are checked together. Tests about tables or markup build the document through
// HTML or a cursor, since the marks can only describe plain text.
class TestMessageEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionSetsUpTheEditor();
    void clearReadsTheImageOptionsAgain();

    void snip_data();
    void snip();
    void rot13_data();
    void rot13();
    void rot13InHtmlKeepsMarkupWrittenInTheText();
    void swapCase_data();
    void swapCase();
    void transpose_data();
    void transpose();
    void replaceSignature_data();
    void replaceSignature();
    void rewrap_data();
    void rewrap();
    void rewrapIsOffWhileRichTextIsAccepted();
    void rewrapInATableCellEnds();
    void selectedPlainTextUsesLineFeeds();

    void findRemembersTheEditorsOwnSearch_data();
    void findRemembersTheEditorsOwnSearch();

    void editsNeverCrossTableCells_data();
    void editsNeverCrossTableCells();
    void tableCommands_data();
    void tableCommands();

    void metaIsNeutralised_data();
    void metaIsNeutralised();
    void readOnlyLeftAndRightGoToTheOwner_data();
    void readOnlyLeftAndRightGoToTheOwner();
    void focusIsReported();

    void printHeaderTable();
    void printerHeaderFontFollowsTheOption_data();
    void printerHeaderFontFollowsTheOption();
};

void TestMessageEdit::init()
{
    // Some tests set options such as DisableImageDisplay and PrinterHeaderFont; the reset keeps
    // them from reaching the test that runs next.
    resetConfigDefaults();
}

void TestMessageEdit::cleanup()
{
    dropPendingModalActions();
}

void TestMessageEdit::constructionSetsUpTheEditor()
{
    MessageEdit edit;
    QVERIFY(edit.highlighter());
    QCOMPARE(edit.highlighter()->document(), edit.document());
    QVERIFY(edit.highlighter()->isEnabled());
    QVERIFY(edit.highlighter()->quoteColouring);
    QVERIFY(edit.highlighter()->urlHighlighting);
    QVERIFY(!edit.highlighter()->headerMode);
    QVERIFY(edit.viewport()->hasMouseTracking());
    QVERIFY(edit.toPlainText().isEmpty());
    QVERIFY(!edit.contentIsHtml());
}

void TestMessageEdit::clearReadsTheImageOptionsAgain()
{
    MessageEdit edit;
    edit.setHtml(u"<p>one</p>"_s);
    QVERIFY(edit.contentIsHtml());
    // The option changes while content is already loaded. It is clear() that reads it again, so
    // the order of option, clear() and new HTML is what this test depends on.
    setConfigBool(Cfg::DisableImageDisplay, true);
    edit.clear();
    QVERIFY(!edit.contentIsHtml());
    QVERIFY(edit.toPlainText().isEmpty());
    // Display now off: any image of the next content is blocked.
    QSignalSpy status(&edit, &MessageEdit::status);
    edit.setHtml(u"<img src=\"cid:a@b\">"_s);
    // The editor is not shown, so nothing paints the image. Asking the document for the resource
    // is what makes the editor decide whether to block it.
    edit.document()->resource(QTextDocument::ImageResource, QUrl(u"cid:a@b"_s));
    QCOMPARE(edit.blockedImages().size(), 1);
    QVERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toString(), u"Blocked 1 image(s)"_s);
    QCOMPARE(status.last().at(1).toBool(), false);
}

void TestMessageEdit::snip_data()
{
    QTest::addColumn<QString>("text");
    // "[snip]" in this column is the literal text that the command inserts; only "|" is a mark
    // here. In the "text" column the brackets mark the selection.
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside a line") << u"one [two] three"_s << u"one [snip]| three"_s;
    // The selection takes in the line breaks on both sides, yet they are there again around
    // "[snip]", which stands on a line of its own instead of joining "a" and "d".
    QTest::newRow("whole lines with their line breaks")
            << u"a[\nb\nc\n]d"_s << u"a\n[snip]|\nd"_s;
    QTest::newRow("from the start of a line") << u"a\n[b\n]c"_s << u"a\n[snip]|\nc"_s;
    QTest::newRow("without a selection nothing") << u"a|bc"_s << u"a|bc"_s;
}

void TestMessageEdit::snip()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    MessageEdit edit;
    setMarked(edit, text);
    edit.snip();
    QCOMPARE(marked(edit), expected);
    QVERIFY(!edit.textCursor().hasSelection());
    // One undo step brings the text back.
    if (text.contains(u'[')) {
        // The text is compared with the input without its marks, which is what setMarked put in. A
        // command made of several undo steps would stop at some state in between.
        edit.undo();
        QString plain = text;
        plain.remove(u'[').remove(u']');
        QCOMPARE(edit.toPlainText(), plain);
    }
}

void TestMessageEdit::rot13_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letters of both cases wrap") << u"[Hello, World! xyz ABC]"_s
                                                << u"Uryyb, Jbeyq! klm NOP"_s;
    QTest::newRow("only the selection") << u"abc [abc] abc"_s << u"abc nop abc"_s;
    QTest::newRow("other scripts and digits stay")
            << u"[caf\u00e9 123 \u0430\u0431\u0432]"_s << u"pns\u00e9 123 \u0430\u0431\u0432"_s;
    QTest::newRow("across lines") << u"[ab\ncd]"_s << u"no\npq"_s;
    // In plain content the letters of tags and entities are turned like any others, "amp" into
    // "nzc". The HTML test below expects such pieces to be kept.
    QTest::newRow("in plain text markup is text") << u"[<b>x</b> &amp;]"_s
                                                  << u"<o>k</o> &nzc;"_s;
    QTest::newRow("without a selection nothing") << u"ab|c"_s << u"abc"_s;
}

void TestMessageEdit::rot13()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    MessageEdit edit;
    setMarked(edit, text);
    const QString before = edit.toPlainText();
    edit.rot13();
    QCOMPARE(edit.toPlainText(), expected);
    // The result stays selected, so applying it again gives the text back.
    edit.rot13();
    QCOMPARE(edit.toPlainText(), before);
}

void TestMessageEdit::rot13InHtmlKeepsMarkupWrittenInTheText()
{
    MessageEdit edit;
    // Unescaped, this contains "<b>hi</b>" and "&amp;" as visible text. In HTML content what looks
    // like a tag or an entity is kept and only the words around it turn: "hi" into "uv", "Tom"
    // into "Gbz". The lone "&" is no entity and does not keep "Jerry" from turning.
    edit.setHtml(u"<p>Say &lt;b&gt;hi&lt;/b&gt; &amp;amp; Tom &amp; Jerry</p>"_s);
    QCOMPARE(edit.toPlainText(), u"Say <b>hi</b> &amp; Tom & Jerry"_s);
    edit.selectAll();
    edit.rot13();
    QCOMPARE(edit.toPlainText(), u"Fnl <b>uv</b> &amp; Gbz & Wreel"_s);
    edit.rot13();
    QCOMPARE(edit.toPlainText(), u"Say <b>hi</b> &amp; Tom & Jerry"_s);
}

void TestMessageEdit::swapCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lower to upper, caret moves") << u"|abc"_s << 1 << u"A|bc"_s;
    QTest::newRow("upper to lower") << u"x|Yz"_s << 1 << u"xy|z"_s;
    QTest::newRow("a digit stays, the caret moves") << u"|1a"_s << 1 << u"1|a"_s;
    QTest::newRow("repeated calls walk the text") << u"|aBc1"_s << 4 << u"AbC1|"_s;
    QTest::newRow("at the end nothing") << u"ab|"_s << 1 << u"ab|"_s;
    // The selection is given up, not converted. The caret stays at its end, 2, so "c" is the
    // character that changes.
    QTest::newRow("a selection is dropped first") << u"[ab]c"_s << 1 << u"abC|"_s;
    QTest::newRow("line breaks are stepped over") << u"a|\nb"_s << 2 << u"a\nB|"_s;
    // The full upper case of U+00DF is two letters, "SS", which would make the text longer. The
    // letter stays as it is and the caret still moves on.
    QTest::newRow("letters outside ASCII") << u"|\u00e9\u00df"_s << 2 << u"\u00c9\u00df|"_s;
    // This one character takes two code units. Both have to be replaced together and the caret
    // moved by 2, or "|" would fall inside the pair.
    QTest::newRow("beyond the basic plane") << u"|\U00010428x"_s << 1 << u"\U00010400|x"_s;
}

void TestMessageEdit::swapCase()
{
    QFETCH(QString, text);
    QFETCH(int, times);
    QFETCH(QString, expected);
    MessageEdit edit;
    setMarked(edit, text);
    for (int i = 0; i < times; ++i)
        edit.swapCase();
    QCOMPARE(marked(edit), expected);
}

void TestMessageEdit::transpose_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The neighbours "b" and "c" change places and the caret goes behind them, from 2 to 3, so a
    // further call would carry "b" on past "d".
    QTest::newRow("the characters around the caret") << u"ab|cd"_s << u"acb|d"_s;
    QTest::newRow("at the start nothing") << u"|ab"_s << u"|ab"_s;
    QTest::newRow("at the end nothing") << u"ab|"_s << u"ab|"_s;
    // Swapping only the code unit next to the caret would tear the pair apart. It moves as one
    // character, and the caret ends behind "a" at 3.
    QTest::newRow("a pair of surrogates stays whole") << u"a|\U0001F600b"_s
                                                     << u"\U0001F600a|b"_s;
}

void TestMessageEdit::transpose()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    MessageEdit edit;
    setMarked(edit, text);
    edit.transpose();
    QCOMPARE(marked(edit), expected);
}

void TestMessageEdit::replaceSignature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no separator: appended") << u"Hi|\nthere\n"_s << u"-- \nAnn\n"_s
                                            << u"Hi|\nthere\n-- \nAnn\n"_s;
    QTest::newRow("replaced from the separator on")
            << u"Hi|\n-- \nOld\n"_s << u"-- \nNew\n"_s << u"Hi|\n-- \nNew\n"_s;
    QTest::newRow("two separators: from the first one on")
            << u"Hi|\n-- \nOld\n-- \nOlder\n"_s << u"-- \nNew"_s << u"Hi|\n-- \nNew"_s;
    // A separator is a line of two dashes and a blank. "--" alone is ordinary text: it stays, and
    // the signature is added behind it.
    QTest::newRow("a separator without its blank does not count")
            << u"Hi|\n--\nx\n"_s << u"-- \nNew"_s << u"Hi|\n--\nx\n-- \nNew"_s;
    QTest::newRow("a quoted separator does not count")
            << u"|> -- \n"_s << u"-- \nNew"_s << u"|> -- \n-- \nNew"_s;
    // The caret at 20 lies past the end of the new text, which has 8 characters. It has to be held
    // at that end, 8.
    QTest::newRow("the caret inside the old signature stays in the text")
            << u"Hi\n-- \nOld signature|\n"_s << u"-- \nA"_s << u"Hi\n-- \nA|"_s;
}

void TestMessageEdit::replaceSignature()
{
    QFETCH(QString, text);
    QFETCH(QString, signature);
    QFETCH(QString, expected);
    MessageEdit edit;
    setMarked(edit, text);
    edit.replaceSignature(signature);
    QCOMPARE(marked(edit), expected);
    edit.undo();
    QCOMPARE(edit.toPlainText(), QString(text).remove(u'|'));
}

void TestMessageEdit::rewrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // The quote prefix counts towards the width. "> three four" is exactly 12 characters and still
    // fits; "five" goes to the next line with a prefix of its own. The caret lands on the blank
    // line behind the paragraph.
    QTest::newRow("quoted paragraph at width 12")
            << u"|> one two\n> three four five\n\nnext"_s << 12
            << u"> one two\n> three four\n> five\n|\nnext"_s;
    QTest::newRow("plain lines joined")
            << u"|a b\nc d\ne f\n\nx"_s << 20 << u"a b c d e f\n|\nx"_s;
    // The paragraph is taken from the start of the caret's line, not from the caret. "abc def"
    // fills the width of 7 exactly, and " ghi" would make it 11.
    QTest::newRow("from a caret inside the first line")
            << u"ab|c def\nghi\n"_s << 7 << u"abc def\nghi\n|"_s;
    QTest::newRow("stops at another quote depth")
            << u"|> a\n> b\n>> c\n"_s << 20 << u"> a b\n|>> c\n"_s;
    QTest::newRow("stops at an indented line")
            << u"|a\nb\n  c\n"_s << 20 << u"a b\n|  c\n"_s;
    QTest::newRow("stops at a blank line") << u"|a\n   \nb"_s << 20 << u"a\n|   \nb"_s;
    // The separator ends the paragraph, so the signature keeps its line breaks. The caret then
    // goes to the very end of the text, not to the line after the paragraph.
    QTest::newRow("stops at the signature, caret to the end")
            << u"|one\ntwo\n-- \nAnn\nExample"_s << 20 << u"one two\n-- \nAnn\nExample|"_s;
    // The word has 18 characters against a width of 8. It is not broken but takes a line alone:
    // "a" stays in front of it and "b" starts a new line.
    QTest::newRow("a long word gets a line of its own")
            << u"|a verylongwordindeed b\n"_s << 8 << u"a\nverylongwordindeed\nb\n|"_s;
    QTest::newRow("a word longer than the room at the end stays whole")
            << u"|verylongwordindeed\n"_s << 5 << u"verylongwordindeed\n|"_s;
    // The text does not change but the caret goes on by one line, so repeated calls get past the
    // blank lines between paragraphs.
    QTest::newRow("on a blank line only moves past it")
            << u"|\nabc\n"_s << 20 << u"\n|abc\n"_s;
    QTest::newRow("at the end nothing") << u"abc\n|"_s << 20 << u"abc\n|"_s;
    QTest::newRow("quote markers with and without blanks")
            << u"|>a\n> b\n"_s << 20 << u"> a b\n|"_s;
    QTest::newRow("tabs break lines too") << u"|aaa\tbbb ccc\n"_s << 5
                                          << u"aaa\nbbb\nccc\n|"_s;
}

void TestMessageEdit::rewrap()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    MessageEdit edit;
    // rewrap() does nothing while rich text is accepted, which is how an editor starts. Without
    // this line the rows that expect a change would fail.
    edit.setAcceptRichText(false);
    setMarked(edit, text);
    edit.rewrap(width);
    QCOMPARE(marked(edit), expected);
    // One undo step.
    edit.undo();
    // The rows in which nothing changes rely on setPlainText having emptied the undo history;
    // otherwise this undo could take back the text itself.
    QCOMPARE(edit.toPlainText(), QString(text).remove(u'|'));
}

void TestMessageEdit::rewrapIsOffWhileRichTextIsAccepted()
{
    MessageEdit edit;
    QVERIFY(edit.acceptRichText());
    setMarked(edit, u"|a\nb\n"_s);
    edit.rewrap(20);
    QCOMPARE(marked(edit), u"|a\nb\n"_s);
}

// A paragraph may end at a table cell's edge, which no deletion crosses.
void TestMessageEdit::rewrapInATableCellEnds()
{
    MessageEdit edit;
    edit.setHtml(u"<table><tr><td><p>one</p><p>two</p></td><td>three</td></tr></table><p>after</p>"_s);
    edit.setAcceptRichText(false);
    QTextCursor cursor(edit.document());
    // One block on from the start of the document is meant to be "one" in the first cell; the
    // check that follows makes sure the caret really is in the table.
    cursor.movePosition(QTextCursor::NextBlock);
    QVERIFY(cursor.currentTable());
    edit.setTextCursor(cursor);
    edit.rewrap(40);
    QTextTable *table = edit.textCursor().currentTable();
    QVERIFY(table);
    // Reads a cell by selecting from its first to its last position. A paragraph break would show
    // up as U+2029 in selectedText(), so "one two" proves that the two paragraphs became one.
    auto cellText = [table](int column) {
        QTextCursor cell = table->cellAt(0, column).firstCursorPosition();
        cell.setPosition(table->cellAt(0, column).lastCursorPosition().position(),
                         QTextCursor::KeepAnchor);
        return cell.selectedText();
    };
    QCOMPARE(cellText(0), u"one two"_s);
    QCOMPARE(cellText(1), u"three"_s);
    QVERIFY(edit.toPlainText().endsWith(u"after"_s));
    // Before a table the paragraph ends too.
    edit.setHtml(u"<p>a</p><p>b</p><table><tr><td>c</td></tr></table>"_s);
    // A new cursor starts at position 0, in "a". A width of 40 leaves room for more, so it is the
    // table and not the width that ends the paragraph after "b".
    edit.setTextCursor(QTextCursor(edit.document()));
    edit.rewrap(40);
    QCOMPARE(edit.toPlainText(), u"a b\nc\n"_s);
}

void TestMessageEdit::selectedPlainTextUsesLineFeeds()
{
    MessageEdit edit;
    setMarked(edit, u"[one\ntwo]\nthree"_s);
    // QTextCursor::selectedText() separates paragraphs with U+2029; the editor's own method has to
    // return "\n" in its place.
    QCOMPARE(edit.selectedPlainText(), u"one\ntwo"_s);
    edit.clearSelection();
    QVERIFY(edit.selectedPlainText().isEmpty());
    QCOMPARE(edit.textCursor().position(), 7);
    QCOMPARE(edit.toPlainText(), u"one\ntwo\nthree"_s);
}

void TestMessageEdit::findRemembersTheEditorsOwnSearch_data()
{
    QTest::addColumn<bool>("plain");
    QTest::newRow("rich editor") << false;
    QTest::newRow("source editor") << true;
}

// The dialog is asked once; find again goes on with the editor's own
// memory of it, and says so when nothing more is found.
void TestMessageEdit::findRemembersTheEditorsOwnSearch()
{
    QFETCH(bool, plain);
    const QString text = u"one needle two Needle three"_s;
    MessageEdit rich;
    MessageSourceEdit source;
    rich.setPlainText(text);
    source.setPlainText(text);
    auto find = [&](bool again) { return plain ? source.find(again) : rich.find(again); };
    auto cursor = [&] { return plain ? source.textCursor() : rich.textCursor(); };

    // Queued before find(false), because that call blocks until the dialog is closed. The combo
    // box is looked up by type alone. The case option is left off, which is why the repeat may
    // stop at "Needle".
    whenModal([](QWidget *box) {
        auto *combo = box->findChild<QComboBox *>();
        QVERIFY(combo);
        combo->setEditText(u"needle"_s);
        qobject_cast<QDialog *>(box)->accept();
    });
    QVERIFY(find(false));
    QCOMPARE(cursor().selectionStart(), 4);
    QCOMPARE(cursor().selectedText(), u"needle"_s);
    QVERIFY(find(true));
    QCOMPARE(cursor().selectedText(), u"Needle"_s);
    MessageBoxRecorder boxes;
    QVERIFY(!find(true));
    QCOMPARE(boxes.texts(),
             QStringList({u"No more occurrences of the search text can be found"_s}));
}

void TestMessageEdit::editsNeverCrossTableCells_data()
{
    QTest::addColumn<QString>("command");
    // -1 stands for no single cell: the selection then covers both, and atStart is not looked at.
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("transpose at a cell's start") << u"transpose"_s << 1 << true;
    QTest::newRow("transpose at a cell's end") << u"transpose"_s << 0 << false;
    QTest::newRow("swap case at a cell's end") << u"swapCase"_s << 0 << false;
    QTest::newRow("ROT13 of a selection over both cells") << u"rot13"_s << -1 << false;
}

void TestMessageEdit::editsNeverCrossTableCells()
{
    QFETCH(QString, command);
    QFETCH(int, column);
    QFETCH(bool, atStart);
    MessageEdit edit;
    QTextCursor cursor(edit.document());
    QTextTable *table = cursor.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(u"ab"_s);
    table->cellAt(0, 1).firstCursorPosition().insertText(u"cd"_s);
    const QString before = edit.toPlainText();
    if (column < 0) {
        // The anchor is in the first cell and the position in the second. ROT13 has to leave such
        // a selection alone, as replacing it would go through the edge between the cells.
        QTextCursor both = table->cellAt(0, 0).firstCursorPosition();
        both.setPosition(table->cellAt(0, 1).lastCursorPosition().position(),
                         QTextCursor::KeepAnchor);
        edit.setTextCursor(both);
    } else {
        edit.setTextCursor(atStart ? table->cellAt(0, column).firstCursorPosition()
                                   : table->cellAt(0, column).lastCursorPosition());
    }
    // Called by name, so that a row can name its command. invokeMethod returns false when there is
    // no such method, and QVERIFY then fails; otherwise a misspelt name would leave the text
    // unchanged and look like a pass.
    QVERIFY(QMetaObject::invokeMethod(&edit, command.toLatin1().constData()));
    QCOMPARE(edit.toPlainText(), before);
    QCOMPARE(table->columns(), 2);
}

void TestMessageEdit::tableCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // The text of the caret's cell, "r,c", is then found at this cell.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // The new column goes in before column 1, so the text "1,1" moves to column 2 while its row
    // stays 1.
    QTest::newRow("insert column before the caret's") << u"tableInsertColumn"_s << 3 << 4 << 1 << 2;
    QTest::newRow("insert row before the caret's") << u"tableInsertRow"_s << 4 << 3 << 2 << 1;
    QTest::newRow("delete the caret's row") << u"tableDeleteRow"_s << 2 << 3 << -1 << -1;
    QTest::newRow("delete the caret's column") << u"tableDeleteColumn"_s << 3 << 2 << -1 << -1;
}

void TestMessageEdit::tableCommands()
{
    QFETCH(QString, command);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, row);
    QFETCH(int, column);
    MessageEdit edit;
    QTextCursor cursor(edit.document());
    cursor.insertText(u"before"_s);
    QTextTable *table = cursor.insertTable(3, 3);
    // Each cell holds its original row and column as text, which tells afterwards where a cell
    // went or that it is gone.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(u"%1,%2"_s.arg(r).arg(c));
    }
    edit.setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    QVERIFY(QMetaObject::invokeMethod(&edit, command.toLatin1().constData()));
    QCOMPARE(table->rows(), rows);
    QCOMPARE(table->columns(), columns);
    auto cellText = [table](int r, int c) {
        QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
        cell.setPosition(table->cellAt(r, c).lastCursorPosition().position(),
                         QTextCursor::KeepAnchor);
        return cell.selectedText();
    };
    if (row >= 0) {
        QCOMPARE(cellText(row, column), u"1,1"_s);
    } else {
        const QString text = edit.toPlainText();
        QVERIFY2(!text.contains(u"1,1"_s), qPrintable(text));
    }
    QVERIFY(edit.toPlainText().startsWith(u"before"_s));

    // Outside a table the commands do nothing.
    const QString before = edit.toHtml();
    // A new cursor is at position 0, in "before" and so outside the table. HTML is compared rather
    // than plain text because it also shows the table's structure.
    QTextCursor outside(edit.document());
    edit.setTextCursor(outside);
    QVERIFY(QMetaObject::invokeMethod(&edit, command.toLatin1().constData()));
    QCOMPARE(edit.toHtml(), before);
}

void TestMessageEdit::metaIsNeutralised_data()
{
    QTest::addColumn<QString>("meta");
    QTest::newRow("upper case") << u"<META name=\"qrichtext\" content=\"1\">"_s;
    QTest::newRow("lower case") << u"<meta name=\"qrichtext\" content=\"1\" />"_s;
    QTest::newRow("mixed case, line break after the name")
            << u"<mEtA\nname=\"qrichtext\" content=\"1\">"_s;
}

// The engine reads one META itself: "qrichtext" keeps the blanks of the
// text as they are. Renamed, it cannot change how the text reads.
void TestMessageEdit::metaIsNeutralised()
{
    QFETCH(QString, meta);
    const QString body = u"<p>a     b</p>"_s;
    // Checks the premise first: a bare QTextDocument obeys the element in this spelling and keeps
    // all five blanks. If it did not, the single blank expected from the editor below would prove
    // nothing.
    QTextDocument reference;
    reference.setHtml(u"<html><head>"_s + meta + u"</head><body>"_s + body + u"</body></html>"_s);
    QCOMPARE(reference.toPlainText(), u"a     b"_s);

    MessageEdit edit;
    edit.setHtml(u"<html><head>"_s + meta + u"</head><body>"_s + body + u"</body></html>"_s);
    QCOMPARE(edit.toPlainText(), u"a b"_s);
    QVERIFY(edit.contentIsHtml());
    // Text that only mentions the element is left alone.
    edit.setHtml(u"<p>&lt;meta name=x&gt; <b>meta</b></p>"_s);
    QCOMPARE(edit.toPlainText(), u"<meta name=x> meta"_s);
}

void TestMessageEdit::readOnlyLeftAndRightGoToTheOwner_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("leftSignals");
    QTest::addColumn<int>("rightSignals");
    QTest::addColumn<bool>("shift");
    // The caret starts at 2. A key passed on by signal must leave it there. Down goes from column
    // 2 of the first line to column 2 of the second, which starts at 4, so 4 + 2 = 6.
    QTest::addColumn<int>("caret");
    QTest::newRow("read-only Left") << true << int(Qt::Key_Left) << 0 << 1 << 0 << false << 2;
    QTest::newRow("read-only Shift+Right")
            << true << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << 1 << true << 2;
    QTest::newRow("read-only Down moves") << true << int(Qt::Key_Down) << 0 << 0 << 0 << false << 6;
    QTest::newRow("editable Left moves") << false << int(Qt::Key_Left) << 0 << 0 << 0 << false << 1;
}

void TestMessageEdit::readOnlyLeftAndRightGoToTheOwner()
{
    QFETCH(bool, readOnly);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, leftSignals);
    QFETCH(int, rightSignals);
    QFETCH(bool, shift);
    QFETCH(int, caret);
    MessageEdit edit;
    setMarked(edit, u"ab|c\ndef"_s);
    edit.setReadOnly(readOnly);
    // setReadOnly() picks interaction flags of its own, so these have to be set after it. Without
    // the keyboard flag Down would not move the caret in a read-only editor.
    edit.setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                          : Qt::TextEditorInteraction);
    QSignalSpy left(&edit, &MessageEdit::leftKeyPressed);
    QSignalSpy right(&edit, &MessageEdit::rightKeyPressed);
    QTest::keyClick(&edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(left.size(), leftSignals);
    QCOMPARE(right.size(), rightSignals);
    if (!left.isEmpty())
        QCOMPARE(left.first().first().toBool(), shift);
    if (!right.isEmpty())
        QCOMPARE(right.first().first().toBool(), shift);
    QCOMPARE(edit.textCursor().position(), caret);
}

void TestMessageEdit::focusIsReported()
{
    MessageEdit edit;
    QSignalSpy gained(&edit, &MessageEdit::gainedFocus);
    QSignalSpy lost(&edit, &MessageEdit::lostFocus);
    // The events are sent by hand, as a real focus change needs an active window. sendEvent()
    // delivers at once, so the counts can be read right after it.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&edit, &in);
    QCOMPARE(gained.size(), 1);
    QCOMPARE(lost.size(), 0);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    QCOMPARE(lost.size(), 1);
}

void TestMessageEdit::printHeaderTable()
{
    setConfigString(Cfg::PrinterHeaderFont, u"Courier,12"_s);
    // Subject is the third header here but the fourth row of the table: the rows follow
    // headerSummary(), not the order in the message. Its value carries markup, to show that the
    // table takes it as text.
    const Message message(QByteArray("From: Ann <ann@example.org>\nTo: bob@example.org\n"
                                     "Subject: <b>Hi</b> & bye\n"
                                     "Date: Mon, 14 Dec 2026 10:00:00 +0000\n\nBody\n"));
    MessageEdit edit;
    QTextCursor cursor(edit.document());
    // The cursor is handed over to be moved behind the table, so the text inserted through it
    // afterwards must end up outside the cells.
    MessageEdit::insertPrintHeaderTable(message, cursor);
    cursor.insertText(u"after"_s);

    const QList<QTextFrame *> frames = edit.document()->rootFrame()->childFrames();
    QCOMPARE(frames.size(), 1);
    auto *table = qobject_cast<QTextTable *>(frames.first());
    QVERIFY(table);
    const QList<QPair<QString, QString>> pairs = message.headerSummary();
    QCOMPARE(table->rows(), int(pairs.size()));
    QCOMPARE(table->rows(), 4); // Date, From, To, Subject
    QCOMPARE(table->columns(), 2);
    const QTextTableFormat format = table->format();
    QCOMPARE(format.border(), 0.0);
    QCOMPARE(format.background().color(), QColor(239, 239, 239));
    QCOMPARE(format.width(), QTextLength(QTextLength::PercentageLength, 100));
    QCOMPARE(format.bottomMargin(), 18.0);
    QCOMPARE(format.cellSpacing(), 1.0);
    QCOMPARE(format.cellPadding(), 1.0);
    QCOMPARE(format.columnWidthConstraints().size(), 2);
    QCOMPARE(format.columnWidthConstraints().at(0).rawValue(), 0.0);
    QCOMPARE(format.columnWidthConstraints().at(1).rawValue(), 100.0);

    for (int row = 0; row < table->rows(); ++row) {
        QTextCursor name = table->cellAt(row, 0).firstCursorPosition();
        // charFormat() describes the character just before the cursor; one step on makes that the
        // first character of the cell.
        name.movePosition(QTextCursor::NextCharacter);
        QTextCursor value = table->cellAt(row, 1).firstCursorPosition();
        value.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(table->cellAt(row, 0).firstCursorPosition().block().text(),
                 pairs.at(row).first + u": "_s);
        QCOMPARE(table->cellAt(row, 1).firstCursorPosition().block().text(), pairs.at(row).second);
        // Qt 6 weights: Bold is 700 (Qt 4's 75 is a hairline now).
        QCOMPARE(name.charFormat().fontWeight(), int(QFont::Bold));
        // family() gives the name that was asked for, not the font found for it, so the check
        // holds on machines without Courier.
        QCOMPARE(name.charFormat().font().family(), u"Courier"_s);
        QCOMPARE(value.charFormat().fontWeight(), int(QFont::Normal));
        QCOMPARE(value.charFormat().font().pointSize(), 12);
    }
    // Markup in a header is text.
    QCOMPARE(table->cellAt(3, 1).firstCursorPosition().block().text(), u"<b>Hi</b> & bye"_s);
    // The cursor went on after the table.
    QVERIFY(!cursor.currentTable());
    QVERIFY(edit.toPlainText().endsWith(u"after"_s));
}

void TestMessageEdit::printerHeaderFontFollowsTheOption_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::newRow("default") << QString() << u"Helvetica"_s << 10;
    QTest::newRow("set") << u"Times,14"_s << u"Times"_s << 14;
    // The description is dropped as a whole: not even "Times" is kept, and both family and size
    // come from the default.
    QTest::newRow("unreadable falls back") << u"Times,notasize,x,y"_s << u"Helvetica"_s << 10;
}

void TestMessageEdit::printerHeaderFontFollowsTheOption()
{
    QFETCH(QString, option);
    QFETCH(QString, family);
    QFETCH(int, size);
    if (!option.isNull())
        setConfigString(Cfg::PrinterHeaderFont, option);
    // Only this row makes Qt warn. The message has to be announced before the call that causes it,
    // and the test also fails if the warning does not come.
    if (QStringLiteral("unreadable falls back") == QLatin1String(QTest::currentDataTag())) {
        QTest::ignoreMessage(QtWarningMsg,
                             "QFont::fromString: Invalid description 'Times,notasize,x,y'");
    }
    const QFont font = MessageEdit::printerHeaderFont();
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSize(), size);
}

QUILLOMAR_TEST_MAIN(TestMessageEdit)
#include "tst_MessageEdit.moc"
