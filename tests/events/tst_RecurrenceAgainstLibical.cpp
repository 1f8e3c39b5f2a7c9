/*
 * Produces the dates of each repeat rule twice and requires both lists to agree. The data function
 * crosses rule templates with base dates and durations, and gives every row the rule in two
 * notations. The test function expands the RRULE through libicalDates(), puts the other notation
 * into a CalendarEntry, and then walks the calendar day by day asking the entry about each date.
 * libical's list is the reference, so it is checked for plausibility before anything is compared
 * with it.
 */
#include "events/CalendarEntry.h"
#include "events/RecurrenceRule.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <libical/ical.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

// The recurrence rules against an independent reading of the same rules:
// libical's RFC 5545 iterator, over ten years from several base dates,
// occurrence for occurrence, with and without counts and end dates. A
// weekly rule's weeks are seven-day blocks from the base date, which are
// RFC weeks when the week starts on the base date's weekday (WKST).
namespace {

// Monday comes first, so QDate::dayOfWeek() - 1 indexes this array and the weekly mask alike.
const char *const kWeekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

struct RuleCase
{
    QString rule; // ours
    QByteArray rrule; // the same in RFC 5545, without COUNT or UNTIL
};

// The rule templates; "W" masks get the base's weekday added so that the
// base date is an occurrence under both readings (RFC 5545 counts DTSTART
// whether or not it matches).
RuleCase weeklyCase(int interval, QString mask, const QDate &base)
{
    // The mask must have seven characters. Base 2024-01-31 is a Wednesday, so "0000000" becomes
    // "0010000", giving W1D0010000 and BYDAY=WE.
    mask[base.dayOfWeek() - 1] = u'1';
    QByteArrayList days;
    for (int i = 0; i < 7; ++i) {
        if (mask.at(i) == u'1')
            days.append(kWeekdays[i]);
    }
    return {u"W%1D%2"_s.arg(interval).arg(mask),
            "FREQ=WEEKLY;INTERVAL=" + QByteArray::number(interval)
                    + ";WKST=" + kWeekdays[base.dayOfWeek() - 1] + ";BYDAY=" + days.join(',')};
}

// Days 0 to 6 are single weekdays from Monday, 7 is the group Monday to Friday and 8 the weekend.
// BYSETPOS then picks one date out of all the month's days in that group.
RuleCase ordinalCase(int nth, int day, int interval)
{
    QByteArray byDay = day <= 6 ? QByteArray(kWeekdays[day])
            : day == 7          ? "MO,TU,WE,TH,FR"_ba
                                : "SA,SU"_ba;
    // nth counts from 0, except that 4 means the last one. O1/7/2 becomes BYSETPOS=2, the second
    // working day of every other month, while O4/4/1 becomes BYSETPOS=-1, the last Friday.
    return {u"O%1/%2/%3"_s.arg(nth).arg(day).arg(interval),
            "FREQ=MONTHLY;INTERVAL=" + QByteArray::number(interval) + ";BYDAY=" + byDay
                    + ";BYSETPOS=" + (nth == 4 ? "-1"_ba : QByteArray::number(nth + 1))};
}

// Returns the occurrences in ascending order up to and including last. A rule libical cannot
// iterate gives an empty list, which the caller treats as a failure.
QList<QDate> libicalDates(const QByteArray &rrule, const QDate &base, const QDate &last)
{
    const icalrecurrencetype recurrence = icalrecurrencetype_from_string(rrule.constData());
    const icaltimetype start
            = icaltime_from_string(base.toString(u"yyyyMMdd"_s).toLatin1().constData());
    icalrecur_iterator *it = icalrecur_iterator_new(recurrence, start);
    QList<QDate> dates;
    if (!it)
        return dates;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
        const QDate date(t.year, t.month, t.day);
        // Rules without COUNT or UNTIL never yield a null time, so this is what ends the loop for
        // them.
        if (date > last)
            break;
        dates.append(date);
    }
    icalrecur_iterator_free(it);
    return dates;
}

} // namespace

