// The whole program killed in the middle of a long fetch from a real
// Dovecot, over POP3 and over offline IMAP: each restart goes on where the
// killed run stopped. Once a run has fetched everything, every message of
// the server is in the store exactly once, and the server handed out at most
// one message more per kill than it holds (the one in flight when the kill
// came), so nothing already stored was fetched again. Offline IMAP asks for
// a connection's messages in one command, so the server may have sent more
// than the killed run stored; what counts there is that each restart asks
// first for the message after the last one stored, or that one itself.

#include "accounts/Account.h"
#include "support/DovecotServer.h"
#include "support/FetchingProgram.h"
#include "support/ImapTestAccounts.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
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
        m_dovecot.setLogCommands(true);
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

        // Per kill: the messages stored, and where the server's log stood
        // once it had noted the killed run's sessions.
        QList<KillMark> marks;
        for (const int point : KillPoints) {
            FetchingProgram program(Password);
            QVERIFY2(program.waitUntil([point] { return FetchingProgram::storedCount() >= point; },
                                       RunTimeoutMs),
                     FetchingProgram::standardError().right(2000).constData());
            program.kill();
            marks.append({FetchingProgram::storedCount(), settledLogSize()});
        }
        {
            FetchingProgram program(Password);
            QVERIFY2(program.waitForSettledCount(MessageCount, 2000, RunTimeoutMs),
                     FetchingProgram::standardError().right(2000).constData());
            QVERIFY(program.terminate(60000));
        }
        if (type == Account::OfflineImap)
            checkImapRestarts(user, marks);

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
    struct KillMark
    {
        int stored = 0;
        qint64 logSize = 0;
    };

    // The size of the server's log once it has stopped growing for a
    // while: the sessions of a killed run are noted as the server sees
    // them end.
    qint64 settledLogSize()
    {
        qint64 size = QFileInfo(m_dovecot.logPath()).size();
        for (int quiet = 0; quiet < 5;) {
            QTest::qWait(100);
            const qint64 now = QFileInfo(m_dovecot.logPath()).size();
            quiet = now == size ? quiet + 1 : 0;
            size = now;
        }
        return size;
    }

    // The message bodies each restart of offline IMAP asks for first start
    // at the last message the killed run stored (the one a kill may catch
    // between its store and its UID) or after it; the server numbers the
    // messages 1, 2, ... in the order the store takes them. And the last
    // run, which nobody killed, was handed no more than the messages it
    // stored and that one.
    void checkImapRestarts(const QString &user, const QList<KillMark> &marks)
    {
        QFile log(m_dovecot.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        const QByteArray tag = "imap(" + user.toUtf8() + ")";
        static const QRegularExpression fetch(QStringLiteral(
                "Command finished: UID FETCH (\\d+)\\S* \\(FLAGS BODY\\.PEEK\\[\\]"));
        static const QRegularExpression bodies(QStringLiteral("body_count=(\\d+)"));
        // Each session of the user, by the run during which it first
        // appears in the log.
        QHash<QByteArray, int> runOf;
        QList<int> firstAsked(marks.size() + 1, 0);
        QList<int> handedOut(marks.size() + 1, 0);
        qint64 at = 0;
        for (const QByteArray &line : text.split('\n')) {
            const qint64 offset = at;
            at += line.size() + 1;
            const qsizetype start = line.indexOf(tag);
            if (start < 0)
                continue;
            const qsizetype end = line.indexOf(':', start);
            const QByteArray session = line.mid(start + tag.size(), end - start - tag.size());
            if (!runOf.contains(session)) {
                int run = 0;
                while (run < marks.size() && marks.at(run).logSize <= offset)
                    ++run;
                runOf.insert(session, run);
            }
            const int run = runOf.value(session);
            const QString readable = QString::fromLatin1(line);
            const QRegularExpressionMatch asked = fetch.match(readable);
            if (asked.hasMatch() && firstAsked[run] == 0)
                firstAsked[run] = asked.captured(1).toInt();
            const QRegularExpressionMatch handed = bodies.match(readable);
            if (handed.hasMatch())
                handedOut[run] += handed.captured(1).toInt();
        }
        for (qsizetype run = 1; run <= marks.size(); ++run) {
            const int stored = marks.at(run - 1).stored;
            QVERIFY2(firstAsked.at(run) >= stored && firstAsked.at(run) <= stored + 1,
                     qPrintable(QStringLiteral("after the kill at %1 stored messages the first "
                                               "message asked for was %2")
                                        .arg(stored)
                                        .arg(firstAsked.at(run))));
        }
        const int storedLast = MessageCount - marks.constLast().stored;
        QVERIFY2(handedOut.constLast() >= storedLast && handedOut.constLast() <= storedLast + 1,
                 qPrintable(QStringLiteral("the last run stored %1 messages and was handed %2")
                                    .arg(storedLast)
                                    .arg(handedOut.constLast())));
    }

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
