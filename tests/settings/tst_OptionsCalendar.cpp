/*
 * Checks how the Calendar page turns the stored working times into seven ticked or unticked days
 * with a start and an end, and what Apply writes back. The setting is one string of pieces
 * separated by semicolons, Monday first, with times written as hour times 100 plus minute. Each
 * test stores a string, opens the dialog, works on the page's controls and compares the string
 * after Apply. The string has to be set before the dialog opens.
 */
#include "app/Config.h"
#include "settings/ConfigDialog.h"
#include "settings/options/WorkTimes.h"
#include "support/TestEnvironment.h"
#include "widgets/DateEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The "Calendar" page of the options: the working times of each weekday.
class TestOptionsCalendar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(loadConfig()); }

    // Runs before each data row too, so a string written by one row does not reach the next.
    void init() { resetConfigDefaults(); }

    void cleanup() { delete optionsDialog(); }

    // The working times: which days show ticked with which times, and the
    // seven pieces an unchanged Apply writes.
    void workTimes_data()
    {
        // "days" holds one digit per weekday from Monday, 1 for ticked. "written" has seven pieces
        // and so six semicolons, however many were stored.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("written");
        QTest::newRow("the default")
                << u"900-1700;900-1700;900-1700;900-1700;900-1700"_s << u"1111100"_s
                << u"900-1700;900-1700;900-1700;900-1700;900-1700;;"_s;
        QTest::newRow("one day") << u"830-1215"_s << u"1000000"_s << u"830-1215;;;;;;"_s;
        QTest::newRow("one number") << u"900"_s << u"0000000"_s << u";;;;;;"_s;
        QTest::newRow("three numbers")
                << u"900-1200-1700;800-1600"_s << u"0100000"_s << u";800-1600;;;;;"_s;
        // Minute 61, hour 25 and minute 60 each spoil their piece, so just the second day stays
        // ticked. By contrast "abc" below reads as 0 and its day stays ticked.
        QTest::newRow("no time of day")
                << u"2561-99;900-1700;2500-2600;900-1260"_s << u"0100000"_s << u";900-1700;;;;;"_s;
        QTest::newRow("not a number") << u"abc-1700"_s << u"1000000"_s << u"0-1700;;;;;;"_s;
        QTest::newRow("end before start") << u"1730-900"_s << u"1000000"_s << u"1730-900;;;;;;"_s;
        QTest::newRow("weekend and midnight") << u"0-2400;;;;;1000-1400;1100-1530"_s << u"1000011"_s
                                              << u"0-2400;;;;;1000-1400;1100-1530"_s;
        QTest::newRow("more than seven")
                << u"1-2;;;;;;;900-1700"_s << u"1000000"_s << u"1-2;;;;;;"_s;
        QTest::newRow("empty") << QString() << u"0000000"_s << u";;;;;;"_s;
    }

    void workTimes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, days);
        QFETCH(QString, written);
        setConfigString(Cfg::CalendarWorkTimes, stored);
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(u"Calendar"_s);
        const QList<QCheckBox *> boxes = page->findChildren<QCheckBox *>();
        QCOMPARE(boxes.size(), 7);
        QString ticked;
        const QLocale locale;
        for (int day = 0; day < 7; ++day) {
            // QLocale counts weekdays from 1 for Monday, while the boxes count from 0.
            QCOMPARE(boxes.at(day)->text(), locale.dayName(day + 1, QLocale::LongFormat));
            ticked += boxes.at(day)->isChecked() ? u'1' : u'0';
        }
        QCOMPARE(ticked, days);
        dialog->applyButton()->click();
        QCOMPARE(configString(Cfg::CalendarWorkTimes), written);
        // The parse and format functions must agree with the dialog when used without it.
        QCOMPARE(formatWorkTimes(parseWorkTimes(stored)), written);
    }

    // A day unticked keeps its times, unused, until it is ticked again;
    // the times are edited and written as they stand.
    void workDayTickedAgain()
    {
        setConfigString(Cfg::CalendarWorkTimes, u"900-1730;800-1600"_s);
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(u"Calendar"_s);
        const QList<QCheckBox *> boxes = page->findChildren<QCheckBox *>();
        const QList<TimeEdit *> times = page->findChildren<TimeEdit *>();
        // Two fields per day: the start of day d is at 2 * d and the end at 2 * d + 1. Index 1 is
        // therefore Monday's end, 3 Tuesday's end, and 12 and 13 are Sunday's pair.
        QCOMPARE(times.size(), 14);
        QCOMPARE(times.at(1)->editor->time(), QTime(17, 30));
        boxes.at(0)->setChecked(false);
        QVERIFY(!times.at(0)->isEnabled() && !times.at(1)->isEnabled());
        dialog->applyButton()->click();
        QCOMPARE(configString(Cfg::CalendarWorkTimes), u";800-1600;;;;;"_s);
        boxes.at(0)->setChecked(true);
        QVERIFY(times.at(0)->isEnabled());
        times.at(3)->editor->setTime(QTime(7, 5));
        boxes.at(6)->setChecked(true);
        times.at(12)->editor->setTime(QTime(0, 30));
        times.at(13)->editor->setTime(QTime(0, 45));
        dialog->applyButton()->click();
        // Monday's 900-1730 is back although the previous Apply wrote it as empty, because the
        // disabled fields kept it. 7:05 becomes 705, and 0:30 and 0:45 become 30 and 45, without
        // leading zeros.
        QCOMPARE(configString(Cfg::CalendarWorkTimes), u"900-1730;800-705;;;;;30-45"_s);
    }

    // A working time is typed as it is read: a click in the hours, or the
    // whole text selected, and the digits typed replace the hours and then
    // the minutes.
    void workTimeTyped_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("wholeText");
        QTest::addColumn<QString>("written");
        QTest::newRow("Monday's start, a click") << 0 << false << u"815-1700;;;;;;"_s;
        QTest::newRow("Monday's end, whole text") << 1 << true << u"900-815;;;;;;"_s;
    }
    void workTimeTyped()
    {
        QFETCH(int, field);
        QFETCH(bool, wholeText);
        QFETCH(QString, written);
        setConfigString(Cfg::CalendarWorkTimes, u"900-1700"_s);
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(u"Calendar"_s);
        dialog->activateWindow();
        // Focus and key events depend on the window being active, so the clicks wait for that.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTimeEdit *time = page->findChildren<TimeEdit *>().at(field)->editor;
        auto *line = time->findChild<QLineEdit *>();
        QVERIFY(line);
        // Position 1 lies within the hours. The cursor's rectangle there gives the point to click,
        // so the test does not depend on the font or style.
        line->setCursorPosition(1);
        const QPoint at(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() + 1,
                        line->height() / 2);
        QTest::mouseClick(line, Qt::LeftButton, {}, at);
        QTRY_VERIFY(time->hasFocus());
        if (wholeText)
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        // Keys go to whichever widget holds the focus, as real typing would. The four digits fill
        // hours and minutes in turn, giving 8:15, written as 815; as Monday's end it stands
        // although it is before the start.
        QTest::keyClicks(QApplication::focusWidget(), u"0815"_s);
        dialog->applyButton()->click();
        QCOMPARE(configString(Cfg::CalendarWorkTimes), written);
    }
};

QUILLOMAR_TEST_MAIN(TestOptionsCalendar)
#include "tst_OptionsCalendar.moc"
