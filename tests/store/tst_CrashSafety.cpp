#include "app/Config.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "store/helpers/CrashTestMessages.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <csignal>

// A child process stores messages in a loop and reports each one whose
// store call has returned; it is killed with SIGKILL at random moments and
// started again on the same store. After every kill the store must load,
// and every message reported as stored must be there, byte for byte, once.

class tst_CrashSafety : public QObject
{
    Q_OBJECT

private:
    MessageBoxRecorder m_boxes;

    // Loads the store the child left, as a start of the program would, and
    // checks it against what the child reported.
    void verifyStore(const QSet<int> &reported)
    {
        for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
            indexCacheSlot(i)->clear();
        Group::clearRegistry();
        resetStoreSession();
        QVERIFY(readGroupsIndex(false));
        QVERIFY(loadMessageIdDatabase());
        QVERIFY(recoverUnflushedStore());
        QVERIFY(!storeNeedsRecovery());

        Group *group = Group::find(QStringLiteral("Crash"), Group::FolderType);
        if (!group) {
            QVERIFY(reported.isEmpty());
            return;
        }
        QVERIFY(!group->hasFlag(Group::NeedsRepair));
        IndexCacheSlot *slot = findIndexSlot(group);
        QVERIFY(slot);
        QList<qint32> articles;
        for (const IndexEntry &entry : slot->entries())
            articles.append(entry.articleNumber);

        QHash<QString, int> seen;
        for (qint32 article : std::as_const(articles)) {
            const QByteArray text = group->messageData(article, true);
            QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("article %1").arg(article)));
            const Message message(text);
            const QString id = message.messageId(false, true, false);
            seen[id] += 1;
            const int n = id.section(QLatin1Char('<'), 1).section(QLatin1Char('.'), 0, 0).toInt();
            QCOMPARE(text, crashTestMessage(n));
        }
        for (int n : reported) {
            if (seen.value(crashTestMessageId(n)) != 1)
                qWarning() << "articles" << articles << "seen" << seen.keys() << "reported"
                           << reported;
            QVERIFY2(seen.value(crashTestMessageId(n)) == 1,
                     qPrintable(QStringLiteral("message %1 stored %2 times")
                                        .arg(n)
                                        .arg(seen.value(crashTestMessageId(n)))));
            QVERIFY(isDuplicateMessage(crashTestMessageId(n), true, false));
        }
        QCOMPARE(group->messageCount(), int(articles.size()));
        QCOMPARE(m_boxes.texts(), QStringList());
    }

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void killedAtRandomMoments()
    {
        constexpr int total = 400;
        constexpr int rounds = 24;
        QSet<int> reported;
        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();

        for (int round = 0; round < rounds; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/store_loop"),
                        {QString::number(total)});
            QVERIFY(child.waitForStarted());
            QByteArray output;
            // Wait until the child opened the store, then let it store for
            // a random while before the kill.
            QElapsedTimer wait;
            wait.start();
            while (!output.contains("ready\n") && wait.elapsed() < 20000) {
                child.waitForReadyRead(50);
                output += child.readAllStandardOutput();
                QVERIFY(child.state() == QProcess::Running || output.contains("ready\n"));
            }
            QVERIFY(output.contains("ready\n"));
            QTest::qWait(int(random->bounded(5, 250)));
            // A child that has already ended has no id: kill(0) would kill
            // this test's whole process group, the test runner with it.
            if (const qint64 pid = child.processId(); pid > 0) {
                ::kill(pid_t(pid), SIGKILL);
                QVERIFY(child.waitForFinished(10000));
            }
            output += child.readAllStandardOutput();

            const QList<QByteArray> lines = output.split('\n');
            for (const QByteArray &line : lines) {
                QVERIFY2(!line.startsWith("failed") && !line.startsWith("flush-failed")
                                 && !line.startsWith("recovery-failed"),
                         line.constData());
                if (line.startsWith("stored "))
                    reported.insert(line.mid(7).toInt());
            }
            verifyStore(reported);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo() << rounds << "kills," << reported.size() << "messages reported stored in"
                << clock.elapsed() << "ms";
        QVERIFY(reported.size() > 20);
    }
};

QUILLOMAR_TEST_MAIN(tst_CrashSafety)
#include "tst_CrashSafety.moc"
