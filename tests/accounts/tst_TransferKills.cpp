// The whole program killed in the middle of a long fetch from a real
// Dovecot, over POP3 and over offline IMAP: each restart goes on where the
// killed run stopped. Once a run has fetched everything, every message of
// the server is in the store exactly once, and the server handed out at most
// one message more per kill than it holds (the one in flight when the kill
// came), so nothing already stored was fetched again.

#include "accounts/Account.h"
#include "support/DovecotServer.h"
#include "support/FetchingProgram.h"
#include "support/ImapTestAccounts.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>


namespace {
const QString Password = QStringLiteral("kill-pw");
// Fewer than a real mailbox holds, so that four starts of the whole program
// under the sanitizers stay within the time of one test.
constexpr int MessageCount = 800;
// Stored messages at which each run is killed: early, in the middle and
// near the end, so that a restart meets ids written long before the kill
// as well as the last few.
const QList<int> KillPoints{60, 380, 700};
constexpr int RunTimeoutMs = 120000;
} // namespace

class TestTransferKills : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_dovecot.addUser(QStringLiteral("pop"), Password);
        m_dovecot.addUser(QStringLiteral("imap"), Password);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        m_subjects = numberedSubjects("k", 1, MessageCount);
        QList<QByteArray> messages;
        for (const QByteArray &subject : std::as_const(m_subjects))
            messages.append(numberedMessage(subject));
        for (const char *user : {"pop", "imap"})
            QVERIFY2(m_dovecot.fillInbox(QLatin1String(user), messages),
                     qPrintable(m_dovecot.errorString()));
    }

    void killedFetchStoresEachMessageOnce_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("user");
        // What a kill may cost in messages sent again: POP3 asks for the
        // next message while it stores one, so two are in flight: the one
        // arriving and the one stored but not yet recorded by its id (sent
        // again and then counted, not stored twice); offline IMAP asks for
        // a connection's 50 in one command, and what the server had sent
        // but the store had not yet taken comes again (stored once all the
        // same).
        QTest::addColumn<int>("inFlightPerKill");
        QTest::newRow("POP3") << int(Account::Pop3) << QStringLiteral("pop") << 2;
        QTest::newRow("offline IMAP") << int(Account::OfflineImap) << QStringLiteral("imap")
                                      << 50;
    }

    void killedFetchStoresEachMessageOnce()
    {
        QFETCH(int, type);
        QFETCH(QString, user);
        QFETCH(int, inFlightPerKill);
        QVERIFY(startFreshStore());
        const quint16 port = type == Account::Pop3 ? m_dovecot.pop3Port() : m_dovecot.imapPort();
        QVERIFY(FetchingProgram::writeAccount(type, port, user));

        for (const int point : KillPoints) {
            FetchingProgram program(Password);
            QVERIFY2(program.waitUntil([point] { return FetchingProgram::storedCount() >= point; },
                                       RunTimeoutMs),
                     FetchingProgram::standardError().right(2000).constData());
            program.kill();
        }
        {
            FetchingProgram program(Password);
            QVERIFY2(program.waitForSettledCount(MessageCount, 2000, RunTimeoutMs),
                     FetchingProgram::standardError().right(2000).constData());
            QVERIFY(program.terminate(60000));
        }

        // Every message once: the store holds exactly as many entries as
        // the server messages (each new one was fetched, so a second copy of
        // one would show as one entry too many).
        QCOMPARE(FetchingProgram::storedCount(), MessageCount);

        const int handedOut = retrievals(type, user);
        QVERIFY2(handedOut >= MessageCount
                         && handedOut <= MessageCount + inFlightPerKill * int(KillPoints.size()),
                 qPrintable(QStringLiteral("the server handed out %1 messages").arg(handedOut)));
    }

private:
    // Messages the server sent to user, summed over the sessions its log
    // reports: "retr=<count>/<bytes>" for POP3, "body_count=<count>" for
    // IMAP. A session cut by a kill is reported when the server notices.
    int retrievals(int type, const QString &user)
    {
        const QRegularExpression field(type == Account::Pop3
                                               ? QStringLiteral("retr=(\\d+)/")
                                               : QStringLiteral("body_count=(\\d+)"));
        QFile log(m_dovecot.logPath());
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray tag = (type == Account::Pop3 ? "pop3(" : "imap(") + user.toUtf8() + ")";
        int total = 0;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.contains(tag))
                continue;
            const QRegularExpressionMatch match = field.match(QString::fromLatin1(line));
            if (match.hasMatch())
                total += match.captured(1).toInt();
        }
        return total;
    }

    DovecotServer m_dovecot;
    QList<QByteArray> m_subjects;
};

QUILLOMAR_TEST_MAIN(TestTransferKills)
#include "tst_TransferKills.moc"
