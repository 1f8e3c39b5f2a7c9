// Links in the message editors: what hovering tells, which cursor shows,
// what a click opens, and the question before a link whose text names
// another host than its target.
#include "viewer/MessageEdit.h"

#include "contacts/Contact.h"
#include "app/Config.h"
#include "app/ShellUtils.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "viewer/MessageSourceEdit.h"
#include "viewer/URL.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {
// The bit of Cfg::DisabledConfirmations that silences the misleading link question. The tests
// below use it both ways: one row sets it to suppress the question, and ticking the box in the
// question must store exactly this value.
const int NoMisleadingLinkQuestion = 0x20000;

// A point inside the character at position pos of the editor's text, in
// viewport coordinates.
template<class Edit>
QPoint pointAt(Edit &edit, int pos)
{
    // A cursor at pos stands before the character, so its rectangle marks the character's left
    // edge. Two pixels further right the point falls inside the character itself. The code asks
    // only for document() and cursorRect(), which both editor classes offer.
    QTextCursor cursor(edit.document());
    cursor.setPosition(pos);
    const QRect rect = edit.cursorRect(cursor);
    return QPoint(rect.left() + 2, rect.center().y());
}

template<class Edit>
QPoint pointAtText(Edit &edit, const QString &text)
{
    const int pos = int(edit.toPlainText().indexOf(text));
    return pos < 0 ? QPoint(-1, -1) : pointAt(edit, pos + int(text.size()) / 2);
}

// Sends one mouse event straight to the viewport. The event is handled before sendEvent returns,
// so a test can look at signals, cursor and opened links on its next line. The event lives on the
// stack, since sendEvent does not take ownership.
void mouse(QWidget *viewport, QEvent::Type type, const QPoint &pos,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt's convention for mouse events: a move is caused by no button, and the set of held buttons
    // describes the state after the event, so a release of the left button no longer contains it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                      : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), button, buttons,
                      modifiers);
    QCoreApplication::sendEvent(viewport, &event);
}

// A press and a release at one point. Tests that need two different points call mouse()
// themselves.
void click(QWidget *viewport, const QPoint &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(viewport, QEvent::MouseButtonPress, pos, modifiers);
    mouse(viewport, QEvent::MouseButtonRelease, pos, modifiers);
}

// The URL recorded last, provided the record has grown beyond before; otherwise a null string.
// Callers take the size of the record ahead of their click, because entries of earlier clicks may
// still be in it.
QString lastOpened(qsizetype before)
{
    const QList<URL::Request> &requests = URL::requests();
    return requests.size() > before ? requests.last().url : QString();
}
} // namespace

// Each test shows an editor, sends mouse events to its viewport and then reads what came of them:
// the status signal, the viewport's cursor, the record of requested URLs and the recorded message
// boxes. Most behaviour is checked in MessageEdit and in MessageSourceEdit, which have to agree
// except for the question about misleading links.
class TestMessageEditLinks : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row.
    void init();

    void hoverTellsWhatAClickDoes_data();
    void hoverTellsWhatAClickDoes();
    void hoverSearchesOnlyTheLineUnderThePoint();
    void statusIsClearedOnceWhenLeavingALink();
    void clickOpensTheLink_data();
    void clickOpensTheLink();
    void misleadingAnchorAsks_data();
    void misleadingAnchorAsks();
    void tickedBoxSwitchesTheQuestionOff();
    void sourceViewLinksNeverAsk();

private:
    // A shown editor of that mode holding html (or plain text).
    void show(QWidget &edit);
};

void TestMessageEditLinks::init()
{
    // Some tests change Cfg::DisabledConfirmations. Without the reset, a row that switches the
    // question off would silence it in the rows that expect it.
    resetConfigDefaults();
    // Followed links reach the handler's record; the desktop opens nothing.
    setUrlOpener([](const QUrl &) { return true; });
}

