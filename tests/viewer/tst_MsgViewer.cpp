// The message viewer on stored and loose messages: what it shows, what its
// commands do to the store, how it follows the list that feeds it, and its
// save, print and find.
#include "viewer/MsgViewer.h"
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"
#include "viewer/MsgViewHeader.h"

#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupViewer.h"
#include "folders/HistoryViewer.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/FindReplaceDialog.h"
#include "widgets/kQTabWidget.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives a MsgViewer through Qt Test against a store that init() starts afresh before each test
// function and each data row. Messages are built as raw text, then either stored in the inbox and
// shown by article number, or handed to the viewer as loose Message objects that belong to no
// group. Tests that need only a viewer create one on the stack; those that need a list feeding it
// call openInbox(), which fills m_articles and m_window. Effects on the store are read back from
// the Group itself. Dialog handlers and message box recorders have to be in place before the
// command that opens a box.
QByteArray mail(const QByteArray &subject, const QByteArray &body,
                const QByteArray &extraHeaders = QByteArray())
{
    // The Message-ID comes from the first eight bytes of the subject in hex, so "one" gives
    // 6f6e65; subjects that agree in those bytes share an ID. The "\n" before the body is the
    // blank line that ends the headers, so extraHeaders must end with a newline of its own
    // whenever it is not empty.
    return "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: " + subject
            + "\nDate: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <" + subject.toHex().left(16)
            + "@example.org>\n" + extraHeaders + "\n" + body;
}

// A message's marks as letters: R read, P replied, F flagged, L locked,
// K kept unread, J junk.
QString marks(Group *group, int article)
{
    // Letters are added in a fixed order, R P F L K J, so the expected strings in the data rows
    // must keep it: a message locked and kept unread reads "LK", never "KL".
    QString out;
    if (group->isRead(article))
        out += u'R';
    if (group->isReplied(article))
        out += u'P';
    if (group->isFlagged(article))
        out += u'F';
    if (group->isLocked(article))
        out += u'L';
    if (group->isKeepUnread(article))
        out += u'K';
    if (group->isJunk(article))
        out += u'J';
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order, feeds a test from the slot of the same name
// ending in _data, and calls init() and cleanup() around each row, so no row sees the messages or
// settings of another.
class TestMsgViewer : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so it is there before the first store starts and through
    // every test. Declared ahead of m_window, it is also destroyed after it.
    WindowStoreObserver m_observer;
    // Set only by openInbox() and dropped by cleanup(); null in the tests that make their own
    // viewers or windows.
    std::unique_ptr<MainWindow> m_window;
    // Article numbers in the order the subjects were given to openInbox(), so at(0) is the oldest
    // message.
    QList<int> m_articles;

    // Returns the article number in the inbox; callers take zero or less as a failure to store.
    int store(const QByteArray &text)
    {
        return Group::inbox()->storeMessage(Message(text));
    }
    // A main window showing the inbox holding messages with these subjects,
    // oldest first.
    bool openInbox(const QList<QByteArray> &subjects);
    // The message list of the current tab, looked up anew at each call. Needs the window made by
    // openInbox(); without one it would dereference null.
    GroupViewer *list() const
    {
        return MainWindow::pageList(m_window->tabWidget()->currentWidget());
    }

private slots:
    void init();
    void cleanup();

    void showsTheMessageAsPlainText_data();
    void showsTheMessageAsPlainText();
    void showingAMessageMarksItRead();
    void marksReachTheStore_data();
    void marksReachTheStore();
    void sourceViewAndRot13();
    void deleteMovesOnAndUndeleteBringsBack();
    void navigationFollowsTheFeedingList();
    void deletedMessageClearsThePaneAndClosesAWindow();
    void saveWritesTheMessageAndAsksBeforeOverwriting_data();
    void saveWritesTheMessageAndAsksBeforeOverwriting();
    void printsToPdf();
    void findAndFindAgain();
    void findWindowFindsStandaloneViewersOnly();
};

