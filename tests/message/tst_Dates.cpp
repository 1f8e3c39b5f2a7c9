/*
 * Pins parseDate and the formatting functions to exact instants and exact texts. Slots ending in
 * _data fill a table, and QTest runs the slot of the same name once for each row, which fetches
 * its columns by name. Expected instants are seconds since 1970 in UTC, computed by Qt, and
 * Python's email package serves as a second judge for a list of dates. Tests that depend on the
 * local zone or the locale set it themselves first, so the results do not hang on the machine.
 */
#include "message/DateParsing.h"

#include "support/TestEnvironment.h"
#include "support/TimeZoneOverride.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QTest>

#include <ctime>

namespace {

// Gives the expected instant through QDateTime, independent of the code under test. The caller
// does the zone arithmetic: 10:00 at -0130 is written as 11:30. The fields must form a real date,
// so a row that rolls over names the day it ends on, 1 March for 29 Feb 2007.
qint64 utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
            .toSecsSinceEpoch();
}

} // namespace

// Several slots carry the name of the function they test and hide it inside the class. The tests
// therefore call it with a leading "::"; a plain parseDate would mean the slot.
class TestDates : public QObject
{
    Q_OBJECT

private slots:
    void parseDate_data();
    void parseDate();
    void parseDateIgnoresLocalZone_data();
    void parseDateIgnoresLocalZone();
    void yearsAsWritten_data();
    void yearsAsWritten();
    void agreesWithPythonEmail();
    void unreadableDatesGiveZero_data();
    void unreadableDatesGiveZero();
    void hostileDatesAreSafeAndFast_data();
    void hostileDatesAreSafeAndFast();
    void formatRfc822Date_data();
    void formatRfc822Date();
    void formatRfc822DateRoundTrips();
    void formatMboxDate_data();
    void formatMboxDate();
    void displayForms();
};

