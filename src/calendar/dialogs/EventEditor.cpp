#include "calendar/dialogs/EventEditor.h"

#include "events/CalendarStore.h"
#include "calendar/dialogs/EventCategoryManager.h"
#include "events/CalendarAlarms.h"
#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "events/EventCategory.h"
#include "widgets/DateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QList<EventEditor *> &editorList()
{
    static QList<EventEditor *> editors;
    return editors;
}

// The fields show hours and minutes only: what they hold is what they show.
QDateTime toMinute(const QDateTime &wall)
{
    if (!wall.isValid())
        return wall;
    return wallClock(wall.date(), QTime(wall.time().hour(), wall.time().minute()));
}

// The date and time parts are set and read one by one: a local QDateTime
// would move a time in the hour a spring change of the clocks skips, and
// the calendar keeps every time as typed.
void showWall(DateTimeEdit *field, const QDateTime &wall)
{
    field->datePart()->setDate(wall.date());
    field->timePart()->editor->setTime(wall.isValid() ? wall.time() : QTime(0, 0));
}

QDateTime wallOf(const DateTimeEdit *field)
{
    return toMinute(wallClock(field->datePart()->date(), field->timePart()->editor->time()));
}

// Typed texts stay in the edit line only: the lists keep their own items.
QComboBox *editableList(QWidget *parent)
{
    auto *list = new QComboBox(parent);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    return list;
}

QLabel *buddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A label that keeps its preferred width however wide its column grows.
QLabel *compactLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    QLabel *label = buddyLabel(text, buddy, parent);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return label;
}

// The length of a new event.
constexpr int newEventSeconds = 3600;

} // namespace

EventEditor::EventEditor(CalendarEntry *entry, QWidget *parent)
    : EventEditor(entry, entry && entry->isTask(), parent)
{ }

EventEditor::EventEditor(bool isTask, const QDateTime &moment, QWidget *parent)
    : EventEditor(nullptr, isTask, parent)
{
    const QDateTime wall = toMinute(wallClock(moment.date(), moment.time()));
    showWall(m_start, wall);
    showWall(m_end, wall);
    m_allDay->setChecked(true);
}

EventEditor::EventEditor(CalendarEntry *entry, bool isTask, QWidget *parent)
    : kQDialog(parent), m_entry(entry), m_editsEntry(entry != nullptr), m_isTask(isTask)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    m_tabs->addTab(makeDetailsPage(), tr("Details"));
    m_recurrencePage = makeRecurrencePage();
    m_tabs->addTab(m_recurrencePage, tr("Recurrence"));
    m_tabs->setTabEnabled(m_tabs->indexOf(m_recurrencePage), false);
    m_recurrenceButton->setEnabled(false);
    addOkCancelRow(layout);
    setWindowTitle(m_isTask ? tr("Task Properties") : tr("Event Properties"));

    if (entry) {
        loadEntry(*entry);
    } else {
        const QDateTime now = toMinute(wallOfMoment(calendarNow()));
        showWall(m_start, now);
        // A new event lasts an hour (the options set no other length); one
        // that ended as it began would be drawn as a line. A task's due time
        // is its start.
        showWall(m_end, m_isTask ? now : now.addSecs(newEventSeconds));
    }
    m_title->setFocus();
    editorList().append(this);
}

EventEditor::~EventEditor()
{
    editorList().removeAll(this);
}

CalendarEntry *EventEditor::entry() const
{
    return m_entry.get();
}