// Reports failure by returning false because QVERIFY expands to a bare return, which a bool
// function cannot use. Callers wrap the call in QVERIFY instead.
bool TestMsgViewer::openInbox(const QList<QByteArray> &subjects)
{
    m_articles.clear();
    Group *inbox = Group::inbox();
    int n = 0;
    for (const QByteArray &subject : subjects) {
        // Dates start a day back and step by a minute: for a, b, c they are 24 hours ago, then 60
        // and 120 seconds later. Each date differs, and date order agrees with article order.
        const QDateTime date = QDateTime::currentDateTimeUtc().addDays(-1).addSecs(60 * n++);
        // The subject also serves as Message-ID and in the body, so subjects given here should be
        // distinct plain words.
        const int article = store("From: ann@example.org\nTo: bob@example.org\nSubject: " + subject
                                  + "\nMessage-ID: <" + subject + "@example.org>\nDate: "
                                  + date.toString(Qt::RFC2822Date).toLatin1() + "\n\nBody of "
                                  + subject + "\n");
        if (article <= 0)
            return false;
        m_articles.append(article);
    }
    inbox->setFlag(Group::ShowReadAndUnread, true);
    inbox->setSortOrder(u"M"_s);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    if (!m_window->showGroup(inbox, GroupViewer::AllMode))
        return false;
    // Checks that every message is listed before a test starts to move from one to the next by its
    // place in m_articles.
    return list() && list()->messageCount() == subjects.size();
}

void TestMsgViewer::init()
{
    // A failed QVERIFY in init() makes Qt Test skip the test function for that row, so no test
    // runs against a store that did not start.
    QVERIFY(startFreshStore());
    // Undoes settings changed by an earlier test, such as ClearPanes in
    // navigationFollowsTheFeedingList().
    resetConfigDefaults();
}

void TestMsgViewer::cleanup()
{
    // The window goes while the store it shows is still the current one, before the next init()
    // starts another.
    m_window.reset();
    // The handler set by the save test holds references to that test's local variables, which are
    // gone once it returns, so it must not stay installed.
    setSaveFileDialog(nullptr);
}

void TestMsgViewer::showsTheMessageAsPlainText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("headerPart");
    QTest::addColumn<QString>("body");
    // Whether the text shown is exactly body, else contains it.
    QTest::addColumn<bool>("exact");
    QTest::newRow("markup in the subject and body shows as written")
            << mail("<b>Win</b> <script>alert(1)</script>",
                    "Hello <i>there</i> &amp; <img src=\"http://x.invalid/t.png\">\n")
            << u"Subject: <b>Win</b> <script>alert(1)</script>"_s
            << u"Hello <i>there</i> &amp; <img src=\"http://x.invalid/t.png\">\n"_s << true;
    QTest::newRow("encoded words and quoted-printable are decoded")
            << mail("=?UTF-8?Q?caf=C3=A9?=", "na=C3=AFve =3D ok\n",
                    "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                    "Content-Transfer-Encoding: quoted-printable\n")
            << u"Subject: café"_s << u"naïve = ok\n"_s << true;
    // Converted text may differ in its white space, so this row only asks that "Shown" appears and
    // that no "<p>" is left.
    QTest::newRow("an HTML part becomes text, its script never runs")
            << mail("html", "<html><body><p>Shown</p><script>document.write('x')</script>"
                            "</body></html>\n",
                    "MIME-Version: 1.0\nContent-Type: text/html; charset=us-ascii\n")
            << u"From: Ann Example <ann@example.org>"_s << u"Shown"_s << false;
}