void TestDates::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    // Shared by the rows that spell this one instant in different ways or carry something that
    // must not shift it.
    const qint64 jan2 = utc(2007, 1, 2, 10, 0);
    QTest::newRow("rfc822 utc") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +0000") << jan2;
    QTest::newRow("rfc822 padded day gmt")
            << QStringLiteral("Tue, 02 Jan 2007 10:00:00 GMT") << jan2;
    // The comment repeats the zone and must not be applied on top of the offset.
    QTest::newRow("zone comment after offset")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +0000 (UTC)") << jan2;
    QTest::newRow("folded white space")
            << QStringLiteral("Tue,  2 Jan\t2007\n 10:00:00   +0000") << jan2;
    QTest::newRow("without weekday") << QStringLiteral("2 Jan 2007 10:00:00 +0000") << jan2;
    QTest::newRow("upper case") << QStringLiteral("TUE, 2 JAN 2007 10:00:00 +0000") << jan2;

    // A zone west of Greenwich is behind UTC, so its offset is added: 10:00 and 1:30 make 11:30.
    // East is subtracted: 10:00 less 5:30 is 4:30.
    QTest::newRow("west half hour")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 -0130") << utc(2007, 1, 2, 11, 30);
    QTest::newRow("east half hour")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +0530") << utc(2007, 1, 2, 4, 30);
    // One or two digits are whole hours, so +5 is five hours and not five minutes.
    QTest::newRow("one digit hours")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +5") << utc(2007, 1, 2, 5, 0);
    QTest::newRow("two digit hours")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 -10") << utc(2007, 1, 2, 20, 0);
    // With three digits the first is the hour and the other two are minutes: +130 is 1:30, and
    // 10:00 becomes 8:30.
    QTest::newRow("three digits hhm")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +130") << utc(2007, 1, 2, 8, 30);
    // The zone is applied once, 10:00 and five hours giving 15:00. Counting the comment as well
    // would give 20:00.
    QTest::newRow("numeric offset wins over name")
            << QStringLiteral("2 Jan 2007 10:00:00 -0500 (EST)") << utc(2007, 1, 2, 15, 0);

    QTest::newRow("est") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 EST")
                         << utc(2007, 1, 2, 15, 0);
    // The name decides, not the season: EDT is four hours behind UTC even on a day in January.
    QTest::newRow("edt") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 EDT")
                         << utc(2007, 1, 2, 14, 0);
    QTest::newRow("cst") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 CST")
                         << utc(2007, 1, 2, 16, 0);
    QTest::newRow("cdt") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 cdt")
                         << utc(2007, 1, 2, 15, 0);
    QTest::newRow("mst") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 MST")
                         << utc(2007, 1, 2, 17, 0);
    QTest::newRow("mdt") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 MDT")
                         << utc(2007, 1, 2, 16, 0);
    QTest::newRow("pst") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 PST")
                         << utc(2007, 1, 2, 18, 0);
    // Without a numeric offset, a zone name inside a comment is used.
    QTest::newRow("pdt") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 (PDT)")
                         << utc(2007, 1, 2, 17, 0);
    // One hour ahead of UTC, so the instant is earlier, 9:00.
    QTest::newRow("bst is east") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 BST")
                                 << utc(2007, 1, 2, 9, 0);
    // Zone names count as whole words only: CEST is not US Eastern time.
    QTest::newRow("cest") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 CEST")
                          << utc(2007, 1, 2, 8, 0);
    QTest::newRow("cet") << QStringLiteral("Tue, 2 Jan 2007 10:00:00 CET") << utc(2007, 1, 2, 9, 0);
    // "west" ends in "est". Taken for the zone, it would move the time to 15:00.
    QTest::newRow("zone letters inside a word")
            << QStringLiteral("2 Jan 2007 10:00 (west)") << utc(2007, 1, 2, 10, 0);

    // Several loose spellings at once: the ordinal ending, the full month name, 07 for 2007, and
    // pm glued to the time, which makes 3:04 into 15:04.
    QTest::newRow("ordinal long month two digit year pm")
            << QStringLiteral("2nd January 07 3:04pm") << utc(2007, 1, 2, 15, 4);
    QTest::newRow("ordinal st") << QStringLiteral("1st Feb 2007 10:00") << utc(2007, 2, 1, 10, 0);
    QTest::newRow("ordinal rd") << QStringLiteral("3rd Mar 2007 10:00") << utc(2007, 3, 3, 10, 0);
    QTest::newRow("ordinal th") << QStringLiteral("4th Apr 2007 10:00") << utc(2007, 4, 4, 10, 0);
    // The hour 12 is the exception to adding twelve for pm, which would give 24:30 and so the next
    // day.
    QTest::newRow("noon pm stays")
            << QStringLiteral("2 Jan 2007 12:30 pm") << utc(2007, 1, 2, 12, 30);
    QTest::newRow("12 am is midnight")
            << QStringLiteral("2 Jan 2007 12:30 am") << utc(2007, 1, 2, 0, 30);
    // The half of the day is settled before the zone: 12:30 AM is 0:30, and five hours more make
    // 5:30.
    QTest::newRow("12 am with seconds and zone")
            << QStringLiteral("Fri, 1 Nov 2002 12:30:00 AM -0500") << utc(2002, 11, 1, 5, 30);
    QTest::newRow("pm right after the time")
            << QStringLiteral("2 Jan 2007 3:04pm") << utc(2007, 1, 2, 15, 4);
    QTest::newRow("PM after a blank")
            << QStringLiteral("2 Jan 2007 3:04 PM") << utc(2007, 1, 2, 15, 4);
    QTest::newRow("p.m. with dots")
            << QStringLiteral("2 Jan 2007 3:04 p.m.") << utc(2007, 1, 2, 15, 4);
    QTest::newRow("am keeps morning hours")
            << QStringLiteral("2 Jan 2007 3:04 AM") << utc(2007, 1, 2, 3, 4);
    // "tmpmail" contains the letters pm. Read as afternoon, the time would be 13:50:58.
    QTest::newRow("pm inside a comment is no afternoon")
            << QStringLiteral("Fri, 1 Nov 2002 01:50:58 +0000 (via tmpmail relay)")
            << utc(2002, 11, 1, 1, 50, 58);
    // Only a pm that belongs to the time counts. The one in the comment would turn 3:04 into
    // 15:04.
    QTest::newRow("pm as a later word is no afternoon")
            << QStringLiteral("2 Jan 2007 3:04 +0000 (sent 5 pm)") << utc(2007, 1, 2, 3, 4);
    // "pmt" is neither pm nor a known zone, so the time stays 3:04 in UTC.
    QTest::newRow("pm glued to a later word is no afternoon")
            << QStringLiteral("2 Jan 2007 3:04 pmt") << utc(2007, 1, 2, 3, 4);
    QTest::newRow("every month name")
            << QStringLiteral("2 Dec 2007 10:00") << utc(2007, 12, 2, 10, 0);
    QTest::newRow("month name in full")
            << QStringLiteral("2 September 2007 10:00") << utc(2007, 9, 2, 10, 0);
    QTest::newRow("month name with a dot")
            << QStringLiteral("2 Sept. 2007 10:00") << utc(2007, 9, 2, 10, 0);

    // The month name before the day.
    QTest::newRow("month first two digit year")
            << QStringLiteral("Fri, Nov 01 02 01:50:58") << utc(2002, 11, 1, 1, 50, 58);
    QTest::newRow("month first full year")
            << QStringLiteral("Fri, Nov 01 2002 01:50:58 +0000") << utc(2002, 11, 1, 1, 50, 58);
    // The year is the 02 after the day. The 15 after it is the hour, although it could pass for a
    // two digit year.
    QTest::newRow("month first hour is no year")
            << QStringLiteral("Fri, Nov 01 02 15:50:58 +0000") << utc(2002, 11, 1, 15, 50, 58);
    QTest::newRow("month first with commas and AM")
            << QStringLiteral("Wednesday, April 03, 2002 5:56 AM") << utc(2002, 4, 3, 5, 56);
    QTest::newRow("month first with PM")
            << QStringLiteral("Wednesday, April 03, 2002 5:56 PM") << utc(2002, 4, 3, 17, 56);
    // Here the year comes after the time, and a day below ten is padded with a blank.
    QTest::newRow("asctime") << QStringLiteral("Fri Nov  1 01:50:58 2002")
                             << utc(2002, 11, 1, 1, 50, 58);
    QTest::newRow("mbox separator form")
            << QStringLiteral("Tue Jan  2 10:00:00 2007") << utc(2007, 1, 2, 10, 0);
    QTest::newRow("asctime with zone name")
            << QStringLiteral("Tue Jan  2 10:00:00 EST 2007") << utc(2007, 1, 2, 15, 0);
    // The offset stands between the time and the year, and both must be found: 10:00 less one hour
    // is 9:00, in 2007.
    QTest::newRow("asctime with numeric zone")
            << QStringLiteral("Tue Jan  2 10:00:00 +0100 2007") << utc(2007, 1, 2, 9, 0);

    QTest::newRow("iso") << QStringLiteral("2007-01-02 10:00") << utc(2007, 1, 2, 10, 0);
    QTest::newRow("iso slashes") << QStringLiteral("2007/1/2 10:00:30")
                                 << utc(2007, 1, 2, 10, 0, 30);
    QTest::newRow("iso dots with T")
            << QStringLiteral("2007.01.02T10:00:00") << utc(2007, 1, 2, 10, 0);
    // With slashes and the year last, the month comes first: this is 2 January and not 1 February.
    QTest::newRow("american") << QStringLiteral("01/02/2007 10:00") << utc(2007, 1, 2, 10, 0);
    // 13 cannot be a month, so the first two numbers change places.
    QTest::newRow("day first swapped")
            << QStringLiteral("13/01/2007 10:00") << utc(2007, 1, 13, 10, 0);
    QTest::newRow("dashed month name")
            << QStringLiteral("02-jan-07 10:00") << utc(2007, 1, 2, 10, 0);

    // Fields out of range roll over the way mktime normalises them.
    QTest::newRow("seconds roll into minute")
            << QStringLiteral("2 Jan 2007 10:00:75 +0000") << utc(2007, 1, 2, 10, 1, 15);
    // 23:30 and one hour make 24:30, which is 0:30 on the day after.
    QTest::newRow("zone carries into next day")
            << QStringLiteral("2 Jan 2007 23:30:00 -0100") << utc(2007, 1, 3, 0, 30);
    QTest::newRow("zone carries into next year")
            << QStringLiteral("31 Dec 2006 23:30 -0100") << utc(2007, 1, 1, 0, 30);
    // The same in the other direction: 0:30 less one hour falls on the last day of the year
    // before.
    QTest::newRow("zone carries into last year")
            << QStringLiteral("1 Jan 2007 00:30 +0100") << utc(2006, 12, 31, 23, 30);
    // February 2007 has 28 days, so the 29th is 1 March. The leap year in the next row keeps its
    // 29th.
    QTest::newRow("day past month end")
            << QStringLiteral("29 Feb 2007 10:00") << utc(2007, 3, 1, 10, 0);
    QTest::newRow("leap day") << QStringLiteral("29 Feb 2008 10:00") << utc(2008, 2, 29, 10, 0);
    // Month 0 is the month before January, so the date lands in December of the year before. In
    // the same way, day 0 in the next row is the last day of the month before.
    QTest::newRow("month zero") << QStringLiteral("2007-00-05 10:00") << utc(2006, 12, 5, 10, 0);
    QTest::newRow("day zero") << QStringLiteral("0 Mar 2007 10:00") << utc(2007, 2, 28, 10, 0);

    // The common written form, read by a quick walk, and texts just beside
    // it, which the general reading takes: both must give the same instant.
    QTest::newRow("common form lower case")
            << QStringLiteral("tue, 04 jun 2024 08:00:00 +0000") << utc(2024, 6, 4, 8, 0);
    // That day was a Tuesday. The weekday is not held against the date, and a wrong one changes
    // nothing.
    QTest::newRow("common form, wrong weekday")
            << QStringLiteral("Fri, 2 Jan 2007 10:00:00 +0000") << jan2;
    QTest::newRow("unknown weekday word")
            << QStringLiteral("Xyz, 2 Jan 2007 10:00:00 +0000") << jan2;
    // Once the offset is read, the comment has no say: neither its zone nor its "pm" may move the
    // instant.
    QTest::newRow("comment naming another zone and time")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +0000 (-0500 EST 3:04 pm)") << jan2;
    QTest::newRow("five offset digits")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +00001") << jan2;
    // The offset counts, 10:00 and one hour making 11:00, but the letters after it do not make it
    // 23:00.
    QTest::newRow("offset glued to a word")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 -0100pm") << utc(2007, 1, 2, 11, 0);
    // Second 60 is carried on, and the result is midnight of the next day.
    QTest::newRow("leap second") << QStringLiteral("Tue, 2 Jan 2007 23:59:60 +0000")
                                 << utc(2007, 1, 3, 0, 0);
    QTest::newRow("day past month end, common form")
            << QStringLiteral("Thu, 32 Jan 2007 10:00:00 +0000") << utc(2007, 2, 1, 10, 0);
    // A numeric zone no place has is a mangled field: no zone, not a shift
    // of a day or more.
    QTest::newRow("offset minutes past 59")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +0099") << jan2;
    QTest::newRow("offset of thirty hours")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 -3000") << jan2;
    QTest::newRow("offset of 99 hours")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +9999") << jan2;
    // 24 hours is just past the limit and is dropped, so the time counts as UTC.
    QTest::newRow("offset of 24 hours") << QStringLiteral("2 Jan 2007 10:00 +24") << jan2;
    // Just inside the limit: 10:00 less 23:59 is 10:01 on the day before.
    QTest::newRow("largest offset")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +2359") << utc(2007, 1, 1, 10, 1);
    // The zone name does not step in for a mangled offset; EST would have given 15:00.
    QTest::newRow("mangled offset, general form")
            << QStringLiteral("2 Jan 2007 10:00 -3000 (EST)") << jan2;
    QTest::newRow("offset with a colon")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 +05:30") << utc(2007, 1, 2, 4, 30);
    QTest::newRow("west offset with a colon")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 -03:30") << utc(2007, 1, 2, 13, 30);
    QTest::newRow("one digit hours with a colon")
            << QStringLiteral("2007-01-02 10:00 +5:45") << utc(2007, 1, 2, 4, 15);
    QTest::newRow("colon offset with mangled minutes")
            << QStringLiteral("2 Jan 2007 10:00 +05:75") << jan2;
    QTest::newRow("negative zero offset")
            << QStringLiteral("Tue, 2 Jan 2007 10:00:00 -0000") << jan2;
    // The pm comes between the time and the offset here. Noon stays 12:00, and the offset after it
    // is still read.
    QTest::newRow("time after the zone word")
            << QStringLiteral("Tue, 2 Jan 2007 12:00:00 pm +0000") << utc(2007, 1, 2, 12, 0);
    QTest::newRow("two digit year, common layout")
            << QStringLiteral("Tue, 2 Jan 07 10:00:00 +0000") << jan2;

    // Before 1970 a time is negative, never wrapped into the future.
    QTest::newRow("1850") << QStringLiteral("2 Jan 1850 10:00:00 +0000") << utc(1850, 1, 2, 10, 0);
    // -1 is a real instant and must not be confused with 0, the answer for a text that cannot be
    // read.
    QTest::newRow("last second before 1970")
            << QStringLiteral("Wed, 31 Dec 1969 23:59:59 +0000") << qint64(-1);
    // 22:00 and five hours make 27:00, so 3:00 on 5 February.
    QTest::newRow("1950 west") << QStringLiteral("Sat, 4 Feb 1950 22:00:00 -0500")
                               << utc(1950, 2, 5, 3, 0);
    QTest::newRow("two digit 02") << QStringLiteral("2 Jan 02 10:00") << utc(2002, 1, 2, 10, 0);
    QTest::newRow("two digit 99") << QStringLiteral("2 Jan 99 10:00") << utc(1999, 1, 2, 10, 0);
    // Three digits are added to 1900: 1900 and 126 make 2026.
    QTest::newRow("three digit 126") << QStringLiteral("2 Jan 126 10:00") << utc(2026, 1, 2, 10, 0);
}