// To be called before a point is worked out, because the position of a character depends on the
// size and layout of the shown editor. QVERIFY leaves only this helper when it fails; the calling
// test runs on, although it is marked as failed.
void TestMessageEditLinks::show(QWidget &edit)
{
    edit.resize(600, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
}

// The column "at" is the piece of text the mouse moves over. Modifiers and cursor shape travel as
// int and are cast back in the test. A null status means that no signal is expected at all.
void TestMessageEditLinks::hoverTellsWhatAClickDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("cursor");
    QTest::newRow("viewer: a www host")
            << u"see www.example.org today"_s << u"example"_s << true << 0
            << u"Click to browse to http://www.example.org"_s << int(Qt::PointingHandCursor);
    QTest::newRow("composer: a www host, no Ctrl")
            << u"see www.example.org today"_s << u"example"_s << false << 0
            << u"Press CTRL and click to browse to http://www.example.org"_s
            << int(Qt::IBeamCursor);
    // Holding Ctrl changes only the cursor. The status text stays the same as in the row above, so
    // the hint does not depend on the key.
    QTest::newRow("composer: with Ctrl the hand")
            << u"see www.example.org today"_s << u"example"_s << false
            << int(Qt::ControlModifier)
            << u"Press CTRL and click to browse to http://www.example.org"_s
            << int(Qt::PointingHandCursor);
    // This row relies on the contact that the test function adds. The status then names the
    // contact in place of the address.
    QTest::newRow("an address in the address book shows the name")
            << u"write to ann@example.org please"_s << u"ann@example"_s << true << 0
            << u"Click to send mail to Ann Example"_s << int(Qt::PointingHandCursor);
    QTest::newRow("an unknown address shows itself")
            << u"write to zed@example.org please"_s << u"zed@example"_s << true << 0
            << u"Click to send mail to zed@example.org"_s << int(Qt::PointingHandCursor);
    QTest::newRow("plain text: nothing") << u"see www.example.org today"_s << u"toda"_s << true
                                         << 0 << QString() << int(Qt::IBeamCursor);
}

void TestMessageEditLinks::hoverTellsWhatAClickDoes()
{
    QFETCH(QString, text);
    QFETCH(QString, at);
    QFETCH(bool, readOnly);
    QFETCH(int, modifiers);
    QFETCH(QString, status);
    QFETCH(int, cursor);
    // The contact may still be there from an earlier row, so it is added only when the lookup
    // finds none.
    if (!findContactByAddress(u"ann@example.org"_s))
        QVERIFY(addContact(u"Ann Example"_s, u"ann@example.org"_s, QString()));

    MessageEdit edit;
    edit.setPlainText(text);
    edit.setReadOnly(readOnly);
    show(edit);
    // Attached before the mouse moves, so that the first signal is counted too.
    QSignalSpy spy(&edit, &MessageEdit::status);
    mouse(edit.viewport(), QEvent::MouseMove, pointAtText(edit, at),
          Qt::KeyboardModifiers(modifiers));
    // Null is told apart from an empty text here: an empty text in the signal is how a status is
    // cleared, while this row wants no signal to be sent.
    if (status.isNull()) {
        QCOMPARE(spy.size(), 0);
    } else {
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).toString(), status);
        QCOMPARE(spy.first().at(1).toBool(), true);
    }
    QCOMPARE(int(edit.viewport()->cursor().shape()), cursor);

    // The source view says the same.
    MessageSourceEdit source;
    source.setPlainText(text);
    source.setReadOnly(readOnly);
    show(source);
    QSignalSpy sourceSpy(&source, &MessageSourceEdit::status);
    mouse(source.viewport(), QEvent::MouseMove, pointAtText(source, at),
          Qt::KeyboardModifiers(modifiers));
    // A second spy is needed because the source view is an object of its own, with its own status
    // signal.
    QCOMPARE(sourceSpy.size(), status.isNull() ? 0 : 1);
    if (!status.isNull())
        QCOMPARE(sourceSpy.first().at(0).toString(), status);
    QCOMPARE(int(source.viewport()->cursor().shape()), cursor);
}

