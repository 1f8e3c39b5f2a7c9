/*
 * Checks the functions that turn column strings into list columns, grouping letters into kinds,
 * and dates into named buckets. Most tests come in pairs: Qt Test calls the _data slot first, then
 * runs the test once for each row, and QFETCH picks the values by column name. The strings are
 * tested in two stages, first the split into entries such as "S150", then the reading of one entry
 * as column number, caption and width. Column numbers, letters and bucket numbers are spelled out
 * here, so renumbering them in the code makes these tests fail.
 */
#include "folders/MessageColumns.h"

#include "support/TestEnvironment.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestMessageColumns : public QObject
{
    Q_OBJECT

private slots:
    void splitsColumnStrings_data();
    void splitsColumnStrings();
    void parsesColumnEntries_data();
    void parsesColumnEntries();
    void lettersAndNumbersRoundTrip();
    void groupingLetters_data();
    void groupingLetters();
    void dateBuckets_data();
    void dateBuckets();
    void bucketTexts_data();
    void bucketTexts();
};

void TestMessageColumns::splitsColumnStrings_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QStringList>("entries");
    // An entry is a letter with the digits that follow it, so "S150TDA" gives S150, T, D and A.
    QTest::newRow("letters and widths") << QStringLiteral("S150TDA")
                                        << QStringList{u"S150"_s, u"T"_s, u"D"_s, u"A"_s};
    QTest::newRow("widths on every entry") << QStringLiteral("S300F150R")
                                           << QStringList{u"S300"_s, u"F150"_s, u"R"_s};
    QTest::newRow("blanks and comma skipped") << QStringLiteral(" S , F200")
                                              << QStringList{u"S"_s, u"F200"_s};
    // Digits with no letter before them belong to no entry and are dropped.
    QTest::newRow("no letters") << QStringLiteral("12 ,;") << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
    // Splitting does not judge the letter; "s" is turned down only when the entry is parsed.
    QTest::newRow("lower-case letter kept") << QStringLiteral("s") << QStringList{u"s"_s};
}

void TestMessageColumns::splitsColumnStrings()
{
    QFETCH(QString, columns);
    QFETCH(QStringList, entries);
    QCOMPARE(splitColumnString(columns), entries);
}

void TestMessageColumns::parsesColumnEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("hasIcon");
    QTest::newRow("subject default width") << "S" << 2 << "Subject" << 250 << false;
    QTest::newRow("subject given width") << "S300" << 2 << "Subject" << 300 << false;
    // A width of 0 counts as not given, so F falls back to its default of 150.
    QTest::newRow("width 0 takes default") << "F0" << 5 << "From" << 150 << false;
    QTest::newRow("received default") << "R" << 3 << "Received" << 150 << false;
    QTest::newRow("unread icon column") << "Q" << 1 << "" << 28 << true;
    QTest::newRow("flagged icon column") << "L" << 13 << "" << 28 << true;
    QTest::newRow("thread counts no caption") << "O" << 20 << "" << 50 << false;
    QTest::newRow("junk caption") << "J" << 21 << "Junk %" << 50 << false;
    QTest::newRow("identity") << "Y" << 24 << "Identity" << 150 << false;
    // Entries are case-sensitive, unlike columnForLetter(), which takes both cases.
    QTest::newRow("lower-case letter") << "s" << 0 << "" << 0 << false;
    QTest::newRow("letter outside the table") << "B" << 0 << "" << 0 << false;
    // The digits are read even when the letter is unknown: column 0, but width 40.
    QTest::newRow("letter outside with width") << "W40" << 0 << "" << 40 << false;
}

void TestMessageColumns::parsesColumnEntries()
{
    QFETCH(QString, entry);
    QFETCH(int, column);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(bool, hasIcon);
    QString gotCaption;
    // No row expects -1, so a parse that leaves the width unset is noticed, also for unknown
    // letters, where 0 must be written.
    int gotWidth = -1;
    QIcon icon;
    QCOMPARE(parseColumnEntry(entry, gotCaption, gotWidth, icon), column);
    QCOMPARE(gotCaption, caption);
    QCOMPARE(gotWidth, width);
    QCOMPARE(!columnHeaderIconName(column).isEmpty(), hasIcon);
}

void TestMessageColumns::lettersAndNumbersRoundTrip()
{
    // The letter of column n stands at index n - 1. The blank at index 8 marks column 9, which has
    // no letter.
    const QString letters = QStringLiteral("QSRDFTNM GIHLCAVZKPOJXEY");
    for (int column = 1; column <= 24; ++column) {
        const char upper = columnLetter(column, true);
        QCOMPARE(QChar::fromLatin1(upper == 0 ? ' ' : upper), letters.at(column - 1));
        if (column == 9) {
            // With no letter there is nothing to map back, so the remaining checks are skipped for
            // this column.
            QCOMPARE(columnLetter(9, false), char(0));
            continue;
        }
        QCOMPARE(columnForLetter(QChar::fromLatin1(upper)), column);
        // The lower-case form must lead back to the same column as the upper-case one.
        QCOMPARE(columnForLetter(QChar::fromLatin1(columnLetter(column, false))), column);
        QString caption;
        int width = 0;
        QString tip;
        // The return value is the code of the upper-case letter, or 0 for a number outside the
        // table.
        QCOMPARE(columnInfo(column, caption, width, tip), int(upper));
        QVERIFY(!tip.isEmpty());
        QVERIFY(width > 0);
    }
    QCOMPARE(columnLetter(0, true), char(0));
    QCOMPARE(columnLetter(25, true), char(0));
    // Recognisable values show that a failed lookup leaves the caller's caption and width as they
    // were.
    QString caption = QStringLiteral("untouched");
    int width = 7;
    QString tip;
    QCOMPARE(columnInfo(25, caption, width, tip), 0);
    QCOMPARE(caption, QStringLiteral("untouched"));
    QCOMPARE(width, 7);
    QCOMPARE(columnForLetter(QStringLiteral("b")), 0);
    QCOMPARE(columnForLetter(QString()), 0);
}

