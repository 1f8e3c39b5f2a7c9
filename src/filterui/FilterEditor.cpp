/*
 * Lets the user edit a filter's settings on tabbed pages and writes them to the filter when Apply
 * is pressed. Settings flow in through loadSettings(), which builds the pages if needed and then
 * sets the controls; slotApplyButtonPressed() reads the controls back, either into the existing
 * filter, found again by its id, or into a new one. m_bound tells these cases apart and turns true
 * after the first creation. The schedule travels as one string, parsed by readSchedule() and
 * rebuilt by scheduleText(). Other slots keep controls enabled and ranges in order while the user
 * works.
 */
#include "filterui/FilterEditor.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "filters/Filter.h"
#include "filters/FilterTables.h"
#include "filterui/FilterActionList.h"
#include "filterui/FilterCriteriaList.h"
#include "filterui/FilterManager.h"
#include "folders/GroupEdit.h"
#include "widgets/DateEdit.h"
#include "widgets/kQGroupBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Capture 1 is the letter, then come day, month and year: "D>25122024" gives 25 December 2024.
// Digits that name no real day, such as 31022024, give an invalid QDate.
QDate scheduleDateOf(const QRegularExpressionMatch &match)
{
    return QDate(match.captured(4).toInt(), match.captured(3).toInt(), match.captured(2).toInt());
}

// Captures 2 and 3 are hour and minute, so "T>0930" gives 09:30 with zero seconds.
QTime scheduleTimeOf(const QRegularExpressionMatch &match)
{
    return QTime(match.captured(2).toInt(), match.captured(3).toInt(), 0);
}

// Kind and unit choices hold codes 1 to 3 at rows 0 to 2; -1 (nothing
// chosen) stands for the code 0.
int choiceCodeOf(const QComboBox *box)
{
    return box->currentIndex() + 1;
}

} // namespace

FilterEditor::FilterEditor(QWidget *parent, Filter *filter) : kQTabDialog(parent)
{
    // Without a filter the pages come up blank and unbound, so the first Apply creates one.
    if (!filter) {
        createPages({}, {});
        return;
    }
    // The id is kept instead of the pointer, since the filter can be removed while the editor is
    // open; Apply looks it up again.
    m_filterId = filter->id();
    m_bound = true;
    loadSettings(filter->settings());
}

// Opens on a filter that does not exist yet: the values go into a local FilterSettings and are
// shown, and no filter is created until Apply. With expireIfUnmatched set, the expiry controls
// start at the second kind, age 7 and the first unit.
FilterEditor::FilterEditor(const QString &name, const QList<FilterClause> &criteria,
                           const QList<FilterAction> &actions, bool receivingMail,
                           bool receivingNews, bool expireIfUnmatched, QWidget *parent)
    : kQTabDialog(parent)
{
    FilterSettings settings;
    settings.setName(name);
    settings.setCriteria(criteria);
    settings.setActions(actions);
    settings.setFlag(FilterSettings::FilterReceivingMail, receivingMail);
    settings.setFlag(FilterSettings::FilterReceivingNews, receivingNews);
    settings.setFlag(FilterSettings::FilterAllowOthers, true);
    if (expireIfUnmatched) {
        settings.setExpiryKind(2);
        settings.setIntervalUnit(1);
        settings.setAge(7);
    }
    loadSettings(settings);
}

// Leaves the pages unbuilt. loadSettings() has to run before the controls are used, as it creates
// them on its first call.
FilterEditor::FilterEditor(QWidget *parent) : kQTabDialog(parent) { }

// Searches the pairs made by createDetailsPage() and gives null for a bit without a box. Callers
// here use the result unchecked, so FilterOpeningGroups must keep its check box.
QCheckBox *FilterEditor::flagBox(quint32 bit) const
{
    for (const auto &[flag, box] : m_flagBoxes) {
        if (flag == bit)
            return box;
    }
    return nullptr;
}