// A URL never spans lines: the part of an address on the next line is no
// part of the link, and the point's own line is all that is searched.
void TestMessageEditLinks::hoverSearchesOnlyTheLineUnderThePoint()
{
    MessageEdit edit;
    edit.setPlainText(u"first www.exam\nple.org second\nthird http://b.example/x"_s);
    show(edit);
    QCOMPARE(edit.textUrlAt(pointAtText(edit, u"exam"_s)), u"http://www.exam"_s);
    QCOMPARE(edit.textUrlAt(pointAtText(edit, u"ple.org"_s)), QString());
    QCOMPARE(edit.textUrlAt(pointAtText(edit, u"b.example"_s)), u"http://b.example/x"_s);
    // Plain text has no anchors, so linkAt has to give the URL found in the text. With an anchor
    // under the point it gives the anchor's target, which misleadingAnchorAsks checks.
    QCOMPARE(edit.linkAt(pointAtText(edit, u"b.example"_s)), u"http://b.example/x"_s);
    // Beyond the end of a line there is no link, although a URL ends it.
    const QPoint endOfLine = pointAt(edit, int(edit.toPlainText().size()));
    // The point is 200 pixels to the right of the last character but at the same height. The text
    // position nearest to it is still the end of the URL, so going by the nearest position alone
    // would report a link here.
    QCOMPARE(edit.textUrlAt(endOfLine + QPoint(200, 0)), QString());

    // A 100 KB line of letters, dots and hyphens above costs nothing when
    // hovering below it, and little on it.
    QString longLine;
    // Five characters are added per round, so 20000 rounds reach the 100000 exactly. The letters,
    // dots and hyphens could all belong to a host name, which gives a URL search the most to try.
    while (longLine.size() < 100000)
        longLine += u"ab.c-"_s;
    edit.setPlainText(longLine + u"\nsee www.example.org\n"_s);
    QElapsedTimer timer;
    timer.start();
    // Fifty lookups on the short line below the long one. A search that went through the whole
    // text would pay for the long line every time.
    for (int i = 0; i < 50; ++i)
        QCOMPARE(edit.textUrlAt(pointAtText(edit, u"example"_s)), u"http://www.example.org"_s);
    // One lookup in the middle of the long line itself. Its result does not matter here, only the
    // time it adds.
    edit.textUrlAt(pointAt(edit, 50000));
    // The limit in milliseconds covers all 51 lookups together, including the work of finding the
    // points. On failure the time measured is printed.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // Brings back the three short lines, which the source view below takes over through
    // toPlainText().
    edit.setPlainText(u"first www.exam\nple.org second\nthird http://b.example/x"_s);

    MessageSourceEdit source;
    source.setPlainText(edit.toPlainText());
    show(source);
    QCOMPARE(source.textUrlAt(pointAtText(source, u"exam"_s)), u"http://www.exam"_s);
    QCOMPARE(source.textUrlAt(pointAtText(source, u"ple.org"_s)), QString());
    QCOMPARE(source.linkAt(pointAtText(source, u"b.example"_s)), u"http://b.example/x"_s);
}

// The count of signals tells the story: two moves over the link give 2, the first move off it
// gives 3, a further move over plain text adds none, returning to the link gives 4 and leaving the
// editor gives 5.
void TestMessageEditLinks::statusIsClearedOnceWhenLeavingALink()
{
    MessageEdit edit;
    edit.setPlainText(u"go to www.example.org or stay here"_s);
    edit.setReadOnly(true);
    show(edit);
    QSignalSpy spy(&edit, &MessageEdit::status);
    mouse(edit.viewport(), QEvent::MouseMove, pointAtText(edit, u"example"_s));
    mouse(edit.viewport(), QEvent::MouseMove, pointAtText(edit, u"exam"_s));
    // Both points lie in the same link, and each move over it reports the status again.
    QCOMPARE(spy.size(), 2);
    mouse(edit.viewport(), QEvent::MouseMove, pointAtText(edit, u"stay"_s));
    mouse(edit.viewport(), QEvent::MouseMove, pointAtText(edit, u"here"_s));
    // Of the two moves over plain text only the first sends the empty status. The second finds
    // nothing left to clear.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.last().at(0).toString(), QString());
    QCOMPARE(spy.last().at(1).toBool(), true);

    // Leaving the editor over a link clears the text too.
    mouse(edit.viewport(), QEvent::MouseMove, pointAtText(edit, u"example"_s));
    QCOMPARE(spy.size(), 4);
    // The leave event goes to the editor and not to its viewport, unlike the mouse events. The
    // same event is sent twice to show that the second one, with the status already cleared, sends
    // no signal.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&edit, &leave);
    QCOMPARE(spy.size(), 5);
    QCOMPARE(spy.last().at(0).toString(), QString());
    QCoreApplication::sendEvent(&edit, &leave);
    QCOMPARE(spy.size(), 5);
}

// Press and release have their own columns, so that a row can begin on one link and end on
// another. An empty "opened" means that nothing may be requested.
void TestMessageEditLinks::clickOpensTheLink_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("pressAt");
    QTest::addColumn<QString>("releaseAt");
    QTest::addColumn<QString>("opened");
    QTest::newRow("viewer: a plain click")
            << true << 0 << u"example"_s << u"example"_s << u"http://www.example.org"_s;
    QTest::newRow("a mail address") << true << 0 << u"ann@"_s << u"ann@"_s
                                    << u"tovrel:ann@example.org"_s;
    QTest::newRow("composer: a plain click only places the caret")
            << false << 0 << u"example"_s << u"example"_s << QString();
    QTest::newRow("composer: Ctrl and click")
            << false << int(Qt::ControlModifier) << u"example"_s << u"example"_s
            << u"http://www.example.org"_s;
    // Both ends are links, but not the same one, so neither may be opened.
    QTest::newRow("pressed on one link, released on another")
            << true << 0 << u"example"_s << u"ann@"_s << QString();
    QTest::newRow("no link") << true << 0 << u"then"_s << u"then"_s << QString();
}

