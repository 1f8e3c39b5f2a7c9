#include "calendar/views/CalendarGrid.h"

#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "app/Config.h"
#include "calendar/dialogs/EventEditor.h"
#include "events/CalendarTime.h"
#include "widgets/MsgBox.h"
#include "widgets/kQPopupMenu.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// The bit of DisabledConfirmations that turns the question before deleting
// a calendar entry off.
constexpr int kDeleteEventConfirmation = 0x80000;

// One notch of a classic mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

enum MenuId { PropertiesItem = 1, DeleteItem = 2, NewEventItem = 3 };

} // namespace

CalendarGrid::CalendarGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    m_currentDate = calendarToday();
    m_firstDate = recentredOrigin(m_currentDate);
    m_gridFont = font();
    if (m_gridFont.pointSize() > 9)
        m_gridFont.setPointSize(m_gridFont.pointSize() - 2);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setRange(0, 0);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CalendarGrid::sendUpdate);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &CalendarGrid::scrollBarActionTriggered);
}

CalendarGrid::~CalendarGrid()
{
    // The records point into the layout: drop them first.
    m_hitRecords.clear();
    m_days.clear();
}

QDate CalendarGrid::mondayOnOrBefore(const QDate &date)
{
    return date.addDays(1 - date.dayOfWeek());
}

int CalendarGrid::weeksFrom(const QDate &from, const QDate &date)
{
    const qint64 days = from.daysTo(date);
    return int(days >= 0 ? days / 7 : -((6 - days) / 7));
}

QDate CalendarGrid::recentredOrigin(const QDate &date)
{
    return mondayOnOrBefore(QDate(date.year() - 1, date.month(), 1));
}

void CalendarGrid::setGridSize(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
}

CalendarEntry *CalendarGrid::selectedEntry() const
{
    if (!m_selection.entry)
        return nullptr;
    if (m_selection.birthday)
        return m_birthdays.contains(m_selection.entry) ? m_selection.entry : nullptr;
    // The pointer is not followed before the list is found to hold it: the
    // entry may have been deleted by another window since it was picked.
    if (!calendarEntries().contains(m_selection.entry))
        return nullptr;
    return m_selection.entry->id() == m_selection.id ? m_selection.entry : nullptr;
}

bool CalendarGrid::selectionIsBirthday() const
{
    return m_selection.entry && m_selection.birthday;
}

bool CalendarGrid::isSelected(const CalendarEntry *entry) const
{
    // Called for entries being drawn, which are alive; the id keeps an
    // entry made later at a freed address from looking selected.
    return entry && entry == m_selection.entry
           && (m_selection.birthday || entry->id() == m_selection.id);
}

void CalendarGrid::select(CalendarOccurrence *occurrence)
{
    m_selection = Selection();
    if (!occurrence)
        return;
    m_selection.entry = occurrence->entry;
    m_selection.id = occurrence->entry->id();
    m_selection.birthday = occurrence->ownsEntry;
}

void CalendarGrid::goToDate(const QDate &date, bool recentre)
{
    if (!date.isValid())
        return;
    m_currentDate = date;
    showDate(m_currentDate, recentre);
    emit currentChanged(m_currentDate);
    const auto [first, last] = visibleRange();
    emit rangeChanged(first, last);
}

std::pair<QDate, QDate> CalendarGrid::visibleRange() const
{
    if (m_columns == 1)
        return {m_firstDate, m_firstDate};
    if (m_columns == 2)
        return {m_firstDate, m_firstDate.addDays(6)};
    const QDate first = m_firstDate.addDays(7 * verticalScrollBar()->value());
    return {first, first.addDays(7 * m_rows - 1)};
}

void CalendarGrid::sendUpdate()
{
    const auto [first, last] = visibleRange();
    emit rangeChanged(first, last);
}

void CalendarGrid::scrollBarActionTriggered(int action)
{
    if (action == QAbstractSlider::SliderSingleStepAdd)
        slotScrollNextLine();
    else if (action == QAbstractSlider::SliderSingleStepSub)
        slotScrollPrevLine();
}

QSize CalendarGrid::sizeHint() const
{
    const QFontMetrics metrics(m_gridFont);
    const int width = (metrics.horizontalAdvance(tr("99 September 9999")) + 8) * m_columns;
    return QSize(width, (width / (4 * m_columns)) * m_rows * 3);
}

