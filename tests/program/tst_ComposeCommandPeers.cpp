// The compose commands of the main window end to end on real servers: a
// followup and a supersede posted through INN, forwards by mail and as an
// attachment and a reopened draft sent through exim, each read back as
// Python's email package reads it.
#include "accounts/Account.h"
#include "accounts/AccountMessageLookups.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "outgoing/OutboxEntry.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowTextEdit.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/GroupViewerItem.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "program/Tovrel.h"
#include "program/WindowAccountObserver.h"
#include "program/WindowStoreObserver.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "store/Group.h"
#include "support/ComposeFixtures.h"
#include "support/EximServer.h"
#include "support/InnServer.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MsgViewer.h"
#include "widgets/AddressEdit.h"
#include "widgets/kQTabWidget.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Given both to exim's user list and to the sending account, so the two sides of the login cannot
// drift apart.
const QString SmtpPassword = u"smtp-secret"_s;
// One name for the group on the INN server, the group in the local store and the Newsgroups line
// of the fed articles; the tests compare the posted header with it as well.
const QString Newsgroup = u"test.compose"_s;

// Reads a message from standard input as Python's email package does and
// prints its headers of interest and every leaf part (a message/rfc822
// part also as the Message-ID of the message it holds) as JSON.
const char pythonReader[] = R"(
import base64, email, json, sys
from email import policy
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
headers = {}
for name in ("Newsgroups", "References", "Supersedes", "Subject", "To", "In-Reply-To"):
    value = message.get(name)
    if value is not None:
        headers[name] = str(value)
parts = []
def visit(part):
    if part.get_content_type() == "message/rfc822":
        inner = part.get_payload(0)
        parts.append({"type": "message/rfc822", "name": part.get_filename() or "",
                      "id": str(inner.get("Message-ID", ""))})
        return
    if part.is_multipart():
        for sub in part.iter_parts():
            visit(sub)
        return
    parts.append({"type": part.get_content_type(), "name": part.get_filename() or "",
                  "data": base64.b64encode(part.get_payload(decode=True) or b"").decode()})
visit(message)
json.dump({"headers": headers, "parts": parts,
           "defects": [str(d) for d in message.defects]}, sys.stdout)
)";

// What the Python reader made of one message. A non-empty error means that the script failed or
// that the parser found defects; with defects, headers and parts are filled all the same, so a
// test has to check error first.
struct Read
{
    // Holds just those of the script's six headers that the message has. A missing one reads as an
    // empty string through value().toString(), so comparing with the expected text also proves
    // that the header is there.
    QJsonObject headers;
    // Leaf parts in the order they stand in the message, nested multiparts flattened. An ordinary
    // part has type, name and base64 data; a message/rfc822 part has type, name and id but no
    // data.
    QJsonArray parts;
    QString error;
};

// Runs the script above in a python3 process, hands it the message on standard input and turns its
// JSON output into a Read.
Read readWithPython(const QByteArray &message)
{
    Read read;
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    QProcess process;
    // The script goes in as the -c argument, which leaves standard input free for the raw bytes of
    // the message.
    process.start(python, {u"-c"_s, QString::fromLatin1(pythonReader)});
    process.write(message);
    // The script reads until end of file. Without this the process would go on waiting for more
    // input and the wait below would use up its 30 seconds.
    process.closeWriteChannel();
    // An uncaught Python exception ends the script with a non-zero exit code and leaves its
    // traceback on standard error, which becomes the error text.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        read.error = QString::fromUtf8(process.readAllStandardError());
        return read;
    }
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    read.headers = result.value(u"headers"_s).toObject();
    read.parts = result.value(u"parts"_s).toArray();
    // Under its default policy Python's parser does not raise on a malformed message but lists the
    // defects and carries on, so a clean exit alone does not prove that the message is well
    // formed.
    if (!result.value(u"defects"_s).toArray().isEmpty())
        read.error = u"defects: "_s
                + QString::fromUtf8(QJsonDocument(result.value(u"defects"_s).toArray()).toJson());
    return read;
}