// Builds the pages and wires them up. The two lists get their rows here; the other controls are
// filled by loadSettings() afterwards, so the connections already exist when it checks the boxes.
void FilterEditor::createPages(const QList<FilterClause> &criteria,
                               const QList<FilterAction> &actions)
{
    // The dialog deletes itself on closing, so it has to live on the heap and pointers to it end
    // with the window.
    setAttribute(Qt::WA_DeleteOnClose);
    addTab(createDetailsPage(), tr("Details"));
    m_criteriaPage = new QWidget(this);
    auto *criteriaLayout = new QVBoxLayout(m_criteriaPage);
    m_criteria = new FilterCriteriaList(criteria, m_criteriaPage);
    criteriaLayout->addWidget(m_criteria);
    addTab(m_criteriaPage, tr("Criteria"));
    auto *actionsPage = new QWidget(this);
    auto *actionsLayout = new QVBoxLayout(actionsPage);
    m_actions = new FilterActionList(actions, actionsPage);
    actionsLayout->addWidget(m_actions);
    addTab(actionsPage, tr("Actions"));
    addTab(createSchedulePage(), tr("Schedule"));

    // toggled also fires when code changes a check box, so a schedule loaded by readSchedule()
    // enables the matching rows without further calls.
    connect(m_restrictDays, &QCheckBox::toggled, this, &FilterEditor::slotRestrictDaysClicked);
    connect(m_restrictTimes, &QCheckBox::toggled, this, &FilterEditor::slotRestrictTimesClicked);
    connect(m_restrictDates, &QCheckBox::toggled, this, &FilterEditor::slotRestrictDatesClicked);
    connect(m_fromDate, &DateEdit::dateChanged, this, &FilterEditor::slotFromDateChanged);
    connect(m_toDate, &DateEdit::dateChanged, this, &FilterEditor::slotToDateChanged);
    connect(m_fromTime, &TimeEdit::timeChanged, this, &FilterEditor::slotFromTimeChanged);
    connect(m_toTime, &TimeEdit::timeChanged, this, &FilterEditor::slotToTimeChanged);
    // The restriction boxes start unchecked and toggled reports changes alone, so the initial
    // disabled state has to be set by hand.
    m_dayGrid->setEnabled(false);
    m_dateRow->setEnabled(false);
    m_timeRow->setEnabled(false);
    m_datesOutside->setEnabled(false);
    m_timesOutside->setEnabled(false);
    setOkButton();
    setCancelButton();
    setApplyButton();
    setWindowTitle(tr("Filter Properties"));
    connect(this, &kQTabDialog::applyButtonPressed, this, &FilterEditor::slotApplyButtonPressed);
}

