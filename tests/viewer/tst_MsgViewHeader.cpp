// The header strip above the message text: which lines it shows, how it
// shows what the sender wrote (escaped, direction controls made visible,
// long words breakable), the signature state, the thread and parts menus,
// the window title, the status counts and the focus colours.
#include "viewer/MsgViewHeader.h"

#include "../message/GnuPGHome.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "program/WindowStoreObserver.h"
#include "store/Group.h"
#include "store/MessageRef.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MsgViewer.h"
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"
#include "viewer/MsgViewerHost.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// These two invisible characters, first strong isolate and pop directional isolate, enclose a
// field so that its direction stays inside it. The helpers strip them where only the readable text
// is compared.
const QString fsi = QString(QChar(0x2068));
const QString pdi = QString(QChar(0x2069));

// Completes the given headers to a whole message, adding only what is not there. Headers that are
// not empty must end in a newline, because further lines are appended directly.
QByteArray mail(const QByteArray &headers, const QByteArray &body = "Body.\n")
{
    QByteArray text = headers;
    // From goes in front and the other lines at the end, so the headers a test gives stay together
    // in their own order.
    if (!text.contains("From:"))
        text = "From: Ann Example <ann@example.org>\n" + text;
    if (!text.contains("Subject:"))
        text += "Subject: Strip\n";
    // The fixed date is the one that linesShownForTheMessage() looks for in the strip.
    if (!text.contains("Date:"))
        text += "Date: Mon, 14 Dec 2026 10:00:00 +0000\n";
    // Newsgroups refuse a message without an id as a duplicate.
    static int counter = 0;
    if (!text.contains("Message-ID:"))
        text += "Message-ID: <" + QByteArray::number(++counter) + "@strip.example>\n";
    // The headers already end in a newline, so this second one makes the empty line that separates
    // them from the body.
    return text + "\n" + body;
}

// What a label shows, markup rendered: the person's view of it.
QString shown(const QLabel *label)
{
    // A missing label reads as empty text, so a comparison fails with a message and does not
    // crash.
    if (!label)
        return QString();
    // Rendering is the point of this helper: live markup would vanish from the result, while
    // escaped markup comes out as the characters the sender wrote.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText().remove(fsi).remove(pdi);
}

QString rowText(QWidget *row)
{
    return row ? shown(row->findChild<QLabel *>()) : QString();
}

// A host that keeps what the viewer tells it.
class RecordingHost : public MsgViewerHost
{
public:
    // The window is a member, so hostWindow() hands out a pointer that is valid only while the
    // host lives. Tests declare the host before the viewer, and so the viewer is destroyed first.
    QWidget window;
    // Each entry joins the text and both flags, a flag as 0 or 1: "2 messages, 1 unread|0|1" is a
    // permanent text that is not temporary.
    QStringList statuses;
    QList<QPair<Group *, int>> opened;

    QWidget *hostWindow() override { return &window; }
    void setStatus(const QString &text, bool temporary, bool permanent) override
    {
        statuses.append(u"%1|%2|%3"_s.arg(text).arg(temporary).arg(permanent));
    }
    // Nothing is opened; the request is only noted, so a test can count windows without having any
    // to close.
    void openMessageWindow(Group *group, int article, GroupViewer *) override
    {
        opened.append({group, article});
    }
};