void TestMsgViewer::showsTheMessageAsPlainText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, headerPart);
    QFETCH(QString, body);
    QFETCH(bool, exact);
    const int article = store(text);
    QVERIFY(article > 0);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), article);
    QVERIFY(viewer.shows());
    QCOMPARE(viewer.article(), article);

    const QString header = viewer.headerText();
    QVERIFY2(header.contains(headerPart), qPrintable(header));
    for (const QString &line : {u"From: "_s, u"To: bob@example.org"_s, u"Date: "_s})
        QVERIFY2(header.contains(line), qPrintable(line));
    // The strip's labels render nothing of the message: read as a person
    // sees them, they show the header as written.
    QStringList stripLines;
    // Label text is run through a rich text document to get what a reader sees. Markup from the
    // message that was not escaped would be swallowed here: "<b>Win</b>" would come out as "Win"
    // and miss the expected line.
    for (const QLabel *label : viewer.header()->findChildren<QLabel *>()) {
        QTextDocument rendered;
        rendered.setHtml(label->text());
        // U+2068 and U+2069 are the invisible Unicode marks that isolate text direction; left in,
        // they would spoil the comparison with the plain header line.
        stripLines.append(rendered.toPlainText().remove(QChar(0x2068)).remove(QChar(0x2069)));
    }
    // The list's contains() compares whole strings, so one label must hold exactly this header
    // line; the check on headerText() above accepts it as part of a longer text.
    QVERIFY2(stripLines.contains(headerPart), qPrintable(stripLines.join(u'\n')));

    const QString shown = viewer.visibleText();
    if (!exact) {
        QVERIFY2(shown.contains(body), qPrintable(shown));
        QVERIFY2(!shown.contains(u"<p>"_s), qPrintable(shown));
    } else {
        QCOMPARE(shown, body);
    }
}

// A shown unread message becomes read and joins the history; a message
// kept unread stays unread.
void TestMsgViewer::showingAMessageMarksItRead()
{
    Group *inbox = Group::inbox();
    const int plain = store(mail("one", "text\n"));
    const int keptUnread = store(mail("two", "text\n"));
    // Set before the message is shown, since showing is what would otherwise mark it read.
    QVERIFY(inbox->lockUnread(keptUnread));
    QVERIFY(!inbox->isRead(plain));

    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(inbox, plain);
    QVERIFY(inbox->isRead(plain));
    QVERIFY(HistoryViewer::history().contains(MessageRef(inbox, plain)));

    viewer.viewMessage(inbox, keptUnread);
    // Makes sure the message really is the one on show; otherwise its staying unread would prove
    // nothing.
    QCOMPARE(viewer.article(), keptUnread);
    QVERIFY(!inbox->isRead(keptUnread));

    // A loose message touches no store.
    viewer.displayMessage(Message(mail("loose", "text\n")));
    QVERIFY(viewer.shows());
    QVERIFY(!viewer.isStored());
    QVERIFY(!inbox->isRead(keptUnread));
}

void TestMsgViewer::marksReachTheStore_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Showing marks read first, so "before" is what the message has once
    // shown.
    QTest::newRow("unread") << u"unread"_s << u"R"_s << u""_s;
    // From here on each "after" holds the full set of marks, not just the new one, so a command
    // that also dropped the read mark would fail its row.
    QTest::newRow("replied") << u"replied"_s << u"R"_s << u"RP"_s;
    QTest::newRow("flagged") << u"flagged"_s << u"R"_s << u"RF"_s;
    QTest::newRow("locked") << u"locked"_s << u"R"_s << u"RL"_s;
    QTest::newRow("junk") << u"junk"_s << u"R"_s << u"RJ"_s;
    QTest::newRow("toggle read") << u"toggleRead"_s << u"R"_s << u""_s;
    // Two toggles must cancel out, leaving the message as it was once shown.
    QTest::newRow("toggle flagged twice") << u"toggleFlagged2"_s << u"R"_s << u"R"_s;
    QTest::newRow("toggle locked") << u"toggleLocked"_s << u"R"_s << u"RL"_s;
    // One command changes three marks: the read mark goes, and both the lock and the keep-unread
    // mark are set.
    QTest::newRow("lock as unread") << u"lockUnread"_s << u"R"_s << u"LK"_s;
}

