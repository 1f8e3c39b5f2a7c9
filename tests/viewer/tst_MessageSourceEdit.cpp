// The plain-text source view and in-place editor: its selection text, its
// modified state, its keys in read-only mode and its rewrap.
#include "viewer/MessageSourceEdit.h"

#include "app/Config.h"
#include "support/TestEnvironment.h"
#include "viewer/MessageHighlighter.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The highlighter's formats of one line, as "start+length:colour" with "_"
// for underlined and "@target" for a link.
QString formatsOf(const QTextBlock &block)
{
    // The formats read here lie over the block's layout and are not character formats stored in
    // the document, so a block that has not been highlighted yet gives an empty string.
    QStringList out;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        QString text = u"%1+%2:%3"_s.arg(range.start)
                               .arg(range.length)
                               .arg(range.format.foreground().color().name());
        if (range.format.fontUnderline())
            text += u'_';
        if (range.format.isAnchor())
            text += u'@' + range.format.anchorHref();
        out << text;
    }
    return out.join(u' ');
}

// Walks the whole document, on screen or not, which is how the tests notice lines that were
// formatted without being shown.
int formattedLines(const QTextDocument *document)
{
    int count = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        count += block.layout()->formats().isEmpty() ? 0 : 1;
    return count;
}

// The lines a view shows at once, with room for lines cut off at the top
// and the bottom.
int linesOnScreen(const MessageSourceEdit &edit)
{
    // The integer division drops a partly visible line and the 2 makes up for it: a viewport of
    // 390 pixels with lines of 17 gives 22 + 2 = 24.
    return edit.viewport()->height() / edit.fontMetrics().lineSpacing() + 2;
}

} // namespace

class TestMessageSourceEdit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the test slots in the order declared here, so the timing comes before the tests
    // that fill other long texts. It finds init() by its name and calls it before every test
    // function and every data row.
    void hoverCostDoesNotGrowWithTheText();
    void init();

    void constructionSetsUpTheEditor();
    void selectedTextKeepsParagraphSeparators();
    void modifiedFollowsEditsSinceTheTextWasSet_data();
    void modifiedFollowsEditsSinceTheTextWasSet();
    void readOnlyLeftAndRightGoToTheOwner_data();
    void readOnlyLeftAndRightGoToTheOwner();
    void focusIsReported();
    void rewrapWorksOnThePlainText();

    void settingALongTextFormatsOnlyTheLinesOnScreen();
    void aLineFarDownIsColouredWhenScrolledTo_data();
    void aLineFarDownIsColouredWhenScrolledTo();
    void editsAndOptionsRecolourTheShownLines();
};

void TestMessageSourceEdit::init()
{
    resetConfigDefaults();
}

void TestMessageSourceEdit::constructionSetsUpTheEditor()
{
    MessageSourceEdit edit;
    QVERIFY(edit.highlighter());
    // The highlighter has to sit on the editor's own document; attached to another one it would
    // leave the visible text uncoloured.
    QCOMPARE(edit.highlighter()->document(), edit.document());
    QVERIFY(edit.highlighter()->isEnabled());
    QVERIFY(edit.highlighter()->quoteColouring);
    QVERIFY(edit.highlighter()->urlHighlighting);
    QVERIFY(!edit.highlighter()->headerMode);
    QVERIFY(edit.viewport()->hasMouseTracking());
    QVERIFY(!edit.isModified());
}

void TestMessageSourceEdit::selectedTextKeepsParagraphSeparators()
{
    MessageSourceEdit edit;
    edit.setPlainText(u"one\ntwo\nthree"_s);
    QTextCursor cursor(edit.document());
    // Position 7 lies after "two": three letters, one paragraph separator and three letters more.
    // The selection therefore spans two paragraphs.
    cursor.setPosition(0);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    // Qt gives a paragraph break inside a selection as U+2029 and not as a newline, while
    // toPlainText() turns it into a newline. Callers of the selected text have to expect the
    // separator.
    QCOMPARE(edit.selectedPlainText(), u"one\u2029two"_s);
    edit.clearSelection();
    QVERIFY(edit.selectedPlainText().isEmpty());
    // Clearing drops only the selection; the caret stays at its moving end and does not jump back
    // to 0.
    QCOMPARE(edit.textCursor().position(), 7);
    QCOMPARE(edit.toPlainText(), u"one\ntwo\nthree"_s);
}