void TestDates::parseDate()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    // The cast gives both sides the same type, whatever type time_t is on the platform.
    QCOMPARE(qint64(::parseDate(text)), expected);
}

// The zones lie on both sides of UTC, and some are not whole hours away from it. Sydney and
// Chatham have their summer time in January, when New York and Berlin have winter.
void TestDates::parseDateIgnoresLocalZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("utc") << QByteArray("UTC");
    QTest::newRow("new york") << QByteArray("America/New_York");
    QTest::newRow("kolkata") << QByteArray("Asia/Kolkata");
    QTest::newRow("berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("chatham") << QByteArray("Pacific/Chatham");
    QTest::newRow("sydney") << QByteArray("Australia/Sydney");
}

void TestDates::parseDateIgnoresLocalZone()
{
    QFETCH(QByteArray, zone);
    // A named variable, so that it lives to the end of the test; a temporary would be gone before
    // the first parseDate.
    const TimeZoneOverride override(zone);
    // Summer and winter dates, so a daylight-saving offset of the present
    // moment cannot leak into a date of the other season.
    QCOMPARE(qint64(::parseDate(QStringLiteral("Tue, 2 Jan 2007 10:00:00 +0000"))),
             utc(2007, 1, 2, 10, 0));
    QCOMPARE(qint64(::parseDate(QStringLiteral("Mon, 2 Jul 2007 10:00:00 +0200"))),
             utc(2007, 7, 2, 8, 0));
    // A text without a zone is read as UTC and not as local time. In the New York row, local time
    // would give 14:00.
    QCOMPARE(qint64(::parseDate(QStringLiteral("2007-07-02 10:00"))), utc(2007, 7, 2, 10, 0));
    QCOMPARE(qint64(::parseDate(QStringLiteral("2007-01-02 10:00"))), utc(2007, 1, 2, 10, 0));
    QCOMPARE(qint64(::parseDate(QStringLiteral("2 Jul 1961 10:00"))), utc(1961, 7, 2, 10, 0));
}