QWidget *EventEditor::makeDetailsPage()
{
    auto *page = new QWidget(m_tabs);
    auto *layout = new QVBoxLayout(page);

    auto *detailsBox = new QGroupBox(tr("Details"), page);
    auto *details = new QGridLayout(detailsBox);
    details->setColumnStretch(1, 1);
    m_title = new QLineEdit(detailsBox);
    details->addWidget(buddyLabel(tr("&Title:"), m_title, detailsBox), 0, 0);
    details->addWidget(m_title, 0, 1);
    if (m_isTask) {
        m_priority = editableList(detailsBox);
        m_priority->addItems({QString(), tr("Low"), tr("Medium"), tr("High")});
        m_completed = new QSpinBox(detailsBox);
        m_completed->setRange(0, 100);
        m_completed->setSingleStep(5);
        auto *row = new QHBoxLayout;
        row->addWidget(m_priority, 1);
        row->addWidget(buddyLabel(tr("&Completed:"), m_completed, detailsBox));
        row->addWidget(m_completed);
        row->addWidget(new QLabel(tr("%"), detailsBox));
        details->addWidget(buddyLabel(tr("Priorit&y:"), m_priority, detailsBox), 1, 0);
        details->addLayout(row, 1, 1);
    } else {
        m_location = editableList(detailsBox);
        m_location->addItem(QString());
        m_location->addItems(recentLocations());
        details->addWidget(buddyLabel(tr("&Location:"), m_location, detailsBox), 1, 0);
        details->addWidget(m_location, 1, 1);

        m_category = new QComboBox(detailsBox);
        fillCategoryList(0);
        auto *categories = new QPushButton(tr("Cate&gories..."), detailsBox);
        connect(categories, &QPushButton::clicked, this, &EventEditor::slotShowCategories);
        auto *row = new QHBoxLayout;
        row->addWidget(m_category, 1);
        row->addWidget(categories);
        details->addWidget(buddyLabel(tr("&Category:"), m_category, detailsBox), 2, 0);
        details->addLayout(row, 2, 1);
    }
    layout->addWidget(detailsBox);

    auto *timesBox = new QGroupBox(tr("Times"), page);
    auto *times = new QGridLayout(timesBox);
    times->setColumnStretch(1, 1);
    m_start = new DateTimeEdit(QDateTime(), timesBox);
    m_end = new DateTimeEdit(QDateTime(), timesBox);
    m_allDay = new QCheckBox(m_isTask ? tr("&All day task") : tr("&All day event"), timesBox);
    times->addWidget(compactLabel(tr("&Start:"), m_start, timesBox), 0, 0);
    times->addWidget(m_start, 0, 1);
    times->addWidget(m_allDay, 0, 2);
    times->addWidget(compactLabel(m_isTask ? tr("Du&e:") : tr("&End:"), m_end, timesBox), 1, 0);
    times->addWidget(m_end, 1, 1);
    m_repeat = new QCheckBox(m_isTask ? tr("This task &occurs more than once")
                                      : tr("This event &occurs more than once"),
                             timesBox);
    m_recurrenceButton = new QPushButton(tr("&Properties..."), timesBox);
    times->addWidget(m_repeat, 2, 0, 1, 2);
    times->addWidget(m_recurrenceButton, 2, 2);
    m_remind = new QCheckBox(m_isTask ? tr("&Remind me about this task")
                                      : tr("&Remind me about this event"),
                             timesBox);
    m_reminder = editableList(timesBox);
    m_reminder->addItems({tr("0 minutes"), tr("5 minutes"), tr("10 minutes"), tr("15 minutes"),
                          tr("30 minutes"), tr("1 hour"), tr("2 hours"), tr("3 hours"),
                          tr("4 hours"), tr("1 day"), tr("2 days"), tr("3 days"), tr("4 days"),
                          tr("1 week"), tr("2 weeks"), tr("3 weeks"), tr("1 month")});
    times->addWidget(m_remind, 3, 0);
    times->addWidget(m_reminder, 3, 1);
    times->addWidget(new QLabel(tr("before"), timesBox), 3, 2);
    layout->addWidget(timesBox);

    auto *notesBox = new QGroupBox(tr("Notes"), page);
    auto *notes = new QVBoxLayout(notesBox);
    m_notes = new QPlainTextEdit(notesBox);
    m_notes->setTabChangesFocus(true);
    notes->addWidget(m_notes);
    layout->addWidget(notesBox, 1);

    connect(m_repeat, &QCheckBox::toggled, this, &EventEditor::slotRepeatToggled);
    connect(m_recurrenceButton, &QPushButton::clicked, this, &EventEditor::slotShowRecurrencePage);
    connect(m_start, &DateTimeEdit::lostFocus, this, &EventEditor::slotStartChanged);
    connect(m_end, &DateTimeEdit::lostFocus, this, &EventEditor::slotEndChanged);
    connect(m_allDay, &QCheckBox::toggled, this, &EventEditor::slotAllDayToggled);
    // Connected once the items are in: filling the list sets its text.
    connect(m_reminder, &QComboBox::textActivated, this, &EventEditor::slotReminderTimeChanged);
    connect(m_reminder, &QComboBox::editTextChanged, this, &EventEditor::slotReminderTimeChanged);
    return page;
}

void EventEditor::fillCategoryList(int selectedId)
{
    m_category->clear();
    m_category->addItem(QString(), 0);
    for (const EventCategory *category : eventCategoryList()) {
        m_category->addItem(category->label(), category->id());
        if (int(category->id()) == selectedId && m_category->currentIndex() == 0)
            m_category->setCurrentIndex(m_category->count() - 1);
    }
}

void EventEditor::loadEntry(const CalendarEntry &entry)
{
    showWall(m_start, toMinute(entry.start()));
    showWall(m_end, toMinute(entry.end()));
    m_title->setText(entry.subject());
    m_notes->setPlainText(entry.notes());
    if (m_isTask) {
        m_completed->setValue(entry.completed());
        m_priority->setCurrentIndex(entry.priority());
    } else {
        m_location->setEditText(entry.location());
        fillCategoryList(entry.category());
    }
    m_allDay->setChecked(entry.isAllDay());
    m_repeat->setChecked(!entry.recurrence().isEmpty());
    loadRecurrence(entry.recurrence(), entry.recurrenceDuration());
    if (!entry.reminder().isEmpty()) {
        m_remind->setChecked(true);
        m_reminder->setEditText(entry.reminder());
    }
}