void TestMessageSourceEdit::modifiedFollowsEditsSinceTheTextWasSet_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("modified");
    QTest::newRow("nothing typed") << QString() << false;
    QTest::newRow("a letter typed") << u"x"_s << true;
}

void TestMessageSourceEdit::modifiedFollowsEditsSinceTheTextWasSet()
{
    QFETCH(QString, typed);
    QFETCH(bool, modified);
    MessageSourceEdit edit;
    edit.setPlainText(u"Subject: a\n\nbody\n"_s);
    QVERIFY(!edit.isModified());
    if (!typed.isEmpty())
        QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.isModified(), modified);
    // A new text starts unmodified again.
    edit.setPlainText(u"other"_s);
    QVERIFY(!edit.isModified());
}

// Every row starts with the caret at position 2 of "abc\ndef". The caret column holds where it
// must stand after the key, so 2 means that the key moved nothing.
void TestMessageSourceEdit::readOnlyLeftAndRightGoToTheOwner_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("leftSignals");
    QTest::addColumn<int>("rightSignals");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("caret");
    QTest::newRow("read-only Left") << true << int(Qt::Key_Left) << 0 << 1 << 0 << false << 2;
    QTest::newRow("read-only Shift+Left")
            << true << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 1 << 0 << true << 2;
    QTest::newRow("read-only Right") << true << int(Qt::Key_Right) << 0 << 0 << 1 << false << 2;
    // Down keeps the column: the second line starts at 4, so column 2 of it is position 6. Only
    // Left and Right are handed to the owner.
    QTest::newRow("read-only Down moves") << true << int(Qt::Key_Down) << 0 << 0 << 0 << false << 6;
    QTest::newRow("editable Right moves") << false << int(Qt::Key_Right) << 0 << 0 << 0 << false << 3;
}

void TestMessageSourceEdit::readOnlyLeftAndRightGoToTheOwner()
{
    QFETCH(bool, readOnly);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, leftSignals);
    QFETCH(int, rightSignals);
    QFETCH(bool, shift);
    QFETCH(int, caret);
    MessageSourceEdit edit;
    edit.setPlainText(u"abc\ndef"_s);
    // The flags must be set after setReadOnly(), which replaces them with its own. Without
    // selection by keyboard the Down key would not move the caret in a read-only text.
    edit.setReadOnly(readOnly);
    if (readOnly)
        edit.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QTextCursor cursor(edit.document());
    cursor.setPosition(2);
    edit.setTextCursor(cursor);
    QSignalSpy left(&edit, &MessageSourceEdit::leftKeyPressed);
    QSignalSpy right(&edit, &MessageSourceEdit::rightKeyPressed);
    QTest::keyClick(&edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(left.size(), leftSignals);
    QCOMPARE(right.size(), rightSignals);
    // first() may be called only on a list that has an entry, and most rows expect no signal from
    // at least one of the two spies.
    if (!left.isEmpty())
        QCOMPARE(left.first().first().toBool(), shift);
    if (!right.isEmpty())
        QCOMPARE(right.first().first().toBool(), shift);
    QCOMPARE(edit.textCursor().position(), caret);
    // Shift+Left must not select either: the signal carries the Shift state and leaves the rest to
    // its receiver.
    QVERIFY(!edit.textCursor().hasSelection());
}

void TestMessageSourceEdit::focusIsReported()
{
    MessageSourceEdit edit;
    QSignalSpy gained(&edit, &MessageSourceEdit::gainedFocus);
    QSignalSpy lost(&edit, &MessageSourceEdit::lostFocus);
    // The events are sent straight to the editor, so the result does not depend on whether the
    // window system gives the test a focused window.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&edit, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    QCOMPARE(gained.size(), 1);
    QCOMPARE(lost.size(), 1);
}

