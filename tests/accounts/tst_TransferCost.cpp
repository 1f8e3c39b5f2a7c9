// What a long POP3 fetch costs the whole program per message: 2,000
// messages from a real Dovecot into the inbox (shown in the main window's
// list, as at every start), the program's own CPU time (user and system,
// read from the kernel's counters for its process, so a busy machine does
// not count) taken as its store passes the first and the last 500. The last
// 500 may cost at most 1.3 times the first: nothing the program does for a
// message may grow with the messages it fetched before. (2,000 rather than
// a real mailbox's thousands keeps the sanitizers' build within a test's
// time; a cost that grows with the rows shows long before.)

#include "accounts/Account.h"
#include "support/DovecotServer.h"
#include "support/FetchingProgram.h"
#include "support/ImapTestAccounts.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

namespace {
const QString Password = QStringLiteral("cost-pw");
constexpr int MessageCount = 2000;
constexpr int Stretch = 500;
} // namespace

class TestTransferCost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_dovecot.addUser(QStringLiteral("long"), Password);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    }

    void pop3CostPerMessageStaysFlat()
    {
        QList<QByteArray> messages;
        for (const QByteArray &subject : numberedSubjects("c", 1, MessageCount))
            messages.append(numberedMessage(subject));
        QVERIFY2(m_dovecot.fillInbox(QStringLiteral("long"), messages),
                 qPrintable(m_dovecot.errorString()));
        QVERIFY(startFreshStore());
        QVERIFY(FetchingProgram::writeAccount(Account::Pop3, m_dovecot.pop3Port(),
                                              QStringLiteral("long")));

        FetchingProgram program(Password);
        // The CPU time when the store first holds each count; the first
        // stretch starts with the first stored message, after the start-up.
        const auto cpuAt = [&program](int count) {
            if (!program.waitUntil([count] { return FetchingProgram::storedCount() >= count; },
                                   300000))
                return -1.0;
            return program.cpuSeconds();
        };
        const double first = cpuAt(1);
        const double firstEnd = cpuAt(1 + Stretch);
        const double lastStart = cpuAt(MessageCount - Stretch);
        const double last = cpuAt(MessageCount);
        QVERIFY2(first >= 0 && firstEnd >= 0 && lastStart >= 0 && last >= 0,
                 qPrintable(QStringLiteral("%1 of %2 messages stored; %3")
                                    .arg(FetchingProgram::storedCount())
                                    .arg(MessageCount)
                                    .arg(QString::fromLocal8Bit(
                                            FetchingProgram::standardError().right(2000)))));
        QVERIFY(program.terminate(60000));

        const double firstCost = (firstEnd - first) / Stretch;
        const double lastCost = (last - lastStart) / Stretch;
        qInfo("CPU per message: %.2f ms in the first stretch, %.2f ms in the last",
              firstCost * 1000.0, lastCost * 1000.0);
        QVERIFY2(lastCost <= 1.3 * firstCost,
                 qPrintable(QStringLiteral("the last %2 cost %1 times the first")
                                    .arg(lastCost / firstCost, 0, 'f', 2)
                                    .arg(Stretch)));
    }

private:
    DovecotServer m_dovecot;
};

QUILLOMAR_TEST_MAIN(TestTransferCost)
#include "tst_TransferCost.moc"