bool CalendarGrid::isContinuingDay(const QDate &date) const
{
    const int weekday = date.dayOfWeek();
    if (m_columns == 6)
        return weekday >= 2 && weekday <= 6;
    if (m_columns == 2)
        return weekday == 2 || weekday == 4;
    return false;
}

// Events ------------------------------------------------------------------

bool CalendarGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint point = viewport()->mapFrom(this, help->pos());
        const QString text = toolTipTextAt(point);
        // Subjects and names are the user's text: shown as typed, never
        // as markup.
        QToolTip::showText(help->globalPos(),
                           text.isEmpty() ? QString()
                                          : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap),
                           viewport());
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool CalendarGrid::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return viewportMousePressEvent(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return viewportMouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
    case QEvent::Paint: {
        QPainter painter(viewport());
        painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), palette().brush(QPalette::Mid));
        paintCells(painter);
        return true;
    }
    case QEvent::Resize:
        return viewportResizeEvent(static_cast<QResizeEvent *>(event));
    case QEvent::Wheel:
        return viewportWheelEvent(static_cast<QWheelEvent *>(event));
    case QEvent::ContextMenu:
        return viewportContextMenuEvent(static_cast<QContextMenuEvent *>(event));
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipTextAt(help->pos());
        QToolTip::showText(help->globalPos(),
                           text.isEmpty() ? QString()
                                          : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap),
                           viewport());
        return true;
    }
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void CalendarGrid::keyPressEvent(QKeyEvent *event)
{
    // The Delete key deletes the selected entry in every key scheme, as
    // the Delete command's own shortcut does (Ctrl+D in some schemes).
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        deleteSelected();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CalendarGrid::goByKey(QKeyEvent *event, QDate (*target)(int key, const QDate &from))
{
    const QDate date = target(event->key(), m_currentDate);
    if (!date.isValid())
        return false;
    event->accept();
    goToDate(date, false);
    return true;
}

bool CalendarGrid::viewportResizeEvent(QResizeEvent *)
{
    return false;
}

bool CalendarGrid::viewportMousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return true;
    const QPoint point = event->position().toPoint();
    select(itemAt(point));
    setFocus(Qt::MouseFocusReason);
    const QDate date = dateAt(point);
    if (date.isValid())
        m_currentDate = date;
    viewport()->update();
    emit selectionChanged();
    return true;
}

bool CalendarGrid::viewportMouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return true;
    const QPoint point = event->position().toPoint();
    if (CalendarOccurrence *occurrence = itemAt(point))
        openEditorFor(occurrence->entry, occurrence->ownsEntry);
    else
        openNewEventEditor(dateAt(point));
    return true;
}

bool CalendarGrid::viewportContextMenuEvent(QContextMenuEvent *event)
{
    const QPoint point = event->pos();
    select(itemAt(point));
    viewport()->update();
    emit selectionChanged();
    const QDate date = dateAt(point);

    QPointer<CalendarGrid> self(this);
    // On the heap: the grid may go while the menu runs, and its children
    // with it.
    QPointer<kQPopupMenu> menu = new kQPopupMenu(this);
    menu->insertItem(tr("&New Event..."), NewEventItem);
    menu->insertItem(tr("&Properties..."), PropertiesItem);
    menu->addSeparator();
    menu->insertItem(tr("&Delete"), DeleteItem);
    const CalendarEntry *selected = selectedEntry();
    menu->setItemEnabled(PropertiesItem, selected != nullptr);
    menu->setItemEnabled(DeleteItem,
                         selected && !m_selection.birthday && !selected->hasMessageLink());
    const int chosen = menu->exec(QCursor::pos());
    if (!self)
        return true;
    delete menu;
    switch (chosen) {
    case PropertiesItem:
        showSelectedProperties();
        break;
    case DeleteItem:
        deleteSelected();
        break;
    case NewEventItem:
        openNewEventEditor(date);
        break;
    default:
        break;
    }
    return true;
}