// Chooses the entry with id in the next popup menu that opens (through
// the keyboard, as a person would); id 0 closes it without a choice.
void chooseInNextMenu(std::function<QAction *(QMenu *)> pick)
{
    // Must be called before the click that opens the menu, since that click may not return until
    // the menu is closed. The timer then fires in the menu's event loop.
    QTimer::singleShot(50, [pick] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // If no menu is open by then, nothing is chosen, and the checks after the call show it.
        if (!menu)
            return;
        QAction *action = pick(menu);
        // A null action from pick means no choice: the menu is closed and no entry is triggered.
        if (!action) {
            menu->close();
            return;
        }
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

} // namespace

class TestMsgViewHeader : public QObject
{
    Q_OBJECT

private:
    WindowStoreObserver m_observer;
    MessageBoxRecorder m_boxes;
    // Real gpg keyrings, made by the first signature test: the user's own
    // (a certified key of Alice) and a stranger's (an impostor's key with
    // Alice's user id, imported uncertified).
    std::unique_ptr<GnuPGHome> m_home;
    std::unique_ptr<GnuPGHome> m_strangers;
    // Clear-signed texts by the name used in the key column, "alice" or "impostor". They are made
    // once and read by the later rows, because making keys takes time.
    QMap<QString, QByteArray> m_signed;

    // Returns the article number in the group. The tests take a number above 0 as success, and
    // leaving out the group means the inbox.
    int store(const QByteArray &text, Group *group = nullptr)
    {
        return (group ? group : Group::inbox())->storeMessage(Message(text));
    }

private slots:
    // Qt Test calls these four by name: the first and the last once for the whole class, init()
    // and cleanup() around every test function and every data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formatHeaderValue_data();
    void formatHeaderValue();
    void spaceAfterCommas_data();
    void spaceAfterCommas();
    void directionControlsAreMadeVisible_data();
    void directionControlsAreMadeVisible();

    void linesShownForTheMessage_data();
    void linesShownForTheMessage();
    void hostileHeadersShowAsWritten();
    void longSubjectAndWord();
    void screenshotOfAFullStrip();

    void signatureStateIsNeverGoodForADoubtfulKey_data();
    void signatureStateIsNeverGoodForADoubtfulKey();

    void partsMenuNumbersPartsThenBlocks();
    void partsMenuShowsAChosenTextPart();
    void threadButtonAndMenu();

    void doubleClickOpensAWindowFromThePaneOnly();
    void countsOnlyInMessageWindows_data();
    void countsOnlyInMessageWindows();
    void windowTitleOfAMessageWindow();
    void paneStripShowsTheKeyboardFocus();
};

void TestMsgViewHeader::initTestCase()
{
    // The strip's buttons and signature state are pictures by name.
    QVERIFY(loadIcons());
}

void TestMsgViewHeader::init()
{
    // Each row begins with an empty store, so article numbers, threads and counts cannot depend on
    // the rows before it.
    QVERIFY(startFreshStore());
    resetConfigDefaults();
    // The number of identities decides whether a To line is shown, so one left over from another
    // row would change the result.
    Identity::clearAll();
}

void TestMsgViewHeader::cleanup()
{
    // Stands before the check because a failing QVERIFY returns at once, and the identities would
    // then stay.
    Identity::clearAll();
    // No test here expects a message box, so any question that was asked makes the row fail.
    QVERIFY(m_boxes.noneAsked());
}

void TestMsgViewHeader::cleanupTestCase()
{
    // Both pointers are still null if gpg was not found; reset() then does nothing.
    m_home.reset();
    m_strangers.reset();
}

// ---- the text functions ----------------------------------------------------------

void TestMsgViewHeader::formatHeaderValue_data()
{
    // limit switches on the cut of long values. The breaks in long words are newlines put into the
    // text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("expected");

    const QString a80(80, u'a');
    QTest::newRow("white space simplified") << u"  a \t b\n c "_s << true << u"a b c"_s;
    QTest::newRow("markup escaped") << u"<b>Tom & \"Jerry\"</b>"_s << true
                                    << u"&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;"_s;
    // The text is 85 times 3 characters plus one, exactly 256, which is the longest value that
    // stays whole.
    const QString ab256 = u"ab "_s.repeated(85) + u"a"_s;
    QTest::newRow("256 characters kept") << ab256 << true << ab256;
    // One character more, 255 + 2 = 257, goes over the limit. The result keeps 253 characters and
    // adds three dots, so it is again 256 long.
    const QString ab257 = u"ab "_s.repeated(85) + u"ab"_s;
    QTest::newRow("257 characters cut to 253 and dots")
            << ab257 << true << ab257.left(253) + u"..."_s;
    // 100 times "ab " without the last blank is 299 characters, well over the limit, and comes
    // back unchanged because limit is false.
    QTest::newRow("no limit, no cut")
            << u"ab "_s.repeated(100).trimmed() << false << u"ab "_s.repeated(100).trimmed();
    QTest::newRow("81-character word breaks after 80") << a80 + u'b' << true << a80 + u'\n' + u'b';
    // A break is put in only when the word goes on; after exactly 80 characters at the end of the
    // text it would leave an empty line.
    QTest::newRow("80-character word at the end unbroken")
            << u"x "_s + a80 << true << u"x "_s + a80;
    QTest::newRow("160-character word breaks once") << a80 + a80 << true << a80 + u'\n' + a80;
    // If the 50 letters and the blank counted too, the break would fall inside the c's much
    // earlier. It comes after 80 of them.
    QTest::newRow("count starts again after a blank")
            << QString(50, u'a') + u' ' + QString(81, u'c') << true
            << QString(50, u'a') + u' ' + QString(80, u'c') + u'\n' + u'c';
    // A pair split by the break would show as two broken characters.
    const QString smile = u"\U0001F600"_s;
    QTest::newRow("surrogate pair kept whole")
            << QString(79, u'a') + smile + u'b' << true << QString(79, u'a') + smile + u'\n' + u'b';
}

void TestMsgViewHeader::formatHeaderValue()
{
    QFETCH(QString, text);
    QFETCH(bool, limit);
    QFETCH(QString, expected);
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the function under test.
    QCOMPARE(::formatHeaderValue(text, limit), expected);
}

void TestMsgViewHeader::spaceAfterCommas_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank added") << u"a@x,b@y,c@z"_s << u"a@x, b@y, c@z"_s;
    // Any white space after the comma counts, here a tab, and stays as it was.
    QTest::newRow("blank present") << u"a@x, b@y,\tc@z"_s << u"a@x, b@y,\tc@z"_s;
    // No blank is added behind a comma that ends the text.
    QTest::newRow("last comma left") << u"a@x,"_s << u"a@x,"_s;
    // The first comma is followed by something that is not a blank, the second by nothing, so only
    // one blank is added.
    QTest::newRow("two commas") << u",,"_s << u", ,"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestMsgViewHeader::spaceAfterCommas()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Qualified for the same reason as above: the slot has the name of the function it tests.
    QCOMPARE(::spaceAfterCommas(text), expected);
}

