/*
 * Builds the frame the calendar views share and keeps date picker and grid on the same dates. A
 * day clicked in the picker reaches the grid through goToDate, and the grid's currentChanged and
 * rangeChanged set the picker in return. Until setGrid has run there is no grid, and goToDate and
 * sendUpdate do nothing. Hosts enter a shared list when built and leave it when destroyed, which
 * is how refreshCalendarWidgets finds them.
 */
#include "calendar/views/CalendarWidget.h"

#include "calendar/dialogs/TaskPad.h"
#include "events/CalendarTime.h"
#include "calendar/views/CalendarGrid.h"
#include "calendar/views/DatePicker.h"
#include "widgets/kQHBoxWidget.h"

namespace {

QList<CalendarWidget *> &hostList()
{
    // Created on first use, so the order in which statics start up does not matter.
    static QList<CalendarWidget *> hosts;
    return hosts;
}

} // namespace

CalendarWidget::CalendarWidget(QWidget *parent) : kQVBoxWidget(parent)
{
    m_contentRow = new kQHBoxWidget(this);
    addWidget(m_contentRow);
    auto *sideColumn = new kQVBoxWidget(m_contentRow);
    m_contentRow->addWidget(sideColumn);

    m_datePicker = new DatePicker(calendarToday(), true, true, sideColumn);
    sideColumn->addWidget(m_datePicker);
    connect(m_datePicker, &DatePicker::dateClicked, this,
            qOverload<QDate>(&CalendarWidget::goToDate));

    m_taskPad = new TaskPad(sideColumn);
    sideColumn->addWidget(m_taskPad);
    connect(m_taskPad, &QTreeWidget::itemSelectionChanged, this,
            &CalendarWidget::selectionChanged);

    hostList().append(this);
}

CalendarWidget::~CalendarWidget()
{
    hostList().removeAll(this);
}

const QList<CalendarWidget *> &CalendarWidget::openCalendarWidgets()
{
    return hostList();
}

void CalendarWidget::setGrid(CalendarGrid *grid, QWidget *gridPart)
{
    m_grid = grid;
    m_contentRow->addWidget(gridPart, 1);
    // Keys given to the view reach the grid whichever host it stands in.
    setFocusProxy(grid);
    // setDate emits no signal, so the grid's news does not come back as a click.
    connect(grid, &CalendarGrid::currentChanged, m_datePicker, &DatePicker::setDate);
    // The window's status line first, then the picker.
    connect(grid, &CalendarGrid::rangeChanged, this, &CalendarWidget::rangeChanged);
    connect(grid, &CalendarGrid::rangeChanged, this, &CalendarWidget::slotRangeChanged);
    connect(grid, &CalendarGrid::selectionChanged, this, &CalendarWidget::selectionChanged);
}

void CalendarWidget::goToDate(QDate date, bool recentre)
{
    if (m_grid)
        m_grid->goToDate(date, recentre);
}

void CalendarWidget::goToDate(QDate date)
{
    goToDate(date, false);
}

void CalendarWidget::slotRangeChanged(QDate first, QDate last)
{
    // For 1 to 7 May daysTo gives 6, half of it 3, and the picker lands on the 4th.
    m_datePicker->setDate(first.addDays(first.daysTo(last) / 2));
}

void CalendarWidget::sendUpdate()
{
    if (m_grid)
        m_grid->sendUpdate();
}

void refreshCalendarWidgets()
{
    // A copy, so hosts opened or closed during the loop cannot invalidate its iterators.
    const QList<CalendarWidget *> hosts = CalendarWidget::openCalendarWidgets();
    for (CalendarWidget *host : hosts) {
        if (CalendarGrid *grid = host->grid())
            grid->resetLayout();
        // The picker's blue days follow the entries too.
        host->datePicker()->setDate(host->datePicker()->date());
    }
}