// Only the year changes from row to row. The date is always 5 March, 10:00 UTC, and the test
// builds its expected instant from that.
void TestDates::yearsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expectedYear");
    // Puts the year into the usual written form. The numeric and month-first rows at the end need
    // another layout and are added by hand.
    const auto row = [](const char *name, const char *year, int expected) {
        QTest::newRow(name) << QStringLiteral("5 Mar %1 10:00:00 +0000").arg(QLatin1String(year))
                            << expected;
    };
    // Four digits stand as written, however long ago.
    row("1850", "1850", 1850);
    row("1899", "1899", 1899);
    row("1000", "1000", 1000);
    row("1900", "1900", 1900);
    row("1960", "1960", 1960);
    row("1969", "1969", 1969);
    row("1970", "1970", 1970);
    row("far future", "2999", 2999);
    // Shorter years as RFC 5322 reads them, whatever the present year.
    row("00", "00", 2000);
    row("02", "02", 2002);
    row("49", "49", 2049);
    // The turning point: 0 to 49 count from 2000, 50 to 99 from 1900.
    row("50", "50", 1950);
    row("69", "69", 1969);
    row("75", "75", 1975);
    row("99", "99", 1999);
    row("three digits count from 1900", "102", 2002);
    // The leading zero makes it a three digit year, 1900 and 99, which here comes to the same as
    // "99".
    row("three digits with a zero", "099", 1999);
    // Month, day, year: 3/5/7 is 5 March 2007.
    QTest::newRow("one digit") << QStringLiteral("3/5/7 10:00:00 +0000") << 2007;
    QTest::newRow("two digits, numeric form") << QStringLiteral("3/5/72 10:00:00 +0000") << 1972;
    QTest::newRow("two digits, month first")
            << QStringLiteral("Mar 05 71 10:00:00 +0000") << 1971;
}