void TestMsgViewHeader::directionControlsAreMadeVisible_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Shown as it is, the override would turn round what follows it, and the name would read
    // "invoiceexe.pdf", as if it were a document.
    QTest::newRow("right-to-left override in a file name")
            << u"invoice\u202Efdp.exe"_s << u"invoice<U+202E>fdp.exe"_s;
    QTest::newRow("every embedding and override")
            << u"\u202A\u202B\u202C\u202D\u202E"_s << u"<U+202A><U+202B><U+202C><U+202D><U+202E>"_s;
    QTest::newRow("every isolate")
            << u"a\u2066b\u2067c\u2068d\u2069"_s << u"a<U+2066>b<U+2067>c<U+2068>d<U+2069>"_s;
    // Marks change no order of others; Arabic or Hebrew text is text.
    QTest::newRow("marks and right-to-left letters kept")
            << u"\u200F\u05E9\u05DC\u05D5\u05DD"_s << u"\u200F\u05E9\u05DC\u05D5\u05DD"_s;
    QTest::newRow("plain") << u"Ann Example"_s << u"Ann Example"_s;
}

void TestMsgViewHeader::directionControlsAreMadeVisible()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The field is isolated: it cannot reorder what stands beside it.
    QCOMPARE(bidiSafeText(text), fsi + expected + pdi);
}

// ---- the lines of the strip --------------------------------------------------------

void TestMsgViewHeader::linesShownForTheMessage_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("identities");
    // "inbox", or the name of a newsgroup folder the message is stored in.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("from");
    // The extra lines in order, as shown.
    QTest::addColumn<QStringList>("rows");

    const QString ann = u"From: Ann Example <ann@example.org>"_s;
    // Empty headers leave everything to mail(), whose default sender is the one expected here.
    QTest::newRow("From with display name")
            << QByteArray() << 0 << u"inbox"_s << ann << QStringList();
    QTest::newRow("From as a bare address")
            << QByteArray("From: ann@example.org\n") << 0 << u"inbox"_s
            << u"From: ann@example.org"_s << QStringList();
    // With one identity a To line naming it tells the reader nothing new, so it is left out.
    QTest::newRow("To naming the only identity")
            << QByteArray("To: Me <me@example.org>\n") << 1 << u"inbox"_s << ann << QStringList();
    // With two identities the same line says which of them was written to, so it is shown.
    QTest::newRow("To naming one of two identities")
            << QByteArray("To: Me <me@example.org>\n") << 2 << u"inbox"_s << ann
            << QStringList{u"To: Me <me@example.org>"_s};
    // The header has no blank behind the comma; the shown line has one.
    QTest::newRow("To naming someone else")
            << QByteArray("To: bob@example.org,carl@example.org\n") << 1 << u"inbox"_s << ann
            << QStringList{u"To: bob@example.org, carl@example.org"_s};
    QTest::newRow("Newsgroups of its own folder")
            << QByteArray("Newsgroups: comp.test\n") << 0 << u"comp.test"_s << ann << QStringList();
    // The same header as in the row before, but the folder no longer says where the message was
    // posted, so the line appears.
    QTest::newRow("Newsgroups seen in another folder")
            << QByteArray("Newsgroups: comp.test\n") << 0 << u"inbox"_s << ann
            << QStringList{u"Newsgroups: comp.test"_s};
    QTest::newRow("Followup-To the same groups")
            << QByteArray("Newsgroups: comp.test\nFollowup-To: comp.test\n") << 0 << u"comp.test"_s
            << ann << QStringList();
    QTest::newRow("Followup-To elsewhere")
            << QByteArray("Newsgroups: comp.test\nFollowup-To: comp.other\n") << 0 << u"comp.test"_s
            << ann << QStringList{u"Followup-To: comp.other"_s};
    // The addresses decide, not the names: an answer would go to the same place, so the line is
    // left out.
    QTest::newRow("Reply-To equal to From but for the name")
            << QByteArray("Reply-To: \"Ann at work\" <ann@example.org>\n") << 0 << u"inbox"_s << ann
            << QStringList();
    QTest::newRow("Reply-To elsewhere")
            << QByteArray("Reply-To: list@example.org\n") << 0 << u"inbox"_s << ann
            << QStringList{u"Reply-To: list@example.org"_s};
    // The strip has its own order, and the headers are given in another one on purpose: Cc stands
    // before Newsgroups there and after it here.
    QTest::newRow("all lines in order")
            << QByteArray("To: bob@example.org\nCc: carl@example.org\nNewsgroups: a.b\n"
                          "Followup-To: c.d\nReply-To: list@example.org\n")
            << 0 << u"inbox"_s << ann
            << QStringList{u"To: bob@example.org"_s, u"Newsgroups: a.b"_s,
                           u"Cc: carl@example.org"_s, u"Followup-To: c.d"_s,
                           u"Reply-To: list@example.org"_s};
}

