/*
 * Checks how a lead text such as "1 hour" turns a base time into an alarm, and how the distance
 * between two moments or dates is put into words. A _data method fills a table, and QtTest runs
 * the method of the same name once per row. That method puts the row's zone in force before it
 * builds date-times, since local readings are resolved against the current zone. The text checks
 * call one function with both ends given, then its counterpart that reads the calendar clock. The
 * tests share that clock, so it is reset after each run.
 */
#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"
#include "support/TimeZoneOverride.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// UTC has no change of the clocks and serves as the control; in 2024 Berlin changes on 31 March
// and 27 October, New York on 10 March and 3 November.
const char *const kZones[] = {"UTC", "Europe/Berlin", "America/New_York"};

// The real moment of a local "yyyyMMdd hhmmss" in the current zone.
QDateTime localMoment(const char *text)
{
    const QString whole = QString::fromLatin1(text);
    // Position 8 holds the blank, so the time starts at 9: "20240610 100059" gives 10 June and
    // 10:00:59. The zone is applied here, so the caller's TimeZoneOverride must already be in
    // force.
    return QDateTime(QDate::fromString(whole.left(8), u"yyyyMMdd"_s),
                     QTime::fromString(whole.mid(9), u"hhmmss"_s), Qt::LocalTime);
}

} // namespace

