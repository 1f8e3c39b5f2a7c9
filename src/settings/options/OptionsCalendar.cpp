// The "Calendar" page: the working times of each day of the week, which
// the calendar's day and week views shade.

#include "settings/ConfigDialog.h"

#include "settings/options/WorkTimes.h"
#include "widgets/DateEdit.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQGroupBox.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>

// Turns the stored working-time string into seven editable rows and back again. parseWorkTimes
// gives one entry per day, the build loop puts it into widgets kept in m_workDays, and
// applyCalendar reads those widgets into a new week for formatWorkTimes. The page must be built
// before applyCalendar runs, as that follows the row pointers without a test.
void ConfigDialog::buildCalendarPage()
{
    QBoxLayout *page = addPage(tr("Calendar"), 100);
    auto *box = new kQGroupBox(tr("Working Times"));
    auto *grid = new kQGridWidget(5, box);
    const WorkWeek week = parseWorkTimes(configString(Cfg::CalendarWorkTimes));
    const QLocale locale;
    for (int day = 0; day < 7; ++day) {
        WorkDayRow &row = m_workDays[day];
        const WorkDay &times = week[day];
        // QLocale counts Monday as 1 and Sunday as 7, so index 0 is Monday and index 6 is Sunday.
        row.day = new QCheckBox(locale.dayName(day + 1, QLocale::LongFormat), grid);
        row.start = new TimeEdit(times.start.isValid() ? times.start : QTime(0, 0), grid);
        row.end = new TimeEdit(times.end.isValid() ? times.end : QTime(0, 0), grid);
        // No widget shows this flag; the row carries it so that applyCalendar can hand it back.
        row.endsAtMidnight = times.endsAtMidnight;
        auto *startLabel = new QLabel(tr("Start:"), grid);
        auto *endLabel = new QLabel(tr("End:"), grid);
        startLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        endLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QWidget *widget :
             {static_cast<QWidget *>(row.start), static_cast<QWidget *>(row.end),
              static_cast<QWidget *>(startLabel), static_cast<QWidget *>(endLabel)}) {
            // Set by hand because toggled fires only on a change: a day off leaves the new box
            // unchecked, so no signal would disable its fields.
            widget->setEnabled(times.working);
            connect(row.day, &QCheckBox::toggled, widget, &QWidget::setEnabled);
        }
        row.day->setChecked(times.working);
        grid->addWidget(row.day);
        grid->addWidget(startLabel);
        grid->addWidget(row.start);
        grid->addWidget(endLabel);
        grid->addWidget(row.end);
    }
    box->addWidget(grid);
    page->addWidget(box);
}

void ConfigDialog::applyCalendar()
{
    WorkWeek week;
    for (int day = 0; day < 7; ++day) {
        const WorkDayRow &row = m_workDays[day];
        week[day] = WorkDay{row.day->isChecked(), row.start->editor->time(),
                            row.end->editor->time(), row.endsAtMidnight};
    }
    setConfigString(Cfg::CalendarWorkTimes, formatWorkTimes(week));
}