void TestMsgViewHeader::linesShownForTheMessage()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, identities);
    QFETCH(QString, folder);
    QFETCH(QString, from);
    QFETCH(QStringList, rows);

    // The identities must exist before viewMessage(), which decides on the To line. For a count of
    // 2 both conditions hold, so the primary identity is made first.
    if (identities >= 1)
        new Identity(u"Me"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0, {}, {}, 0);
    if (identities >= 2)
        new Identity(u"Me at work"_s, u"me@work.example"_s, {}, {}, {}, 0, 0, 0, {}, {}, 0);
    // "inbox" is only a marker in this column. Any other value becomes the name of a new
    // newsgroup, and that name is what the Newsgroups line is compared with.
    Group *group = folder == u"inbox"_s ? Group::inbox()
                                        : new Group(folder, Group::NewsgroupType, nullptr);
    const int article = store(mail(headers), group);
    QVERIFY(article > 0);

    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(group, article);
    MsgViewHeader *strip = viewer.header();
    // isHidden() is asked, not isVisible(): the viewer itself is never shown here, and inside it
    // no widget would count as visible.
    QVERIFY(!strip->isHidden());
    QCOMPARE(shown(strip->fromLabel()), from);
    QCOMPARE(shown(strip->subjectLabel()), u"Subject: Strip"_s);
    // Only the beginning is compared, so the time behind the date is left open.
    QVERIFY2(shown(strip->dateLabel()).startsWith(u"Date: 14 Dec 2026"_s),
             qPrintable(shown(strip->dateLabel())));

    QStringList actual;
    // The list follows the order on screen. A row pointer is null when its line is not shown, and
    // such rows are skipped.
    for (QWidget *row : {strip->toRow(), strip->newsgroupsRow(), strip->ccRow(),
                         strip->followupToRow(), strip->replyToRow()}) {
        if (row)
            actual.append(rowText(row));
    }
    QCOMPARE(actual, rows);
    // Kill buttons for every line, address-book buttons for those with
    // addresses; three for the fixed lines.
    int expectedButtons = 3;
    for (QWidget *row : {strip->toRow(), strip->ccRow(), strip->replyToRow()})
        expectedButtons += row ? 2 : 0;
    for (QWidget *row : {strip->newsgroupsRow(), strip->followupToRow()})
        expectedButtons += row ? 1 : 0;
    QCOMPARE(strip->buttons().size(), expectedButtons);

    // The next message replaces the lines rather than adding to them.
    const int plain = store(mail("From: zed@example.org\n"), group);
    viewer.viewMessage(group, plain);
    QVERIFY(!strip->toRow() && !strip->ccRow() && !strip->replyToRow());
    // The search goes down into nested widgets, so a row left over from the first message, even a
    // hidden one, would add its label to the six.
    QCOMPARE(strip->findChildren<QLabel *>().size(), 6); // from, date, subject, html, pgp x2
}

// Markup and direction controls in a hostile header show as written.
void TestMsgViewHeader::hostileHeadersShowAsWritten()
{
    // The bytes E2 80 AE are U+202E in UTF-8. The literal ends right behind them because a hex
    // escape goes on as long as hex digits follow, and the f of "fdp" is one.
    const int article = store(mail("From: Tom & \"Jerry\" <tom@example.org>\n"
                                   "Subject: <b>Win</b> &amp; invoice\xE2\x80\xAE"
                                   "fdp.exe\n"
                                   "Cc: <a href=\"http://x.invalid\">click</a> <c@example.org>\n"));
    QVERIFY(article > 0);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), article);
    MsgViewHeader *strip = viewer.header();
    // The "&amp;" was written by the sender as these five characters and must show as such;
    // turning it into "&" would mean the text was not escaped.
    QCOMPARE(shown(strip->subjectLabel()), u"Subject: <b>Win</b> &amp; invoice<U+202E>fdp.exe"_s);
    // Looks at the label's raw text as well, to make sure the tag was not passed on as markup.
    QVERIFY(!strip->subjectLabel()->text().contains(u"<b>Win"_s));
    QCOMPARE(shown(strip->fromLabel()), u"From: Tom & \"Jerry\" <tom@example.org>"_s);
    QVERIFY(strip->fromLabel()->text().contains(u"Tom &amp; &quot;Jerry&quot;"_s));
    QVERIFY(strip->ccRow());
    QVERIFY2(rowText(strip->ccRow()).startsWith(u"Cc: <a href=\"http://x.invalid\">"_s),
             qPrintable(rowText(strip->ccRow())));
    // The address in the Cc line must not become a link a person could click.
    QVERIFY(!strip->ccRow()->findChild<QLabel *>()->text().contains(u"<a "_s));
    // A name that is markup in quotes.
    const int quoted = store(mail("From: \"<img src=x>\" <evil@example.org>\n"));
    viewer.viewMessage(Group::inbox(), quoted);
    QCOMPARE(shown(strip->fromLabel()), u"From: \"<img src=x>\" <evil@example.org>"_s);
    // headerText() belongs to the message being viewed, so the first one has to be shown again.
    viewer.viewMessage(Group::inbox(), article);
    // The plain text the commands use is left as the message has it.
    QVERIFY(viewer.headerText().contains(u"Subject: <b>Win</b> &amp; invoice\u202Efdp.exe"_s));
}

