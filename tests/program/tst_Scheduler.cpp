#include "app/Config.h"
#include "program/Tovrel.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QScopeGuard>
#include <QTest>

// Drives the one-second timer's slot by hand and records which periodic
// steps ran, in which order and on which ticks.
class TestScheduler : public QObject
{
    Q_OBJECT

private:
    QStringList m_calls;
    QList<ScheduledStep> m_originalSteps;

    static Tovrel *app() { return static_cast<Tovrel *>(QCoreApplication::instance()); }

private slots:
    void initTestCase()
    {
        resetConfigDefaults();
        m_originalSteps = Tovrel::periodicSteps();
        for (ScheduledStep &step : Tovrel::periodicSteps()) {
            step.run = [this, name = step.name, run = step.run] {
                m_calls.append(QString::fromLatin1(name));
                run();
            };
        }
    }

    void cleanupTestCase() { Tovrel::periodicSteps() = m_originalSteps; }

    void everyFifthTickRunsTheStoresInOrder()
    {
        const QStringList order{
                QStringLiteral("checkGroupConsistency"), QStringLiteral("checkAlarms"),
                QStringLiteral("flushAllGroups"),        QStringLiteral("Account::saveAll"),
                QStringLiteral("Identity::saveAll"),     QStringLiteral("saveConfig"),
                QStringLiteral("saveFilters"),           QStringLiteral("MailingList::saveAll"),
                QStringLiteral("saveContacts"),          QStringLiteral("saveCalendar"),
                QStringLiteral("URL::saveURLs"),         QStringLiteral("saveJunkData"),
                QStringLiteral("tidyAllGroups"),         QStringLiteral("Account::checkNewGroups"),
        };
        QCOMPARE(app()->tickCount(), 0);
        QList<int> ticksWithWork;
        for (int tick = 0; tick < 11; ++tick) {
            m_calls.clear();
            app()->slotTimeout();
            if (!m_calls.isEmpty()) {
                QCOMPARE(m_calls, order);
                ticksWithWork.append(tick);
            }
        }
        QCOMPARE(ticksWithWork, (QList<int>{0, 5, 10}));
        QCOMPARE(app()->tickCount(), 11);
    }

    void queuedWarningsShowOldestFirstOneBoxEach()
    {
        MessageBoxRecorder boxes;
        pendingWarnings << QStringLiteral("first") << QStringLiteral("second")
                        << QStringLiteral("third");
        app()->slotTimeout();
        QCOMPARE(boxes.texts(),
                 (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                              QStringLiteral("third")}));
        QVERIFY(pendingWarnings.isEmpty());
        for (const MessageBoxRequest &request : boxes.requests())
            QCOMPARE(request.icon, BoxIcon::Warning);
    }

    void warningQueuedWhileABoxIsOpenIsShownOnce()
    {
        // A box runs a nested event loop in which more ticks and more
        // queued texts arrive; each text must still appear exactly once.
        QStringList shown;
        bool nested = false;
        setMessageBoxHandler([&](const MessageBoxRequest &request) {
            shown.append(request.text);
            if (!nested) {
                nested = true;
                pendingWarnings << QStringLiteral("late");
                app()->slotTimeout();
            }
            return MessageBoxAnswer{1, false};
        });
        pendingWarnings << QStringLiteral("early") << QStringLiteral("next");
        app()->slotTimeout();
        setMessageBoxHandler({});
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("early"), QStringLiteral("next"),
                              QStringLiteral("late")}));
    }

    // The box of one tick runs a nested event loop; a tick that comes in it
    // must not save (and fail, and open its own box) on top of the first.
    void tickInsideABoxRunsNothing()
    {
        while (app()->tickCount() % 5 != 0)
            app()->slotTimeout();
        QStringList nestedCalls;
        int nestedTickCount = -1;
        setMessageBoxHandler([&](const MessageBoxRequest &) {
            m_calls.clear();
            app()->slotTimeout();
            nestedCalls = m_calls;
            nestedTickCount = app()->tickCount();
            return MessageBoxAnswer{1, false};
        });
        const int before = app()->tickCount();
        pendingWarnings << QStringLiteral("open");
        app()->slotTimeout();
        setMessageBoxHandler({});
        QCOMPARE(nestedTickCount, before);
        QCOMPARE(nestedCalls, QStringList());
        // The outer tick did its own work after the box.
        QVERIFY(m_calls.contains(QStringLiteral("flushAllGroups")));
        QCOMPARE(app()->tickCount(), before + 1);
    }

    // A save that fails on every fifth tick: no box from inside the step,
    // one warning shown by the next tick, none for the retries.
    void failingSaveIsShownOnceByALaterTick()
    {
        const QString text = QStringLiteral("Unable to write the test store");
        Tovrel::periodicSteps().append({"failingSave", [text] { showWarning(text); }});
        const auto restore = qScopeGuard([] { Tovrel::periodicSteps().removeLast(); });
        MessageBoxRecorder boxes;
        while (app()->tickCount() % 5 != 0)
            app()->slotTimeout();

        app()->slotTimeout();
        QVERIFY(boxes.requests().isEmpty());
        QCOMPARE(pendingWarnings, QStringList{text});
        app()->slotTimeout();
        QCOMPARE(boxes.texts(), QStringList{text});
        for (int tick = 0; tick < 10; ++tick)
            app()->slotTimeout();
        QCOMPARE(boxes.texts(), QStringList{text});
        QVERIFY(pendingWarnings.isEmpty());
    }
};

QUILLOMAR_TEST_MAIN_WITH_APP(Tovrel, TestScheduler)
#include "tst_Scheduler.moc"
