/*
 * Checks the day arithmetic of recurring entries from three sides: whether a rule puts an
 * occurrence on a date, which occurrence's span covers a date, and what copy a completed task gets
 * for its next occurrence. Rules and durations are short texts, and the tables pin down how they
 * are read, including malformed ones. Entries are built by entryOf() from wall readings; where a
 * row names a zone, the override is set up before that. The entries and the calendar clock are
 * shared state: init() empties the calendar before each row, and the tests for the next occurrence
 * set the clock themselves.
 */
#include "events/CalendarEntry.h"
#include "events/RecurrenceRule.h"
#include "store/Group.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/TimeZoneOverride.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The rows built over this list expect the same dates and times in each zone, because recurrence
// works on wall readings and not on real moments.
const char *const kZones[] = {"UTC", "Europe/Berlin", "America/New_York"};

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"yyyyMMdd"_s);
}

// The tests never delete the returned entry: a new one joins calendarEntries(), as the size checks
// further down show, and the resetCalendar() before the next row empties that list. Start and end
// are wall readings. Leaving out the duration gives a recurrence without an end.
CalendarEntry *entryOf(const char *start, const char *end, quint32 flags, const QString &rule,
                       const QString &duration = QString())
{
    auto *entry = new CalendarEntry(0, flags);
    entry->setStart(wallAt(start));
    entry->setEnd(wallAt(end));
    entry->setRecurrence(rule);
    entry->setRecurrenceDuration(duration);
    return entry;
}

} // namespace