// The attachments of a read message by name, decoded.
QMap<QString, QByteArray> namedParts(const Read &read)
{
    QMap<QString, QByteArray> parts;
    for (const QJsonValue &part : read.parts) {
        const QJsonObject object = part.toObject();
        // The body text carries no file name and is passed over here. Were two parts to share a
        // name, insert() would keep the later one.
        if (!object.value(u"name"_s).toString().isEmpty())
            parts.insert(object.value(u"name"_s).toString(),
                         QByteArray::fromBase64(object.value(u"data"_s).toString().toLatin1()));
    }
    return parts;
}

} // namespace

// Both servers run for the whole class, while the store, the accounts, the identity and the
// windows are made anew for each data row. What earlier rows delivered to a mailbox may therefore
// still be there when the next row starts.
class TestComposeCommandPeers : public QObject
{
    Q_OBJECT

private:
    EximServer m_exim;
    InnServer m_inn;
    MemoryPasswordStore m_keyring;
    WindowAccountObserver m_accountObserver;
    WindowStoreObserver m_storeObserver;
    // Its texts go into the failure messages, so that a send stopped by a message box shows what
    // the box said.
    MessageBoxRecorder m_boxes;
    std::unique_ptr<Identity> m_bob;
    // This and the two pointers below are set by init for each row and must not be used once
    // cleanup has cleared the accounts.
    Account *m_smtp = nullptr;
    Account *m_news = nullptr;
    Group *m_newsgroup = nullptr;
    // Turns null by itself when the window is deleted, which is how runCommand knows that it has
    // to make a new one.
    QPointer<MainWindow> m_window;

    // The main window on the group with the article selected, the focus
    // in the list; the command triggered; the window it opened.
    SendWindow *runCommand(Group *group, int article, const QString &command);
    // Sends the window with its Send action and waits for the outbox to
    // empty.
    bool send(SendWindow *window);
    // The article of the group that holds marker, as INN gives it to a
    // reader; empty when none came within 20 seconds.
    QByteArray postedArticle(const QByteArray &marker);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void followupIsPostedToTheGroup();
    void supersedeIsPostedWithItsHeader();
    void forwardsCarryTheAttachments_data();
    void forwardsCarryTheAttachments();
    void reopenedMessageIsSentOnce_data();
    void reopenedMessageIsSentOnce();
};

void TestComposeCommandPeers::initTestCase()
{
    // Qt Test runs no test function after a skip in initTestCase, so this one check also covers
    // the test that does not call Python itself.
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        QSKIP("python3 is not installed");
    QVERIFY(loadConfig(false));
    installAccountMessageLookups();
    installMainWindowTools();
    m_exim.addUser(u"bob"_s, SmtpPassword);
    QVERIFY2(m_exim.start(), qPrintable(m_exim.errorString()));
    QVERIFY(m_exim.addMailbox(u"ann@example.org"_s));
    QVERIFY(m_exim.addMailbox(u"cy@example.org"_s));
    m_inn.addGroup(Newsgroup);
    QVERIFY2(m_inn.start(), qPrintable(m_inn.errorString()));
    // The test servers' own certificate authorities are made known to the program's sockets, so
    // that an encrypted connection to localhost can pass the certificate check.
    TSocket::addTrustedCertificates(m_exim.certificates().caCertificates());
    TSocket::addTrustedCertificates(m_inn.certificates().caCertificates());
    // A fixed answer keeps the tests independent of the state of the machine's own network
    // connection.
    setSystemConnectionProbe([] { return SystemConnection::Connected; });
    installTransferEngines();
}

