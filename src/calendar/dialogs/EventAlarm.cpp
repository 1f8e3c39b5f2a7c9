/*
 * Lists the alarms that fell due in one modeless dialog and can set them to come again. Calls
 * enter through the free functions at the end: showDueEntry and showDueEntries create the dialog
 * when needed and add or update rows, while dueEventsChanged only has an open dialog drop the rows
 * of deleted entries. Rows are matched by entry pointer, so a further alarm of a listed entry
 * updates its row. The dialog deletes itself when closed, and the next alarm makes a new one.
 */
#include "calendar/dialogs/EventAlarm.h"

#include "app/ApplicationTitle.h"
#include "calendar/dialogs/EventAlarmItem.h"
#include "calendar/dialogs/EventEditor.h"
#include "events/CalendarEntry.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQWindowLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A guarded pointer, because the dialog deletes itself on closing and nobody else is told.
QPointer<EventAlarm> openDueEventsDialog;

} // namespace

EventAlarm::EventAlarm(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto *layout = new QVBoxLayout(this);

    auto *heading = new QLabel(tr("The following events/tasks are due:"), this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    m_list = new kQTreeWidget(this);
    m_list->addColumn(tr("Title"), 200);
    m_list->addColumn(tr("Due"), 150);
    // A header click sorts, but rows stay in the order they fell due until
    // the user asks.
    m_list->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, so the indicator must already be
    // at -1, no column, by this line.
    m_list->setSortingEnabled(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setRootIsDecorated(false);
    m_list->setMinimumSize(350, 200);
    layout->addWidget(m_list);

    auto *again = new QHBoxLayout;
    m_remindAgain = new QCheckBox(tr("&Remind me again in:"), this);
    m_lead = new QComboBox(this);
    // The user may type a lead time of their own. With NoInsert it stays in the edit field, where
    // accept reads it, and is not added to the list.
    m_lead->setEditable(true);
    m_lead->setInsertPolicy(QComboBox::NoInsert);
    m_lead->addItems({tr("0 minutes"), tr("5 minutes"), tr("10 minutes"), tr("15 minutes"),
                      tr("30 minutes"), tr("1 hour"), tr("2 hours"), tr("3 hours"),
                      tr("4 hours"), tr("1 day"), tr("2 days"), tr("3 days"), tr("4 days"),
                      tr("1 week"), tr("2 weeks"), tr("3 weeks"), tr("1 month")});
    m_lead->setCurrentIndex(0);
    again->addWidget(m_remindAgain);
    again->addWidget(m_lead, 1);
    layout->addLayout(again);

    layout->addWidget(new kQWindowLine(this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &EventAlarm::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    setWindowTitle(tr("Due Events - %1").arg(applicationTitle()));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { slotEditEvent(item); });
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { slotEditEvent(item); });
}

EventAlarm::~EventAlarm()
{
    // The guarded pointer would clear itself only in the base destructors; clearing it here stops
    // the free functions from reaching a dialog that is half gone.
    if (openDueEventsDialog == this)
        openDueEventsDialog = nullptr;
}

EventAlarmItem *EventAlarm::rowOf(const CalendarEntry *entry) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        // The cast holds because addRow is the only place that puts rows in this list, and it
        // makes them all EventAlarmItem.
        auto *row = static_cast<EventAlarmItem *>(m_list->topLevelItem(i));
        if (row->entry() == entry)
            return row;
    }
    return nullptr;
}

// Updates the given row, or makes a new one when row is null. Returns null for a null entry, which
// tells addDueEntries to leave its table alone.
EventAlarmItem *EventAlarm::addRow(CalendarEntry *entry, const QDateTime &occurrence,
                                   EventAlarmItem *row)
{
    if (!entry)
        return nullptr;
    if (row) {
        row->setOccurrence(occurrence);
        row->repaint();
        return row;
    }
    return new EventAlarmItem(m_list, entry, occurrence);
}

void EventAlarm::present()
{
    // The layout fixes the size; before the first show it has not yet.
    layout()->activate();
    // Runs for each batch of alarms, so a dialog the user has moved goes back to the centre of the
    // primary screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = this->size();
        move(area.left() + (area.width() - size.width()) / 2,
             area.top() + (area.height() - size.height()) / 2);
    }
    show();
    raise();
    // Until the window is activated.
    QApplication::alert(this, 0);
}