void TestMsgViewer::marksReachTheStore()
{
    QFETCH(QString, command);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Group *inbox = Group::inbox();
    const int article = store(mail("marks", "text\n"));
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(inbox, article);
    QCOMPARE(marks(inbox, article), before);
    // Maps the row's command to a viewer call. A new row needs its own branch, as a name without
    // one calls nothing.
    if (command == u"unread")
        viewer.setRead(false);
    else if (command == u"replied")
        viewer.setReplied(true);
    else if (command == u"flagged")
        viewer.setFlagged(true);
    else if (command == u"locked")
        viewer.setLocked(true);
    else if (command == u"junk")
        viewer.setJunk(true);
    else if (command == u"toggleRead")
        viewer.toggleRead();
    else if (command == u"toggleFlagged2") {
        viewer.toggleFlagged();
        viewer.toggleFlagged();
    }
    else if (command == u"toggleLocked")
        viewer.toggleLocked();
    else if (command == u"lockUnread")
        viewer.lockUnread();
    QCOMPARE(marks(inbox, article), after);

    // Without a stored message the commands do nothing.
    viewer.displayMessage(Message(mail("loose", "text\n")));
    // Two calls are needed to catch a change reaching the message shown before. A stray flag would
    // add F in every row but "flagged", which has it already; there the stray unread would turn
    // "RF" into "F".
    viewer.setFlagged(true);
    viewer.setRead(false);
    QCOMPARE(marks(inbox, article), after);
}

void TestMsgViewer::sourceViewAndRot13()
{
    const QByteArray text = mail("rot", "Hello <b>World</b> &amp;\n");
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(text));
    // Plain text is shown in the plain view, the one the source uses too.
    QVERIFY(viewer.sourceVisible());
    // Works on a loose message too: rotation changes the text on show and needs no store.
    viewer.rot13();
    // The text is shown as written, markup and all, so all of it rotates.
    QCOMPARE(viewer.visibleText(), u"Uryyb <o>Jbeyq</o> &nzc;\n"_s);

    viewer.toggleSourceView();
    QVERIFY(viewer.isSourceMode());
    QVERIFY(viewer.sourceVisible());
    // The source is the message's raw text, headers included, and is not rotated although the body
    // was rotated just before.
    QCOMPARE(viewer.sourceView()->toPlainText().toLatin1(), text);
    // Printing follows the mode: in source mode it gives the raw text instead of the header strip
    // and body.
    QCOMPARE(viewer.printText().toLatin1(), text);
    viewer.toggleSourceView();
    QVERIFY(!viewer.isSourceMode());
    // Showing again undoes the rotation.
    QCOMPARE(viewer.visibleText(), u"Hello <b>World</b> &amp;\n"_s);
}

// Deleting in a local folder removes the message through the waste basket
// and shows the next one; undeleting it there brings it back.
void TestMsgViewer::deleteMovesOnAndUndeleteBringsBack()
{
    QVERIFY(openInbox({"a", "b", "c"}));
    Group *inbox = Group::inbox();
    Group *waste = Group::wasteBasket();
    QVERIFY(waste);
    MsgViewer *viewer = m_window->messagePane();
    m_window->viewMessage(inbox, m_articles.at(0), list());
    QCOMPARE(viewer->article(), m_articles.at(0));
    // Counted beforehand so that the check is on the one message added, whatever the basket held.
    const int wasteBefore = waste->messageCount();

    viewer->deleteMessage(false, true);
    QVERIFY(!inbox->hasMessage(m_articles.at(0)));
    QCOMPARE(waste->messageCount(), wasteBefore + 1);
    QCOMPARE(viewer->group(), inbox);
    // The next message comes from the list passed to viewMessage(), so the pane moves from a to b
    // without being told which to show.
    QCOMPARE(viewer->article(), m_articles.at(1));

    // A locked message refuses.
    QVERIFY(inbox->setLocked(m_articles.at(1), true));
    // Must exist before the delete, so that the box raised by the refusal is recorded and can be
    // counted.
    MessageBoxRecorder boxes;
    viewer->deleteMessage(false, true);
    QVERIFY(inbox->hasMessage(m_articles.at(1)));
    QCOMPARE(boxes.requests().size(), 1);

    // Undelete in the waste basket: back to the inbox.
    const int inboxBefore = inbox->messageCount();
    QList<int> wasted;
    // The message has a number of its own in the waste basket, so it is found by its original
    // group. The search tries numbers from 1 and stops at the first match or at the bound of 1000;
    // an empty result fails the size check below.
    for (int article = 1; article < 1000 && wasted.isEmpty(); ++article)
        if (waste->hasMessage(article) && waste->originalGroup(article) == inbox)
            wasted << article;
    QCOMPARE(wasted.size(), 1);
    MsgViewer standalone(nullptr, true, nullptr);
    standalone.viewMessage(waste, wasted.first());
    QVERIFY(standalone.shows());
    // The same command undeletes here: the viewer shows a message in the waste basket, and the
    // first argument is true where the deletions above passed false.
    standalone.deleteMessage(true, true);
    QCOMPARE(inbox->messageCount(), inboxBefore + 1);
    QVERIFY(!waste->hasMessage(wasted.first()));
}