void TestMessageSourceEdit::rewrapWorksOnThePlainText()
{
    MessageSourceEdit edit;
    edit.setPlainText(u"> one two\n> three four five\n\nnext"_s);
    QTextCursor cursor(edit.document());
    edit.setTextCursor(cursor);
    // With a width of 12, "> three four" just fits, and "five" would make it 17, so it moves to a
    // line of its own that repeats the quote mark. "> one two" stays as it is because "three"
    // would make it 15.
    edit.rewrap(12);
    QCOMPARE(edit.toPlainText(), u"> one two\n> three four\n> five\n\nnext"_s);
    // The caret started in the first line and ends on the empty line behind the rewrapped
    // paragraph; "next" belongs to another paragraph and is not touched.
    QCOMPARE(edit.textCursor().block().text(), QString());
    QCOMPARE(edit.textCursor().positionInBlock(), 0);
    QVERIFY(edit.isModified());
    // One undo has to bring back the whole text, so the rewrap must be a single step in the undo
    // history.
    edit.undo();
    QCOMPARE(edit.toPlainText(), u"> one two\n> three four five\n\nnext"_s);
}

// A movement over the text costs the same in a short and in a very long
// text: only the line under the mouse is looked at.
void TestMessageSourceEdit::hoverCostDoesNotGrowWithTheText()
{
    // Builds a fresh editor for each size, so that nothing computed for one text can help the
    // other.
    const auto hoverTime = [](int lines) {
        MessageSourceEdit edit;
        edit.setReadOnly(true);
        edit.resize(600, 400);
        edit.setPlainText(QString(u"a line of text without a link\n"_s).repeated(lines));
        edit.show();
        QCoreApplication::processEvents();
        QWidget *area = edit.viewport();
        // The fastest of the 20 movements counts, since a pause caused by other processes can only
        // make a movement slower. Starting from the largest value lets the first measurement
        // replace it.
        qint64 fastest = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 20; ++i) {
            // The points run from (10, 10) to (105, 200), so that each movement reaches a new
            // place inside the 600 by 400 window.
            const QPointF at(10 + i * 5, 10 + i * 10);
            QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QElapsedTimer clock;
            clock.start();
            QCoreApplication::sendEvent(area, &move);
            fastest = qMin(fastest, clock.nsecsElapsed());
        }
        return fastest;
    };
    // The limit allows four times the short time plus 1,000,000 ns, which is 1 ms, for noise. If
    // the short text takes 50 us, the long one may take less than 1200 us.
    const qint64 shortText = hoverTime(5000);
    const qint64 longText = hoverTime(80000);
    // Sixteen times the lines; a walk over every block costs sixteen times.
    QVERIFY2(longText < 4 * shortText + 1000000,
             qPrintable(u"%1 us against %2 us"_s.arg(longText / 1000).arg(shortText / 1000)));
}

// Formatting every line as the text is set made a long message take
// twice as long to show as a plain view of it: only what is on screen is
// formatted.
void TestMessageSourceEdit::settingALongTextFormatsOnlyTheLinesOnScreen()
{
    MessageSourceEdit edit;
    edit.resize(600, 400);
    // The window must be exposed before the text is set, so that later repaints really paint
    // lines.
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setPlainText(u"> a quoted line of text\n"_s.repeated(50000));
    // Checked before any repaint: setting the text alone must not format a line.
    QCOMPARE(formattedLines(edit.document()), 0);

    // repaint() paints before it returns, unlike update(), so the formats can be read on the next
    // line.
    edit.viewport()->repaint();
    QCOMPARE(formatsOf(edit.document()->begin()), u"0+23:#00007f"_s);
    const int formatted = formattedLines(edit.document());
    // More than one line shows that the painting formats the lines in view and not just the first
    // block.
    QVERIFY2(formatted > 1 && formatted <= linesOnScreen(edit),
             qPrintable(u"%1 lines formatted, %2 on screen"_s.arg(formatted).arg(
                     linesOnScreen(edit))));
}

