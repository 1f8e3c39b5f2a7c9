#pragma once

#include "filters/FilterSettings.h"
#include "widgets/kQTabDialog.h"

class DateEdit;
class Filter;
class FilterActionList;
class FilterCriteriaList;
class GroupEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class TimeEdit;

// "Filter Properties": the name, occasions, expiry, options, criteria,
// actions and schedule of one filter, written back by Apply or OK.
//
// The dialog names its filter by id, never by pointer: the filter may be
// removed while the dialog is open (from the filter manager, with its
// mailing list), and an Apply after that writes nothing and says so. A
// dialog for a filter that does not exist yet creates it at the first
// Apply and edits that filter from then on.
class FilterEditor : public kQTabDialog
{
    Q_OBJECT
public:
    // A stored filter; with null the pages start empty and the first Apply
    // creates a filter.
    FilterEditor(QWidget *parent, Filter *filter);
    // A filter not stored yet, proposed from messages.
    FilterEditor(const QString &name, const QList<FilterClause> &criteria,
                 const QList<FilterAction> &actions, bool receivingMail, bool receivingNews,
                 bool expireIfUnmatched, QWidget *parent);
    // A dialog without pages, for loadSettings (the manager's "&Clone").
    explicit FilterEditor(QWidget *parent);

    // Builds the pages (once) and fills every control from the settings.
    void loadSettings(const FilterSettings &settings);

    // The schedule text the Schedule page describes now.
    QString scheduleText() const;
    // The filter being edited: 0 until a new one was created.
    int filterId() const { return m_filterId; }

    QWidget *criteriaPage() const { return m_criteriaPage; }
    QWidget *schedulePage() const { return m_schedulePage; }
    FilterCriteriaList *criteriaList() const { return m_criteria; }
    FilterActionList *actionList() const { return m_actions; }
    QLineEdit *nameEdit() const { return m_name; }
    // The eleven flag boxes by the bit each one edits; null for others.
    QCheckBox *flagBox(quint32 bit) const;
    GroupEdit *openGroupEdit() const { return m_openGroups; }
    QComboBox *expiryBox() const { return m_expiry; }
    QSpinBox *ageBox() const { return m_age; }
    QComboBox *unitBox() const { return m_unit; }
    QCheckBox *restrictDatesBox() const { return m_restrictDates; }
    QCheckBox *datesOutsideBox() const { return m_datesOutside; }
    DateEdit *fromDateEdit() const { return m_fromDate; }
    DateEdit *toDateEdit() const { return m_toDate; }
    QCheckBox *restrictTimesBox() const { return m_restrictTimes; }
    QCheckBox *timesOutsideBox() const { return m_timesOutside; }
    TimeEdit *fromTimeEdit() const { return m_fromTime; }
    TimeEdit *toTimeEdit() const { return m_toTime; }
    QCheckBox *restrictDaysBox() const { return m_restrictDays; }
    // Monday is 0.
    QCheckBox *dayBox(int day) const { return m_days[day]; }
    QWidget *dateRow() const { return m_dateRow; }
    QWidget *timeRow() const { return m_timeRow; }
    QWidget *dayGrid() const { return m_dayGrid; }

private slots:
    void slotRestrictDaysClicked(bool on);
    void slotRestrictTimesClicked(bool on);
    void slotRestrictDatesClicked(bool on);
    void slotFromDateChanged();
    void slotFromTimeChanged();
    void slotToDateChanged();
    void slotToTimeChanged();
    void slotExpiryChanged(int index);
    void slotApplyButtonPressed();
    void slotApplyOpenGroups();

private:
    void createPages(const QList<FilterClause> &criteria, const QList<FilterAction> &actions);
    QWidget *createDetailsPage();
    QWidget *createSchedulePage();
    void readSchedule(const QString &schedule);
    quint32 flagsFromBoxes(quint32 flags) const;

    int m_filterId = 0;
    // Set once the dialog stood for a stored filter: a vanished filter is
    // then never made again behind the user's back.
    bool m_bound = false;
    QWidget *m_criteriaPage = nullptr;
    QWidget *m_schedulePage = nullptr;
    FilterCriteriaList *m_criteria = nullptr;
    FilterActionList *m_actions = nullptr;
    QLineEdit *m_name = nullptr;
    QList<QPair<quint32, QCheckBox *>> m_flagBoxes;
    GroupEdit *m_openGroups = nullptr;
    QComboBox *m_expiry = nullptr;
    QSpinBox *m_age = nullptr;
    QComboBox *m_unit = nullptr;
    QCheckBox *m_restrictDates = nullptr;
    QCheckBox *m_datesOutside = nullptr;
    DateEdit *m_fromDate = nullptr;
    DateEdit *m_toDate = nullptr;
    QCheckBox *m_restrictTimes = nullptr;
    QCheckBox *m_timesOutside = nullptr;
    TimeEdit *m_fromTime = nullptr;
    TimeEdit *m_toTime = nullptr;
    QCheckBox *m_restrictDays = nullptr;
    QCheckBox *m_days[7] = {};
    QWidget *m_dateRow = nullptr;
    QWidget *m_timeRow = nullptr;
    QWidget *m_dayGrid = nullptr;
};
