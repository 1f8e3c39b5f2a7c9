/*
 * Builds a large calendar, saves it, then forks writers that are killed and checks what the parent
 * can load afterwards. The file on disk and the pipe of "saved" lines are what carries a child's
 * progress back. The number in the subjects ties both together: the parent compares the one it
 * loads with the last one reported. What it loaded is also what the next child starts from.
 */
#include "events/CalendarEntry.h"
#include "events/CalendarFiles.h"
#include "support/CalendarFixture.h"
#include "support/ConfigFiles.h"
#include "support/KilledChild.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The calendar killed part-way through a save: a forked child writes a
// calendar of 10,000 entries over and over, each time with a new generation
// in every entry's subject, and is killed with SIGKILL at a random moment.
// Every reload must read one generation whole: the one last reported saved
// or the one the kill interrupted.
namespace {

constexpr int EntryCount = 10000;
constexpr int Kills = 12;

void stampGeneration(int generation)
{
    const QString subject = u"generation "_s + QString::number(generation);
    for (CalendarEntry *entry : calendarEntries())
        entry->setSubject(subject);
}

// Gives the number shared by all subjects, -1 for an empty calendar and -2 when two differ. The
// caller's lowest accepted number is 0, so both negative results fail its check.
int generationOfCalendar()
{
    int generation = -1;
    for (const CalendarEntry *entry : calendarEntries()) {
        // Field 1 of "generation 7" is "7". A subject without a number there reads as 0.
        const int own = entry->subject().section(u' ', 1).toInt();
        if (generation >= 0 && own != generation)
            return -2; // a mix of two saves
        generation = own;
    }
    return generation;
}

[[noreturn]] void saveForever(int reportFd, int generation)
{
    for (;;) {
        stampGeneration(++generation);
        // Ending with _exit skips the exit handlers inherited from the parent, and the normal exit
        // tells the parent that a save failed.
        if (!saveEvents())
            ::_exit(2);
        // Reported only after the save returned, so the file can be one generation ahead of the
        // last line but not behind it.
        const QByteArray line = "saved " + QByteArray::number(generation) + '\n';
        (void)!::write(reportFd, line.constData(), size_t(line.size()));
    }
}

} // namespace

class TestCalendarFileKills : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileSaving()
    {
        resetCalendar();
        for (int i = 0; i < EntryCount; ++i) {
            auto *entry
                    = new CalendarEntry(0, i % 3 == 0 ? quint32(CalendarEntry::AllDayFlag) : 0u);
            // 3653 days are the ten years from 2024 to 2033 with three leap days; entry 3653
            // starts on 2024-01-01 again.
            const QDateTime start = wallClock(QDate(2024, 1, 1).addDays(i % 3653), QTime(9, 0));
            entry->setStart(start);
            entry->setEnd(start.addSecs(3600));
            entry->setNotes(u"notes of entry %1\nsecond line"_s.arg(i));
            if (i % 5 == 0)
                entry->setRecurrence(u"W1D1010100"_s);
        }
        stampGeneration(0);
        QVERIFY(saveEvents());
        QVERIFY(loadEvents(false));
        int lastSaved = 0;

        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        // A round whose child was not killed does not count, so up to 36 rounds are allowed for 12
        // kills.
        for (int round = 0; kills < Kills && round < 3 * Kills; ++round) {
            const KilledChild child
                    = runAndKill([&](int reportFd) { saveForever(reportFd, lastSaved); },
                                 random->bounded(5000, 200000));
            QVERIFY(child.started);
            QVERIFY2(!WIFEXITED(child.status), "the child failed to save");
            if (child.killed)
                ++kills;
            // The last line wins. A child killed before its first report leaves the earlier number
            // standing.
            for (const QByteArray &line : child.output.split('\n')) {
                if (line.startsWith("saved "))
                    lastSaved = line.mid(6).toInt();
            }
            MessageBoxRecorder boxes;
            QVERIFY(loadEvents(false));
            const int generation = generationOfCalendar();
            const QString context = u"after kill %1: generation %2, last saved %3"_s.arg(kills)
                                            .arg(generation)
                                            .arg(lastSaved);
            QVERIFY2(boxes.noneAsked(), qPrintable(context));
            QVERIFY2(calendarEntries().size() == EntryCount, qPrintable(context));
            // With 7 reported, the file may hold 7, or 8 if the kill came before the report.
            QVERIFY2(generation == lastSaved || generation == lastSaved + 1, qPrintable(context));
            QVERIFY2(!QFile::exists(configFile(u"Events.damaged"_s)), qPrintable(context));
            // The next child must count on from what is on disk: starting from 7 with 8 there, it
            // would write 8 again and the two saves would look alike.
            lastSaved = generation;
        }
        QVERIFY2(kills >= Kills, qPrintable(QString::number(kills)));
        qInfo() << kills << "kills in" << clock.elapsed() << "ms";
        resetCalendar();
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarFileKills)
#include "tst_CalendarFileKills.moc"