void EventEditor::slotStartChanged()
{
    const QDateTime start = wallOf(m_start);
    const QDateTime end = wallOf(m_end);
    if (start.isValid() && end.isValid() && end < start)
        showWall(m_end, start);
}

void EventEditor::slotEndChanged()
{
    const QDateTime start = wallOf(m_start);
    const QDateTime end = wallOf(m_end);
    if (start.isValid() && end.isValid() && end < start)
        showWall(m_start, end);
}

void EventEditor::accept()
{
    CalendarEntry *target = entry();
    if (m_editsEntry && !target) {
        // Deleted while the editor was open: there is nothing left to write.
        kQDialog::accept();
        return;
    }
    {
        // The views, the task pads and the alarm are refreshed once, after
        // the whole write and the next occurrence.
        CalendarChangeBatch batch;
        if (!target) {
            std::unique_ptr<CalendarEntry> draft = CalendarEntry::unregistered(0);
            draft->addToCalendar();
            target = draft.release();
            target->setFlag(CalendarEntry::TaskFlag, m_isTask);
            // A second OK before the window is gone edits this entry.
            m_entry = target;
            m_editsEntry = true;
        }
        writeEntry(*target);
        calendarChanged();
    }
    // What the user confirmed is on the disk now, not at the next periodic
    // save a crash could forestall.
    (void)saveCalendar(true);
    kQDialog::accept();
}

void EventEditor::writeEntry(CalendarEntry &entry)
{
    const QDateTime start = wallOf(m_start);
    const QDateTime end = wallOf(m_end);
    const bool timesChanged = start != entry.start() || end != entry.end();
    entry.setStart(start);
    entry.setEnd(end);
    entry.setSubject(m_title->text());
    entry.setNotes(m_notes->toPlainText());

    bool becameDone = false;
    if (m_isTask) {
        becameDone = m_completed->value() == 100 && entry.completed() != 100;
        entry.setCompleted(m_completed->value());
        entry.setPriority(qMax(0, m_priority->currentIndex()));
    } else {
        const QString location = m_location->currentText();
        entry.setLocation(location);
        if (!location.isEmpty())
            addRecentLocation(location);
        // By id: a category removed since the list was filled names none.
        const int category = m_category->currentData().toInt();
        entry.setCategory(categoryById(category) ? category : 0);
    }
    entry.setFlag(CalendarEntry::AllDayFlag, m_allDay->isChecked());
    entry.setRecurrence(recurrenceText());
    entry.setRecurrenceDuration(durationText());

    const QString reminder = m_remind->isChecked() ? m_reminder->currentText() : QString();
    const bool reminderChanged = reminder != entry.reminder();
    entry.setReminder(reminder);
    // Left alone otherwise: an alarm put off from the due-events dialog
    // survives an edit of the title or the notes.
    if (timesChanged || reminderChanged) {
        const QDateTime occurrence =
                reminder.isEmpty() ? QDateTime() : occurrenceToRemindOf(entry);
        if (occurrence.isValid())
            entry.setAlarm(occurrence, reminder);
        else
            entry.setAlarm(QDateTime(), QString());
    }

    // A task is done once: only the step to 100 brings its next
    // occurrence, and only while it has none (NextOccurrenceFlag), so
    // unticking and ticking again, here or on a task pad, copies nothing
    // more, nor does any other change of the percentage.
    if (becameDone)
        entry.createNextOccurrence(false);
}

void EventEditor::slotAllDayToggled(bool on)
{
    m_start->timePart()->setEnabled(!on);
    m_end->timePart()->setEnabled(!on);
}

void EventEditor::slotRepeatToggled(bool on)
{
    m_tabs->setTabEnabled(m_tabs->indexOf(m_recurrencePage), on);
    m_recurrenceButton->setEnabled(on);
}

void EventEditor::slotShowRecurrencePage()
{
    m_tabs->setCurrentWidget(m_recurrencePage);
}

void EventEditor::slotReminderTimeChanged()
{
    m_remind->setChecked(true);
}

void EventEditor::slotShowCategories()
{
    // One manager for the whole program, closed with the editor that
    // opened it; an open one is only shown again.
    showCategoryManager(this);
}

EventEditor *showEventEditor(CalendarEntry *entry, QWidget *parent)
{
    auto *editor = new EventEditor(entry, parent);
    editor->show();
    return editor;
}

const QList<EventEditor *> &openEventEditors()
{
    return editorList();
}

void refreshEventEditorCategories()
{
    for (EventEditor *editor : editorList()) {
        if (!editor->m_category)
            continue;
        // The choice made in the editor stays while its category exists;
        // a removed one falls back to none.
        editor->fillCategoryList(editor->m_category->currentData().toInt());
    }
}