void TestMsgViewer::navigationFollowsTheFeedingList()
{
    QVERIFY(openInbox({"a", "b", "c"}));
    Group *inbox = Group::inbox();
    MsgViewer *viewer = m_window->messagePane();
    m_window->viewMessage(inbox, m_articles.at(0), list());
    QCOMPARE(viewer->groupViewer(), list());
    QVERIFY(viewer->canNavigate());

    viewer->nextMessage(false, false, true);
    QCOMPARE(viewer->article(), m_articles.at(1));
    // Moving in the viewer must carry the list's selection along, and leave exactly one message
    // selected.
    QCOMPARE(list()->selectedMessages(), (QList<MessageRef>{MessageRef(inbox, m_articles.at(1))}));
    viewer->nextMessage(false, false, true);
    QCOMPARE(viewer->article(), m_articles.at(2));
    viewer->previousMessage();
    QCOMPARE(viewer->article(), m_articles.at(1));
    // Each message shown was marked read on the way.
    QVERIFY(inbox->isRead(m_articles.at(2)));

    // The list turning to another group leaves the message shown (unless
    // the panes are cleared with it) but no longer feeds the viewer.
    setConfigBool(Cfg::ClearPanes, false);
    // ClearPanes has to be off before this call, because the switch of group is the moment the
    // pane would be emptied.
    QVERIFY(list()->setGroup(Group::sentMail(), GroupViewer::AllMode, true));
    QVERIFY(!viewer->groupViewer());
    QVERIFY(!viewer->canNavigate());
    QCOMPARE(viewer->article(), m_articles.at(1));
    // With no list feeding it, the viewer must ignore the command and stay on b.
    viewer->nextMessage(false, false, true);
    QCOMPARE(viewer->article(), m_articles.at(1));
}

// The shown message deleted: the pane empties, a message window closes.
void TestMsgViewer::deletedMessageClearsThePaneAndClosesAWindow()
{
    Group *inbox = Group::inbox();
    const int article = store(mail("gone", "text\n"));
    QVERIFY(article > 0);
    MsgViewer pane(nullptr, true, nullptr);
    pane.viewMessage(inbox, article);
    QVERIFY(pane.shows());

    // The window is not owned by the test: it is expected to delete itself after closing. The
    // QPointer turns null when that happens, which is how the end of the test notices it.
    QPointer<MainWindow> window = new MainWindow(inbox, article);
    window->show();
    QVERIFY(window->messagePane()->shows());
    QCOMPARE(MsgViewer::findWindow(inbox, article), static_cast<QWidget *>(window.data()));

    // Deletes through the group and not through a viewer, so both viewers have to learn of it from
    // the store.
    QVERIFY(inbox->deleteMessage(article, false));
    QVERIFY(!pane.shows());
    QVERIFY(!pane.group());
    // The pane is empty as soon as deleteMessage() returns, but the window may go only once events
    // are processed, so this check retries while the event loop runs.
    QTRY_VERIFY(window.isNull());
}