class TestRecurrenceAgainstLibical : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { clearCalendarEntries(); }

    void sameOccurrences_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QDate>("base");
        QTest::addColumn<QByteArray>("rrule");

        // Mostly awkward dates: a 31st that many months lack, a leap day, and the ends of a year
        // and of a 30-day month.
        const QDate bases[] = {QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2023, 12, 31),
                               QDate(2024, 3, 15), QDate(2025, 6, 30), QDate(2024, 10, 27)};
        for (const QDate &given : bases) {
            QList<std::pair<RuleCase, QDate>> cases;
            for (int n : {1, 3, 45})
                cases.append(
                        {{u"D%1"_s.arg(n), "FREQ=DAILY;INTERVAL=" + QByteArray::number(n)}, given});
            for (int n : {1, 2, 5, 12})
                cases.append({{u"M%1"_s.arg(n), "FREQ=MONTHLY;INTERVAL=" + QByteArray::number(n)},
                              given});
            for (const auto &[interval, mask] :
                 std::initializer_list<std::pair<int, const char *>>{{1, "0000000"},
                                                                     {2, "1010100"},
                                                                     {3, "0000011"},
                                                                     {1, "1111111"},
                                                                     {5, "0100000"}})
                cases.append({weeklyCase(interval, QString::fromLatin1(mask), given), given});
            for (const auto &[nth, day, interval] :
                 std::initializer_list<std::tuple<int, int, int>>{{0, 0, 1},
                                                                  {4, 4, 1},
                                                                  {1, 7, 2},
                                                                  {4, 7, 1},
                                                                  {0, 8, 1},
                                                                  {4, 8, 3},
                                                                  {3, 6, 1},
                                                                  {2, 2, 4}}) {
                // The base moved to the rule's day of its month, so that it
                // is an occurrence under both readings.
                const QDate aligned
                        = RecurrenceRule::ordinalDate(given.year(), given.month(), nth, day);
                // Alignment can move the base backwards: the first Monday for 2024-01-31 is
                // 2024-01-01.
                cases.append({ordinalCase(nth, day, interval), aligned});
            }
            for (const auto &[ruleCase, base] : cases) {
                const QByteArray name = ruleCase.rule.toLatin1() + " from "
                        + base.toString(Qt::ISODate).toLatin1();
                QTest::addRow("%s", name.constData())
                        << ruleCase.rule << u"N"_s << base << ruleCase.rrule;
                // COUNT includes the base date, so A7 has to mean seven dates in all, not seven
                // repeats after the first.
                QTest::addRow("%s, 7 times", name.constData())
                        << ruleCase.rule << u"A7"_s << base << ruleCase.rrule + ";COUNT=7";
                QTest::addRow("%s, 40 times", name.constData())
                        << ruleCase.rule << u"A40"_s << base << ruleCase.rrule + ";COUNT=40";
                // Base 2024-01-31 gives 2027-02-11. For D1 that day is itself an occurrence, so
                // the row also requires B's date to be inclusive, as UNTIL is.
                const QDate until = base.addYears(3).addDays(11);
                QTest::addRow("%s, until", name.constData())
                        << ruleCase.rule << u"B"_s + until.toString(u"yyyyMMdd"_s) << base
                        << ruleCase.rrule + ";UNTIL=" + until.toString(u"yyyyMMdd"_s).toLatin1();
            }
        }
    }

    // Every day of ten years: the same occurrences, and the covering
    // search finds each one as the nearest earlier start.
    void sameOccurrences()
    {
        QFETCH(QString, rule);
        QFETCH(QString, duration);
        QFETCH(QDate, base);
        QFETCH(QByteArray, rrule);
        const QDate last = base.addYears(10);
        const QList<QDate> expected = libicalDates(rrule, base, last);
        // If the base were not libical's first date, the two sides would be counting from
        // different days and the comparison would mean nothing.
        QVERIFY2(!expected.isEmpty() && expected.constFirst() == base, rrule.constData());

        auto *entry = new CalendarEntry(0, CalendarEntry::AllDayFlag);
        const QDateTime start = wallClock(base, QTime(9, 0));
        // Start and end are the same moment, so an occurrence covers only its own day and the
        // covering date must equal d.
        entry->setStart(start);
        entry->setEnd(start);
        entry->setRecurrence(rule);
        entry->setRecurrenceDuration(duration);
        QList<QDate> ours;
        const std::set<QDate> expectedSet(expected.cbegin(), expected.cend());
        for (QDate d = base; d <= last; d = d.addDays(1)) {
            // The base is listed without asking occursOn(); the covering check below does include
            // it.
            if (d == base || entry->occursOn(d))
                ours.append(d);
            QDate covering;
            const bool covered = entry->occurrenceCovering(d, &covering);
            if (covered != bool(expectedSet.count(d)) || (covered && covering != d))
                QFAIL(qPrintable(u"covering %1 disagrees"_s.arg(d.toString(Qt::ISODate))));
        }
        // The lists are compared in order, so a missing, extra or shifted date fails.
        QCOMPARE(ours, expected);
    }
};

QUILLOMAR_TEST_MAIN(TestRecurrenceAgainstLibical)
#include "tst_RecurrenceAgainstLibical.moc"