// Builds the user's whole setup for one row. The order matters at the end: the newsgroup is
// created for the news account, so that account has to exist first.
void TestComposeCommandPeers::init()
{
    QVERIFY(startFreshStore());
    Account::clearAll();
    Identity::clearAll();
    // Online and AutoSend together let a message leave the outbox without a further command. The
    // send() helper starts no transfer of its own; it just waits for the outbox to drain.
    setConfigBool(Cfg::Online, true);
    setConfigBool(Cfg::AutoSend, true);
    setConfigInt(Cfg::SendAutoSaveInterval, 0);
    // -1 has every bit set, which turns off the optional questions that could otherwise stand
    // between the Send action and the outbox.
    setConfigInt(Cfg::DisabledWarnings, -1);
    setConfigBool(Cfg::CloseMessageOnReply, false);
    // The account never fetched the server's list of groups.
    setConfigBool(Cfg::RequireAllNewsgroups, false);
    // The same address stands in the From line of the superseded article and of the reopened
    // drafts, which makes them the user's own.
    m_bob = std::make_unique<Identity>(u"Bob"_s, u"bob@example.org"_s, QString(), QString(),
                                       QString(), Identity::Primary, 0, 0, QString(), QString(),
                                       0);
    AccountSettings smtp;
    smtp.name = u"send"_s;
    smtp.type = Account::Smtp;
    smtp.host = u"localhost"_s;
    // Asked of the server that initTestCase started, not a fixed number, so nothing else on the
    // machine has to leave a port free.
    smtp.port = m_exim.plainPort();
    smtp.user = u"bob"_s;
    smtp.password = SmtpPassword;
    smtp.flags = Account::Encrypt;
    m_smtp = new Account(smtp);
    AccountSettings news;
    news.name = u"news"_s;
    news.type = Account::Nntp;
    news.host = u"localhost"_s;
    news.port = m_inn.port();
    m_news = new Account(news);
    m_newsgroup = Group::findOrCreate(Newsgroup, Group::NewsgroupType, m_news, true, false);
    QVERIFY(m_newsgroup);
    // Done last, so that the texts quoted in a failure belong to this row and not to the setup or
    // an earlier one.
    m_boxes.clear();
}

// Runs after failed rows too, so it takes whatever is left. Windows go before the accounts and the
// identity that they may still refer to.
void TestComposeCommandPeers::cleanup()
{
    // The list is held in a local variable because deleting a compose window may change the
    // program's own list while qDeleteAll walks through it.
    const QList<SendWindow *> windows = SendWindow::sendWindows();
    qDeleteAll(windows);
    delete m_window.data();
    settleWindows();
    Account::clearAllErrors();
    Account::clearAll();
    m_bob.reset();
}

// Gives null as soon as a step fails, so each caller has to check the result. The command is the
// name of a main window action, except for "double", which stands for a double click on the
// article's row.
SendWindow *TestComposeCommandPeers::runCommand(Group *group, int article, const QString &command)
{
    // A window already open is used again. It has to be active before going on, since a widget
    // gets the keyboard focus only in an active window.
    if (!m_window) {
        m_window = new MainWindow;
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window))
            return nullptr;
    }
    if (!m_window->showGroup(group, GroupViewer::AllMode))
        return nullptr;
    GroupViewer *list = MainWindow::pageList(m_window->tabWidget()->currentWidget());
    // An article without a row would make the constFirst() calls below read from an empty list.
    if (!list || list->rowsOf(group, article).isEmpty())
        return nullptr;
    // A row left selected from before would make the command act on more than the one article.
    list->list()->clearSelection();
    list->rowsOf(group, article).constFirst()->setSelected(true);
    list->list()->setFocus();
    if (!QTest::qWaitFor([list] { return list->list()->hasFocus(); }))
        return nullptr;
    // Counted just before the command, so that compose windows already open do not pass for the
    // new one.
    const int before = SendWindow::sendWindows().size();
    if (command == u"double"_s) {
        QTreeWidgetItem *row = list->rowsOf(group, article).constFirst();
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list widget around it.
        doubleClick(list->list()->viewport(), list->list()->visualItemRect(row).center());
    } else {
        // The supersede is the pane's: the message shown there.
        if (command == u"Supersede"_s) {
            m_window->messagePane()->showArticle(group, article);
            m_window->messagePane()->visibleView()->setFocus();
            if (!QTest::qWaitFor(
                        [this] { return m_window->messagePane()->visibleView()->hasFocus(); }))
                return nullptr;
        }
        // Brings the actions in line with the new selection and focus before isEnabled is asked.
        m_window->updateActions();
        QAction *action = m_window->action(command);
        if (!action || !action->isEnabled())
            return nullptr;
        action->trigger();
    }
    // Waits for exactly one more window. With none open before, a count of 1 succeeds, while a
    // command that leaves two open runs into the timeout and gives null.
    if (!QTest::qWaitFor([before] { return SendWindow::sendWindows().size() == before + 1; }))
        return nullptr;
    return SendWindow::sendWindows().constLast();
}