void TestMsgViewHeader::longSubjectAndWord()
{
    // White space is simplified before the cut, so 299 characters remain. The first 253 are 50
    // times "word " and "wor", and the dots follow.
    const QByteArray subject = QByteArray("word ").repeated(60); // 300 characters
    const int article = store(
            mail("Subject: " + subject + "\nTo: " + QByteArray(81, 'x') + "@example.org\n"));
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), article);
    MsgViewHeader *strip = viewer.header();
    const QString expected = QString::fromLatin1(subject).simplified().left(253) + u"..."_s;
    QCOMPARE(shown(strip->subjectLabel()), u"Subject: "_s + expected);
    // The long address can wrap after its 80th character.
    QVERIFY(strip->toRow());
    QCOMPARE(strip->toRow()->findChild<QLabel *>()->text().count(u'\n'), 1);
    QVERIFY(strip->toRow()->findChild<QLabel *>()->text().contains(QString(80, u'x') + u'\n'
                                                                   + u'x'));
}

void TestMsgViewHeader::screenshotOfAFullStrip()
{
    const int article = store(
            mail("To: Bob Builder <bob@example.org>, Me <me@example.org>\n"
                 "Cc: Carl <carl@example.org>,dora@example.org\nReply-To: list@example.org\n"
                 "Subject: Plans for the weekend, and a very long subject that has to wrap in "
                 "the strip because it goes on and on\n"));
    MsgViewer viewer(nullptr, true, nullptr);
    // The fixed width is narrow enough for the long subject to need more than one line, and it
    // keeps the pictures alike from run to run.
    viewer.resize(720, 300);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    viewer.viewMessage(Group::inbox(), article);
    MsgViewHeader *strip = viewer.header();
    QVERIFY(strip->toRow() && strip->ccRow() && strip->replyToRow());
    // The pane with the keyboard elsewhere, then with it: the strip takes
    // the highlight colours.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The focus events are sent by hand, so neither picture depends on which window really has the
    // keyboard.
    QApplication::sendEvent(viewer.textView(), &out);
    QVERIFY(keepPicture(&viewer, u"header-strip"_s));
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(viewer.textView(), &in);
    QVERIFY(keepPicture(&viewer, u"header-strip-focused"_s));
}

// ---- the signature state ----------------------------------------------------------

void TestMsgViewHeader::signatureStateIsNeverGoodForADoubtfulKey_data()
{
    // key names the entry of m_signed to use, and an empty one means an unsigned body. statusStart
    // is only the beginning of the verdict, as the rest may name the key.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<QString>("pixmap");
    QTest::addColumn<QString>("statusStart");

    // Green needs both: a certified key, and an address of that key equal to the one in From.
    QTest::newRow("certified key of the sender")
            << u"alice"_s << QByteArray("Alice <alice@example.org>") << false << u"pgpgreen"_s
            << u"Good signature from Alice Example"_s;
    // The signature is correct, but by someone other than the sender the message names, so the
    // picture is amber.
    QTest::newRow("certified key of another address")
            << u"alice"_s << QByteArray("Mallory <mallory@example.org>") << false << u"pgpamber"_s
            << u"Correct signature from Alice Example"_s;
    // The user id matches the sender word for word. Anyone can make such a key, so without a
    // certification it must not turn green.
    QTest::newRow("uncertified key claiming the sender")
            << u"impostor"_s << QByteArray("Alice <alice@example.org>") << false << u"pgpamber"_s
            << u"Correct signature from a key that claims"_s;
    QTest::newRow("tampered text") << u"alice"_s << QByteArray("alice@example.org") << true
                                   << u"pgpred"_s << u"The signature does not match"_s;
    // With an empty statusStart the test expects the words beside the picture to be hidden.
    QTest::newRow("no signature") << QString() << QByteArray("alice@example.org") << false
                                  << u"nopgp"_s << QString();
}

