#include "calendar/CalendarWindow.h"
#include "events/CalendarStore.h"
#include "calendar/dialogs/EventAlarm.h"
#include "events/CalendarAlarms.h"
#include "events/CalendarEntry.h"
#include "events/CalendarFiles.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/TimeZoneOverride.h"
#include "widgets/kQTreeWidget.h"

#include <QApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString wallText(const QDateTime &wall)
{
    return wall.isValid() ? wall.toString(u"yyyyMMdd hhmm"_s) : QString();
}

// The clock of the calendar stands at that wall-clock reading.
void setClockAt(const char *wall)
{
    const QDateTime moment = momentOfWall(wallAt(wall));
    setCalendarClock([moment] { return moment; });
}

// An event from start for an hour (a task due at start), reminding lead
// before, its alarm set as the editor sets it.
CalendarEntry *remindingEntry(const char *start, const QString &lead, const QString &rule = {},
                              const QString &duration = u"N"_s, quint32 flags = 0)
{
    auto *entry = new CalendarEntry(0, flags);
    entry->setSubject(u"Entry "_s + QString::number(entry->id()));
    entry->setStart(wallAt(start));
    entry->setEnd(flags & CalendarEntry::TaskFlag ? wallAt(start) : wallAt(start).addSecs(3600));
    entry->setRecurrence(rule);
    entry->setRecurrenceDuration(duration);
    entry->setReminder(lead);
    entry->setAlarm(flags & CalendarEntry::TaskFlag ? entry->end() : entry->start(), lead);
    return entry;
}

QStringList dueRows()
{
    QStringList rows;
    if (EventAlarm *dialog = dueEventsDialog()) {
        for (int i = 0; i < dialog->list()->topLevelItemCount(); ++i)
            rows << dialog->list()->topLevelItem(i)->text(0);
    }
    return rows;
}

} // namespace