// Which days a rule puts occurrences on, which occurrence covers a day,
// how far a recurrence duration lets them go, and the next occurrence of a
// task; in several time zones across both changes of the clocks in 2024.
class TestRecurrence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startEmptyStore(); }

    // Runs before every data row, so a row can rely on its own entries being the sole ones when it
    // checks the size of the list.
    void init() { resetCalendar(); }

    void cleanupTestCase() { resetCalendar(); }

    // The rows also serve as a description of the rule texts: D with a step in days, W with a step
    // in weeks and seven weekday digits, M with a step in months, O with three numbers. Durations
    // are N for no end, A with a number of occurrences and B with a last date.
    void occursOn_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QDate>("base");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("occurs");

        const QDate jan10 = day("20240110");
        QTest::newRow("D0 never") << u"D0"_s << u"N"_s << jan10 << jan10 << false;
        QTest::newRow("D alone never") << u"D"_s << u"N"_s << jan10 << jan10 << false;
        QTest::newRow("Dx never") << u"Dx"_s << u"N"_s << jan10 << jan10 << false;
        // 4294967296 is one more than 32 bits can hold. It makes the rule void; the next row has
        // the largest count still accepted, which matches on the start date itself.
        QTest::newRow("count over 32 bits never")
                << u"D4294967296"_s << u"N"_s << jan10 << jan10 << false;
        QTest::newRow("largest 32-bit count")
                << u"D4294967295"_s << u"N"_s << jan10 << jan10 << true;
        QTest::newRow("lower-case letter never") << u"d1"_s << u"N"_s << jan10 << jan10 << false;
        QTest::newRow("D1 on the start") << u"D1"_s << u"N"_s << jan10 << jan10 << true;
        QTest::newRow("D1 the day after") << u"D1"_s << u"N"_s << jan10 << day("20240111") << true;
        QTest::newRow("D1 before the base")
                << u"D1"_s << u"N"_s << jan10 << day("20240109") << false;
        // Six days after the start is a multiple of three, and the seven days of the next row are
        // not.
        QTest::newRow("D3 twice three days")
                << u"D3"_s << u"N"_s << jan10 << day("20240116") << true;
        QTest::newRow("D3 off the step") << u"D3"_s << u"N"_s << jan10 << day("20240117") << false;
        // With no weekday switched on there is nothing to match, although the rule is well formed.
        QTest::newRow("W1D0000000 never")
                << u"W1D0000000"_s << u"N"_s << jan10 << day("20240117") << false;
        const QDate wednesday = day("20240103");
        // Weeks are blocks of seven days counted from the start date, not calendar weeks. From
        // Wednesday 3 January, Monday the 8th is 5 days on and in block 0, the 15th is 12 days on
        // and in block 1, the 22nd is 19 days on and in block 2; a step of two takes blocks 0 and
        // 2. The first of the seven digits stands for Monday.
        QTest::newRow("W2 Monday five days on")
                << u"W2D1000000"_s << u"N"_s << wednesday << day("20240108") << true;
        QTest::newRow("W2 Monday twelve days on")
                << u"W2D1000000"_s << u"N"_s << wednesday << day("20240115") << false;
        QTest::newRow("W2 Monday nineteen days on")
                << u"W2D1000000"_s << u"N"_s << wednesday << day("20240122") << true;
        // The pattern is searched for within the text, so characters after it, or before it as in
        // the next row, do not spoil the rule.
        QTest::newRow("W pattern inside the text")
                << u"W2D1000000x"_s << u"N"_s << wednesday << day("20240122") << true;
        QTest::newRow("W pattern further in")
                << u"W1xW2D1000000"_s << u"N"_s << wednesday << day("20240108") << true;
        // A pattern that is incomplete makes the rule match nothing; no weekday or count is filled
        // in for the missing part.
        QTest::newRow("W with six weekdays never")
                << u"W2D100000"_s << u"N"_s << wednesday << day("20240108") << false;
        QTest::newRow("W with an empty count never")
                << u"WD1000000"_s << u"N"_s << wednesday << day("20240108") << false;
        QTest::newRow("W0 never") << u"W0D1111111"_s << u"N"_s << wednesday << day("20240104")
                                  << false;
        const QDate jan31 = day("20240131");
        // These months have a 31st, the last one twelve months on in the next year.
        for (const char *date : {"20240331", "20240531", "20240731", "20241231", "20250131"})
            QTest::addRow("M1 from 31 January on %s", date)
                    << u"M1"_s << u"N"_s << jan31 << day(date) << true;
        // Months without a 31st are left out: the occurrence neither moves to the last day, such
        // as 30 April, nor spills over to 1 March.
        for (const char *date : {"20240229", "20240430", "20240630", "20240301"})
            QTest::addRow("M1 from 31 January not on %s", date)
                    << u"M1"_s << u"N"_s << jan31 << day(date) << false;
        // Same rule for years: 2025 to 2027 have no 29 February, so the next match is 48 months
        // on.
        QTest::newRow("M12 from 29 February skips three years")
                << u"M12"_s << u"N"_s << day("20240229") << day("20280229") << true;
        const QDate jan1 = day("20240101");
        // The first number is the position, from 0 for the first to 4 for the last; the second is
        // the day, from 0 for Monday, with 7 for a weekday and 8 for a weekend day; the third is
        // the step in months. January 2024 has four Fridays, so 4 has to mean the last one and not
        // the fifth.
        QTest::newRow("last Friday") << u"O4/4/1"_s << u"N"_s << jan1 << day("20240126") << true;
        QTest::newRow("last Friday, not the one before")
                << u"O4/4/1"_s << u"N"_s << jan1 << day("20240119") << false;
        QTest::newRow("first weekday on Friday the 1st")
                << u"O0/7/1"_s << u"N"_s << jan1 << day("20240301") << true;
        // 1 June 2024 is a Saturday, so the first weekday of the month is Monday the 3rd.
        QTest::newRow("first weekday on Monday the 3rd")
                << u"O0/7/1"_s << u"N"_s << jan1 << day("20240603") << true;
        QTest::newRow("first weekday is not Saturday the 1st")
                << u"O0/7/1"_s << u"N"_s << jan1 << day("20240601") << false;
        // Weekend days are counted singly, not as pairs. June starts on a Saturday, so the second
        // is the 2nd; September starts on a Sunday, so the second is Saturday the 7th and the 8th
        // is already the third.
        QTest::newRow("second weekend day, Sunday 2 June")
                << u"O1/8/1"_s << u"N"_s << jan1 << day("20240602") << true;
        QTest::newRow("second weekend day, Saturday 7 September")
                << u"O1/8/1"_s << u"N"_s << jan1 << day("20240907") << true;
        QTest::newRow("second weekend day is not Sunday 8 September")
                << u"O1/8/1"_s << u"N"_s << jan1 << day("20240908") << false;
        QTest::newRow("last weekend day, Sunday 30 June")
                << u"O4/8/1"_s << u"N"_s << jan1 << day("20240630") << true;
        // June is five months after the January start, and a step of two does not reach it,
        // although the day itself fits the pattern as the row before shows.
        QTest::newRow("every second month, not the odd ones")
                << u"O4/8/2"_s << u"N"_s << jan1 << day("20240630") << false;
        QTest::newRow("O pattern inside the text")
                << u"O4/4/1 and more"_s << u"N"_s << jan1 << day("20240126") << true;
        QTest::newRow("O with an empty part never")
                << u"O4//1"_s << u"N"_s << jan1 << day("20240126") << false;
        QTest::newRow("O with two parts never")
                << u"O4/4"_s << u"N"_s << jan1 << day("20240126") << false;
        // Positions end at 4 and days at 8; a number above makes the rule void and is not cut down
        // to the limit.
        QTest::newRow("nth out of range never")
                << u"O5/1/1"_s << u"N"_s << jan1 << day("20240101") << false;
        QTest::newRow("day out of range never")
                << u"O0/9/1"_s << u"N"_s << jan1 << day("20240101") << false;
        // The start is the first of the three: 10, 11 and 12 January.
        QTest::newRow("A3: the third") << u"D1"_s << u"A3"_s << jan10 << day("20240112") << true;
        QTest::newRow("A3: no fourth") << u"D1"_s << u"A3"_s << jan10 << day("20240113") << false;
        // Mondays and Wednesdays from 1 January are the 1st, 3rd, 8th and 10th, so the count is
        // used up before Monday the 15th.
        QTest::newRow("A4 of a weekly rule: the fourth")
                << u"W1D1010000"_s << u"A4"_s << jan1 << day("20240110") << true;
        QTest::newRow("A4 of a weekly rule: no fifth")
                << u"W1D1010000"_s << u"A4"_s << jan1 << day("20240115") << false;
        // Wednesday 3 January uses up one of the two although the rule asks for Mondays; the 8th
        // is the second, and nothing is left for the 15th.
        QTest::newRow("A2 counts the start though it does not match")
                << u"W1D1000000"_s << u"A2"_s << wednesday << day("20240115") << false;
        // February has no 31st and uses up no count, so the second occurrence is 31 March.
        QTest::newRow("A2 of monthly on 31st skips short months")
                << u"M1"_s << u"A2"_s << jan31 << day("20240331") << true;
        QTest::newRow("B: on the end date")
                << u"D1"_s << u"B20240115"_s << jan10 << day("20240115") << true;
        QTest::newRow("B: after the end date")
                << u"D1"_s << u"B20240115"_s << jan10 << day("20240116") << false;
        // A duration that cannot be read leaves the recurrence open instead of ending it; a date
        // ten years on shows that.
        QTest::newRow("odd duration sets no end")
                << u"D1"_s << u"Bsoon"_s << jan10 << day("20340116") << true;
        QTest::newRow("B on a leap day: on it")
                << u"D1"_s << u"B20240229"_s << jan10 << day("20240229") << true;
        QTest::newRow("B on a leap day: after it")
                << u"D1"_s << u"B20240229"_s << jan10 << day("20240301") << false;
        QTest::newRow("B on a day that does not exist sets no end")
                << u"D1"_s << u"B20230229"_s << jan10 << day("20340116") << true;
        QTest::newRow("B in month 13 sets no end")
                << u"D1"_s << u"B20241301"_s << jan10 << day("20340116") << true;
        // The text after B has the length of a date, but the sign keeps it from being read as one.
        QTest::newRow("B with a sign sets no end")
                << u"D1"_s << u"B+2024011"_s << jan10 << day("20340116") << true;
    }

    void occursOn()
    {
        QFETCH(QString, rule);
        QFETCH(QString, duration);
        QFETCH(QDate, base);
        QFETCH(QDate, date);
        QFETCH(bool, occurs);
        // Start and end are the same reading, so the span has no length and the answer depends on
        // the rule and the duration alone.
        const QByteArray start = base.toString(u"yyyyMMdd"_s).toLatin1() + " 1000";
        CalendarEntry *entry = entryOf(start.constData(), start.constData(), 0, rule, duration);
        QCOMPARE(entry->occursOn(date), occurs);
    }

    void covering_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("covering"); // null: not covered

        const int allDay = CalendarEntry::AllDayFlag;
        for (const char *zone : kZones) {
            const auto row = [zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, zone) << QByteArray(zone);
            };
            // A timed entry that ends at 00:00 does not touch that day: the occurrence of 12 June
            // covers the 12th, and the 13th stays free. Half an hour more, as two rows below,
            // makes the 13th covered by the start on the 12th.
            row("to midnight, its start day") << "20240610 2200"_ba
                                              << "20240611 0000"_ba << 0 << u"D2"_s << u"N"_s
                                              << day("20240612") << day("20240612");
            row("to midnight, not the next day")
                    << "20240610 2200"_ba
                    << "20240611 0000"_ba << 0 << u"D2"_s << u"N"_s << day("20240613") << QDate();
            row("past midnight, the next day too") << "20240610 2200"_ba
                                                   << "20240611 0030"_ba << 0 << u"D2"_s << u"N"_s
                                                   << day("20240613") << day("20240612");
            // For an all-day entry the end date is the last day and belongs to the span, even
            // though its time is 00:00.
            row("all-day to midnight keeps the last day")
                    << "20240610 0000"_ba
                    << "20240611 0000"_ba << allDay << QString() << u"N"_s << day("20240611")
                    << day("20240610");
            // Without a rule the entry still covers its own span, and the answer for each of its
            // three days is the start date.
            for (const char *date : {"20240603", "20240604", "20240605"})
                row(date) << "20240603 0000"_ba
                          << "20240605 0000"_ba << allDay << QString() << u"N"_s << day(date)
                          << day("20240603");
            row("all-day, the day after") << "20240603 0000"_ba
                                          << "20240605 0000"_ba << allDay << QString() << u"N"_s
                                          << day("20240606") << QDate();
            row("before the start")
                    << "20240603 0900"_ba
                    << "20240603 1000"_ba << 0 << u"D1"_s << u"N"_s << day("20240602") << QDate();
            // The entry spans Monday to Wednesday and repeats on Mondays. The 12th lies in the
            // span that starts on the 10th; Friday the 14th, in the next row, lies behind it.
            row("nearest earlier start") << "20240603 0000"_ba
                                         << "20240605 0000"_ba << allDay << u"W1D1000000"_s
                                         << u"N"_s << day("20240612") << day("20240610");
            row("gap between occurrences") << "20240603 0000"_ba
                                           << "20240605 0000"_ba << allDay << u"W1D1000000"_s
                                           << u"N"_s << day("20240614") << QDate();
            row("second of two") << "20240603 0000"_ba
                                 << "20240605 0000"_ba << allDay << u"D7"_s << u"A2"_s
                                 << day("20240612") << day("20240610");
            row("no third of two") << "20240603 0000"_ba
                                   << "20240605 0000"_ba << allDay << u"D7"_s << u"A2"_s
                                   << day("20240617") << QDate();
            // The occurrence of 10 June would start one day after the end date, so it does not
            // exist.
            row("ended by date") << "20240603 0000"_ba
                                 << "20240605 0000"_ba << allDay << u"D7"_s << u"B20240609"_s
                                 << day("20240610") << QDate();
            // The end date limits where an occurrence may start, not how far it reaches: one that
            // starts on 10 June still covers the 12th.
            row("span reaching past the end date")
                    << "20240603 0000"_ba
                    << "20240605 0000"_ba << allDay << u"D7"_s << u"B20240610"_s << day("20240612")
                    << day("20240610");
            // A daily 09:00 event stays on every day around both changes.
            for (const char *date : {"20240310", "20240331", "20241027", "20241103"})
                row(date) << "20240301 0900"_ba
                          << "20240301 1000"_ba << 0 << u"D1"_s << u"N"_s << day(date) << day(date);
        }
    }

    void covering()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, end);
        QFETCH(int, flags);
        QFETCH(QString, rule);
        QFETCH(QString, duration);
        QFETCH(QDate, date);
        QFETCH(QDate, covering);
        TimeZoneOverride inZone(zone);
        CalendarEntry *entry
                = entryOf(start.constData(), end.constData(), quint32(flags), rule, duration);
        QDate found;
        // For a day that is not covered the out parameter must stay the null date it was, since
        // the next line compares it with a null expectation.
        QCOMPARE(entry->occurrenceCovering(date, &found), covering.isValid());
        QCOMPARE(found, covering);
        // Asking about a date must not move the entry's own start time.
        QCOMPARE(entry->start().time(), wallAt(start.constData()).time());
    }

    // Whatever an entry's span and distance from its start, a day is
    // answered from the one nearest earlier start: ten years of days of an
    // all-day entry that spans forty years take no time.
    void coveringCostsOnePeriod()
    {
        // The span of forty years is far longer than the three weeks between starts, so thousands
        // of days before the date asked for could be tried as a start; walking through them for
        // each query would be slow.
        CalendarEntry *decades = entryOf("19800101 0000", "20191231 0000",
                                         CalendarEntry::AllDayFlag, u"W3D0000001"_s);
        // No weekday is switched on, so a search would never meet a start and would run its full
        // length each time.
        CalendarEntry *never = entryOf("19800101 0000", "20191231 0000", CalendarEntry::AllDayFlag,
                                       u"W3D0000000"_s);
        // The duration adds a count of 400 to the work, on a rule that also has to leave out
        // months without a 31st.
        CalendarEntry *monthly = entryOf("19800131 0000", "20191231 0000",
                                         CalendarEntry::AllDayFlag, u"M13"_s, u"A400"_s);
        QElapsedTimer clock;
        clock.start();
        int covered = 0;
        for (QDate d(2030, 1, 1); d < QDate(2040, 1, 1); d = d.addDays(1)) {
            // The result is a bool and adds 0 or 1. Passing nullptr says that the start date is
            // not wanted.
            covered += decades->occurrenceCovering(d, nullptr);
            QVERIFY(!never->occurrenceCovering(d, nullptr));
            covered += monthly->occurrenceCovering(d, nullptr);
        }
        // The years 2030 to 2039 have 3652 days, with 2032 and 2036 as leap years, and both
        // entries cover each of them.
        QCOMPARE(covered, 2 * 3652);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void nextOccurrence_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("now");
        QTest::addColumn<QByteArray>("due");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QByteArray>("nextDue"); // empty: no copy
        QTest::addColumn<QString>("copyDuration");

        for (const char *zone : kZones) {
            const auto row = [zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, zone) << QByteArray(zone);
            };
            // 17:30 on 10 June is still ahead at noon, yet the copy is due on the 11th: the search
            // begins on the day after today.
            row("due in the past, daily: tomorrow at the old time")
                    << "20240610 1200"_ba
                    << "20240503 1730"_ba << u"D1"_s << u"N"_s << "20240611 1730"_ba << u"N"_s;
            // When the due date lies after today, the search begins after the due date instead,
            // and 20 June plus seven days is the 27th. The steps count from the due date, not from
            // the task's start.
            row("due ahead: after the due date")
                    << "20240610 1200"_ba
                    << "20240620 1730"_ba << u"D7"_s << u"N"_s << "20240627 1730"_ba << u"N"_s;
            row("across the spring change")
                    << "20240330 2300"_ba
                    << "20240330 0830"_ba << u"D1"_s << u"N"_s << "20240331 0830"_ba << u"N"_s;
            row("across the autumn change") << "20241102 2300"_ba
                                            << "20241026 0230"_ba << u"W1D0000011"_s << u"N"_s
                                            << "20241103 0230"_ba << u"N"_s;
            // 120 months after 10 June 2024 is exactly ten years and is still within reach; one
            // month more, in the next row, yields no copy.
            row("ten years ahead is still found")
                    << "20240610 1200"_ba
                    << "20240610 0900"_ba << u"M120"_s << u"N"_s << "20340610 0900"_ba << u"N"_s;
            row("beyond ten years is not")
                    << "20240610 1200"_ba
                    << "20240610 0900"_ba << u"M121"_s << u"N"_s << QByteArray() << QString();
            row("counted: the copy has one less")
                    << "20240610 1200"_ba
                    << "20240610 0900"_ba << u"D1"_s << u"A3"_s << "20240611 0900"_ba << u"A2"_s;
            // Every second day from 1 June gives the 1st, 3rd, 5th, 7th, 9th and 11th. Five
            // occurrences lie before the copy's due date, so five of the ten remain, the copy
            // included.
            row("counted: the rest counted from the copy")
                    << "20240610 1200"_ba
                    << "20240601 0900"_ba << u"D2"_s << u"A10"_s << "20240611 0900"_ba << u"A5"_s;
            row("count used up") << "20240610 1200"_ba
                                 << "20240610 0900"_ba << u"D1"_s << u"A1"_s << QByteArray()
                                 << QString();
            // The next day to look at is 11 June, one day past the end date.
            row("end date passed")
                    << "20240610 1200"_ba
                    << "20240601 0900"_ba << u"D1"_s << u"B20240610"_s << QByteArray() << QString();
            row("no rule") << "20240610 1200"_ba
                           << "20240601 0900"_ba << QString() << u"N"_s << QByteArray()
                           << QString();
            row("rule that never occurs")
                    << "20240610 1200"_ba
                    << "20240601 0900"_ba << u"D0"_s << u"N"_s << QByteArray() << QString();
        }
    }

    void nextOccurrence()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, now);
        QFETCH(QByteArray, due);
        QFETCH(QString, rule);
        QFETCH(QString, duration);
        QFETCH(QByteArray, nextDue);
        QFETCH(QString, copyDuration);
        TimeZoneOverride inZone(zone);
        // The clock works in real moments while the row holds a wall reading, so the conversion
        // has to happen with the zone already overridden.
        const QDateTime nowMoment = momentOfWall(wallAt(now.constData()));
        setCalendarClock([nowMoment] { return nowMoment; });
        std::unique_ptr<Group> folder(new Group(u"Linked"_s, Group::FolderType, nullptr));
        CalendarEntry *task = entryOf("20240101 0800", due.constData(), CalendarEntry::TaskFlag,
                                      rule, duration);
        task->setMessageLink(folder.get(), 31);
        // Gives the copy an alarm to work out again from its new due date.
        task->setReminder(u"1 day"_s);
        task->setCompleted(100);
        task->setSubject(u"Pay rent"_s);

        // Created after the task is set up, so it counts just the refreshes that
        // createNextOccurrence() causes: one for the views and one for the task pads, however many
        // fields the copy takes over.
        CalendarRefreshCounter counter;
        CalendarEntry *copy = task->createNextOccurrence(false);
        // Where there is no next occurrence, the call must leave no trace: no entry added and no
        // flag set on the task.
        if (nextDue.isEmpty()) {
            QCOMPARE(copy, nullptr);
            QCOMPARE(calendarEntries().size(), 1);
            QVERIFY(!task->hasFlag(CalendarEntry::NextOccurrenceFlag));
            return;
        }
        QVERIFY(copy);
        QCOMPARE(copy->end(), wallAt(nextDue.constData()));
        // The copy starts at the current reading, not at the old task's start or a start shifted
        // with the due date.
        QCOMPARE(copy->start(), wallAt(now.constData()));
        QCOMPARE(copy->alarm(),
                 QDateTime(copy->end().date().addDays(-1), copy->end().time(), Qt::UTC));
        QCOMPARE(copy->completed(), 0);
        QCOMPARE(copy->recurrenceDuration(), copyDuration);
        QVERIFY(copy->id() != task->id());
        QCOMPARE(copy->group(), folder.get());
        QCOMPARE(copy->articleNumber(), 31);
        QCOMPARE(copy->subject(), task->subject());
        // The flag marks the task that has had its copy made. The copy does not carry it, so it
        // can get a next occurrence in its turn.
        QVERIFY(!copy->hasFlag(CalendarEntry::NextOccurrenceFlag));
        QVERIFY(task->hasFlag(CalendarEntry::NextOccurrenceFlag));
        QCOMPARE(task->completed(), 100);
        QCOMPARE(counter.views, 1);
        QCOMPARE(counter.taskPads, 1);
    }

    // Ticking a task done twice makes one copy; the editor's forced
    // changes make one each time, the later ones already flagged.
    void forcedAndRepeatedNextOccurrence()
    {
        const QDateTime now = momentOfWall(wallAt("20240610 1200"));
        setCalendarClock([now] { return now; });
        CalendarEntry *task
                = entryOf("20240601 0800", "20240601 0900", CalendarEntry::TaskFlag, u"D1"_s);
        QVERIFY(task->createNextOccurrence(false));
        // The first call flagged the task, and an unforced call stops at that flag, so the list
        // still holds the task and one copy.
        QCOMPARE(task->createNextOccurrence(false), nullptr);
        QCOMPARE(calendarEntries().size(), 2);
        // Forcing passes over the flag. The task is already flagged when it is copied, and the
        // copy takes the flag along.
        CalendarEntry *forced = task->createNextOccurrence(true);
        QVERIFY(forced);
        QVERIFY(forced->hasFlag(CalendarEntry::NextOccurrenceFlag));
        QVERIFY(task->createNextOccurrence(true));
        // The task itself, one unforced copy and two forced ones.
        QCOMPARE(calendarEntries().size(), 4);
    }
};

QUILLOMAR_TEST_MAIN(TestRecurrence)
#include "tst_Recurrence.moc"