void TestMsgViewHeader::signatureStateIsNeverGoodForADoubtfulKey()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, from);
    QFETCH(bool, tamper);
    QFETCH(QString, pixmap);
    QFETCH(QString, statusStart);

    // Skips the row where gpg is missing, before any keyring is made.
    if (!GnuPGHome::gpgInstalled())
        QSKIP("gpg is not installed");
    // Only the first row pays for making the keys; the others find m_home set.
    if (!m_home) {
        m_home = std::make_unique<GnuPGHome>();
        m_strangers = std::make_unique<GnuPGHome>();
        QVERIFY(m_home->isValid() && m_strangers->isValid());
        const QString alice = m_home->generateKey(u"Alice Example"_s, u"alice@example.org"_s);
        const QString impostor
                = m_strangers->generateKey(u"Alice Example"_s, u"alice@example.org"_s);
        // 40 characters are the length of a full version 4 OpenPGP fingerprint in hexadecimal,
        // which shows that a key was made.
        QCOMPARE(alice.size(), 40);
        QCOMPARE(impostor.size(), 40);
        // Only the impostor's public key enters the user's keyring, so its signature can be
        // verified while the key stays uncertified.
        QVERIFY(m_home->importKey(m_strangers->exportKey(impostor)));
        m_signed[u"alice"_s] = m_home->clearSign("Signed body.\n", alice);
        m_signed[u"impostor"_s] = m_strangers->clearSign("Signed body.\n", impostor);
    }
    // Uses the instance that is there and makes one only for the first row. The keyring directory
    // is set every time.
    PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
    pgp->setHomeDirectory(m_home->path());
    // Has to be set in each row because init() puts the settings back to their defaults.
    setConfigBool(Cfg::VerifySigs, true);

    QByteArray body = key.isEmpty() ? QByteArray("Not signed.\n") : m_signed.value(key);
    // Changes one letter after the signing, so the signature no longer fits the text while its
    // form stays intact.
    if (tamper)
        body.replace("Signed body", "Signed b0dy");
    Message message(mail("From: " + from + "\n", body));
    // The message is loose, not stored, and has to be parsed before the viewer gets it.
    QVERIFY(message.parse(true, true));

    MsgViewer viewer(nullptr, true, nullptr);
    viewer.resize(720, 200);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    viewer.displayMessage(message);
    viewer.header()->setMessage(message);
    // The row's name becomes part of the picture's name, with hyphens for blanks, so the rows do
    // not overwrite each other's pictures.
    QVERIFY(keepPicture(
            &viewer,
            u"header-signature-"_s
                    + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
    MsgViewHeader *strip = viewer.header();
    QCOMPARE(pgpPixmapName(message), pixmap);
    QCOMPARE(strip->pgpLabel()->property("pixmapName").toString(), pixmap);
    // The verdict in words, beside the picture and as its tooltip.
    QCOMPARE(strip->pgpLabel()->toolTip(), message.pgpStatus());
    // For the unsigned row the start is empty and matches anything; the check that the label is
    // hidden is what counts there.
    QVERIFY(message.pgpStatus().startsWith(statusStart));
    QCOMPARE(strip->pgpStatusLabel()->isHidden(), statusStart.isEmpty());
    if (!statusStart.isEmpty())
        QVERIFY(strip->pgpStatusLabel()->text().contains(statusStart));
}

// ---- the parts and thread menus ------------------------------------------------------

namespace {

// Ends in a newline, so a test can append its Subject line directly.
const QByteArray kMixed = "MIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\n";
// The first part holds a uuencoded block inside its text, and the second is an attachment. The
// percent codes of its file name stand for "R&D ", the override U+202E and "txt.exe".
const QByteArray kMixedBody = "--b\n"
                              "Content-Type: text/plain\n\n"
                              "The text.\n"
                              "begin 644 picture.gif\n"
                              "#1TE&\n"
                              "`\n"
                              "end\n"
                              "--b\n"
                              "Content-Type: text/plain\n"
                              "Content-Disposition: attachment;\n"
                              " filename*=utf-8''R%26D%20%E2%80%AEtxt.exe\n\n"
                              "Attached text.\n"
                              "--b--\n";

} // namespace

void TestMsgViewHeader::partsMenuNumbersPartsThenBlocks()
{
    const int article = store(mail(kMixed + "Subject: Parts\n", kMixedBody));
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), article);
    QVERIFY(viewer.header()->partsButton());
    QCOMPARE(viewer.header()->partsButton()->text(), u"Select Part or Attachment"_s);

    // The menu is filled directly and never opened, so its entries can be read without any events.
    kQPopupMenu menu;
    fillPartsMenu(&menu, viewer.message(), viewer.shownPart());
    QStringList texts;
    QList<int> ids;
    for (QAction *action : menu.actions()) {
        texts.append(action->text().remove(fsi).remove(pdi));
        ids.append(menu.idForAction(action));
    }
    // The parts take the numbers 1 and 2, and the block follows as 3, although it stands inside
    // the first part.
    QCOMPARE(ids, (QList<int>{1, 2, 3}));
    // Qt takes a single "&" in a menu text as the mark of a shortcut letter, so the name needs two
    // of them to show one.
    QCOMPARE(texts,
             (QStringList{u"[Message] (text/plain)"_s, u"R&&D <U+202E>txt.exe (text/plain)"_s,
                          u"picture.gif"_s}));
    QCOMPARE(viewer.shownPart(), 1);
    QVERIFY(menu.actionForId(1)->isChecked());
    QVERIFY(!menu.actionForId(2)->isChecked());

    // One part without blocks: no button.
    const int plain = store(mail("Subject: Plain\n"));
    viewer.viewMessage(Group::inbox(), plain);
    QVERIFY(!viewer.header()->partsButton());
}