void EventAlarm::addDueEntry(CalendarEntry *entry, const QDateTime &occurrence)
{
    addRow(entry, occurrence, rowOf(entry));
    present();
}

void EventAlarm::addDueEntries(const QList<DueAlarm> &due)
{
    // A week of alarms after a holiday: one pass over the rows, one
    // placing, one alert.
    // The rows are found by entry in one table: a search of the list for
    // each entry cost the square of their number, a minute for 60,000
    // alarms missed while the program was not running.
    QHash<const CalendarEntry *, EventAlarmItem *> rows;
    // Room for the worst case, a new row for each alarm: 3 rows and 5 alarms reserve 8 places, so
    // the table need not grow in the loop.
    rows.reserve(m_list->topLevelItemCount() + due.size());
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        auto *row = static_cast<EventAlarmItem *>(m_list->topLevelItem(i));
        // The first row of an entry is the one updated, as rowOf finds it.
        if (row->entry() && !rows.contains(row->entry()))
            rows.insert(row->entry(), row);
    }
    m_list->setUpdatesEnabled(false);
    for (const DueAlarm &alarm : due) {
        // An entry not in the table gives a null row, so addRow makes one, and it is entered at
        // once. An entry that comes twice in a batch, for 9:00 and then 10:00, thus gets one row
        // that ends at 10:00.
        if (EventAlarmItem *row = addRow(alarm.entry, alarm.occurrence, rows.value(alarm.entry)))
            rows.insert(alarm.entry, row);
    }
    m_list->setUpdatesEnabled(true);
    present();
}

void EventAlarm::scheduleRowCheck()
{
    // Many changes in one turn of the event loop queue a single check. It runs after the current
    // code has returned, and Qt discards it if the dialog is destroyed first.
    if (m_rowCheckPending)
        return;
    m_rowCheckPending = true;
    QMetaObject::invokeMethod(this, &EventAlarm::dropDeletedRows, Qt::QueuedConnection);
}

void EventAlarm::dropDeletedRows()
{
    // Cleared before the scan, so a change reported from here on queues a new check.
    m_rowCheckPending = false;
    // Goes backwards because deleting a row moves the later ones up: after row 2 of 4 goes, old
    // row 3 becomes row 2, already checked, and the loop continues at 1.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        auto *row = static_cast<EventAlarmItem *>(m_list->topLevelItem(i));
        if (!row->entry())
            delete row;
    }
}

void EventAlarm::accept()
{
    // The lead time applies to every row, selected or not. Without the tick, OK just closes the
    // dialog.
    if (m_remindAgain->isChecked()) {
        const QString lead = m_lead->currentText();
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            auto *row = static_cast<EventAlarmItem *>(m_list->topLevelItem(i));
            remindAgain(row->entry(), row->occurrence(), lead);
        }
        // Called once after the loop, so a long list causes one change notice, not one for each
        // row.
        calendarChanged();
    }
    kQDialog::accept();
}

void EventAlarm::slotEditEvent(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // With the dialog as parent: the editor closes with it.
    if (CalendarEntry *entry = static_cast<EventAlarmItem *>(item)->entry())
        showEventEditor(entry, this);
}

EventAlarm *dueEventsDialog()
{
    return openDueEventsDialog;
}

namespace {

EventAlarm *ensureDueEventsDialog()
{
    // No parent, so the dialog does not depend on the calendar window being open.
    if (!openDueEventsDialog)
        openDueEventsDialog = new EventAlarm(nullptr);
    return openDueEventsDialog;
}

} // namespace

void showDueEntry(CalendarEntry *entry)
{
    // A single entry's occurrence is worked out from its current alarm; in a batch each DueAlarm
    // brings its own.
    if (entry)
        ensureDueEventsDialog()->addDueEntry(entry, occurrenceOfAlarm(*entry, entry->alarm()));
}

void showDueEntries(const QList<DueAlarm> &due)
{
    // An empty batch must not open or raise the dialog.
    if (!due.isEmpty())
        ensureDueEventsDialog()->addDueEntries(due);
}

void dueEventsChanged()
{
    if (openDueEventsDialog)
        openDueEventsDialog->scheduleRowCheck();
}