void TestMessageSourceEdit::aLineFarDownIsColouredWhenScrolledTo_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("formats"); // of the last line

    // The length counts the quote marks and blanks too: "> > " has 4 characters and "deep down" 9,
    // which makes 13.
    QTest::newRow("quoted twice") << u"> > deep down"_s << u"0+13:#ff0000"_s;
    QTest::newRow("attribution") << u"Ann wrote:"_s << u"0+10:#00007f"_s;
    // The line falls into three ranges: 4 characters before the link, the 19 of the link, and from
    // 23 on the last 4.
    QTest::newRow("link") << u"see http://far.example/ now"_s
                          << u"0+4:#000000 4+19:#0000ff_@http://far.example/ 23+4:#000000"_s;
    // The mark lies 3000 lines above the last line and is not painted before it. The last line
    // must still turn grey, although by itself it looks like a quotation.
    QTest::newRow("signature below the mark far above")
            << u"-- \n"_s + u"signature line\n"_s.repeated(3000) + u"> last"_s << u"0+6:#7f7f7f"_s;
}

void TestMessageSourceEdit::aLineFarDownIsColouredWhenScrolledTo()
{
    QFETCH(QString, tail);
    QFETCH(QString, formats);
    MessageSourceEdit edit;
    edit.setReadOnly(true);
    edit.resize(600, 400);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // The repeated line ends in a newline, so the tail starts a block of its own.
    edit.setPlainText(u"a plain line of text\n"_s.repeated(40000) + tail);
    edit.viewport()->repaint();
    const QTextBlock last = edit.document()->lastBlock();
    // The end is far outside the first screen and must have no formats yet; otherwise the check
    // after scrolling would prove nothing.
    QCOMPARE(formatsOf(last), QString());

    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    edit.viewport()->repaint();
    QCOMPARE(formatsOf(last), formats);
    // The top screen and the bottom one, nothing between.
    QVERIFY2(formattedLines(edit.document()) <= 2 * linesOnScreen(edit),
             qPrintable(QString::number(formattedLines(edit.document()))));
}

// Typing, undoing and switching colours off show at once on the lines in
// view.
void TestMessageSourceEdit::editsAndOptionsRecolourTheShownLines()
{
    MessageSourceEdit edit;
    edit.resize(600, 400);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setPlainText(u"a\n> b\nc"_s);
    // Repaints first, because formats appear only with painting, and then lists all blocks. This
    // works for the whole text as its few lines fit into the window.
    const auto shown = [&edit] {
        edit.viewport()->repaint();
        QStringList out;
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
            out << formatsOf(block);
        return out;
    };
    const QStringList plain{u"0+1:#000000"_s, u"0+3:#00007f"_s, u"0+1:#000000"_s};
    QCOMPARE(shown(), plain);

    QTextCursor cursor = edit.textCursor();
    // Position 2 is the start of "> b", behind "a" and its separator. The typed mark and Return
    // push the quoted line down.
    cursor.setPosition(2);
    edit.setTextCursor(cursor);
    QTest::keyClicks(&edit, u"-- "_s);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edit.toPlainText(), u"a\n-- \n> b\nc"_s);
    // Two of the grey lines were not edited: a new signature mark has to recolour what follows it
    // as well.
    QCOMPARE(shown(),
             (QStringList{u"0+1:#000000"_s, u"0+3:#7f7f7f"_s, u"0+3:#7f7f7f"_s, u"0+1:#7f7f7f"_s}));

    // Typing and Return may form one undo step or several, so the loop goes on until none is left.
    while (edit.document()->isUndoAvailable())
        edit.undo();
    QCOMPARE(edit.toPlainText(), u"a\n> b\nc"_s);
    QCOMPARE(shown(), plain);

    edit.highlighter()->setEnabled(false);
    // Switching off must remove formats already shown, not just stop new ones.
    QCOMPARE(shown(), (QStringList{QString(), QString(), QString()}));
    edit.highlighter()->setEnabled(true);
    QCOMPARE(shown(), plain);
}

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included below it.
QUILLOMAR_TEST_MAIN(TestMessageSourceEdit)
#include "tst_MessageSourceEdit.moc"