void TestDates::yearsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(int, expectedYear);
    QCOMPARE(qint64(::parseDate(text)), utc(expectedYear, 3, 5, 10, 0));
}

// The last two texts stand for 2147483648 and 4294967296 seconds, the first values that no longer
// fit a signed and an unsigned 32-bit number. Several others lie before 1970 and give negative
// results.
void TestDates::agreesWithPythonEmail()
{
    // Python's email package as the judge, on the dates it reads with a
    // zone. (It takes 50 to 68 as 2050 to 2068 and ignores "+05:30", so
    // those rows stay in the tables above.)
    const QStringList texts = {
            QStringLiteral("Tue, 2 Jan 1850 10:00:00 +0000"),
            QStringLiteral("Sun, 1 Jan 1899 00:00:00 +0100"),
            QStringLiteral("Mon, 5 Mar 1000 10:00:00 +0000"),
            QStringLiteral("Sat, 1 Jan 1900 12:00:00 -0800"),
            QStringLiteral("Fri, 1 Jan 1960 12:00:00 +0000"),
            QStringLiteral("Wed, 31 Dec 1969 23:59:59 +0000"),
            QStringLiteral("Thu, 1 Jan 1970 00:00:01 +0000"),
            QStringLiteral("Sat, 4 Feb 1950 22:00:00 -0500"),
            QStringLiteral("Tue, 2 Jan 07 10:00:00 +0000"),
            QStringLiteral("Mon, 3 Mar 69 10:00:00 +0000"),
            QStringLiteral("Wed, 5 Mar 75 10:00:00 -0700"),
            QStringLiteral("Fri, 5 Mar 99 10:00:00 +0000"),
            QStringLiteral("5 Mar 49 10:00:00 +0000"),
            QStringLiteral("Tue, 2 Jan 2007 10:00:00 +0530"),
            QStringLiteral("Tue, 2 Jan 2007 10:00:00 -0130"),
            QStringLiteral("Tue, 2 Jan 2007 10:00:00 EST"),
            QStringLiteral("Mon, 2 Jul 2007 10:00:00 PDT"),
            QStringLiteral("Thu, 19 Jan 2038 03:14:08 +0000"),
            QStringLiteral("Sun, 7 Feb 2106 06:28:16 +0000"),
    };
    // One process reads the whole list and prints one number for each line, in the order of texts,
    // so the answers are matched by index.
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, email.utils\n"
                                 "for line in sys.stdin.read().split('\\n'):\n"
                                 "    d = email.utils.parsedate_to_datetime(line)\n"
                                 "    print(int(d.timestamp()) if d.tzinfo else 'naive')\n")});
    QVERIFY2(python.waitForStarted(), "python3 could not be started");
    // No line end after the last text: the script splits at line ends, and an empty last line
    // would make parsedate_to_datetime raise an error.
    python.write(texts.join(QLatin1Char('\n')).toUtf8());
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(30000));
    // A date that Python cannot read raises an exception and ends the script with another code, so
    // it fails here and not as a wrong number.
    QCOMPARE(python.exitCode(), 0);
    // The line end after the last number would otherwise give an extra, empty answer.
    const QList<QByteArray> answers = python.readAllStandardOutput().trimmed().split('\n');
    // Must hold before the loop, which uses the index of texts to reach into answers.
    QCOMPARE(answers.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Python found no zone in the text. Its timestamp() would then use the zone of the
        // machine, so such a text has no place in this list.
        QVERIFY2(answers.at(i) != "naive", qPrintable(texts.at(i)));
        QCOMPARE(QByteArray::number(qint64(::parseDate(texts.at(i)))), answers.at(i));
    }
}