void TestMsgViewer::saveWritesTheMessageAndAsksBeforeOverwriting_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("savedAs");
    const QByteArray raw = mail("Save: me/now?", "line one\nline two\n");
    QByteArray crlf = raw;
    // Saved files use CRLF line ends while mail() writes bare "\n", so the expected bytes are
    // converted in full.
    crlf.replace("\n", "\r\n");
    QTest::newRow("whole message, CRLF") << u"Mail Files (*.eml)"_s << false << crlf
                                         << u"out.eml"_s;
    // The summary shows the date as the message model formats it.
    const QByteArray date = Message(raw).headerSummary().first().second.toUtf8();
    // The name stays out.eml although text is saved, because the dialog handler returns the same
    // path for every row. It is the chosen filter, not the extension, that selects the format.
    QTest::newRow("as text: header summary and body")
            << u"Text Files (*.txt)"_s << false
            << "Date: " + date
                       + "\r\nFrom: Ann Example <ann@example.org>\r\nTo: bob@example.org\r\n"
                         "Subject: Save: me/now?\r\n\r\nline one\r\nline two\r\n"
            << u"out.eml"_s;
    // The existing file stays; the user had a unique name made.
    QTest::newRow("existing file kept") << u"Mail Files (*.eml)"_s << true << crlf
                                        << u"out (2).eml"_s;
}

void TestMsgViewer::saveWritesTheMessageAndAsksBeforeOverwriting()
{
    QFETCH(QString, filter);
    QFETCH(bool, existing);
    QFETCH(QByteArray, expected);
    QFETCH(QString, savedAs);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"out.eml"_s);
    // The block closes the file, and so writes out its content, before the viewer comes to save
    // over the same path.
    if (existing) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QString proposed;
    // Takes the place of the save dialog: it notes the proposed path, then reports the row's
    // filter and the target as if the user had picked them.
    setSaveFileDialog([&](QWidget *, const QString &, const QString &start, const QString &,
                          QString *selected) {
        proposed = start;
        *selected = filter;
        return target;
    });
    MessageBoxRecorder boxes;
    // Queued before save(), as the question comes up inside that call. Only the row with an
    // existing file checks that it was asked, and asked once.
    boxes.queueAnswer(3); // generate a unique name
    MsgViewer viewer(nullptr, true, nullptr);
    // Must be the same message as in the data function, which builds the expected bytes from it.
    viewer.displayMessage(Message(mail("Save: me/now?", "line one\nline two\n")));
    QVERIFY(viewer.save());
    // The subject, made safe, is the proposed name.
    QCOMPARE(QFileInfo(proposed).fileName(), safeFileName(u"Save: me/now?"_s));
    QVERIFY(!QFileInfo(proposed).fileName().contains(u'/'));
    QFile saved(dir.filePath(savedAs));
    // Opened without the Text flag, so the line ends are compared byte for byte.
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
    if (existing) {
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
        QCOMPARE(boxes.requests().size(), 1);
    }
}

void TestMsgViewer::printsToPdf()
{
    QTemporaryDir dir;
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mail("<i>Printed</i>", "Body <script>x</script>\n")));
    // Printing puts the header strip and the text on paper, as plain text.
    const QString text = viewer.printText();
    QVERIFY(text.startsWith(u"From: Ann Example <ann@example.org>\n"_s));
    QVERIFY(text.contains(u"Subject: <i>Printed</i>\n"_s));
    // A blank line separates the header lines from the body, and the body's markup is printed as
    // written.
    QVERIFY(text.endsWith(u"\n\nBody <script>x</script>\n"_s));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(u"out.pdf"_s));
    viewer.printMessage(&printer);
    QFile pdf(dir.filePath(u"out.pdf"_s));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // One page: every "/Type /Page" but the one of "/Type /Pages".
    QCOMPARE(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 1);
}