// False means that the Send action was missing or disabled, or that something was still queued or
// running after 60 seconds. A message that stays in the outbox after a failed transfer thus shows
// up as false.
bool TestComposeCommandPeers::send(SendWindow *window)
{
    QAction *sendAction = window->action(window->isMailMode() ? u"SendMail"_s : u"PostNews"_s);
    if (!sendAction || !sendAction->isEnabled())
        return false;
    sendAction->trigger();
    return QTest::qWaitFor(
            [this] {
                // An empty outbox is not enough: a transfer may still be running or waiting in the
                // queue, and the tests read the accounts' errors straight afterwards.
                return Group::outbox()->messageCount() == 0 && m_smtp->runningCount() == 0
                        && m_news->runningCount() == 0 && Account::transferQueue().isEmpty();
            },
            60000);
}

// Callers need a marker that the article they fed themselves does not contain, or they would get
// that one back.
QByteArray TestComposeCommandPeers::postedArticle(const QByteArray &marker)
{
    QByteArray posted;
    (void)QTest::qWaitFor(
            [&] {
                // Asks the server for the group's articles again on each round. If several hold
                // the marker, the last one in the list is returned.
                for (const QByteArray &text : m_inn.articles(Newsgroup)) {
                    if (text.contains(marker))
                        posted = text;
                }
                return !posted.isEmpty();
            },
            20000);
    return posted;
}

// A followup to an article of the group is posted to the group, with the
// article's References and Message-ID in its References.
void TestComposeCommandPeers::followupIsPostedToTheGroup()
{
    QByteArray source = InnServer::article(Newsgroup, u"<question@quillomar.test>"_s,
                                           u"A question"_s);
    // Puts a References header in front of the Message-ID, so that the article is itself an answer
    // and the followup has an older reference to carry on.
    source.replace("Message-ID:", "References: <earlier@quillomar.test>\nMessage-ID:");
    // The same bytes go to the server and to the local store, so the command can work on the
    // article without a fetch having run.
    QVERIFY2(m_inn.feed({source}), qPrintable(m_inn.errorString()));
    const int article = m_newsgroup->storeMessage(Message(source));
    QVERIFY(article > 0);

    SendWindow *window = runCommand(m_newsgroup, article, u"Followup"_s);
    QVERIFY(window);
    // 9 is the mode that TestComposeCommands pairs with the title "Post followup message to
    // newsgroup".
    QCOMPARE(int(window->mode()), 9);
    QTest::keyClicks(window->bodyEditor(), u"An answer."_s);
    QVERIFY2(send(window), qPrintable(m_boxes.texts().join(u'|') + m_news->lastErrorText()));
    // The outbox may be empty while the account has still noted an error, so the errors are
    // checked apart from the result of send().
    QVERIFY2(m_news->transferErrors().isEmpty(), qPrintable(m_news->lastErrorText()));

    // The "Re: " tells the answer from the question: the fed article has "Subject: A question",
    // which does not contain this marker.
    const QByteArray posted = postedArticle("Subject: Re: A question");
    QVERIFY(!posted.isEmpty());
    const Read read = readWithPython(posted);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.headers.value(u"Newsgroups"_s).toString(), Newsgroup);
    // Oldest first: the reference the article already had, then the article's own Message-ID.
    QCOMPARE(read.headers.value(u"References"_s).toString(),
             u"<earlier@quillomar.test> <question@quillomar.test>"_s);
    QCOMPARE(read.headers.value(u"Subject"_s).toString(), u"Re: A question"_s);
}