void TestMsgViewHeader::partsMenuShowsAChosenTextPart()
{
    const int article = store(mail(kMixed + "Subject: Parts\n", kMixedBody));
    MsgViewer viewer(nullptr, true, nullptr);
    // The menu is opened by a real click here, so the viewer has to be on screen.
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    viewer.viewMessage(Group::inbox(), article);
    QVERIFY(viewer.visibleText().contains(u"The text."_s));

    // actions() counts from 0, so index 1 is the entry with id 2. An index past the end gives
    // null, which closes the menu.
    chooseInNextMenu([](QMenu *menu) { return menu->actions().value(1); });
    viewer.header()->partsButton()->click();
    QCOMPARE(viewer.shownPart(), 2);
    // Trimmed because the part ends in a newline.
    QCOMPARE(viewer.visibleText().trimmed(), u"Attached text."_s);

    // The block is for the attachment handling: the text stays.
    chooseInNextMenu([](QMenu *menu) { return menu->actions().value(2); });
    viewer.header()->partsButton()->click();
    QCOMPARE(viewer.shownPart(), 2);
    // Closed without a choice: nothing changes.
    chooseInNextMenu([](QMenu *) { return nullptr; });
    viewer.slotPartsMenuClicked();
    QCOMPARE(viewer.shownPart(), 2);
}

void TestMsgViewHeader::threadButtonAndMenu()
{
    Group *inbox = Group::inbox();
    // The ids are given here so that the References line of the reply can name the root.
    const int root = store(mail("Message-ID: <root@x>\nSubject: Root\n"));
    const int reply
            = store(mail("Message-ID: <reply@x>\nSubject: Re: Root\nReferences: <root@x>\n"));
    const int alone = store(mail("Message-ID: <alone@x>\nSubject: Alone\n"));
    QVERIFY(root > 0 && reply > 0 && alone > 0);

    inbox->setFlag(Group::ShowReadAndUnread, true);
    GroupViewer list(nullptr, false, false, nullptr);
    QVERIFY(list.setGroup(inbox, 0, false));
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // A message without relatives offers no thread button; with no list given, this rests on the
    // stored message alone.
    viewer.viewMessage(inbox, alone);
    QVERIFY(!viewer.header()->threadButton());
    // The list is passed as the one that feeds the viewer, so that the jump below can be followed
    // in it.
    viewer.viewMessage(inbox, reply, false, &list);
    QToolButton *button = viewer.header()->threadButton();
    QVERIFY(button);
    QCOMPARE(button->text(), u"View Thread Ancestors, Siblings and Replies"_s);

    // "Show parent" goes to the root; the reply is where "back" returns.
    chooseInNextMenu([](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->text() == u"Show parent"_s)
                return action;
        }
        // The cast gives this return the same type as the one in the loop; a lambda without a
        // stated result type needs them equal.
        return static_cast<QAction *>(nullptr);
    });
    button->click();
    QCOMPARE(viewer.group(), inbox);
    // The jump shows the root in the same viewer and opens no second one.
    QCOMPARE(viewer.article(), root);
    QCOMPARE(shown(viewer.header()->subjectLabel()), u"Subject: Root"_s);
    // The feeding list follows the jump.
    QCOMPARE(list.selectedMessages(), QList<MessageRef>{MessageRef(inbox, root)});
    QCOMPARE(viewer.groupViewer(), &list);
}

// ---- window, status and focus ------------------------------------------------------

void TestMsgViewHeader::doubleClickOpensAWindowFromThePaneOnly()
{
    const int article = store(mail("Subject: Twice\n"));
    // Both kinds of viewer get the same double click: the pane asks its host for a window, while a
    // message window already is one and must not open another.
    for (const bool embedded : {true, false}) {
        // Made anew in each pass, so requests of the first pass cannot show up in the second, and
        // declared first so that it outlives the viewer.
        RecordingHost host;
        MsgViewer viewer(nullptr, embedded, &host);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.viewMessage(Group::inbox(), article);
        QTest::mouseDClick(viewer.header(), Qt::LeftButton);
        if (embedded)
            QCOMPARE(host.opened, (QList<QPair<Group *, int>>{{Group::inbox(), article}}));
        else
            QVERIFY(host.opened.isEmpty());
    }
    // A loose message in the pane has no stored message to open.
    RecordingHost host;
    MsgViewer viewer(nullptr, true, &host);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // The click comes while the host is there to take a request, so an empty list means that the
    // viewer did not ask.
    viewer.displayMessage(Message(mail("Subject: Loose\n")));
    QTest::mouseDClick(viewer.header(), Qt::LeftButton);
    QVERIFY(host.opened.isEmpty());

    // The main window's pane: a message window of its own comes up.
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(main.messagePane());
    // Nothing may be registered for this article before the click, or finding a window afterwards
    // would prove nothing.
    QVERIFY(!MsgViewer::findWindow(Group::inbox(), article));
    main.messagePane()->viewMessage(Group::inbox(), article);
    QTest::mouseDClick(main.messagePane()->header(), Qt::LeftButton);
    // The guarded pointer turns null if the window goes away by itself, and the delete at the end
    // is then harmless.
    QPointer<QWidget> window = MsgViewer::findWindow(Group::inbox(), article);
    QVERIFY(window);
    QVERIFY(window != &main);
    QVERIFY(window->isVisible());
    // The window was opened by the main window's pane and not by the test, so it is removed here
    // before the store of the next test replaces its message.
    delete window;
}