void TestMessageColumns::groupingLetters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("written");
    QTest::newRow("date") << "D" << 2 << "D";
    QTest::newRow("sender") << "F" << 3 << "F";
    QTest::newRow("recipient lower case") << "t" << 4 << "T";
    QTest::newRow("newsgroup") << "N" << 5 << "N";
    QTest::newRow("account") << "A" << 6 << "A";
    // Only the first letter decides, so "Gx" is read as kind 7 and written back as plain "G".
    QTest::newRow("group with more text") << "Gx" << 7 << "G";
    QTest::newRow("empty") << "" << 0 << "";
    // Q is a valid column letter but no grouping, hence kind 0 and an empty text.
    QTest::newRow("other letter") << "Q" << 0 << "";
}

void TestMessageColumns::groupingLetters()
{
    QFETCH(QString, field);
    QFETCH(int, kind);
    QFETCH(QString, written);
    QCOMPARE(groupingKind(field), kind);
    QCOMPARE(groupingLetter(kind), written);
    // Kind 1 has no letter, and no field in the table leads to it.
    QCOMPARE(groupingLetter(1), QString());
}

void TestMessageColumns::dateBuckets_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<int>("bucket");
    // Days 0 to 6 are buckets of their own. After that the rows stand on both sides of each limit:
    // 7 to 12 days give 7, 13 to 19 give 14, 20 to 28 give 21, 29 to 58 give 30, and 59 or more
    // give 60.
    QTest::newRow("today") << 0 << 0;
    QTest::newRow("yesterday") << 1 << 1;
    QTest::newRow("six days") << 6 << 6;
    QTest::newRow("seven days") << 7 << 7;
    QTest::newRow("twelve days") << 12 << 7;
    QTest::newRow("thirteen days") << 13 << 14;
    QTest::newRow("nineteen days") << 19 << 14;
    QTest::newRow("twenty days") << 20 << 21;
    QTest::newRow("twenty-eight days") << 28 << 21;
    QTest::newRow("twenty-nine days") << 29 << 30;
    QTest::newRow("fifty-eight days") << 58 << 30;
    QTest::newRow("fifty-nine days") << 59 << 60;
    QTest::newRow("a year") << 365 << 60;
    QTest::newRow("tomorrow") << -1 << -1;
}

void TestMessageColumns::dateBuckets()
{
    QFETCH(int, daysAgo);
    QFETCH(int, bucket);
    const QDateTime now(QDate(2026, 3, 18), QTime(10, 0));
    // Late in the evening of the day: calendar days count, not hours.
    const QDateTime received(QDate(2026, 3, 18).addDays(-daysAgo), QTime(23, 30));
    // For "yesterday" only 10.5 hours lie between the two times, yet the bucket is 1; for "today"
    // the message is 13.5 hours ahead of now and still gets 0.
    QCOMPARE(dateBucket(received, now), bucket);
}

void TestMessageColumns::bucketTexts_data()
{
    QTest::addColumn<int>("bucket");
    QTest::addColumn<QString>("text");
    // 18 March 2026 is a Wednesday.
    QTest::newRow("today") << 0 << "Today";
    QTest::newRow("yesterday") << 1 << "Yesterday";
    QTest::newRow("two days") << 2 << "Monday";
    // Buckets 2 to 6 are named after the weekday counted back from now: six days before Wednesday
    // is Thursday.
    QTest::newRow("six days") << 6 << "Thursday";
    QTest::newRow("last week") << 7 << "Last Week";
    QTest::newRow("two weeks") << 14 << "Two Weeks Ago";
    QTest::newRow("this month") << 21 << "This Month";
    QTest::newRow("last month") << 30 << "Last Month";
    QTest::newRow("older") << 60 << "Older Than Two Months";
    QTest::newRow("future") << -1 << "";
    // Bucket numbers are not day counts here: 8 days fall into bucket 7, so 8 itself has no text.
    QTest::newRow("no such bucket") << 8 << "";
}

void TestMessageColumns::bucketTexts()
{
    QFETCH(int, bucket);
    QFETCH(QString, text);
    QCOMPARE(dateBucketText(bucket, QDateTime(QDate(2026, 3, 18), QTime(10, 0))), text);
}

QUILLOMAR_TEST_MAIN(TestMessageColumns)
#include "tst_MessageColumns.moc"
