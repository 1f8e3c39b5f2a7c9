#include "calendar/CalendarWindow.h"

#include <QCalendarWidget>
#include <QDate>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QPointer<CalendarWindow> openCalendarWindow;

} // namespace

CalendarWindow::CalendarWindow(QWidget *parent) : kQDialog(parent)
{
    setWindowTitle(tr("Calendar"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setGridVisible(true);
    layout->addWidget(m_calendar, 1);
    addCloseButtonRow(layout);
    connect(this, &QDialog::accepted, this, &QWidget::close);
}

void CalendarWindow::goToToday()
{
    const QDate today = QDate::currentDate();
    m_calendar->setSelectedDate(today);
    m_calendar->setCurrentPage(today.year(), today.month());
}

CalendarWindow *CalendarWindow::instance()
{
    return openCalendarWindow;
}

void showCalendarWindow()
{
    if (!openCalendarWindow)
        openCalendarWindow = new CalendarWindow;
    CalendarWindow *window = openCalendarWindow;
    window->show();
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
    window->goToToday();
}

void refreshCalendarWidgets()
{
    if (CalendarWindow *window = CalendarWindow::instance())
        // The cells live in the calendar's inner view, which repaints only
        // when asked itself.
        for (QWidget *part : window->calendar()->findChildren<QWidget *>())
            part->update();
}
