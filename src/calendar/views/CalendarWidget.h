#pragma once

#include "widgets/kQVBoxWidget.h"

#include <QDate>
#include <QList>

class CalendarGrid;
class DatePicker;
class TaskPad;
class kQHBoxWidget;

// The central widget of the calendar window: one grid beside a column with
// the date picker above the task pad. The subclasses add their grid; the
// host keeps the picker on the grid's dates and passes the grid's range and
// the selections of grid and pad on to the window.
class CalendarWidget : public kQVBoxWidget
{
    Q_OBJECT
public:
    explicit CalendarWidget(QWidget *parent = nullptr);
    ~CalendarWidget() override;

    CalendarGrid *grid() const { return m_grid; }
    DatePicker *datePicker() const { return m_datePicker; }
    TaskPad *taskPad() const { return m_taskPad; }

    // Every existing host, oldest first.
    static const QList<CalendarWidget *> &openCalendarWidgets();

signals:
    void rangeChanged(QDate first, QDate last);
    void selectionChanged();

public slots:
    void goToDate(QDate date, bool recentre);
    void goToDate(QDate date);
    // Puts the picker on the middle day of the range.
    void slotRangeChanged(QDate first, QDate last);
    void sendUpdate();

protected:
    kQHBoxWidget *contentRow() const { return m_contentRow; }
    // Puts the grid's part (the grid, or a box holding it) beside the side
    // column and wires the grid's signals.
    void setGrid(CalendarGrid *grid, QWidget *gridPart);

private:
    CalendarGrid *m_grid = nullptr;
    DatePicker *m_datePicker = nullptr;
    TaskPad *m_taskPad = nullptr;
    kQHBoxWidget *m_contentRow = nullptr;
};

// Every open calendar view lays its days out again and repaints, and its
// date picker recolours the days with events.
void refreshCalendarWidgets();