QWidget *FilterEditor::createDetailsPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);

    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(tr("&Name:"), page);
    m_name = new QLineEdit(page);
    nameLabel->setBuddy(m_name);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);
    column->addLayout(nameRow);

    auto *whenBox = new kQGroupBox(false, tr("When To Apply Filter"), page);
    auto *grid = new QGridLayout;
    const QList<QPair<quint32, QString>> occasions
            = {{FilterSettings::FilterReceivingMail, tr("Receiving &Mail")},
               {FilterSettings::FilterSendingMail, tr("&Sending Mail")},
               {FilterSettings::FilterOpeningGroups, tr("&Opening Groups")},
               {FilterSettings::FilterReceivingNews, tr("&Receiving News")},
               {FilterSettings::FilterSendingNews, tr("Sending Ne&ws")},
               {FilterSettings::FilterTidying, tr("&Tidying Groups")}};
    for (int i = 0; i < occasions.size(); ++i) {
        auto *box = new QCheckBox(occasions.at(i).second, whenBox);
        grid->addWidget(box, i / 3, i % 3);
        // Each pair ties a flag bit to its box. loadSettings() and flagsFromBoxes() loop over
        // these pairs, so an occasion added to the list above is loaded and stored with no other
        // code.
        m_flagBoxes.append({occasions.at(i).first, box});
    }
    whenBox->contentLayout()->addLayout(grid);
    auto *openRow = new QHBoxLayout;
    auto *openLabel = new QLabel(tr("When Opening Grou&ps:"), whenBox);
    m_openGroups = new GroupEdit(false, whenBox, false);
    openLabel->setBuddy(m_openGroups);
    openRow->addWidget(openLabel);
    openRow->addWidget(m_openGroups, 1);
    whenBox->contentLayout()->addLayout(openRow);
    m_openGroups->setEnabled(false);
    // clicked is not emitted by setChecked(), which is why loadSettings() calls the slot itself.
    // The box must be in m_flagBoxes by now or flagBox() returns null.
    connect(flagBox(FilterSettings::FilterOpeningGroups), &QCheckBox::clicked, this,
            &FilterEditor::slotApplyOpenGroups);
    column->addWidget(whenBox);

    auto *expiryBox = new kQGroupBox(false, tr("Filter Expiry"), page);
    auto *expiryRow = new QHBoxLayout;
    m_expiry = new QComboBox(expiryBox);
    m_age = new QSpinBox(expiryBox);
    m_age->setRange(0, 10000);
    m_unit = new QComboBox(expiryBox);
    // Row order carries meaning: code 1 must be row 0 and code 3 row 2, because choiceCodeOf() and
    // loadSettings() convert by adding or taking away one.
    for (int code = 1; code <= 3; ++code) {
        m_expiry->addItem(filterExpiryDescription(code));
        m_unit->addItem(filterIntervalName(code));
    }
    // The first item added to a combo box becomes current, so a blank editor starts on kind 1, for
    // which age and unit are disabled.
    m_age->setEnabled(false);
    m_unit->setEnabled(false);
    expiryRow->addWidget(m_expiry);
    expiryRow->addWidget(m_age);
    expiryRow->addWidget(m_unit);
    expiryRow->addStretch(1);
    expiryBox->contentLayout()->addLayout(expiryRow);
    connect(m_expiry, &QComboBox::activated, this, &FilterEditor::slotExpiryChanged);
    column->addWidget(expiryBox);

    auto *optionsBox = new kQGroupBox(false, tr("Filter Options"), page);
    const QList<QPair<quint32, QString>> options = {
            {FilterSettings::FilterDisabled, tr("This filter is &disabled")},
            {FilterSettings::FilterAllowOthers,
             tr("A&llow other filters to process matched messages")},
            {FilterSettings::FilterAllowJunk,
             tr("Allow &junk mail filtering to process matched messages")},
            {FilterSettings::FilterLog, tr("Lo&g the results whenever this filter is considered")},
            {FilterSettings::FilterLockedMessages,
             tr("Allow this filter to process loc&ked messages")}};
    for (const auto &[bit, label] : options) {
        auto *box = new QCheckBox(label, optionsBox);
        optionsBox->addWidget(box);
        m_flagBoxes.append({bit, box});
    }
    column->addWidget(optionsBox);
    column->addStretch(1);
    return page;
}