// The find dialog answered with a text; counts the dialogs that came.
static void answerFind(const QString &text, int *asked)
{
    whenModal([text, asked](QWidget *box) {
        auto *dialog = qobject_cast<FindReplaceDialog *>(box);
        if (!dialog) {
            // Some other modal box came up. It is closed so that the test does not hang on it, and
            // is left out of the count.
            box->close();
            return;
        }
        ++*asked;
        // The field and the button are found by object name; if the dialog renamed them,
        // findChild() would return null and the call would crash.
        dialog->findChild<QComboBox *>(u"find"_s)->setEditText(text);
        dialog->findChild<QPushButton *>(u"ok"_s)->click();
    });
}

void TestMsgViewer::findAndFindAgain()
{
    int asked = 0;
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mail("find", "hay needle hay\nmore hay needle\n")));
    MessageBoxRecorder boxes;
    answerFind(u"needle"_s, &asked);
    QVERIFY(viewer.find(false));
    // "hay " takes positions 0 to 3, so the first match starts at 4.
    QCOMPARE(viewer.visibleCursor().selectionStart(), 4);
    QVERIFY(viewer.find(true));
    // The first line and its newline fill 15 positions and "more hay " another 9, so the second
    // match starts at 24.
    QCOMPARE(viewer.visibleCursor().selectionStart(), 24);
    // There is no third match, and the search does not wrap round to the top: it fails and says so
    // in a box.
    QVERIFY(!viewer.find(true));
    QCOMPARE(boxes.texts(), QStringList{u"No more occurrences of the search text can be found"_s});
    // Only the first search asked; a new one starts from the top again.
    QCOMPARE(asked, 1);
    answerFind(u"needle"_s, &asked);
    QVERIFY(viewer.find(false));
    QCOMPARE(viewer.visibleCursor().selectionStart(), 4);

    // The search stays with the view for the next message shown in it.
    viewer.displayMessage(Message(mail("again", "a needle\n")));
    // Searches for "needle" without a dialog and from the start of the new text, where "a " puts
    // the match at 2.
    QVERIFY(viewer.find(true));
    QCOMPARE(viewer.visibleCursor().selectionStart(), 2);

    answerFind(u"absent"_s, &asked);
    // Drops the box recorded earlier, so that the list compared below holds only the one from this
    // search. Its wording differs from the earlier one: nothing was found at all, rather than
    // nothing more.
    boxes.clear();
    QVERIFY(!viewer.find(false));
    QCOMPARE(boxes.texts(), QStringList{u"No occurrences of the search text can be found"_s});
    // Removes handlers still waiting, which hold a pointer to the local counter and must not run
    // after this function ends.
    dropPendingModalActions();
}

void TestMsgViewer::findWindowFindsStandaloneViewersOnly()
{
    Group *inbox = Group::inbox();
    const int article = store(mail("window", "text\n"));
    MsgViewer pane(nullptr, true, nullptr);
    pane.viewMessage(inbox, article);
    // The bare viewer shows this very message, yet it sits in no message window and so must not be
    // found.
    QVERIFY(!MsgViewer::findWindow(inbox, article));
    QVERIFY(!MsgViewer::firstStandalone());

    // Held by the test this time, as nothing here closes the window. It is found without a call to
    // show().
    auto window = std::make_unique<MainWindow>(inbox, article);
    QCOMPARE(MsgViewer::findWindow(inbox, article), static_cast<QWidget *>(window.get()));
    QCOMPARE(MsgViewer::firstStandalone(), window->messagePane());
    // A loose message is never found.
    window->messagePane()->displayMessage(Message(mail("loose", "text\n")));
    // The window is still open, but its pane no longer shows the stored article, so the lookup has
    // to go by what is on show now.
    QVERIFY(!MsgViewer::findWindow(inbox, article));
}

// The .moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QUILLOMAR_TEST_MAIN(TestMsgViewer)
#include "tst_MsgViewer.moc"