void TestMsgViewHeader::countsOnlyInMessageWindows_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("fed");
    QTest::addColumn<int>("messages");
    // With %1 the list's unread count; empty for no count text at all.
    QTest::addColumn<QString>("status");
    // The two numbers behind the text are the temporary and the permanent flag as RecordingHost
    // writes them.
    QTest::newRow("message window, two messages")
            << false << true << 2 << u"2 messages, %1 unread|0|1"_s;
    QTest::newRow("message window, one message")
            << false << true << 1 << u"1 message, %1 unread|0|1"_s;
    // An empty list has no unread count to tell, and its text is not permanent.
    QTest::newRow("message window fed by an empty list")
            << false << true << 0 << u"0 messages|0|0"_s;
    QTest::newRow("pane") << true << true << 2 << QString();
    QTest::newRow("message window without a list") << false << false << 2 << QString();
}

void TestMsgViewHeader::countsOnlyInMessageWindows()
{
    QFETCH(bool, embedded);
    QFETCH(bool, fed);
    QFETCH(int, messages);
    QFETCH(QString, status);

    Group *folder = new Group(u"Counted"_s, Group::FolderType, nullptr);
    folder->setFlag(Group::ShowReadAndUnread, true);
    // A count of 0 stores nothing and leaves the list empty.
    for (int i = 0; i < messages; ++i)
        QVERIFY(store(mail("Subject: Count " + QByteArray::number(i) + "\n"), folder) > 0);
    GroupViewer list(nullptr, false, false, nullptr);
    QVERIFY(list.setGroup(folder, 0, false));
    QCOMPARE(list.messageCount(), messages);

    // The message shown comes from the inbox: the counts are the list's.
    const int shownArticle = store(mail("Subject: Shown\n"));
    RecordingHost host;
    MsgViewer viewer(nullptr, embedded, &host);
    // Viewing may mark a message as read, and the pane and the viewer without a list must keep
    // silent about counts even then.
    viewer.viewMessage(Group::inbox(), shownArticle, false, fed ? &list : nullptr);
    // The list tells of its counts after the message became read.
    emit list.statusUpdated();
    // "message" is part of the singular and the plural text, so the filter catches both and leaves
    // out other statuses.
    const QStringList counts = host.statuses.filter(u"message"_s);
    if (status.isEmpty())
        QVERIFY2(counts.isEmpty(), qPrintable(counts.join(u'\n')));
    else
        QCOMPARE(counts.last(), status.contains(u"%1"_s) ? status.arg(list.unreadCount()) : status);
}

void TestMsgViewHeader::windowTitleOfAMessageWindow()
{
    const int article = store(mail("Subject: Meeting [*] notes\u202E\n"));
    RecordingHost host;
    // A pane shares its window with other things, so it must leave this title alone.
    host.window.setWindowTitle(u"Before"_s);
    MsgViewer pane(nullptr, true, &host);
    pane.viewMessage(Group::inbox(), article);
    QCOMPARE(host.window.windowTitle(), u"Before"_s);

    MsgViewer viewer(nullptr, false, &host);
    viewer.viewMessage(Group::inbox(), article);
    // The window has a handle with a title of its own only once it has been created by showing it.
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // What the window system shows: "[*]" of the subject as written, the
    // override made visible and kept from turning the product name round.
    const QString title = host.window.windowHandle()->title().remove(fsi).remove(pdi);
    QCOMPARE(title,
             Group::inbox()->displayName(true, false) + u" - Meeting [*] notes<U+202E> - "_s
                     + productName());
}

void TestMsgViewHeader::paneStripShowsTheKeyboardFocus()
{
    const int article = store(mail("Subject: Focus\n"));
    for (const bool embedded : {true, false}) {
        MsgViewer viewer(nullptr, embedded, nullptr);
        viewer.viewMessage(Group::inbox(), article);
        MsgViewHeader *strip = viewer.header();
        // Kept to compare with twice: a message window must not change at all, and the pane must
        // come back to it.
        const QColor before = strip->palette().color(QPalette::Window);
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(viewer.textView(), &in);
        const QColor during = strip->palette().color(QPalette::Window);
        // Only the pane stands beside other widgets that can have the keyboard, so only its strip
        // changes colour.
        QCOMPARE(during, embedded ? viewer.palette().color(QPalette::Highlight) : before);
        if (embedded) {
            QCOMPARE(strip->palette().color(QPalette::WindowText),
                     viewer.palette().color(QPalette::HighlightedText));
            // The buttons keep the viewer's own colours on the highlight.
            for (QToolButton *button : strip->buttons())
                QCOMPARE(button->palette().color(QPalette::Window),
                         viewer.palette().color(QPalette::Window));
        }
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(viewer.textView(), &out);
        // Losing the focus must bring back the first colour in both kinds of viewer.
        QCOMPARE(strip->palette().color(QPalette::Window), before);
    }
}

// As Q_OBJECT is used in this .cpp, the include of the moc output has to stay at the end, behind
// the class.
QUILLOMAR_TEST_MAIN(TestMsgViewHeader)
#include "tst_MsgViewHeader.moc"