void TestMessageEditLinks::clickOpensTheLink()
{
    QFETCH(bool, readOnly);
    QFETCH(int, modifiers);
    QFETCH(QString, pressAt);
    QFETCH(QString, releaseAt);
    QFETCH(QString, opened);
    const QString text = u"www.example.org then ann@example.org"_s;
    const auto mods = Qt::KeyboardModifiers(modifiers);

    MessageEdit edit;
    edit.setPlainText(text);
    edit.setReadOnly(readOnly);
    show(edit);
    // One recorder serves both editors, so the check at the end of the test covers the clicks in
    // both.
    MessageBoxRecorder boxes;
    qsizetype before = URL::requests().size();
    mouse(edit.viewport(), QEvent::MouseButtonPress, pointAtText(edit, pressAt), mods);
    mouse(edit.viewport(), QEvent::MouseButtonRelease, pointAtText(edit, releaseAt), mods);
    QCOMPARE(lastOpened(before), opened);
    // The size is compared as well because lastOpened sees only the last entry and would not
    // notice a link requested twice by one click.
    QCOMPARE(URL::requests().size(), before + (opened.isEmpty() ? 0 : 1));

    MessageSourceEdit source;
    source.setPlainText(text);
    source.setReadOnly(readOnly);
    show(source);
    // Taken anew, since the click in the first editor may have added an entry.
    before = URL::requests().size();
    mouse(source.viewport(), QEvent::MouseButtonPress, pointAtText(source, pressAt), mods);
    mouse(source.viewport(), QEvent::MouseButtonRelease, pointAtText(source, releaseAt), mods);
    QCOMPARE(lastOpened(before), opened);
    QVERIFY(boxes.noneAsked());
}

// Buttons are counted from 1: answer 1 follows the link and 2 does not. Rows that expect no
// question but an opened link queue 2, so a question asked by mistake would keep the link from
// opening and fail the row.
void TestMessageEditLinks::misleadingAnchorAsks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<int>("answer");
    // The hosts the question names, claimed then real; empty: no question.
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<QString>("real");
    QTest::addColumn<QString>("opened");
    const QString misleading
            = u"<p><a href=\"http://evil.example/login\">http://bank.example/login</a></p>"_s;
    QTest::newRow("other host: asked, followed")
            << misleading << u"bank"_s << 0 << 1 << u"bank.example"_s << u"evil.example"_s
            << u"http://evil.example/login"_s;
    QTest::newRow("other host: asked, not followed")
            << misleading << u"bank"_s << 0 << 2 << u"bank.example"_s << u"evil.example"_s
            << QString();
    QTest::newRow("question switched off: followed at once")
            << misleading << u"bank"_s << NoMisleadingLinkQuestion << 2 << QString() << QString()
            << u"http://evil.example/login"_s;
    // The comparison of hosts ignores case, but the link is opened as the href spells it.
    QTest::newRow("hosts differing only in case")
            << u"<p><a href=\"http://BANK.example/\">http://bank.EXAMPLE/</a></p>"_s << u"bank"_s
            << 0 << 2 << QString() << QString() << u"http://BANK.example/"_s;
    QTest::newRow("a phrase is no claim")
            << u"<p><a href=\"http://evil.example/\">my bank</a></p>"_s << u"bank"_s << 0 << 2
            << QString() << QString() << u"http://evil.example/"_s;
    QTest::newRow("a www host in the text is a claim")
            << u"<p><a href=\"https://evil.example/\">www.bank.example</a></p>"_s << u"bank"_s
            << 0 << 2 << u"www.bank.example"_s << u"evil.example"_s << QString();
    // A host with markup characters is no host to QUrl: no question then,
    // and the escaping of the hosts in the text stays a second line.
    QTest::newRow("a target whose host is no host name")
            << u"<p><a href=\"http://a&lt;b&gt;.example/\">http://c.example/</a></p>"_s
            << u"c.exa"_s << 0 << 2 << QString() << QString() << u"http://a<b>.example/"_s;
    // The second letter of the target's host is U+0430, a Cyrillic letter that looks like the
    // Latin "a". Shown as it is, both hosts in the question would look alike; the xn-- form makes
    // the difference visible.
    QTest::newRow("a look-alike host is shown in its ASCII form")
            << u"<p><a href=\"http://b\u0430nk.example/\">http://bank.example/</a></p>"_s
            << u"bank"_s << 0 << 2 << u"bank.example"_s << u"xn--bnk-6cd.example"_s << QString();
}

