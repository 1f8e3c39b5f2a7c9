// The editor's "Recurrence" page: the pattern and the duration of a
// recurring entry, read from and written to the entry's rule and duration
// texts (their grammar is in calendar/store/RecurrenceRule.h).

#include "calendar/dialogs/EventEditor.h"

#include "events/CalendarTime.h"
#include "widgets/DateEdit.h"
#include "widgets/kQGridWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The lower bound of 1 means the page cannot write an interval of 0. setValue clamps to the same
// range, so a stored "D400" put into the day box, whose maximum is 366, shows 366.
QSpinBox *intervalBox(int maximum, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setRange(1, maximum);
    return box;
}

// The group makes its buttons exclusive but does not own them; the parent does.
QRadioButton *groupRadio(const QString &text, QButtonGroup *group, QWidget *parent)
{
    auto *radio = new QRadioButton(text, parent);
    group->addButton(radio);
    return radio;
}

// A row of controls, left-aligned.
void addRow(QVBoxLayout *layout, std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    layout->addLayout(row);
}

// A number of a stored text; what does not read as one counts as 0, which
// the spin box it goes into raises to its minimum.
int storedNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// The wording of the duration rows is picked here once from m_isTask, so that must be set before
// the page is built. The signals are connected last, after the default rows are checked.
QWidget *EventEditor::makeRecurrencePage()
{
    auto *page = new QWidget(m_tabs);
    auto *layout = new QVBoxLayout(page);

    auto *patternBox = new QGroupBox(tr("Recurrence Pattern"), page);
    auto *patternRows = new QVBoxLayout(patternBox);
    // Exclusive by default: checking one row's button unchecks the others, which is why the slots
    // below need no more than setChecked(true).
    m_patternGroup = new QButtonGroup(this);

    m_daily = groupRadio(tr("&Every"), m_patternGroup, patternBox);
    m_dayInterval = intervalBox(366, patternBox);
    addRow(patternRows, {m_daily, m_dayInterval, new QLabel(tr("day(s)"), patternBox)});

    m_weekly = groupRadio(tr("E&very"), m_patternGroup, patternBox);
    m_weekInterval = intervalBox(52, patternBox);
    addRow(patternRows, {m_weekly, m_weekInterval,
                     new QLabel(tr("week(s), on the following days:"), patternBox)});
    auto *days = new kQGridWidget(7, patternBox);
    const QStringList dayNames{tr("&Mon"), tr("&Tue"), tr("&Wed"), tr("Th&u"),
                               tr("&Fri"), tr("&Sat"), tr("Su&n")};
    for (int day = 0; day < 7; ++day)
        m_weekdays[day] = new QCheckBox(dayNames.at(day), days);
    // Monday to Friday indented by one cell, Saturday and Sunday below
    // Monday and Tuesday.
    days->addWidget(new QWidget(days));
    for (int day = 0; day < 5; ++day)
        days->addWidget(m_weekdays[day]);
    // The first blank fills the seventh cell of the top row and the second indents the next row.
    // Counting cells from 0, Monday is in cell 1 and Saturday in cell 8, right below it.
    days->addWidget(new QWidget(days));
    days->addWidget(new QWidget(days));
    days->addWidget(m_weekdays[5]);
    days->addWidget(m_weekdays[6]);
    patternRows->addWidget(days);

    m_sameDate = groupRadio(tr("On the same &date every"), m_patternGroup, patternBox);
    m_sameDateInterval = intervalBox(120, patternBox);
    addRow(patternRows, {m_sameDate, m_sameDateInterval, new QLabel(tr("month(s)"), patternBox)});

    m_ordinalDate = groupRadio(tr("&On the"), m_patternGroup, patternBox);
    m_ordinal = new QComboBox(patternBox);
    // The positions in this list and the next are what recurrenceText stores, so their order is
    // part of the rule format. With "second" at 1 and "weekday" at 7, the second weekday of every
    // 3 months is "O1/7/3". Reordering or inserting items would change the meaning of stored
    // rules.
    m_ordinal->addItems({tr("first"), tr("second"), tr("third"), tr("fourth"), tr("last")});
    m_ordinalDay = new QComboBox(patternBox);
    m_ordinalDay->addItems({tr("Monday"), tr("Tuesday"), tr("Wednesday"), tr("Thursday"),
                            tr("Friday"), tr("Saturday"), tr("Sunday"), tr("weekday"),
                            tr("weekend day")});
    m_ordinalInterval = intervalBox(120, patternBox);
    auto *every = new QLabel(tr("of ever&y"), patternBox);
    every->setBuddy(m_ordinalInterval);
    addRow(patternRows, {m_ordinalDate, m_ordinal, m_ordinalDay, every, m_ordinalInterval,
                     new QLabel(tr("month(s)"), patternBox)});
    // The row a new entry starts with, and the one that stays chosen when loadRecurrence gets a
    // rule whose first letter it does not know.
    m_sameDate->setChecked(true);
    layout->addWidget(patternBox);

    auto *durationBox = new QGroupBox(tr("Recurrence Duration"), page);
    auto *durationRows = new QVBoxLayout(durationBox);
    m_durationGroup = new QButtonGroup(this);
    m_indefinitely = groupRadio(m_isTask ? tr("This task recurs &indefinitely")
                                         : tr("This event recurs &indefinitely"),
                                m_durationGroup, durationBox);
    addRow(durationRows, {m_indefinitely});
    m_endAfter = groupRadio(m_isTask ? tr("This task &recurs") : tr("This event &recurs"),
                            m_durationGroup, durationBox);
    m_count = intervalBox(1000000, durationBox);
    addRow(durationRows, {m_endAfter, m_count, new QLabel(tr("times"), durationBox)});
    m_endBy = groupRadio(m_isTask ? tr("This task will sto&p recurring after")
                                  : tr("This event will sto&p recurring after"),
                         m_durationGroup, durationBox);
    m_until = new DateEdit(calendarToday(), durationBox);
    addRow(durationRows, {m_endBy, m_until});
    m_indefinitely->setChecked(true);
    layout->addWidget(durationBox);
    layout->addStretch();

    // Changing a value of a row chooses that row; the lists only when the
    // user picks an item.
    connect(m_dayInterval, &QSpinBox::valueChanged, this, &EventEditor::slotDaysChanged);
    connect(m_weekInterval, &QSpinBox::valueChanged, this, &EventEditor::slotWeeksChanged);
    // Unticking a day chooses the weekly row just as ticking one does.
    for (QCheckBox *day : m_weekdays)
        connect(day, &QCheckBox::toggled, this, &EventEditor::slotWeeksChanged);
    connect(m_sameDateInterval, &QSpinBox::valueChanged, this,
            &EventEditor::slotMonthsSameChanged);
    connect(m_ordinalInterval, &QSpinBox::valueChanged, this,
            &EventEditor::slotMonthsDiffChanged);
    connect(m_ordinal, &QComboBox::activated, this, &EventEditor::slotMonthsDiffChanged);
    connect(m_ordinalDay, &QComboBox::activated, this, &EventEditor::slotMonthsDiffChanged);
    connect(m_count, &QSpinBox::valueChanged, this, &EventEditor::slotEndAfterChanged);
    connect(m_until, &DateEdit::dateChanged, this, &EventEditor::slotEndByChanged);
    return page;
}

