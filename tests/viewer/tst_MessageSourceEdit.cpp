// The plain-text source view and in-place editor: its selection text, its
// modified state, its keys in read-only mode and its rewrap.
#include "viewer/MessageSourceEdit.h"

#include "app/Config.h"
#include "support/TestEnvironment.h"
#include "viewer/MessageHighlighter.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <limits>

using namespace Qt::Literals::StringLiterals;

class TestMessageSourceEdit : public QObject
{
    Q_OBJECT

private slots:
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
};

void TestMessageSourceEdit::init()
{
    resetConfigDefaults();
}

void TestMessageSourceEdit::constructionSetsUpTheEditor()
{
    MessageSourceEdit edit;
    QVERIFY(edit.highlighter());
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
    cursor.setPosition(0);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    QCOMPARE(edit.selectedPlainText(), u"one\u2029two"_s);
    edit.clearSelection();
    QVERIFY(edit.selectedPlainText().isEmpty());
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
    if (!left.isEmpty())
        QCOMPARE(left.first().first().toBool(), shift);
    if (!right.isEmpty())
        QCOMPARE(right.first().first().toBool(), shift);
    QCOMPARE(edit.textCursor().position(), caret);
    QVERIFY(!edit.textCursor().hasSelection());
}

void TestMessageSourceEdit::focusIsReported()
{
    MessageSourceEdit edit;
    QSignalSpy gained(&edit, &MessageSourceEdit::gainedFocus);
    QSignalSpy lost(&edit, &MessageSourceEdit::lostFocus);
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
    edit.rewrap(12);
    QCOMPARE(edit.toPlainText(), u"> one two\n> three four\n> five\n\nnext"_s);
    QCOMPARE(edit.textCursor().block().text(), QString());
    QCOMPARE(edit.textCursor().positionInBlock(), 0);
    QVERIFY(edit.isModified());
    edit.undo();
    QCOMPARE(edit.toPlainText(), u"> one two\n> three four five\n\nnext"_s);
}

// A movement over the text costs the same in a short and in a very long
// text: only the line under the mouse is looked at.
void TestMessageSourceEdit::hoverCostDoesNotGrowWithTheText()
{
    const auto hoverTime = [](int lines) {
        MessageSourceEdit edit;
        edit.setReadOnly(true);
        edit.resize(600, 400);
        edit.setPlainText(QString(u"a line of text without a link\n"_s).repeated(lines));
        edit.show();
        QCoreApplication::processEvents();
        QWidget *area = edit.viewport();
        qint64 fastest = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 20; ++i) {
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
    const qint64 shortText = hoverTime(5000);
    const qint64 longText = hoverTime(80000);
    // Sixteen times the lines; a walk over every block costs sixteen times.
    QVERIFY2(longText < 4 * shortText + 1000000,
             qPrintable(u"%1 us against %2 us"_s.arg(longText / 1000).arg(shortText / 1000)));
}

QUILLOMAR_TEST_MAIN(TestMessageSourceEdit)
#include "tst_MessageSourceEdit.moc"
