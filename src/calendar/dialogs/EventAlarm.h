#pragma once

#include "events/CalendarAlarms.h"
#include "widgets/kQDialog.h"

class CalendarEntry;
class EventAlarmItem;
class QCheckBox;
class QComboBox;
class QTreeWidgetItem;
class kQTreeWidget;

// "Due Events": the one window listing the entries whose alarms fell due,
// from which the user opens an entry or has every listed entry remind
// again. It is never modal, deletes itself when closed, and gathers every
// further due entry while open; the next alarm after it closed opens a new
// one.
class EventAlarm : public kQDialog
{
    Q_OBJECT
public:
    explicit EventAlarm(QWidget *parent = nullptr);
    ~EventAlarm() override;

    kQTreeWidget *list() const { return m_list; }
    QCheckBox *remindAgainBox() const { return m_remindAgain; }
    QComboBox *leadList() const { return m_lead; }

    // Adds a row for the entry, or repaints its row (now for that
    // occurrence) when it has one, then places, shows and raises the
    // dialog and starts the taskbar alert.
    void addDueEntry(CalendarEntry *entry, const QDateTime &occurrence);
    // The same for many at once: every row first, then one placing and
    // one alert.
    void addDueEntries(const QList<DueAlarm> &due);

    // Drops the rows of deleted entries, at the next turn of the event
    // loop: the deletion may run inside a slot of this very list.
    void scheduleRowCheck();

public slots:
    void accept() override;
    void slotEditEvent(QTreeWidgetItem *item);

private:
    EventAlarmItem *rowOf(const CalendarEntry *entry) const;
    // Updates row, the entry's row, or makes one when it is null; the row.
    EventAlarmItem *addRow(CalendarEntry *entry, const QDateTime &occurrence,
                           EventAlarmItem *row);
    void present();
    void dropDeletedRows();

    kQTreeWidget *m_list = nullptr;
    QCheckBox *m_remindAgain = nullptr;
    QComboBox *m_lead = nullptr;
    bool m_rowCheckPending = false;
};

// The open dialog, or null.
EventAlarm *dueEventsDialog();
// Lists the entry as due, creating the dialog (without parent) when none is
// open; its occurrence is the one its current alarm reminds of.
void showDueEntry(CalendarEntry *entry);
void showDueEntries(const QList<DueAlarm> &due);
// The entries changed: the open dialog checks its rows.
void dueEventsChanged();