// The first letter of each text picks the row, and then just that row's controls are set. This
// matters because setValue and setChecked emit the signals connected in makeRecurrencePage:
// filling in another row's value would choose that row instead. An empty or unknown rule leaves
// the pattern as it is, and the repeat box is not touched here.
void EventEditor::loadRecurrence(const QString &rule, const QString &storedDuration)
{
    m_loadedDuration = storedDuration;
    if (rule.startsWith(u'D')) {
        m_daily->setChecked(true);
        // "D3" gives 3; a bare "D" reads as 0 and shows as 1.
        m_dayInterval->setValue(storedNumber(rule.mid(1)));
    } else if (rule.startsWith(u'W')) {
        m_weekly->setChecked(true);
        // "W2D1010000" means every 2 weeks on Monday and Wednesday. A text without exactly this
        // shape still chooses the weekly row but leaves its interval and day boxes as they were.
        static const QRegularExpression weekly(QStringLiteral("W(\\d+)D([01]{7})"));
        const QRegularExpressionMatch match = weekly.match(rule);
        if (match.hasMatch()) {
            m_weekInterval->setValue(storedNumber(match.captured(1)));
            const QString days = match.captured(2);
            // Digit 0 is Monday, matching the order of m_weekdays. The pattern guarantees seven
            // digits, so the index stays in range.
            for (int day = 0; day < 7; ++day)
                m_weekdays[day]->setChecked(days.at(day) == u'1');
        }
    } else if (rule.startsWith(u'M')) {
        m_sameDate->setChecked(true);
        m_sameDateInterval->setValue(storedNumber(rule.mid(1)));
    } else if (rule.startsWith(u'O')) {
        m_ordinalDate->setChecked(true);
        // The three numbers are the position in each list and the interval: "O4/0/2" is the last
        // Monday of every 2 months.
        static const QRegularExpression ordinal(QStringLiteral("O(\\d+)/(\\d+)/(\\d+)"));
        const QRegularExpressionMatch match = ordinal.match(rule);
        if (match.hasMatch()) {
            // Kept inside the lists: a position past their end would be
            // written back as -1.
            m_ordinal->setCurrentIndex(
                    qBound(0, storedNumber(match.captured(1)), m_ordinal->count() - 1));
            m_ordinalDay->setCurrentIndex(
                    qBound(0, storedNumber(match.captured(2)), m_ordinalDay->count() - 1));
            m_ordinalInterval->setValue(storedNumber(match.captured(3)));
        }
    }

    if (storedDuration.startsWith(u'A')) {
        m_endAfter->setChecked(true);
        m_count->setValue(storedNumber(storedDuration.mid(1)));
    } else if (storedDuration.startsWith(u'B')) {
        m_endBy->setChecked(true);
        // "B20250131" yields 2025, 01 and 31; leading zeros do not disturb the decimal reading.
        // "B20250231" matches as well but makes an invalid date.
        static const QRegularExpression until(QStringLiteral("B(\\d{4})(\\d{2})(\\d{2})"));
        const QRegularExpressionMatch match = until.match(storedDuration);
        // A date that names no day shows as none (today, disabled) rather
        // than as an end the user never chose; OK then keeps the stored
        // text.
        const QDate date = match.hasMatch()
                ? QDate(storedNumber(match.captured(1)), storedNumber(match.captured(2)),
                        storedNumber(match.captured(3)))
                : QDate();
        m_until->setDate(date);
    } else {
        // Covers "N", which durationText writes for this row, as well as an empty text or one with
        // another first letter.
        m_indefinitely->setChecked(true);
    }
}

