#pragma once

#include <QAbstractScrollArea>
#include <QDate>

class CalendarEntry;

// The scrolling table of day cells the calendar views show entries on.
class CalendarGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CalendarGrid(QWidget *parent = nullptr);

    // Makes date current and visible, then reports both.
    void goToDate(const QDate &date, bool recentre);
    QDate currentDate() const { return m_currentDate; }
    CalendarEntry *selectedEntry() const { return m_selectedEntry; }
    void deleteSelected();
    void showSelectedProperties();
    void resetLayout();

signals:
    void currentChanged(QDate date);
    void rangeChanged(QDate first, QDate last);
    void selectionChanged();

public slots:
    // Reports the visible range.
    void sendUpdate();

protected:
    virtual void showDate(const QDate &date, bool recentre) = 0;

    QDate m_firstDate;
    QDate m_currentDate;
    CalendarEntry *m_selectedEntry = nullptr;
    int m_rows = 1;
    int m_columns = 1;
};