// Zero is the sign for "no date". It is also the first second of 1970, and the two cannot be told
// apart by the result.
void TestDates::unreadableDatesGiveZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("   ");
    QTest::newRow("word") << QStringLiteral("yesterday");
    // A date and a time are both needed; neither half alone gives an instant.
    QTest::newRow("date without time") << QStringLiteral("2 Jan 2007");
    QTest::newRow("time without date") << QStringLiteral("10:00:00 +0000");
    // A text that fits no form exactly gives no date, never one built from
    // the wrong pieces.
    QTest::newRow("unknown month name") << QStringLiteral("2 Foo 2007 10:00");
    QTest::newRow("digits where the month name belongs") << QStringLiteral("2 10 2007 10:00");
    QTest::newRow("month name inside a word") << QStringLiteral("2 Janx 2007 10:00");
    // With the day first, the year must come before the time. The hour 01 is not taken for it, and
    // the 2002 after the time does not step in.
    QTest::newRow("hour where the year belongs") << QStringLiteral("Fri, 1 Nov 01:50:58 2002");
    // The number is not cut to fit: neither 2007 here nor 23 in the next row may be picked out of
    // a longer run of digits.
    QTest::newRow("year run into more digits") << QStringLiteral("2 Jan 200712 10:00");
    QTest::newRow("day run out of more digits") << QStringLiteral("123 Jan 2007 10:00");
    QTest::newRow("colons only") << QStringLiteral("::::");
    // Arabic-Indic digits. Unicode calls them digits, but they are no part of a date here.
    QTest::newRow("other script digits") << QStringLiteral("٢ jan ٢٠٠٧ ١٠:٠٠");
}