bool CalendarGrid::viewportWheelEvent(QWheelEvent *event)
{
    event->accept();
    m_wheelRemainder += event->angleDelta().y();
    const int steps = -(m_wheelRemainder / kWheelNotch);
    m_wheelRemainder %= kWheelNotch;
    if (steps == 0)
        return true;
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    // Past either end the origin moves by one row, whatever the number of
    // notches: the bar's window of weeks follows the user.
    const int unit = m_rows == 1 ? 1 : 7;
    if (value + steps < 0)
        m_firstDate = m_firstDate.addDays(-unit);
    else if (value + steps > bar->maximum())
        m_firstDate = m_firstDate.addDays(unit);
    bar->setValue(value + steps);
    viewport()->update();
    sendUpdate();
    return true;
}

// Hit testing and tool tips ---------------------------------------------

void CalendarGrid::addHitRecord(CalendarOccurrence *occurrence, const QRect &rect,
                                const QDate &cellDate)
{
    m_hitRecords.push_back(HitRecord{occurrence, rect, cellDate});
}

CalendarOccurrence *CalendarGrid::itemAt(const QPoint &point) const
{
    const QDate date = dateAt(point);
    // Lanes below a short cell are drawn clipped but still recorded: the
    // date under the pointer keeps them from matching a click elsewhere.
    for (auto it = m_hitRecords.rbegin(); it != m_hitRecords.rend(); ++it)
        if (it->cellDate == date && it->rect.contains(point))
            return it->occurrence;
    return nullptr;
}

QString CalendarGrid::toolTipTextAt(const QPoint &point) const
{
    const QDate date = dateAt(point);
    const CalendarOccurrence *occurrence = itemAt(point);
    if (!occurrence)
        return QString();
    const QRect cell = cellRect(date);
    const QString full = entryLabel(*occurrence, date, cell, true);
    return full != entryLabel(*occurrence, date, cell, false) ? full : QString();
}

// Editing and deleting ----------------------------------------------------

bool CalendarGrid::isRegularEditable(const CalendarEntry *entry) const
{
    return entry && !entry->hasMessageLink();
}

void CalendarGrid::openEditorFor(CalendarEntry *entry, bool birthday)
{
    if (birthday) {
        // The contact is looked up by id: it may have been deleted while
        // its birthday was shown.
        if (Contact *contact = findContactById(birthdayContactId(entry)))
            (new ContactEditor(contact, nullptr, this))->show();
        return;
    }
    if (isRegularEditable(entry))
        (new EventEditor(entry, this))->show();
}

void CalendarGrid::openNewEventEditor(const QDate &date)
{
    if (date.isValid())
        (new EventEditor(false, wallClock(date, QTime(0, 0)), this))->show();
}

void CalendarGrid::showSelectedProperties()
{
    if (CalendarEntry *entry = selectedEntry())
        openEditorFor(entry, m_selection.birthday);
}

void CalendarGrid::deleteSelected()
{
    CalendarEntry *entry = selectedEntry();
    if (!entry || m_selection.birthday)
        return;
    const Selection asked = m_selection;
    bool remove = true;
    bool dontAsk = false;
    if (!(configInt(Cfg::DisabledConfirmations) & kDeleteEventConfirmation)) {
        QPointer<CalendarGrid> self(this);
        remove = MsgBox::ask(
                this, tr("Please confirm that you wish to delete the event '%1'.").arg(entry->subject()),
                tr("&Delete"), tr("Do&n't Delete"), tr("Don't ask me this again"), &dontAsk, 2);
        if (dontAsk)
            setConfigInt(Cfg::DisabledConfirmations,
                         configInt(Cfg::DisabledConfirmations) | kDeleteEventConfirmation, false);
        if (!self)
            return;
    }
    if (!remove)
        return;
    // The question ran a modal loop: another window may have deleted the
    // entry meanwhile, so it is looked up again rather than trusted.
    if (!calendarEntries().contains(asked.entry) || asked.entry->id() != asked.id)
        return;
    if (m_selection.entry == asked.entry)
        m_selection = Selection();
    delete asked.entry;
    emit selectionChanged();
}

void CalendarGrid::resetLayout()
{
    const bool hadSelection = m_selection.entry != nullptr;
    if (m_selection.birthday || !selectedEntry())
        m_selection = Selection();
    m_hitRecords.clear();
    m_birthdays.clear();
    m_days.clear();
    viewport()->update();
    if (hadSelection && !m_selection.entry)
        emit selectionChanged();
}