// Superseding the user's own article posts a new one that names the old
// one in Supersedes.
void TestComposeCommandPeers::supersedeIsPostedWithItsHeader()
{
    QByteArray own = InnServer::article(Newsgroup, u"<mine@quillomar.test>"_s, u"Mine"_s,
                                        "First version.\n");
    // The text must match the fixture's From line exactly, for replace() changes nothing and says
    // nothing when it finds no match. The article would then not be from Bob, the user's identity.
    own.replace("From: Tester <tester@example.org>", "From: Bob <bob@example.org>");
    QVERIFY2(m_inn.feed({own}), qPrintable(m_inn.errorString()));
    const int article = m_newsgroup->storeMessage(Message(own));
    QVERIFY(article > 0);

    SendWindow *window = runCommand(m_newsgroup, article, u"Supersede"_s);
    QVERIFY2(window, qPrintable(m_boxes.texts().join(u'|')));
    QCOMPARE(int(window->mode()), 22);
    QVERIFY2(send(window), qPrintable(m_boxes.texts().join(u'|') + m_news->lastErrorText()));
    QVERIFY2(m_news->transferErrors().isEmpty(), qPrintable(m_news->lastErrorText()));

    // The old and the new article share the subject "Mine", so the header that only a superseding
    // article needs serves as the marker.
    const QByteArray posted = postedArticle("Supersedes:");
    QVERIFY(!posted.isEmpty());
    const Read read = readWithPython(posted);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.headers.value(u"Supersedes"_s).toString(), u"<mine@quillomar.test>"_s);
    QCOMPARE(read.headers.value(u"Newsgroups"_s).toString(), Newsgroup);
    QCOMPARE(read.headers.value(u"Subject"_s).toString(), u"Mine"_s);
}

void TestComposeCommandPeers::forwardsCarryTheAttachments_data()
{
    // The value is both the action that runCommand triggers and the switch for which checks
    // follow.
    QTest::addColumn<QString>("command");
    QTest::newRow("forward by mail") << u"Forward"_s;
    QTest::newRow("forward as attachment") << u"ForwardAttachment"_s;
}

// Forwarded by mail, the message's attachments arrive byte for byte after
// the forwarded text; forwarded as an attachment, the message itself.
void TestComposeCommandPeers::forwardsCarryTheAttachments()
{
    QFETCH(QString, command);
    Group *inbox = Group::inbox();
    const int article = inbox->storeMessage(Message(messageWithTwoFiles()));
    QVERIFY(article > 0);
    SendWindow *window = runCommand(inbox, article, command);
    QVERIFY(window);
    // A forward opens without a recipient, so the address is typed in as a user would do it.
    QTest::keyClicks(window->toField()->lineEdit(), u"cy@example.org"_s);
    // The mailbox may still hold what an earlier row sent. With one message there already, the
    // wait below is for a second, and the last one is read.
    const int delivered = m_exim.messages(u"cy@example.org"_s).size();
    QVERIFY2(send(window), qPrintable(m_boxes.texts().join(u'|') + m_smtp->lastErrorText()));
    QVERIFY2(m_exim.waitForMessages(u"cy@example.org"_s, delivered + 1),
             qPrintable(QString::fromUtf8(m_exim.mainLog().right(3000))));
    const Read read = readWithPython(m_exim.messages(u"cy@example.org"_s).constLast());
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // The same subject is expected from both commands, made from the original's "Files".
    QCOMPARE(read.headers.value(u"Subject"_s).toString(), u"Fw: Files"_s);
    if (command == u"Forward"_s) {
        const QMap<QString, QByteArray> parts = namedParts(read);
        // QMap gives its keys sorted, so the order of the files in the message does not matter
        // here, while a third named part would fail the comparison.
        QCOMPARE(parts.keys(), (QStringList{u"all-bytes.bin"_s, u"notes.txt"_s}));
        // The script undoes the mail's transfer encoding and wraps the bytes in base64 for JSON,
        // which namedParts takes off again. What is compared is therefore the file's content as a
        // recipient would save it.
        QCOMPARE(parts.value(u"all-bytes.bin"_s), everyByteValue());
        QCOMPARE(parts.value(u"notes.txt"_s), notesFileText());
        QCOMPARE(read.parts.first().toObject().value(u"type"_s).toString(), u"text/plain"_s);
    } else {
        // Stays empty when no message/rfc822 part is found, and the comparison of the name below
        // then fails.
        QJsonObject attached;
        for (const QJsonValue &part : read.parts) {
            if (part.toObject().value(u"type"_s).toString() == u"message/rfc822"_s)
                attached = part.toObject();
        }
        QCOMPARE(attached.value(u"name"_s).toString(), u"Files.eml"_s);
        QCOMPARE(attached.value(u"id"_s).toString(), u"<files@example.org>"_s);
    }
}