void TestDates::unreadableDatesGiveZero()
{
    QFETCH(QString, text);
    QCOMPARE(qint64(::parseDate(text)), qint64(0));
}

// The short rows try odd values and characters. The long ones are about a million characters of
// pieces that look like the start of a date, so a reader that went over the rest again from each
// piece would need time growing with the square of the length.
void TestDates::hostileDatesAreSafeAndFast_data()
{
    QTest::addColumn<QString>("text");
    // 1048576 characters. The divisors below are the lengths of the repeated pieces, so the long
    // rows come out at about the same size.
    const qsizetype mega = 1 << 20;
    QTest::newRow("all fields overflow") << QStringLiteral("99/99/9999 99:99:99 -9999");
    QTest::newRow("zeros") << QStringLiteral("0-jan-0 0:0");
    QTest::newRow("huge month number") << QStringLiteral("31st 99999999999999999999 9999 99:99");
    // A QString does not end at a NUL, so the reader sees the whole text with NULs where the
    // blanks were.
    QTest::newRow("nul characters")
            << QStringLiteral("2 Jan 2007 10:00").replace(QLatin1Char(' '), QChar(u'\0'));
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral(" 1 jan 2007 1:1");
    QTest::newRow("long word") << QStringLiteral("1 ") + QString(mega, QLatin1Char('a'))
                    + QStringLiteral(" 2007 10:00");
    QTest::newRow("many short candidates") << QStringLiteral("1 1 ").repeated(mega / 4);
    QTest::newRow("digits and colons") << QStringLiteral("12:").repeated(mega / 3);
    QTest::newRow("separators") << QStringLiteral("1-1/").repeated(mega / 4);
    // Each "cestx" begins like a zone name but goes on, so the whole-word test has to turn down
    // each of them before the date is reached.
    QTest::newRow("zone letters") << QStringLiteral("cestx").repeated(mega / 5)
                    + QStringLiteral(" 2 jan 2007 1:00");
    QTest::newRow("signs") << QStringLiteral(" +").repeated(mega / 2)
                    + QStringLiteral("2 jan 2007 1:00");
}

void TestDates::hostileDatesAreSafeAndFast()
{
    QFETCH(QString, text);
    QElapsedTimer timer;
    timer.start();
    const time_t result = ::parseDate(text);
    // The value is not judged. The test asks only that the call returns, and in time.
    Q_UNUSED(result);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestDates::formatRfc822Date_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");
    const QDate date(2026, 12, 13);
    const QTime time(12, 5, 9);
    QTest::newRow("one hour east") << QDateTime(date, time, Qt::OffsetFromUTC, 3600)
                                   << QStringLiteral("Sun, 13 Dec 2026 12:05:09 +0100");
    QTest::newRow("utc") << QDateTime(date, time, Qt::UTC)
                         << QStringLiteral("Sun, 13 Dec 2026 12:05:09 +0000");
    // The offset is in seconds: 12600 west is 3:30. Sign and size must be handled apart, because
    // rounding down a negative number would turn the three hours into four.
    QTest::newRow("west with minutes")
            << QDateTime(QDate(2007, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -(3 * 3600 + 1800))
            << QStringLiteral("Tue, 2 Jan 2007 03:04:05 -0330");
    // 20700 seconds are 5 hours and 45 minutes.
    QTest::newRow("east with minutes")
            << QDateTime(QDate(2007, 7, 1), QTime(23, 59, 59), Qt::OffsetFromUTC, 20700)
            << QStringLiteral("Sun, 1 Jul 2007 23:59:59 +0545");
    // A default QDateTime is invalid and gives an empty text, not a made-up date.
    QTest::newRow("invalid") << QDateTime() << QString();
}

void TestDates::formatRfc822Date()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);
    QCOMPARE(::formatRfc822Date(dateTime), expected);
}

