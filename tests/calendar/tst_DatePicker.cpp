/*
 * Checks the month table with which a day is picked: which days its 42 cells show, how they are
 * coloured, and how clicks, the wheel and the arrows change the date. Cells are found by their
 * distance from firstShownDay(), and colours are read back from the text of the labels. Each test
 * starts with an empty calendar and the clock at 10 March 2027. Entries and changes of the clock
 * come before the picker is built, because the tests ask for no refresh afterwards.
 */
#include "calendar/views/DatePicker.h"

#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace {

// The colour name a day cell was given.
QString colourOf(const QLabel *label)
{
    // If the text holds no quotation mark, start becomes 0 and the length -1, so the whole text is
    // returned and a failed comparison shows it.
    const QString text = label->text();
    const qsizetype start = text.indexOf(u'"') + 1;
    return text.mid(start, text.indexOf(u'"', start) - start);
}

// Gives 10 for 10 March 2027 in a table that starts on 28 February, and 33 for 2 April. Only
// results from 0 to 41 are cells; a day outside the table gives a number beyond them.
int labelIndex(const DatePicker &picker, const QDate &day)
{
    return int(picker.firstShownDay().daysTo(day));
}

// Sends the event straight to the picker and returns once it has been handled, so callers can
// check the date at once. A negative delta is a turn toward the user.
void turnWheel(DatePicker &picker, int delta)
{
    const QPointF at(picker.width() / 2.0, picker.height() / 2.0);
    // Only the angle is filled in; the pixel delta stays null, as with an ordinary mouse wheel.
    QWheelEvent event(at, picker.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&picker, &event);
}

// Both times are texts of date and hour, so an event may run past midnight. Being constructed
// already puts the entry into the calendar.
CalendarEntry *addEvent(const char *start, const char *end)
{
    auto *entry = new CalendarEntry(0, 0);
    entry->setSubject(u"Meeting"_s);
    entry->setStart(wallAt(start));
    entry->setEnd(wallAt(end));
    return entry;
}

} // namespace

