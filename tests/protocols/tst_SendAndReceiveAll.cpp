// "Send and Receive All" over real POP3 accounts on a real Dovecot: the
// transfer control makes the real engines, limits and queues them, and every
// failure lands once in its account's error list.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/Warnings.h"
#include "protocols/Fetcher.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {
// Mailbox password of every user added in initTestCase. The refused row gives its second account a
// different one, so the server itself turns the login down.
const QString Password = u"pop-secret"_s;

// The subject is also the left part of the Message-ID, so messages with different subjects never
// share an id.
QByteArray mail(const QByteArray &subject)
{
    return "From: sender@example.org\nTo: someone@example.org\nSubject: " + subject
            + "\nMessage-ID: <" + subject + "@dovecot.test>\n\nHello\n";
}

// Reads the subjects back out of the stored message text. They are sorted because two accounts
// running side by side can store their mail in either order.
QStringList inboxSubjects()
{
    QStringList subjects;
    Group *inbox = Group::inbox();
    for (int article : inbox->allArticles()) {
        const QByteArray text = inbox->messageData(article, true);
        const qsizetype at = text.indexOf("Subject: ");
        // Nine is the length of "Subject: ". With "Subject: both-a1" at offset 0 the line break is
        // at 16, and 16 - 0 - 9 leaves the 7 characters of "both-a1".
        subjects.append(QString::fromLatin1(text.mid(at + 9, text.indexOf('\n', at) - at - 9)));
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}
} // namespace

// One server runs for all rows, while the store, the account list and the pending warnings start
// afresh for each. Mail left on the server is not removed between rows, so a row must not use a
// mailbox that an earlier one filled.
class TestSendAndReceiveAll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        // Three rows take two mailboxes each, user0 to user5. Another data row needs two more
        // users here.
        for (int i = 0; i < 6; ++i)
            m_dovecot.addUser(u"user%1"_s.arg(i), Password);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        TSocket::addTrustedCertificates(m_dovecot.certificates().caCertificates());
        // A fixed answer keeps the result independent of the network state of the machine that
        // runs the test.
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
    }

    void init()
    {
        // The inbox is compared as a whole at the end of a row, so it must not hold messages of
        // the row before.
        QVERIFY(startFreshStore());
        Account::clearAll();
        pendingWarnings.clear();
    }

    void cleanup()
    {
        Account::clearAllErrors();
        Account::clearAll();
    }

    void twoPop3Accounts_data()
    {
        // The limit goes into the FetchConcurrency setting; secondRefused gives the second account
        // a wrong password.
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("secondRefused");
        QTest::newRow("both at once") << 5 << false;
        QTest::newRow("one at a time through the queue") << 1 << false;
        QTest::newRow("a refused login stays with its account") << 5 << true;
    }

    void twoPop3Accounts()
    {
        QFETCH(int, limit);
        QFETCH(bool, secondRefused);
        setConfigBool(Cfg::Online, true);
        setConfigInt(Cfg::FetchConcurrency, limit);
        const QString first = u"user%1"_s.arg(m_nextUser++);
        const QString second = u"user%1"_s.arg(m_nextUser++);
        // Makes the subjects differ from row to row: "both at once" gives "both", and "one at a
        // time..." gives "one " and then "one-", so its first subject is "one--a1".
        const QByteArray tag = QByteArray(QTest::currentDataTag()).left(4).replace(' ', '-');
        QVERIFY2(m_dovecot.deliver(first, mail(tag + "-a1")), qPrintable(m_dovecot.errorString()));
        QVERIFY(m_dovecot.deliver(first, mail(tag + "-a2")));
        QVERIFY(m_dovecot.deliver(second, mail(tag + "-b1")));
        Account *a = makeAccount(first, Password);
        Account *b = makeAccount(second, secondRefused ? u"wrong"_s : Password);

        // What "Send and Receive &All" runs.
        Account::autoTransfer(true);
        // Checked before the event loop runs again, so no transfer has had the chance to finish.
        // With a limit of 1 one account is active and the other queued; with 5 both are active and
        // the queue is empty.
        QCOMPARE(Account::activeAccountCount(), limit == 1 ? 1 : 2);
        QCOMPARE(Account::transferQueue().size(), limit == 1 ? 1 : 0);
        // The queue is part of the condition so that the wait cannot end while a transfer is still
        // waiting for its turn.
        QTRY_VERIFY_WITH_TIMEOUT(a->runningCount() == 0 && b->runningCount() == 0
                                         && Account::transferQueue().isEmpty(),
                                 60000);
        // Carries out pending deleteLater calls now; otherwise a finished fetcher released that
        // way could still be counted as live.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(Fetcher::liveFetchers().isEmpty());

        // Written in sorted order, a1, a2, b1, to match what inboxSubjects returns.
        QStringList expected{QString::fromLatin1(tag + "-a1"), QString::fromLatin1(tag + "-a2")};
        if (!secondRefused)
            expected.append(QString::fromLatin1(tag + "-b1"));
        QCOMPARE(inboxSubjects(), expected);
        QVERIFY2(a->transferErrors().isEmpty(), qPrintable(a->lastErrorText()));
        if (secondRefused) {
            // Reported once, remembered, and the next transfer asks again.
            QCOMPARE(b->transferErrors().size(), 1);
            // Only the beginning is compared; what follows the colon is left open.
            QVERIFY(b->transferErrors().constFirst().text.startsWith(
                    u"Unable to login to account '%1':"_s.arg(second)));
            QVERIFY(!b->loginKnown());
            // Silent by default: no box for it.
            QVERIFY(pendingWarnings.isEmpty());
        } else {
            QVERIFY(b->transferErrors().isEmpty());
        }
        // Both stay on the server ("leave on server" is the default).
        QCOMPARE(m_dovecot.messages(first).size(), 2);
    }

private:
    // Name and user are the same string, so the login error can be matched with the mailbox name.
    Account *makeAccount(const QString &user, const QString &password)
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

    DovecotServer m_dovecot;
    MemoryPasswordStore m_keyring;
    // Runs on across the rows and is not reset in init, which is what gives each row unused
    // mailboxes.
    int m_nextUser = 0;
};

QUILLOMAR_TEST_MAIN(TestSendAndReceiveAll)
#include "tst_SendAndReceiveAll.moc"