// Reminder leads and relative texts, in several time zones across both
// changes of the clocks in 2024: leads in minutes and hours are real time,
// longer ones keep the time of day; the texts count real time below two
// calendar days.
class TestCalendarTime : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this after every data row, so a clock set by one row cannot reach the next.
    void cleanup() { setCalendarClock({}); }

    void alarms_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QByteArray>("alarm");

        for (const char *zone : kZones) {
            // The zone is streamed here as the first column; the row then adds the rest in column
            // order and with the exact column types, which QTestData checks. The zone in the tag
            // keeps tags distinct between passes of the loop.
            const auto row = [zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, zone) << QByteArray(zone);
            };
            row("15 minutes") << "20240610 1000"_ba << u"15 minutes"_s << "20240610 0945"_ba;
            row("no blank") << "20240610 1000"_ba << u"15minutes"_s << "20240610 0945"_ba;
            row("1 hour") << "20240610 1000"_ba << u"1 hour"_s << "20240610 0900"_ba;
            row("3 min") << "20240610 1000"_ba << u"3 min"_s << "20240610 0957"_ba;
            // A month would give 10 May; the expected 09:59 fixes "m" as minutes.
            row("lone m is minutes") << "20240610 1000"_ba << u"1 m"_s << "20240610 0959"_ba;
            row("capitals") << "20240610 1000"_ba << u"2 DAYS"_s << "20240608 1000"_ba;
            row("2 weeks") << "20240610 1000"_ba << u"2 weeks"_s << "20240527 1000"_ba;
            // A day missing from the target month becomes its last day: 31 March less one month is
            // 29 February, as 2024 is a leap year.
            row("1 month from 31 March")
                    << "20240331 1000"_ba << u"1 month"_s << "20240229 1000"_ba;
            row("1 year from 29 February")
                    << "20240229 1000"_ba << u"1 year"_s << "20230228 1000"_ba;
            // From here to the oversized number the lead cannot be read, and the alarm then falls
            // on the base time itself instead of being left out.
            row("2 wk names no unit") << "20240610 1000"_ba << u"2 wk"_s << "20240610 1000"_ba;
            row("3 fortnights") << "20240610 1000"_ba << u"3 fortnights"_s << "20240610 1000"_ba;
            row("no number") << "20240610 1000"_ba << u"minutes"_s << "20240610 1000"_ba;
            row("empty") << "20240610 1000"_ba << QString() << "20240610 1000"_ba;
            // The number does not fit in 32 bits; the expected result is the base time, not one
            // reached with a wrapped count.
            row("number too large")
                    << "20240610 1000"_ba << u"99999999999 minutes"_s << "20240610 1000"_ba;
            // Days keep the time of day across a change of the clocks.
            row("1 day over Berlin's spring")
                    << "20240401 0900"_ba << u"1 day"_s << "20240331 0900"_ba;
            row("1 day over Berlin's autumn")
                    << "20241028 0900"_ba << u"1 day"_s << "20241027 0900"_ba;
            row("1 day over New York's spring")
                    << "20240311 0900"_ba << u"1 day"_s << "20240310 0900"_ba;
            row("1 day over New York's autumn")
                    << "20241104 0900"_ba << u"1 day"_s << "20241103 0900"_ba;
        }
        // Hours are real time: the skipped hour is not counted.
        QTest::newRow("2 hours over Berlin's spring, UTC")
                << "UTC"_ba
                << "20240331 0400"_ba << u"2 hours"_s << "20240331 0200"_ba;
        // 04:00 summer time is 02:00 UTC; two hours earlier is 00:00 UTC, which Berlin still reads
        // as 01:00 winter time.
        QTest::newRow("2 hours over Berlin's spring, Berlin")
                << "Europe/Berlin"_ba
                << "20240331 0400"_ba << u"2 hours"_s << "20240331 0100"_ba;
        QTest::newRow("2 hours over New York's spring, New York")
                << "America/New_York"_ba
                << "20240310 0400"_ba << u"2 hours"_s << "20240310 0100"_ba;
        // The hour from 02:00 to 03:00 runs twice this night, so three real hours move the reading
        // back by two: 03:00 UTC to 00:00 UTC, the first 02:00.
        QTest::newRow("3 hours over Berlin's autumn, Berlin")
                << "Europe/Berlin"_ba
                << "20241027 0400"_ba << u"3 hours"_s << "20241027 0200"_ba;
    }

    void alarms()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, base);
        QFETCH(QString, lead);
        QFETCH(QByteArray, alarm);
        // Declared before the readings and alive to the end of the method, so the lead is worked
        // out in the row's zone.
        TimeZoneOverride inZone(zone);
        auto entry = CalendarEntry::unregistered(0);
        entry->setAlarm(wallAt(base.constData()), lead);
        QCOMPARE(entry->alarm(), wallAt(alarm.constData()));
        // Without a base there is nothing to count from: the null date replaces the alarm set just
        // above, whatever the lead.
        entry->setAlarm(QDateTime(), lead);
        QVERIFY(entry->alarm().isNull());
    }

    // A wall-clock reading in the skipped hour stays as it is.
    void skippedHourIsKept()
    {
        TimeZoneOverride inZone("Europe/Berlin");
        const QDateTime wall = wallAt("20240331 0230");
        // Berlin goes from 02:00 straight to 03:00 on this day. This confirms that the helper
        // itself keeps 02:30; otherwise the checks below would compare two readings shifted alike.
        QCOMPARE(wall.time(), QTime(2, 30));
        auto entry = CalendarEntry::unregistered(0);
        entry->setAlarm(wall, u"1 day"_s);
        // A day lead moves the date and leaves the time fields alone, with no detour through a
        // real moment that would shift a skipped reading.
        QCOMPARE(entry->alarm(), wallAt("20240330 0230"));
        entry->setAlarm(wall, QString());
        QCOMPARE(entry->alarm(), wall);
    }

    // A moment depends on the reading alone, whatever the QDateTime it
    // comes in, also right after a reading of the same instant in UTC.
    void momentOfAReading()
    {
        TimeZoneOverride inZone("Europe/Berlin");
        const QDateTime utcReading = wallAt("20240610 1000");
        const QDateTime localReading(QDate(2024, 6, 10), QTime(12, 0), Qt::LocalTime);
        // wallAt() carries its reading in UTC, so 10:00 there and 12:00 Berlin summer time are one
        // instant and compare equal as QDateTime. The order of the next two calls matters: a
        // result remembered by instant would hand the second call the first one's answer.
        QCOMPARE(localReading.toMSecsSinceEpoch(), utcReading.toMSecsSinceEpoch());
        // The fields count, not the instant: 10:00 is read as Berlin time, UTC+2, and becomes
        // 08:00 UTC, while 12:00 becomes 10:00 UTC.
        QCOMPARE(momentOfWall(utcReading), QDateTime(QDate(2024, 6, 10), QTime(8, 0), Qt::UTC));
        QCOMPARE(momentOfWall(localReading), QDateTime(QDate(2024, 6, 10), QTime(10, 0), Qt::UTC));
        QCOMPARE(wallOfMoment(momentOfWall(localReading)), wallAt("20240610 1200"));
    }

    void relativeTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("text");

        for (const char *zone : kZones) {
            const auto row = [zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, zone) << QByteArray(zone);
            };
            row("equal") << "20240610 100000"_ba
                         << "20240610 100000"_ba << u"Now"_s;
            // A started minute counts as a whole one: 59 and 60 seconds give 1, 61 seconds give 2.
            row("59 seconds") << "20240610 100000"_ba
                              << "20240610 100059"_ba << u"1 min"_s;
            row("60 seconds") << "20240610 100000"_ba
                              << "20240610 100100"_ba << u"1 min"_s;
            row("61 seconds") << "20240610 100000"_ba
                              << "20240610 100101"_ba << u"2 mins"_s;
            row("119 minutes") << "20240610 100000"_ba
                               << "20240610 115900"_ba << u"119 mins"_s;
            // Minutes run up to 119; at 120 the text changes to hours.
            row("120 minutes") << "20240610 100000"_ba
                               << "20240610 120000"_ba << u"2 hours"_s;
            row("tomorrow same time") << "20240610 100000"_ba
                                      << "20240611 100000"_ba << u"24 hours"_s;
            // Just 24 hours and 20 minutes apart, but the dates differ by two, which is what
            // switches the text to days.
            row("two calendar days") << "20240610 235000"_ba
                                     << "20240612 001000"_ba << u"2 days"_s;
            // 71 hours, yet three dates apart: days are a difference of dates, not hours divided
            // by 24.
            row("three calendar days") << "20240610 100000"_ba
                                       << "20240613 090000"_ba << u"3 days"_s;
            row("90 minutes back") << "20240610 100000"_ba
                                   << "20240610 083000"_ba << u"90 mins ago"_s;
        }
        // Noon to noon is one calendar day, so hours are still used; the skipped hour makes them
        // 23, and the repeated one in autumn 25.
        QTest::newRow("spring day, Berlin") << "Europe/Berlin"_ba
                                            << "20240330 120000"_ba
                                            << "20240331 120000"_ba << u"23 hours"_s;
        QTest::newRow("autumn day, Berlin") << "Europe/Berlin"_ba
                                            << "20241026 120000"_ba
                                            << "20241027 120000"_ba << u"25 hours"_s;
        QTest::newRow("spring day, New York") << "America/New_York"_ba
                                              << "20240309 120000"_ba
                                              << "20240310 120000"_ba << u"23 hours"_s;
        QTest::newRow("autumn day, New York") << "America/New_York"_ba
                                              << "20241102 120000"_ba
                                              << "20241103 120000"_ba << u"25 hours"_s;
        QTest::newRow("spring day, UTC") << "UTC"_ba
                                         << "20240330 120000"_ba
                                         << "20240331 120000"_ba << u"24 hours"_s;
    }

    void relativeTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, text);
        TimeZoneOverride inZone(zone);
        const QDateTime fromMoment = localMoment(from.constData());
        const QDateTime toMoment = localMoment(to.constData());
        QCOMPARE(relativeTimeText(fromMoment, toMoment), text);
        // The clock stays set after this method returns, until cleanup(), so the lambda holds the
        // moment by value.
        setCalendarClock([fromMoment] { return fromMoment; });
        QCOMPARE(relativeTimeFromNow(toMoment), text);
    }

    void relativeDates_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        for (const char *zone : kZones) {
            const auto row = [zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, zone) << QByteArray(zone);
            };
            row("same day") << QDate(2024, 6, 10) << QDate(2024, 6, 10) << u"Today"_s;
            row("tomorrow") << QDate(2024, 6, 10) << QDate(2024, 6, 11) << u"1 day"_s;
            row("yesterday") << QDate(2024, 6, 10) << QDate(2024, 6, 9) << u"1 day ago"_s;
            // Midnight to midnight is 47 hours in Berlin here; counting whole blocks of 24 hours
            // would give 1 day.
            row("over the spring change") << QDate(2024, 3, 30) << QDate(2024, 4, 1) << u"2 days"_s;
            // This stretch holds both autumn changes, Berlin's on 27 October and New York's on 3
            // November.
            row("over the autumn change")
                    << QDate(2024, 10, 26) << QDate(2024, 11, 4) << u"9 days"_s;
        }
    }

    void relativeDates()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        TimeZoneOverride inZone(zone);
        QCOMPARE(relativeDateText(from, to), text);
        // Late in the evening, so a day taken from the clock in another
        // zone would show.
        const QDateTime lateEvening(from, QTime(23, 30), Qt::LocalTime);
        // 23:30 on 10 June in New York is 03:30 UTC on 11 June, so a day taken in UTC would turn
        // "Today" into "1 day ago".
        setCalendarClock([lateEvening] { return lateEvening; });
        QCOMPARE(relativeDateFromToday(to), text);
    }
};

// The class is defined in a .cpp file, so its generated meta-object code has to be included below.
QUILLOMAR_TEST_MAIN(TestCalendarTime)
#include "tst_CalendarTime.moc"