class TestDatePicker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void init()
    {
        resetCalendar();
        setCalendarClock([] { return QDateTime(QDate(2027, 3, 10), QTime(12, 0)); });
    }

    void cleanup()
    {
        resetCalendar();
    }

    // The table always starts on a Sunday before the month: a whole week of
    // the month before when the month itself begins on a Sunday.
    void firstShownDay_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<int>("firstOfMonthCell");
        // The cell of the first equals its weekday number counted from Monday as 1: Sunday gives
        // 7, Monday 1, Saturday 6. The table thus starts that many days before the first, as 1
        // February 2026 less 7 days is 25 January.
        QTest::newRow("month begins on a Sunday") << QDate(2026, 2, 17) << QDate(2026, 1, 25) << 7;
        QTest::newRow("month begins on a Monday") << QDate(2027, 3, 31) << QDate(2027, 2, 28) << 1;
        QTest::newRow("month begins on a Saturday") << QDate(2027, 5, 1) << QDate(2027, 4, 25) << 6;
    }

    void firstShownDay()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, first);
        QFETCH(int, firstOfMonthCell);
        DatePicker picker(date, true, true);
        QCOMPARE(picker.firstShownDay(), first);
        // Qt numbers Sunday as 7.
        QCOMPARE(picker.firstShownDay().dayOfWeek(), 7);
        QCOMPARE(labelIndex(picker, QDate(date.year(), date.month(), 1)), firstOfMonthCell);
        // The bracket before the 1 matters: without it, the cells of 11, 21 and 31 would match
        // too.
        QVERIFY(picker.dayLabels().at(firstOfMonthCell)->text().endsWith(u">1</font>"_s));
        // Six weeks are enough in each case: at most 7 days before the first plus 31 days of the
        // month make 38.
        QCOMPARE(picker.dayLabels().size(), 42);
    }

    // Today before events, events before the month's own days; the
    // neighbouring months' days are gray, or hidden in white without the
    // arrow toward them. Tasks do not make a day blue.
    void colours_data()
    {
        QTest::addColumn<bool>("showPrev");
        QTest::addColumn<bool>("showNext");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("colour");
        QTest::newRow("today") << true << true << QDate(2027, 3, 10) << u"red"_s;
        QTest::newRow("event in the month") << true << true << QDate(2027, 3, 20) << u"blue"_s;
        // The event made in colours() runs from 22:00 to 1:00, so one hour past midnight is enough
        // to colour the second day.
        QTest::newRow("second day of a two-day event") << true << true << QDate(2027, 3, 21)
                                                       << u"blue"_s;
        QTest::newRow("plain day of the month") << true << true << QDate(2027, 3, 11) << u"black"_s;
        QTest::newRow("task's day") << true << true << QDate(2027, 3, 25) << u"black"_s;
        QTest::newRow("day of the month before") << true << true << QDate(2027, 2, 28) << u"gray"_s;
        QTest::newRow("event in the month after") << true << true << QDate(2027, 4, 2)
                                                  << u"blue"_s;
        QTest::newRow("day after without the forward arrow")
                << true << false << QDate(2027, 4, 3) << u"white"_s;
        // The same day is blue in the row for the month after; without the arrow, hiding wins over
        // the event.
        QTest::newRow("event after without the forward arrow")
                << true << false << QDate(2027, 4, 2) << u"white"_s;
        QTest::newRow("day before without the back arrow")
                << false << true << QDate(2027, 2, 28) << u"white"_s;
        QTest::newRow("month's own day without arrows") << false << false << QDate(2027, 3, 11)
                                                        << u"black"_s;
    }

    void colours()
    {
        QFETCH(bool, showPrev);
        QFETCH(bool, showNext);
        QFETCH(QDate, day);
        QFETCH(QString, colour);
        // The entries come before the picker, which has to find them when it colours its cells.
        // The task lies on a day without events, so that a blue cell there could only come from
        // the task.
        addEvent("20270320 2200", "20270321 0100");
        addEvent("20270402 0900", "20270402 1000");
        auto *task = new CalendarEntry(0, CalendarEntry::TaskFlag);
        task->setStart(wallAt("20270325 0900"));
        task->setEnd(wallAt("20270325 1000"));
        DatePicker picker(QDate(2027, 3, 15), showPrev, showNext);
        QCOMPARE(colourOf(picker.dayLabels().at(labelIndex(picker, day))), colour);
    }

    void todayInTheNextMonthIsRed()
    {
        // Replaces the clock of init() before the picker is built. Today is then a day of the
        // neighbouring month, where red has to win over gray.
        setCalendarClock([] { return QDateTime(QDate(2027, 4, 2), QTime(8, 0)); });
        DatePicker picker(QDate(2027, 3, 15), true, true);
        QCOMPARE(colourOf(picker.dayLabels().at(labelIndex(picker, QDate(2027, 4, 2)))),
                 u"red"_s);
    }

    // A gray day of the next month is reported and turns the picker to it.
    void clickOnNextMonthsDay()
    {
        DatePicker picker(QDate(2027, 3, 15), true, true);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy clicked(&picker, &DatePicker::dateClicked);
        // The label is fetched before the click, because the table is filled anew by it: cell 33
        // means 2 April now and 30 April once the table starts on 28 March.
        QLabel *cell = picker.dayLabels().at(labelIndex(picker, QDate(2027, 4, 2)));
        QTest::mouseClick(cell, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toDate(), QDate(2027, 4, 2));
        QCOMPARE(picker.date(), QDate(2027, 4, 2));
        QCOMPARE(picker.titleLabel()->text(), u"April 2027"_s);
        QCOMPARE(picker.firstShownDay(), QDate(2027, 3, 28));

        // Outside the day cells a press picks nothing.
        QTest::mouseClick(picker.titleLabel(), Qt::LeftButton);
        // Still one signal and the same date: the press on the title was ignored.
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(picker.date(), QDate(2027, 4, 2));
    }

    // A notch is 120 eighths of a degree: toward the user a year later, away
    // a year earlier; small deltas of touchpads add up to notches.
    void wheelTurnsYears_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QDate>("expected");
        // Starting from 29 February 2028, years without that day give the 28th. Three notches lead
        // to 2031, also on the 28th.
        QTest::newRow("one notch toward the user") << QList<int>{-120} << QDate(2029, 2, 28);
        QTest::newRow("one notch away") << QList<int>{120} << QDate(2027, 2, 28);
        QTest::newRow("three notches in one event") << QList<int>{-360} << QDate(2031, 2, 28);
        // The parentheses make eight values of -15, together -120 and so one notch; braces would
        // make a list of the two numbers 8 and -15. Seven steps reach only -105 and change
        // nothing.
        QTest::newRow("eight touchpad steps of 15") << QList<int>(8, -15) << QDate(2029, 2, 28);
        QTest::newRow("seven touchpad steps of 15") << QList<int>(7, -15) << QDate(2028, 2, 29);
        // The halves cancel before a notch is full: the sum goes to -60, 0 and -60, so the date
        // stays.
        QTest::newRow("half a notch each way") << QList<int>{-60, 60, -60} << QDate(2028, 2, 29);
    }

    void wheelTurnsYears()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(QDate, expected);
        DatePicker picker(QDate(2028, 2, 29), true, true);
        for (int delta : std::as_const(deltas))
            turnWheel(picker, delta);
        QCOMPARE(picker.date(), expected);
        // The title is compared as well, so the date cannot move without the heading following it.
        QCOMPARE(picker.titleLabel()->text(), QLocale().toString(expected, u"MMMM yyyy"_s));
    }

    void wheelNeedsBothArrows()
    {
        // The back arrow is there but the forward one is missing, and a turn forward leaves the
        // date alone.
        DatePicker picker(QDate(2027, 3, 15), true, false);
        turnWheel(picker, -120);
        QCOMPARE(picker.date(), QDate(2027, 3, 15));
    }

    void prevFromTheLastOfMarch()
    {
        DatePicker picker(QDate(2027, 3, 31), true, true);
        picker.prev();
        // February has no 31st, so the day drops to the 28th. The way back gives 28 March, not the
        // 31st: the earlier day is not remembered.
        QCOMPARE(picker.date(), QDate(2027, 2, 28));
        QCOMPARE(picker.titleLabel()->text(), u"February 2027"_s);
        picker.next();
        QCOMPARE(picker.date(), QDate(2027, 3, 28));
    }

    void arrowsTurnMonthsAndTell()
    {
        DatePicker picker(QDate(2027, 1, 31), true, true);
        QSignalSpy back(&picker, &DatePicker::prevClicked);
        QSignalSpy forward(&picker, &DatePicker::nextClicked);
        // The buttons come in the order of their creation, the back arrow at 0 and the forward
        // arrow at 1.
        const QList<QToolButton *> arrows = picker.findChildren<QToolButton *>();
        QCOMPARE(arrows.size(), 2);
        arrows.at(1)->click();
        QCOMPARE(forward.size(), 1);
        QCOMPARE(picker.date(), QDate(2027, 2, 28));
        arrows.at(0)->click();
        arrows.at(0)->click();
        QCOMPARE(back.size(), 2);
        // From 28 February two months back is 28 December, across the turn of the year. The day
        // stays at 28 although both months have a 31st.
        QCOMPARE(picker.date(), QDate(2026, 12, 28));
        QCOMPARE(picker.titleLabel()->text(), u"December 2026"_s);
    }

    void withoutArrowsThereAreNone()
    {
        DatePicker picker(QDate(2027, 1, 31), false, false);
        QVERIFY(picker.findChildren<QToolButton *>().isEmpty());
    }
};

QUILLOMAR_TEST_MAIN(TestDatePicker)
#include "tst_DatePicker.moc"
