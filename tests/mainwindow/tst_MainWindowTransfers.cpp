// "Send and Receive All" from the main window, end to end: a POP3 account
// (and an offline IMAP account) on a real Dovecot and an SMTP account on a
// real exim, the inbox open in a tab
// and the folder tree beside it. The window's action fetches the waiting mail
// into the store and the open list, sends the queued message to exim, and the
// status bar's online indicator counts the transfers and shows a failure.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/Warnings.h"
#include "program/WindowAccountObserver.h"
#include "program/WindowStoreObserver.h"
#include "outgoing/OutboxEntry.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "protocols/Fetcher.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "store/Group.h"
#include "support/Pictures.h"
#include "support/DovecotServer.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/ImapTestAccounts.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "transferui/FetcherErrorList.h"
#include "widgets/kQTreeWidget.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString PopPassword = u"pop-secret"_s;
const QString SmtpPassword = u"smtp-secret"_s;

QByteArray incoming(const QByteArray &subject)
{
    return "From: sender@example.org\nTo: carol@example.org\nSubject: " + subject
            + "\nMessage-ID: <" + subject + "@dovecot.test>\n\nHello\n";
}

QByteArray outgoing(const QByteArray &subject, const QByteArray &to)
{
    return "From: Alice <alice@example.org>\nTo: " + to + "\nSubject: " + subject
            + "\nDate: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <" + subject
            + "@example.org>\n\nBody of " + subject + "\n";
}


} // namespace

class TestMainWindowTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        for (int i = 0; i < 6; ++i)
            m_dovecot.addUser(u"carol%1"_s.arg(i), PopPassword);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        m_exim.addUser(u"alice"_s, SmtpPassword);
        QVERIFY2(m_exim.start(), qPrintable(m_exim.errorString()));
        TSocket::addTrustedCertificates(m_dovecot.certificates().caCertificates());
        TSocket::addTrustedCertificates(m_exim.certificates().caCertificates());
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        pendingWarnings.clear();
        setConfigBool(Cfg::Online, true);
        setConfigBool(Cfg::KeepSentMail, true);
    }

    void cleanup()
    {
        delete mainWindow.data();
        mainWindow = nullptr;
        Account::clearAllErrors();
        Account::clearAll();
    }

    // The whole round: mail waiting on Dovecot reaches the inbox, its open
    // list and the tree's counts; the queued message reaches exim and
    // leaves the outbox for the sent-mail folder; the indicator counts the
    // running transfers and goes back to plain "Online". With a refused
    // POP3 login the sending still happens, the error stays with the POP3
    // account and the indicator shows it.
    void sendAndReceiveAll_data()
    {
        QTest::addColumn<bool>("popRefused");
        QTest::addColumn<bool>("withImap");
        QTest::newRow("POP3 and SMTP") << false << false;
        QTest::newRow("POP3, offline IMAP and SMTP") << false << true;
        QTest::newRow("a refused POP3 login") << true << false;
    }

    void sendAndReceiveAll()
    {
        QFETCH(bool, popRefused);
        QFETCH(bool, withImap);
        setConfigInt(Cfg::FetchConcurrency, 5);
        const QString user = u"carol%1"_s.arg(m_nextUser++);
        const QByteArray tag = popRefused ? "refused" : withImap ? "imap" : "fine";
        QVERIFY2(m_dovecot.deliver(user, incoming(tag + "-in1")), qPrintable(m_dovecot.errorString()));
        QVERIFY(m_dovecot.deliver(user, incoming(tag + "-in2")));
        Account *imap = nullptr;
        QList<QByteArray> expectedInbox{tag + "-in1", tag + "-in2"};
        if (withImap) {
            const QString imapUser = u"carol%1"_s.arg(m_nextUser++);
            QVERIFY(m_dovecot.deliver(imapUser, incoming(tag + "-in3")));
            imap = new Account(imapAccountSettings(m_dovecot, Account::OfflineImap, imapUser,
                                                   PopPassword, 0));
            expectedInbox.append(tag + "-in3");
        }
        const QString recipient = QString::fromLatin1(tag) + u"-bob@example.net"_s;
        QVERIFY(m_exim.addMailbox(recipient));

        Account *pop = makePopAccount(user, popRefused ? u"wrong"_s : PopPassword);
        Account *smtp = makeSmtpAccount();
        const QByteArray queued = outgoing(tag + "-out", recipient.toLatin1());
        QVERIFY(OutboxEntry::queue(queued, smtp, false) > 0);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);

        mainWindow = new MainWindow;
        MainWindow *window = mainWindow.data();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        GroupViewer *inboxList = MainWindow::pageList(window->showGroup(Group::inbox(), GroupViewer::AllMode));
        QVERIFY(inboxList);
        QCOMPARE(inboxList->group(), Group::inbox());
        QCOMPARE(inboxList->messageCount(), 0);

        QAction *all = window->action(u"TransferAll"_s);
        QVERIFY(all);
        QVERIFY(all->isEnabled());
        all->trigger();
        // Every account is under way at once and the indicator says so.
        const int running = withImap ? 3 : 2;
        QCOMPARE(window->transferCount(), running);
        QCOMPARE(window->onlineIndicatorText(), u"Online (%1)"_s.arg(running));

        QTRY_VERIFY_WITH_TIMEOUT(pop->runningCount() == 0 && smtp->runningCount() == 0
                                         && (!imap || imap->runningCount() == 0)
                                         && Account::transferQueue().isEmpty(),
                                 60000);
        QTRY_COMPARE_WITH_TIMEOUT(window->transferCount(), 0, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(Fetcher::liveFetchers().isEmpty());

        // Sending.
        QVERIFY2(m_exim.waitForMessages(recipient, 1), m_exim.mainLog().right(3000).constData());
        QCOMPARE(subjectOf(m_exim.messages(recipient).constFirst()), tag + "-out");
        QCOMPARE(m_exim.messages(u"other"_s).size(), 0);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        QCOMPARE(sortedSubjects(Group::sentMail()), QList<QByteArray>{tag + "-out"});
        QVERIFY2(smtp->transferErrors().isEmpty(), qPrintable(smtp->lastErrorText()));

        // Receiving, into the store and into what the window shows.
        GroupListItem *inboxRow = window->folderTree()->itemForGroup(Group::inbox());
        QVERIFY(inboxRow);
        if (popRefused) {
            QCOMPARE(sortedSubjects(Group::inbox()), QList<QByteArray>{});
            QCOMPARE(inboxList->messageCount(), 0);
            QCOMPARE(pop->transferErrors().size(), 1);
            QVERIFY(pop->transferErrors().constFirst().text.startsWith(
                    u"Unable to login to account '%1':"_s.arg(user)));
            QVERIFY(window->showsTransferErrors());
            QCOMPARE(window->onlineIndicatorIcon(), u"onlineerr"_s);
        } else {
            std::sort(expectedInbox.begin(), expectedInbox.end());
            QCOMPARE(sortedSubjects(Group::inbox()), expectedInbox);
            const int count = int(expectedInbox.size());
            QTRY_COMPARE(inboxList->messageCount(), count);
            QCOMPARE(inboxList->unreadCount(), count);
            // Unread and total, whatever marks new arrivals get around them.
            const QString counts = u"%1/%1"_s.arg(count);
            QTRY_VERIFY2(inboxRow->text(1).contains(counts), qPrintable(inboxRow->text(1)));
            QVERIFY2(pop->transferErrors().isEmpty(), qPrintable(pop->lastErrorText()));
            if (imap)
                QVERIFY2(imap->transferErrors().isEmpty(), qPrintable(imap->lastErrorText()));
            QVERIFY(!window->showsTransferErrors());
            QCOMPARE(window->onlineIndicatorIcon(), u"online"_s);
        }
        QCOMPARE(window->onlineIndicatorText(), u"Online"_s);
        // A failed login is reported in the account's error list, never in a
        // box in the user's face.
        QVERIFY(pendingWarnings.isEmpty());
    }

    // A long fetch as the user watches it: while it runs the status line
    // says how many of how many and the inbox row's counts move along,
    // without waiting for the end; the store's note for each message never
    // covers the indicators. The line changes at most four times a second,
    // so the fetch must last well beyond a quarter of a second for a count
    // to show: 300 messages could all be stored before the first change.
    void fetchShowsItsProgress()
    {
        constexpr int Count = 1500;
        const QString user = u"carol%1"_s.arg(m_nextUser++);
        QList<QByteArray> messages;
        for (int i = 1; i <= Count; ++i)
            messages.append(incoming("many-" + QByteArray::number(i)));
        QVERIFY2(m_dovecot.fillInbox(user, messages), qPrintable(m_dovecot.errorString()));
        Account *pop = makePopAccount(user, PopPassword);
        mainWindow = new MainWindow;
        MainWindow *window = mainWindow.data();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        GroupListItem *inboxRow = window->folderTree()->itemForGroup(Group::inbox());
        QVERIFY(inboxRow);

        const QRegularExpression progress(
                u"^%1: Fetching message (\\d+) of %2\\b"_s.arg(QRegularExpression::escape(user))
                        .arg(Count));
        QStringList lines;
        QSet<QString> rowCounts;
        int lastShown = 0;
        pop->transfer(false, true);
        QElapsedTimer clock;
        clock.start();
        while (pop->runningCount() > 0 && clock.elapsed() < 120000) {
            QTest::qWait(5);
            const QString line = window->statusText();
            if (lines.isEmpty() || lines.constLast() != line)
                lines.append(line);
            if (const QRegularExpressionMatch match = progress.match(line); match.hasMatch()) {
                // Forward only: the line never goes back to an older count.
                QVERIFY2(match.captured(1).toInt() >= lastShown, qPrintable(line));
                lastShown = match.captured(1).toInt();
            }
            QVERIFY2(!line.startsWith(u"Stored "_s), qPrintable(line));
            QVERIFY(window->statusBar()->currentMessage().isEmpty());
            rowCounts.insert(inboxRow->text(1).remove(u'[').remove(u']'));
        }
        QCOMPARE(pop->runningCount(), 0);
        QVERIFY2(pop->transferErrors().isEmpty(), qPrintable(pop->lastErrorText()));
        QCOMPARE(Group::inbox()->messageCount(), Count);
        QVERIFY2(lastShown > 0, qPrintable(lines.join(u" | "_s)));
        // The row moved through counts between the first and the last.
        QVERIFY2(rowCounts.size() >= 3, qPrintable(QStringList(rowCounts.begin(),
                                                               rowCounts.end()).join(u" "_s)));
        QTRY_COMPARE(inboxRow->text(1).remove(u'[').remove(u']'), u"%1/%1"_s.arg(Count));
        QTRY_COMPARE(window->transferCount(), 0);
        QVERIFY(!window->statusText().startsWith(u"Stored "_s));
        QVERIFY(keepPicture(window, u"main-window-fetched"_s));
    }

    // A server whose certificate the program refuses: the fetch fails, the
    // status line names the account and the reason rather than "Ready",
    // and the errors window holds the same reason whole.
    void refusedCertificateIsNamed()
    {
        DovecotServer wrongHost;
        wrongHost.addUser(u"dave"_s, PopPassword);
        QVERIFY2(wrongHost.start(DovecotServer::Certificate::WrongHost),
                 qPrintable(wrongHost.errorString()));
        QVERIFY(wrongHost.deliver(u"dave"_s, incoming("never-fetched")));
        TSocket::addTrustedCertificates(wrongHost.certificates().caCertificates());
        AccountSettings settings;
        settings.name = u"Dave at home"_s;
        settings.type = Account::Pop3;
        settings.host = u"localhost"_s;
        settings.port = wrongHost.pop3sPort();
        settings.user = u"dave"_s;
        settings.password = PopPassword;
        settings.flags = Account::Encrypt | Account::EncryptAtConnect;
        Account *pop = new Account(settings);

        mainWindow = new MainWindow;
        MainWindow *window = mainWindow.data();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        pop->transfer(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(pop->runningCount() == 0, 30000);
        QTRY_COMPARE(window->transferCount(), 0);
        QCOMPARE(pop->transferErrors().size(), 1);
        const QString sentence = pop->transferErrors().constFirst().text;
        const QString prefix = u"Unable to connect to account 'Dave at home': "_s;
        QVERIFY2(sentence.startsWith(prefix), qPrintable(sentence));
        QVERIFY2(sentence.size() > prefix.size() + 10, qPrintable(sentence));
        QCOMPARE(window->statusText(), sentence);
        // The timer's ticks and the message list leave it in place.
        window->setStatus(QString());
        window->setStatus(u"0 messages"_s, false, true);
        QCOMPARE(window->statusText(), sentence);
        QVERIFY(window->showsTransferErrors());
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        QVERIFY(pendingWarnings.isEmpty());
        QVERIFY(keepPicture(window, u"main-window-failed"_s));

        auto *list = new FetcherErrorList(window);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QCOMPARE(list->tree()->topLevelItemCount(), 1);
        QCOMPARE(list->tree()->topLevelItem(0)->text(2), sentence);
        QVERIFY(keepPicture(list, u"transfer-errors-certificate"_s));
        delete list;
    }

private:
    Account *makePopAccount(const QString &user, const QString &password)
    {
        AccountSettings settings;
        settings.name = user;
        settings.type = Account::Pop3;
        settings.host = u"localhost"_s;
        settings.port = m_dovecot.pop3Port();
        settings.user = user;
        settings.password = password;
        return new Account(settings);
    }

    Account *makeSmtpAccount()
    {
        AccountSettings settings;
        settings.name = u"smtp-%1"_s.arg(m_nextUser);
        settings.type = Account::Smtp;
        settings.host = u"localhost"_s;
        settings.port = m_exim.plainPort();
        settings.user = u"alice"_s;
        settings.password = SmtpPassword;
        settings.flags = Account::Encrypt;
        return new Account(settings);
    }

    DovecotServer m_dovecot;
    EximServer m_exim;
    MemoryPasswordStore m_keyring;
    // The windows hear of transfer counts and store events as in the
    // program.
    WindowAccountObserver m_accountObserver;
    WindowStoreObserver m_storeObserver;
    int m_nextUser = 0;
};

QUILLOMAR_TEST_MAIN(TestMainWindowTransfers)
#include "tst_MainWindowTransfers.moc"