// When reminders fall due: the timer's check, what a fired alarm becomes
// (gone, or moved to the next occurrence), and that a fired alarm stays
// fired across a restart.
class TestCalendarAlarms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        startEmptyStore();
        installCalendarWindowHooks();
    }

    void init() { resetCalendar(); }

    void cleanup()
    {
        delete dueEventsDialog();
        resetCalendar();
        recomputeNextAlarm();
    }

    // Only what is due fires; the next alarm is then the earliest left.
    void firesOnlyWhatIsDue()
    {
        CalendarEntry *nine = remindingEntry("20270315 0900", QString());
        CalendarEntry *tenPast = remindingEntry("20270315 0910", QString());
        checkAlarms(true);
        QCOMPARE(wallText(nextAlarm()), u"20270315 0900"_s);

        setClockAt("20270315 0859");
        checkAlarms(false);
        QVERIFY(!dueEventsDialog());
        QCOMPARE(wallText(nine->alarm()), u"20270315 0900"_s);

        setClockAt("20270315 0905");
        checkAlarms(false);
        QCOMPARE(dueRows(), QStringList{nine->subject()});
        QVERIFY(!nine->alarm().isValid());
        QCOMPARE(wallText(tenPast->alarm()), u"20270315 0910"_s);
        QCOMPARE(wallText(nextAlarm()), u"20270315 0910"_s);
    }

    // An alarm that passed while the program was not running fires at the
    // first check; it was saved gone, so it does not come back after the
    // next start.
    void passedAlarmFiresOnceAcrossRestarts()
    {
        setClockAt("20270301 0800");
        CalendarEntry *entry = remindingEntry("20270301 0900", u"15 minutes"_s);
        const quint32 id = entry->id();
        QVERIFY(saveEvents());

        setClockAt("20270302 1000");
        QVERIFY(loadEvents(false));
        QCOMPARE(wallText(nextAlarm()), u"20270301 0845"_s);
        checkAlarms(false);
        QCOMPARE(dueRows(), QStringList{u"Entry "_s + QString::number(id)});
        QVERIFY(saveEvents());

        delete dueEventsDialog();
        QVERIFY(loadEvents(false));
        QCOMPARE(calendarEntries().size(), 1);
        QVERIFY(!calendarEntries().first()->alarm().isValid());
        QVERIFY(!nextAlarm().isValid());
        checkAlarms(false);
        QVERIFY(!dueEventsDialog());
    }

    // A fired alarm: which occurrence it reminded of, and where it goes.
    // A recurring event reminds again before its next occurrence whose
    // reminder lies ahead; everything else loses its alarm.
    void alarmAfterFiring_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<bool>("task");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("occurrence");
        QTest::addColumn<QString>("next");
        QTest::newRow("one-time event")
                << QString() << u"N"_s << false << u"20270315 0900"_s << u"15 minutes"_s
                << u"20270315 0846"_s << u"20270315 0900"_s << QString();
        QTest::newRow("daily event on time")
                << u"D1"_s << u"N"_s << false << u"20270301 0900"_s << u"15 minutes"_s
                << u"20270301 0845"_s << u"20270301 0900"_s << u"20270302 0845"_s;
        QTest::newRow("daily event after a week switched off")
                << u"D1"_s << u"N"_s << false << u"20270301 0900"_s << u"15 minutes"_s
                << u"20270308 1200"_s << u"20270301 0900"_s << u"20270309 0845"_s;
        QTest::newRow("count of two reached")
                << u"D1"_s << u"A2"_s << false << u"20270301 0900"_s << u"15 minutes"_s
                << u"20270302 0850"_s << u"20270301 0900"_s << QString();
        QTest::newRow("end date reached")
                << u"D1"_s << u"B20270303"_s << false << u"20270301 0900"_s << u"15 minutes"_s
                << u"20270303 0850"_s << u"20270301 0900"_s << QString();
        QTest::newRow("lead longer than the period")
                << u"D1"_s << u"N"_s << false << u"20270301 0900"_s << u"2 days"_s
                << u"20270227 0900"_s << u"20270301 0900"_s << u"20270228 0900"_s;
        QTest::newRow("monthly on the 31st skips short months")
                << u"M1"_s << u"N"_s << false << u"20270131 0900"_s << u"1 day"_s
                << u"20270130 0900"_s << u"20270131 0900"_s << u"20270330 0900"_s;
        QTest::newRow("recurring task: its copies carry their own")
                << u"D1"_s << u"N"_s << true << u"20270301 0900"_s << u"15 minutes"_s
                << u"20270301 0850"_s << u"20270301 0900"_s << QString();
    }

    void alarmAfterFiring()
    {
        QFETCH(QString, rule);
        QFETCH(QString, duration);
        QFETCH(bool, task);
        QFETCH(QString, start);
        QFETCH(QString, lead);
        QFETCH(QString, now);
        CalendarEntry *entry = remindingEntry(start.toLatin1().constData(), lead, rule, duration,
                                              task ? quint32(CalendarEntry::TaskFlag) : 0u);
        checkAlarms(true);
        setClockAt(now.toLatin1().constData());
        const QList<DueAlarm> due = takeDueAlarms();
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.first().entry, entry);
        QTEST(wallText(due.first().occurrence), "occurrence");
        QTEST(wallText(entry->alarm()), "next");
        QTEST(wallText(nextAlarm()), "next");
        // Fired once: the next check finds nothing.
        QVERIFY(takeDueAlarms().isEmpty());
    }

    // A weekly meeting at 09:00 reminds at 08:45 three weeks running; the
    // clocks go forward between the second and the third.
    void weeklyReminderAcrossSummerTime()
    {
        TimeZoneOverride zone("Europe/Berlin");
        CalendarEntry *meeting =
                remindingEntry("20270315 0900", u"15 minutes"_s, u"W1D1000000"_s);
        checkAlarms(true);
        const QList<QPair<const char *, int>> mondays{
                {"20270315", 7}, {"20270322", 7}, {"20270329", 6}}; // 08:45 in UTC hours
        for (const auto &[day, utcHour] : mondays) {
            const QString date = QString::fromLatin1(day);
            setClockAt((date + u" 0844"_s).toLatin1().constData());
            QVERIFY(takeDueAlarms().isEmpty());
            const QDateTime alarm = momentOfWall(meeting->alarm()).toUTC();
            QCOMPARE(alarm.time(), QTime(utcHour, 45));
            QCOMPARE(alarm.date(), QDate::fromString(date, u"yyyyMMdd"_s));

            setClockAt((date + u" 0845"_s).toLatin1().constData());
            const QList<DueAlarm> due = takeDueAlarms();
            QCOMPARE(due.size(), 1);
            QCOMPARE(wallText(due.first().occurrence), date + u" 0900"_s);
        }
        QCOMPARE(wallText(meeting->alarm()), u"20270405 0845"_s);
    }

    // A week of alarms at once: one dialog, every entry in it once, and
    // nothing left to fire.
    void manyDueAtOnceMakeOneDialog()
    {
        QStringList subjects;
        for (int day = 1; day <= 7; ++day) {
            for (const char *time : {"0900", "1400"}) {
                const QString start = u"202703%1 %2"_s.arg(day, 2, 10, QChar(u'0'))
                                              .arg(QString::fromLatin1(time));
                subjects << remindingEntry(start.toLatin1().constData(), u"1 hour"_s)->subject();
            }
        }
        checkAlarms(true);
        setClockAt("20270310 0800");
        checkAlarms(false);
        EventAlarm *dialog = dueEventsDialog();
        QVERIFY(dialog);
        QCOMPARE(dueRows(), subjects);
        QVERIFY(!nextAlarm().isValid());

        // A later alarm joins the open dialog; one that fires again keeps
        // its one row.
        CalendarEntry *again = calendarEntries().first();
        again->setAlarm(wallAt("20270310 0800"), QString());
        remindingEntry("20270310 0930", u"1 hour"_s);
        checkAlarms(true);
        setClockAt("20270310 0830");
        checkAlarms(false);
        QCOMPARE(dueEventsDialog(), dialog);
        QCOMPARE(dialog->list()->topLevelItemCount(), subjects.size() + 1);
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarAlarms)
#include "tst_CalendarAlarms.moc"