// A draft double-clicked in the drafts folder, or a message waiting in the
// outbox, opens in the composer; sent, it arrives once, and neither the
// draft nor the original queued copy stays behind to go again.
void TestComposeCommandPeers::reopenedMessageIsSentOnce_data()
{
    QTest::addColumn<bool>("queued");
    QTest::newRow("draft") << false;
    QTest::newRow("queued in the outbox") << true;
}

void TestComposeCommandPeers::reopenedMessageIsSentOnce()
{
    QFETCH(bool, queued);
    // The bytes carry no Date or Message-ID, as fits a letter that has not been sent yet.
    const QByteArray bytes = "From: Bob <bob@example.org>\nTo: cy@example.org\n"
                             "Subject: Half a letter\n\nNot yet.\n";
    Group *folder = queued ? Group::outbox() : Group::drafts();
    int article = 0;
    if (queued) {
        // Queued for the account as a send leaves it, envelope and all.
        OutboxEntry::Envelope envelope;
        envelope.mailFrom = u"bob@example.org"_s;
        envelope.recipients = QStringList{u"cy@example.org"_s};
        Message message(OutboxEntry::withEnvelope(bytes, envelope), folder, 0, m_smtp);
        message.setAccount(m_smtp);
        article = folder->storeMessage(message);
    } else {
        article = folder->storeMessage(Message(bytes));
    }
    QVERIFY(article > 0);
    SendWindow *window = runCommand(folder, article, u"double"_s);
    QVERIFY(window);
    // Both rows expect 13, the mode that TestComposeCommands pairs with "Resend message as mail".
    QCOMPARE(int(window->mode()), 13);
    // The caret is moved to the end first: typed in the middle, the new words could split the "Not
    // yet." that is looked for below.
    QTextCursor cursor = window->bodyEditor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    window->bodyEditor()->setTextCursor(cursor);
    QTest::keyClicks(window->bodyEditor(), u"Now done."_s);
    const int delivered = m_exim.messages(u"cy@example.org"_s).size();
    QVERIFY2(send(window), qPrintable(m_boxes.texts().join(u'|') + m_smtp->lastErrorText()));
    QVERIFY2(m_exim.waitForMessages(u"cy@example.org"_s, delivered + 1),
             qPrintable(QString::fromUtf8(m_exim.mainLog().right(3000))));
    // Nothing more arrives.
    QTest::qWait(500);
    const QList<QByteArray> got = m_exim.messages(u"cy@example.org"_s);
    // Waiting for delivered + 1 messages is also satisfied by more than that, so the exact count
    // is compared after the pause to catch a second copy.
    QCOMPARE(got.size(), delivered + 1);
    const QByteArray sent = got.constLast();
    // The old text shows that the stored message was loaded, the new text that the edited version
    // was sent and not the stored one.
    QVERIFY2(sent.contains("Not yet.") && sent.contains("Now done."), sent.constData());
    // Both folders are checked in both rows, so a copy left in the folder the message did not come
    // from is noticed too.
    QCOMPARE(Group::drafts()->messageCount(), 0);
    QCOMPARE(Group::outbox()->messageCount(), 0);
}

QUILLOMAR_TEST_MAIN(TestComposeCommandPeers)
#include "tst_ComposeCommandPeers.moc"