void TestDates::formatRfc822DateRoundTrips()
{
    // What the program writes into its own Date headers must read back as
    // the same instant, in summer and in winter, in a zone with daylight
    // saving time.
    const TimeZoneOverride override("Europe/Berlin");
    // Berlin is one hour ahead in January and two in July, so the same 9:30 UTC is written as
    // 10:30 +0100 and as 11:30 +0200.
    for (const qint64 instant : {utc(2026, 1, 15, 9, 30), utc(2026, 7, 15, 9, 30)}) {
        // Gives local time, so the zone must already be set at this point.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(instant);
        const QString text = ::formatRfc822Date(local);
        QCOMPARE(qint64(::parseDate(text)), instant);
    }
    const QString now = ::currentRfc822Date();
    // The clock is read twice and the text holds whole seconds only, so a small gap is allowed.
    QVERIFY(qAbs(qint64(::parseDate(now)) - QDateTime::currentSecsSinceEpoch()) <= 2);
}

void TestDates::formatMboxDate_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");
    QTest::newRow("december") << QDateTime(QDate(2026, 12, 13), QTime(12, 5, 9), Qt::UTC)
                              << QStringLiteral("Sun Dec 13 12:05:09 2026");
    // The day is padded with a zero here, while formatRfc822Date writes a plain "2". This form has
    // no zone either.
    QTest::newRow("padded day") << QDateTime(QDate(2007, 1, 2), QTime(0, 0), Qt::UTC)
                                << QStringLiteral("Tue Jan 02 00:00:00 2007");
    QTest::newRow("invalid") << QDateTime() << QString();
}

void TestDates::formatMboxDate()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);
    QCOMPARE(::formatMboxDate(dateTime), expected);
}

void TestDates::displayForms()
{
    // A default QLocale is a copy of the current default, taken before the next line changes it.
    const QLocale previous;
    // The month names and the order of the fields asked for below are those of British English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The functions that take seconds have to choose a zone for display. With the local zone set
    // to UTC, they must show the same 09:05 as the dateTime they came from.
    const TimeZoneOverride override("UTC");
    const QDateTime dateTime(QDate(2026, 12, 3), QTime(9, 5), Qt::UTC);
    QCOMPARE(::formatDisplayDateTime(dateTime), QStringLiteral("3 Dec 2026 09:05"));
    QCOMPARE(::formatLongDateTime(dateTime), QStringLiteral("3 December 2026 09:05"));
    QCOMPARE(::formatDisplayDate(dateTime.toSecsSinceEpoch()), QStringLiteral("3 Dec 2026 09:05"));
    QCOMPARE(::formatLongDate(dateTime.toSecsSinceEpoch()),
             QStringLiteral("3 December 2026 09:05"));
    // No date is shown as none, never as 1 January 1970.
    QCOMPARE(::formatDisplayDate(0), QString());
    // Zero is what parseDate gives for an unreadable text, so such a text ends up as an empty
    // display.
    QCOMPARE(::formatLongDate(0), QString());
    // Dates before 1970 show as what they are, not as 2036 to 2106.
    QCOMPARE(::formatDisplayDate(-1), QStringLiteral("31 Dec 1969 23:59"));
    QCOMPARE(::formatLongDate(utc(1950, 2, 6, 8, 0)), QStringLiteral("6 February 1950 08:00"));
    QCOMPARE(::formatDisplayDate(utc(1900, 1, 1, 0, 0)), QStringLiteral("1 Jan 1900 00:00"));
    // The whole way from header text to display, with an instant far below zero in between.
    QCOMPARE(::formatLongDate(::parseDate(QStringLiteral("2 Jan 1850 10:00:00 +0000"))),
             QStringLiteral("2 January 1850 10:00"));
    // The default locale belongs to the whole process, so it is put back for whatever runs next.
    QLocale::setDefault(previous);
}

QUILLOMAR_TEST_MAIN(TestDates)
#include "tst_Dates.moc"