QWidget *FilterEditor::createSchedulePage()
{
    m_schedulePage = new QWidget(this);
    auto *column = new QVBoxLayout(m_schedulePage);
    // Read once for both ends, so each range starts with its two ends equal and in order.
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();

    auto *dateBox = new kQGroupBox(false, tr("Restrict By Date"), m_schedulePage);
    m_restrictDates = new QCheckBox(tr("Only use this filter on certain &dates"), dateBox);
    dateBox->addWidget(m_restrictDates);
    m_dateRow = new QWidget(dateBox);
    auto *dateRow = new QHBoxLayout(m_dateRow);
    dateRow->setContentsMargins(0, 0, 0, 0);
    auto *fromDateLabel = new QLabel(tr("&Between:"), m_dateRow);
    m_fromDate = new DateEdit(today, m_dateRow);
    auto *toDateLabel = new QLabel(tr("&and:"), m_dateRow);
    m_toDate = new DateEdit(today, m_dateRow);
    fromDateLabel->setBuddy(m_fromDate);
    toDateLabel->setBuddy(m_toDate);
    dateRow->addWidget(fromDateLabel);
    dateRow->addWidget(m_fromDate);
    dateRow->addWidget(toDateLabel);
    dateRow->addWidget(m_toDate);
    dateRow->addStretch(1);
    dateBox->addWidget(m_dateRow);
    m_datesOutside = new QCheckBox(tr("Use this filter &only outside these dates"), dateBox);
    dateBox->addWidget(m_datesOutside);
    column->addWidget(dateBox);

    auto *timeBox = new kQGroupBox(false, tr("Restrict By Time"), m_schedulePage);
    m_restrictTimes = new QCheckBox(tr("Only use this filter at certain &times"), timeBox);
    timeBox->addWidget(m_restrictTimes);
    m_timeRow = new QWidget(timeBox);
    auto *timeRow = new QHBoxLayout(m_timeRow);
    timeRow->setContentsMargins(0, 0, 0, 0);
    auto *fromTimeLabel = new QLabel(tr("B&etween:"), m_timeRow);
    m_fromTime = new TimeEdit(now, m_timeRow);
    auto *toTimeLabel = new QLabel(tr("and&:"), m_timeRow);
    m_toTime = new TimeEdit(now, m_timeRow);
    fromTimeLabel->setBuddy(m_fromTime);
    toTimeLabel->setBuddy(m_toTime);
    timeRow->addWidget(fromTimeLabel);
    timeRow->addWidget(m_fromTime);
    timeRow->addWidget(toTimeLabel);
    timeRow->addWidget(m_toTime);
    timeRow->addStretch(1);
    timeBox->addWidget(m_timeRow);
    m_timesOutside = new QCheckBox(tr("Use this filter onl&y outside these times"), timeBox);
    timeBox->addWidget(m_timesOutside);
    column->addWidget(timeBox);

    auto *dayBox = new kQGroupBox(false, tr("Restrict By Day Of Week"), m_schedulePage);
    m_restrictDays = new QCheckBox(tr("Only use this filter on certain days of the wee&k"), dayBox);
    dayBox->addWidget(m_restrictDays);
    m_dayGrid = new QWidget(dayBox);
    auto *grid = new QGridLayout(m_dayGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    // Index 0 is Monday, the same order as the digits after W in the schedule string.
    const QString dayNames[7]
            = {tr("&Mon"), tr("T&ue"), tr("&Wed"), tr("T&hu"), tr("&Fri"), tr("&Sat"), tr("Su&n")};
    for (int day = 0; day < 7; ++day) {
        m_days[day] = new QCheckBox(dayNames[day], m_dayGrid);
        // Monday to Friday in the first row, the weekend below, each row
        // indented by one blank cell.
        grid->addWidget(m_days[day], day / 5, day % 5 + 1);
    }
    grid->setColumnStretch(6, 1);
    dayBox->addWidget(m_dayGrid);
    column->addWidget(dayBox);
    column->addStretch(1);
    return m_schedulePage;
}

void FilterEditor::loadSettings(const FilterSettings &settings)
{
    if (!m_criteria)
        createPages(settings.criteria(), settings.actions());
    else {
        m_criteria->setClauses(settings.criteria());
    }
    m_name->setText(settings.name());
    // Kinds 1 to 3 select rows 0 to 2, so kind 3 becomes row 2. Another value selects nothing
    // (-1), which choiceCodeOf() reads back as 0.
    m_expiry->setCurrentIndex(settings.expiryKind() >= 1 && settings.expiryKind() <= 3
                                      ? settings.expiryKind() - 1
                                      : -1);
    m_age->setValue(settings.age());
    m_unit->setCurrentIndex(settings.intervalUnit() >= 1 && settings.intervalUnit() <= 3
                                    ? settings.intervalUnit() - 1
                                    : -1);
    for (const auto &[bit, box] : std::as_const(m_flagBoxes))
        box->setChecked(settings.hasFlag(bit));
    m_openGroups->setGroups(settings.openGroups());
    readSchedule(settings.schedule());
    const int kind = settings.expiryKind();
    if (kind == 1) {
        m_age->setEnabled(false);
        m_unit->setEnabled(false);
    } else if (kind == 2 || kind == 3) {
        m_age->setEnabled(true);
        m_unit->setEnabled(true);
        if (m_age->value() == 0) {
            m_age->setValue(7);
            m_unit->setCurrentIndex(0);
        }
    }
    // Setting the boxes above emitted no clicked signal, so the group picker is brought in line
    // with its box here.
    slotApplyOpenGroups();
}

// Each part is searched for on its own, so parts may come in any order and a missing one leaves
// its controls alone. "D>01032024D<31032024W1111100" checks the date restriction, sets 1 to 31
// March 2024 and checks Monday to Friday, while the time controls stay as they are.
void FilterEditor::readSchedule(const QString &schedule)
{
    static const QRegularExpression fromDate(QStringLiteral("([Dd])>(\\d{2})(\\d{2})(\\d{4})"));
    static const QRegularExpression toDate(QStringLiteral("([Dd])<(\\d{2})(\\d{2})(\\d{4})"));
    static const QRegularExpression fromTime(QStringLiteral("([Tt])>(\\d{2})(\\d{2})"));
    static const QRegularExpression toTime(QStringLiteral("([Tt])<(\\d{2})(\\d{2})"));
    static const QRegularExpression days(QStringLiteral("W([01]{7})"));
    if (const auto match = fromDate.match(schedule); match.hasMatch()) {
        m_restrictDates->setChecked(true);
        // A small letter means outside the range, a capital inside. Both ends carry the letter; if
        // they differ, the end matched last, the upper one, decides.
        m_datesOutside->setChecked(match.captured(1) == u"d");
        m_fromDate->setDate(scheduleDateOf(match));
    }
    if (const auto match = toDate.match(schedule); match.hasMatch()) {
        m_restrictDates->setChecked(true);
        m_datesOutside->setChecked(match.captured(1) == u"d");
        m_toDate->setDate(scheduleDateOf(match));
    }
    if (const auto match = fromTime.match(schedule); match.hasMatch()) {
        m_restrictTimes->setChecked(true);
        m_timesOutside->setChecked(match.captured(1) == u"t");
        m_fromTime->editor->setTime(scheduleTimeOf(match));
    }
    if (const auto match = toTime.match(schedule); match.hasMatch()) {
        m_restrictTimes->setChecked(true);
        m_timesOutside->setChecked(match.captured(1) == u"t");
        m_toTime->editor->setTime(scheduleTimeOf(match));
    }
    // W needs seven digits of 0 or 1 after it; with fewer, the pattern fails and the day boxes are
    // not touched.
    if (const auto match = days.match(schedule); match.hasMatch()) {
        m_restrictDays->setChecked(true);
        const QString digits = match.captured(1);
        for (int day = 0; day < 7; ++day)
            m_days[day]->setChecked(digits.at(day) == u'1');
    }
}

// Writes the form readSchedule() parses: dates, then times, then days, each just when its
// restriction is checked. Excluding 1 to 24 December 2024 gives "d>01122024d<24122024"; with no
// restriction the string is empty, and a checked outside box adds nothing by itself.
QString FilterEditor::scheduleText() const
{
    QString schedule;
    if (m_restrictDates->isChecked()) {
        const bool outside = m_datesOutside->isChecked();
        schedule += (outside ? u"d>" : u"D>") + m_fromDate->date().toString(u"ddMMyyyy")
                + (outside ? u"d<" : u"D<") + m_toDate->date().toString(u"ddMMyyyy");
    }
    if (m_restrictTimes->isChecked()) {
        const bool outside = m_timesOutside->isChecked();
        schedule += (outside ? u"t>" : u"T>") + m_fromTime->editor->time().toString(u"hhmm")
                + (outside ? u"t<" : u"T<") + m_toTime->editor->time().toString(u"hhmm");
    }
    if (m_restrictDays->isChecked()) {
        schedule += u'W';
        for (QCheckBox *day : m_days)
            schedule += day->isChecked() ? u'1' : u'0';
    }
    return schedule;
}

// Starts from the given flags and sets or clears just the bits that have a box, so others pass
// through. If 1 has an unchecked box and 4 has none, flags 5 become 4.
quint32 FilterEditor::flagsFromBoxes(quint32 flags) const
{
    for (const auto &[bit, box] : m_flagBoxes)
        flags = box->isChecked() ? (flags | bit) : (flags & ~bit);
    return flags;
}

void FilterEditor::slotRestrictDaysClicked(bool on)
{
    m_dayGrid->setEnabled(on);
}

void FilterEditor::slotRestrictTimesClicked(bool on)
{
    m_timeRow->setEnabled(on);
    m_timesOutside->setEnabled(on);
}

void FilterEditor::slotRestrictDatesClicked(bool on)
{
    m_dateRow->setEnabled(on);
    m_datesOutside->setEnabled(on);
}

// Keeps the range in order by moving its other end: with an end of 5 May, choosing 10 May as start
// moves the end to 10 May. If that calls slotToDateChanged() in turn, the dates are equal by then
// and it stops.
void FilterEditor::slotFromDateChanged()
{
    if (m_toDate->date() < m_fromDate->date())
        m_toDate->setDate(m_fromDate->date());
}

void FilterEditor::slotToDateChanged()
{
    if (m_toDate->date() < m_fromDate->date())
        m_fromDate->setDate(m_toDate->date());
}

void FilterEditor::slotFromTimeChanged()
{
    if (m_toTime->editor->time() < m_fromTime->editor->time())
        m_toTime->editor->setTime(m_fromTime->editor->time());
}

// The end just chosen stands: with a start of 22:00, an end of 06:00 pulls the start back to
// 06:00, so the pair does not wrap past midnight.
void FilterEditor::slotToTimeChanged()
{
    if (m_toTime->editor->time() < m_fromTime->editor->time())
        m_fromTime->editor->setTime(m_toTime->editor->time());
}

void FilterEditor::slotExpiryChanged(int index)
{
    // Rows 1 and 2 are kinds 2 and 3, the ones that use an age and a unit.
    const bool counted = index == 1 || index == 2;
    m_age->setEnabled(counted);
    m_unit->setEnabled(counted);
    if (counted && m_age->value() == 0) {
        m_age->setValue(7);
        m_unit->setCurrentIndex(0);
    }
}

void FilterEditor::slotApplyOpenGroups()
{
    m_openGroups->setEnabled(flagBox(FilterSettings::FilterOpeningGroups)->isChecked());
}

void FilterEditor::slotApplyButtonPressed()
{
    const QList<FilterClause> criteria = m_criteria->clauses();
    const QList<FilterAction> actions = m_actions->actions();
    const QList<Group *> openGroups = m_openGroups->groups();
    const QString schedule = scheduleText();
    Filter *filter = nullptr;
    if (m_bound) {
        filter = findFilterById(m_filterId);
        if (!filter) {
            showMessage(1,
                        tr("The filter \"%1\" has been removed meanwhile: nothing was stored.")
                                .arg(m_name->text()),
                        this);
            return;
        }
        // Work starts from a copy of the current settings, so values without a control here, and
        // flag bits without a box, keep what they hold now and not what they held at opening.
        FilterSettings settings = filter->settings();
        settings.setName(m_name->text());
        settings.setFlags(flagsFromBoxes(settings.flags()));
        settings.setExpiryKind(choiceCodeOf(m_expiry));
        settings.setAge(m_age->value());
        settings.setIntervalUnit(choiceCodeOf(m_unit));
        settings.setCriteria(criteria);
        settings.setActions(actions);
        settings.setOpenGroups(openGroups);
        settings.setSchedule(schedule);
        filter->setSettings(settings);
        setFiltersDirty(true);
        filterManagerFilterChanged(filter);
    } else {
        filter = new Filter(0, m_name->text(), choiceCodeOf(m_expiry), choiceCodeOf(m_unit),
                            m_age->value(), 0, 0, 0, criteria, actions, {}, flagsFromBoxes(0),
                            schedule);
        // From here on the editor is bound, so another Apply updates this filter and does not
        // create a second one.
        m_filterId = filter->id();
        m_bound = true;
        filter->mutableSettings().setOpenGroups(openGroups);
    }
    // Reached on both paths, after the filter holds its new flags. The message appears just when
    // global logging was off, so a later Apply stays silent while it remains on.
    if (filter->hasFlag(FilterSettings::FilterLog) && !configBool(Cfg::EnableLogging)) {
        setConfigBool(Cfg::EnableLogging, true, false);
        showMessage(1,
                    tr("Filter logging requires global logging to be enabled.\n%1 has enabled "
                       "this for you.")
                            .arg(productName()),
                    this);
    }
}