// The buttons are exclusive, so the order of the tests does not matter. The same-date row needs no
// test: it is what remains.
EventEditor::Pattern EventEditor::pattern() const
{
    if (m_daily->isChecked())
        return Pattern::Daily;
    if (m_weekly->isChecked())
        return Pattern::Weekly;
    if (m_ordinalDate->isChecked())
        return Pattern::Ordinal;
    return Pattern::SameDate;
}

EventEditor::Duration EventEditor::duration() const
{
    if (m_endAfter->isChecked())
        return Duration::Count;
    if (m_endBy->isChecked())
        return Duration::Until;
    return Duration::Indefinitely;
}

// The inverse of loadRecurrence: the letters, separators and digit order must stay in step with
// what is parsed there. Without the repeat box ticked the result is empty, whatever the page
// shows.
QString EventEditor::recurrenceText() const
{
    if (!m_repeat->isChecked())
        return QString();
    switch (pattern()) {
    case Pattern::Daily:
        return u'D' + QString::number(m_dayInterval->value());
    case Pattern::Weekly: {
        // One digit per box, ticked or not, because loadRecurrence accepts exactly seven. Tuesday
        // and Sunday every week give "W1D0100001"; with no day ticked the digits are all 0.
        QString days;
        for (const QCheckBox *day : m_weekdays)
            days += day->isChecked() ? u'1' : u'0';
        return u'W' + QString::number(m_weekInterval->value()) + u'D' + days;
    }
    case Pattern::Ordinal:
        // Both indexes are at least 0 here: the lists are filled when the page is built, and
        // loadRecurrence keeps stored positions inside them.
        return u'O' + QString::number(m_ordinal->currentIndex()) + u'/'
                + QString::number(m_ordinalDay->currentIndex()) + u'/'
                + QString::number(m_ordinalInterval->value());
    case Pattern::SameDate:
        // Leaves the switch for the return below it, which thus also ends the function for a value
        // with no case.
        break;
    }
    return u'M' + QString::number(m_sameDateInterval->value());
}

// Gives "A5" for five times, "B20250131" for an end date and "N" for no end. Unlike recurrenceText
// it does not look at the repeat box, so a duration comes back even when there is no rule.
QString EventEditor::durationText() const
{
    switch (duration()) {
    case Duration::Count:
        return u'A' + QString::number(m_count->value());
    case Duration::Until: {
        const QDate date = m_until->date();
        // No date only after a stored one that names no day: kept as read.
        if (date.isNull())
            return m_loadedDuration;
        return u'B' + date.toString(QStringLiteral("yyyyMMdd"));
    }
    case Duration::Indefinitely:
        break;
    }
    return QStringLiteral("N");
}

// Like the slots below, this also runs when loadRecurrence changes a value. The row is already
// checked by then, so the call changes nothing.
void EventEditor::slotEndAfterChanged()
{
    m_endAfter->setChecked(true);
}

void EventEditor::slotEndByChanged()
{
    m_endBy->setChecked(true);
}

void EventEditor::slotDaysChanged()
{
    m_daily->setChecked(true);
}

// Shared by the interval box and the seven day boxes.
void EventEditor::slotWeeksChanged()
{
    m_weekly->setChecked(true);
}

void EventEditor::slotMonthsSameChanged()
{
    m_sameDate->setChecked(true);
}

// Shared by the interval box, where a change made by code counts too, and the two lists, where a
// user's pick is needed.
void EventEditor::slotMonthsDiffChanged()
{
    m_ordinalDate->setChecked(true);
}
