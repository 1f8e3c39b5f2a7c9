#include "calendar/views/CalendarGrid.h"

#include "calendar/store/CalendarTime.h"

#include <QScrollBar>

CalendarGrid::CalendarGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    m_currentDate = calendarToday();
    const QDate first(m_currentDate.year() - 1, m_currentDate.month(), 1);
    m_firstDate = first.addDays(1 - first.dayOfWeek());
    setFocusPolicy(Qt::StrongFocus);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CalendarGrid::sendUpdate);
}

void CalendarGrid::goToDate(const QDate &date, bool recentre)
{
    m_currentDate = date;
    showDate(m_currentDate, recentre);
    emit currentChanged(m_currentDate);
    sendUpdate();
}

void CalendarGrid::deleteSelected() { }

void CalendarGrid::showSelectedProperties() { }

void CalendarGrid::resetLayout()
{
    viewport()->update();
}

void CalendarGrid::sendUpdate()
{
    if (m_columns == 1) {
        emit rangeChanged(m_firstDate, m_firstDate);
    } else if (m_columns == 2) {
        emit rangeChanged(m_firstDate, m_firstDate.addDays(6));
    } else {
        const QDate top = m_firstDate.addDays(7 * verticalScrollBar()->value());
        emit rangeChanged(top, top.addDays(7 * m_rows - 1));
    }
}
