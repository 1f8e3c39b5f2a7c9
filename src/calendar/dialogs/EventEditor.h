#pragma once

#include "events/GuardedPointer.h"
#include "widgets/kQDialog.h"

#include <QDateTime>
#include <QList>

#include <array>

class CalendarEntry;
class DateEdit;
class DateTimeEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

// "Event Properties" or "Task Properties": the one editor of a calendar
// entry, with the tabs "Details" and "Recurrence". Whether it edits a task
// or an event is fixed when it is built. Nothing reaches the entry before
// OK, which writes every field, creates the entry first when it is new,
// recomputes the alarm when the start, the end or the reminder changed, may
// create a recurring task's next occurrence, and refreshes the calendar.
// Any number of editors may be open, several for one entry too: the last
// one accepted wins field by field.
//
// An existing entry is held by its address and id and looked up in the
// calendar's list before every use: an entry deleted while its editor is
// open (from a grid, a task pad, a reload) is never read or written, and OK
// then only closes the editor. The window deletes itself when closed.
class EventEditor : public kQDialog
{
    Q_OBJECT
public:
    // An existing entry, or none for a new event at the current moment.
    explicit EventEditor(CalendarEntry *entry, QWidget *parent = nullptr);
    // A new event or task at moment, all day. moment is read as the user
    // reads it (a wall-clock reading, see CalendarTime.h): only its date
    // and time of day count.
    EventEditor(bool isTask, const QDateTime &moment, QWidget *parent = nullptr);
    ~EventEditor() override;

    bool isTask() const { return m_isTask; }
    // The entry being edited while it exists; null for a new entry and for
    // one deleted since the editor opened.
    CalendarEntry *entry() const;

    // The controls, for tests.
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *titleField() const { return m_title; }
    QComboBox *priorityList() const { return m_priority; }
    QSpinBox *completedBox() const { return m_completed; }
    QComboBox *locationList() const { return m_location; }
    QComboBox *categoryList() const { return m_category; }
    DateTimeEdit *startField() const { return m_start; }
    DateTimeEdit *endField() const { return m_end; }
    QCheckBox *allDayBox() const { return m_allDay; }
    QCheckBox *repeatBox() const { return m_repeat; }
    QPushButton *recurrenceButton() const { return m_recurrenceButton; }
    QCheckBox *reminderBox() const { return m_remind; }
    QComboBox *reminderList() const { return m_reminder; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QWidget *recurrencePage() const { return m_recurrencePage; }
    QSpinBox *dayInterval() const { return m_dayInterval; }
    QSpinBox *weekInterval() const { return m_weekInterval; }
    QCheckBox *weekdayBox(int day) const { return m_weekdays.at(day); }
    QSpinBox *sameDateInterval() const { return m_sameDateInterval; }
    QComboBox *ordinalList() const { return m_ordinal; }
    QComboBox *ordinalDayList() const { return m_ordinalDay; }
    QSpinBox *ordinalInterval() const { return m_ordinalInterval; }
    QSpinBox *countBox() const { return m_count; }
    DateEdit *untilField() const { return m_until; }

    // The selected rows of the "Recurrence" page.
    enum class Pattern { Daily, Weekly, SameDate, Ordinal };
    enum class Duration { Indefinitely, Count, Until };
    Pattern pattern() const;
    Duration duration() const;

    // What OK would store as the rule and the duration.
    QString recurrenceText() const;
    QString durationText() const;

public slots:
    void slotStartChanged();
    void slotEndChanged();
    void accept() override;
    void slotAllDayToggled(bool on);
    void slotRepeatToggled(bool on);
    void slotShowRecurrencePage();
    void slotReminderTimeChanged();
    void slotEndAfterChanged();
    void slotEndByChanged();
    void slotDaysChanged();
    void slotWeeksChanged();
    void slotMonthsSameChanged();
    void slotMonthsDiffChanged();
    void slotShowCategories();

private:
    EventEditor(CalendarEntry *entry, bool isTask, QWidget *parent);
    QWidget *makeDetailsPage();
    QWidget *makeRecurrencePage();
    void fillCategoryList(int selectedId);
    void loadEntry(const CalendarEntry &entry);
    // The "Recurrence" page from a stored rule and duration.
    void loadRecurrence(const QString &rule, const QString &storedDuration);
    void writeEntry(CalendarEntry &entry);

    friend void refreshEventEditorCategories();

    // The edited entry, null once it is deleted; whether there was one
    // (the editor of a new entry has none until its first OK).
    GuardedPointer<CalendarEntry> m_entry;
    bool m_editsEntry = false;
    bool m_isTask = false;
    // The duration as loaded: what OK writes back while the date field
    // holds no date (a stored end date that names no day).
    QString m_loadedDuration;

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_title = nullptr;
    QComboBox *m_priority = nullptr;
    QSpinBox *m_completed = nullptr;
    QComboBox *m_location = nullptr;
    QComboBox *m_category = nullptr;
    DateTimeEdit *m_start = nullptr;
    DateTimeEdit *m_end = nullptr;
    QCheckBox *m_allDay = nullptr;
    QCheckBox *m_repeat = nullptr;
    QPushButton *m_recurrenceButton = nullptr;
    QCheckBox *m_remind = nullptr;
    QComboBox *m_reminder = nullptr;
    QPlainTextEdit *m_notes = nullptr;

    QWidget *m_recurrencePage = nullptr;
    QButtonGroup *m_patternGroup = nullptr;
    QRadioButton *m_daily = nullptr;
    QRadioButton *m_weekly = nullptr;
    QRadioButton *m_sameDate = nullptr;
    QRadioButton *m_ordinalDate = nullptr;
    QSpinBox *m_dayInterval = nullptr;
    QSpinBox *m_weekInterval = nullptr;
    // Monday first, as the rule's day digits.
    std::array<QCheckBox *, 7> m_weekdays{};
    QSpinBox *m_sameDateInterval = nullptr;
    QComboBox *m_ordinal = nullptr;
    QComboBox *m_ordinalDay = nullptr;
    QSpinBox *m_ordinalInterval = nullptr;
    QButtonGroup *m_durationGroup = nullptr;
    QRadioButton *m_indefinitely = nullptr;
    QRadioButton *m_endAfter = nullptr;
    QRadioButton *m_endBy = nullptr;
    QSpinBox *m_count = nullptr;
    DateEdit *m_until = nullptr;
};

// Builds an editor for an existing entry and shows it.
EventEditor *showEventEditor(CalendarEntry *entry, QWidget *parent = nullptr);

// Every editor that exists, in the order they were built.
const QList<EventEditor *> &openEventEditors();

// Refills the category list of every open event editor after a category
// was added, changed or removed; each keeps the category chosen in it while
// that still exists.
void refreshEventEditorCategories();