void TestMessageEditLinks::misleadingAnchorAsks()
{
    QFETCH(QString, html);
    QFETCH(QString, at);
    QFETCH(int, disabled);
    QFETCH(int, answer);
    QFETCH(QString, claimed);
    QFETCH(QString, real);
    QFETCH(QString, opened);
    setConfigInt(Cfg::DisabledConfirmations, disabled);
    MessageEdit edit;
    edit.setHtml(html);
    edit.setReadOnly(true);
    show(edit);
    const QPoint point = pointAtText(edit, at);
    // Makes sure the click will hit an anchor at all. On the next line linkAt must give the
    // anchor's target and not the URL that can be read in the text, since the target is what a
    // click opens.
    QVERIFY(!edit.anchorAt(point).isEmpty());
    QCOMPARE(edit.linkAt(point), edit.anchorAt(point));

    MessageBoxRecorder boxes;
    // Queued before the click, because the question comes up and is answered while the click is
    // still being handled.
    boxes.queueAnswer(answer);
    const qsizetype before = URL::requests().size();
    click(edit.viewport(), point);
    if (claimed.isEmpty()) {
        // No question; a target that is no URL at all cannot be opened,
        // which the handler says in a plain box.
        for (const MessageBoxRequest &box : boxes.requests())
            QVERIFY2(box.buttons.isEmpty() && box.text.startsWith(u"Unable to find"_s),
                     qPrintable(box.text));
    } else {
        QCOMPARE(boxes.requests().size(), 1);
        const MessageBoxRequest &asked = boxes.requests().first();
        // Both hosts go into a single arg() call, which fills the places in one pass, so a host
        // containing a percent sign and a digit could not be taken for a placeholder.
        QCOMPARE(asked.text,
                 u"<p>This link claims to take you to:</p><ul><li>%1</ul><p>but will actually "
                 "take you to:</p><ul><li>%2</ul><p>Please confirm that you still wish to follow "
                 "this link.</p>"_s.arg(claimed, real));
        QCOMPARE(asked.buttons, QStringList({u"&Follow Link"_s, u"&Don't Follow Link"_s}));
        // The default is the second button, which does not follow the link, so confirming the box
        // without reading it opens nothing.
        QCOMPARE(asked.defaultButton, 2);
        QCOMPARE(asked.checkBoxText, u"Don't ask me this again"_s);
    }
    QCOMPARE(lastOpened(before), opened);
    // Neither answer may change the setting as long as the box is not ticked, and a question
    // already switched off stays off.
    QCOMPARE(configInt(Cfg::DisabledConfirmations), disabled);
}

// The tick counts even together with the answer not to follow the link: nothing is opened this
// time, but the setting is stored, and the next click goes to the target at once.
void TestMessageEditLinks::tickedBoxSwitchesTheQuestionOff()
{
    MessageEdit edit;
    edit.setHtml(u"<p><a href=\"http://evil.example/\">http://bank.example/</a></p>"_s);
    edit.setReadOnly(true);
    show(edit);
    MessageBoxRecorder boxes;
    boxes.queueAnswer(2, true);
    const qsizetype before = URL::requests().size();
    click(edit.viewport(), pointAtText(edit, u"bank"_s));
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(URL::requests().size(), before);
    // The whole value can be compared, not just the one bit, because init() has put the setting
    // back to its default.
    QCOMPARE(configInt(Cfg::DisabledConfirmations), NoMisleadingLinkQuestion);
    // From now on it opens without a question.
    click(edit.viewport(), pointAtText(edit, u"bank"_s));
    // Still the one box from the first click. The record is compared with the size taken before
    // both clicks, so the entry found next comes from the second one.
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(lastOpened(before), u"http://evil.example/"_s);
}

// The source view shows the markup as text, so the link clicked is the very URL the reader sees
// and no hidden target can differ from it. The URL has to end before the closing tag.
void TestMessageEditLinks::sourceViewLinksNeverAsk()
{
    MessageSourceEdit source;
    source.setPlainText(u"<a href=\"http://evil.example/\">http://bank.example/</a>"_s);
    source.setReadOnly(true);
    show(source);
    MessageBoxRecorder boxes;
    const qsizetype before = URL::requests().size();
    click(source.viewport(), pointAtText(source, u"bank"_s));
    QVERIFY(boxes.noneAsked());
    QCOMPARE(lastOpened(before), u"http://bank.example/"_s);
}

// The test class is defined in this .cpp file, so the code moc generates for it has to be included
// here, after the class.
QUILLOMAR_TEST_MAIN(TestMessageEditLinks)
#include "tst_MessageEditLinks.moc"
