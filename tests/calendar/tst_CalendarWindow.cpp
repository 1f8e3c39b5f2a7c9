#include "calendar/CalendarWindow.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTest>

class TestCalendarWindow : public QObject
{
    Q_OBJECT
private slots:
    // The command always brings the one window back on today, whatever
    // month the user left it on and even when it was minimised.
    void showingReturnsToToday()
    {
        showCalendarWindow();
        CalendarWindow *window = CalendarWindow::instance();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        const QDate today = QDate::currentDate();
        QCOMPARE(window->calendar()->selectedDate(), today);

        const QDate elsewhere = today.addMonths(-5);
        window->calendar()->setSelectedDate(elsewhere);
        window->calendar()->setCurrentPage(elsewhere.year(), elsewhere.month());
        window->showMinimized();

        showCalendarWindow();
        QCOMPARE(CalendarWindow::instance(), window);
        QVERIFY(!window->isMinimized());
        QCOMPARE(window->calendar()->selectedDate(), today);
        QCOMPARE(window->calendar()->monthShown(), today.month());
        QCOMPARE(window->calendar()->yearShown(), today.year());
    }

    void closingDeletesTheWindow()
    {
        showCalendarWindow();
        QPointer<CalendarWindow> window = CalendarWindow::instance();
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(!CalendarWindow::instance());
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarWindow)
#include "tst_CalendarWindow.moc"
