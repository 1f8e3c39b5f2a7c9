#pragma once

#include "events/CalendarEntry.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QRect>

#include <map>
#include <utility>
#include <vector>

class QContextMenuEvent;
class QMouseEvent;
class QPainter;
class QResizeEvent;
class QWheelEvent;

// Where the last paint drew one occurrence: hit testing finds the record
// drawn last first, and only for the date of the cell under the pointer.
struct HitRecord
{
    CalendarOccurrence *occurrence = nullptr; // owned by the grid's day layout
    QRect rect; // viewport coordinates, edges included
    QDate cellDate;
};

// The scrolling table of day cells on which the calendar window shows its
// events: the base of the day, week and month grids. It draws everything
// itself on its viewport, keeps the current date and the entry picked with
// the mouse, and lays each painted date out once into lanes (the vertical
// places inside a cell), adding the address book's birthdays as
// pseudo-entries made only for display.
//
// The layout is a cache of the calendar: any change of an entry or a
// contact reaches the grid as resetLayout. It is also bounded: a paint
// drops the dates far from the shown range, so scrolling through years
// keeps the memory flat.
class CalendarGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CalendarGrid(QWidget *parent);
    ~CalendarGrid() override;

    QDate currentDate() const { return m_currentDate; }
    // The scroll origin: the top-left date at scroll value 0.
    QDate firstDate() const { return m_firstDate; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // The font of every text the grid draws and measures.
    QFont gridFont() const { return m_gridFont; }

    // The entry picked last, looked up again on every call: null when there
    // is none or when it was deleted meanwhile. May be a birthday
    // pseudo-entry of the layout.
    CalendarEntry *selectedEntry() const;
    // True when the selection is a birthday pseudo-entry.
    bool selectionIsBirthday() const;

    // Makes the date current and visible, then tells currentChanged and
    // rangeChanged.
    void goToDate(const QDate &date, bool recentre);
    // First and last date shown.
    std::pair<QDate, QDate> visibleRange() const;

    // Deletes the selected entry after the confirmation (none for a
    // birthday).
    void deleteSelected();
    // Opens the editor of the selected entry, or the contact of a birthday.
    void showSelectedProperties();
    // Forgets the day layout after the calendar or the address book changed.
    void resetLayout();

    QSize sizeHint() const override;

    // Day layout ----------------------------------------------------------
    // Lays the date out unless it is already.
    void layoutDay(const QDate &date);
    // The highest lane used on the date: -1 for none, -2 when the date is
    // not laid out.
    int highestLane(const QDate &date) const;
    // The occurrence in the lane on the date, or null.
    CalendarOccurrence *laneOccurrence(const QDate &date, int lane) const;
    // How many dates the layout holds.
    int laidOutDayCount() const { return int(m_days.size()); }
    // The text of the occurrence drawn in the cell of cellDate: fitted to
    // the rectangle's width in the grid font, or, with full, whole.
    QString entryLabel(const CalendarOccurrence &occurrence, const QDate &cellDate,
                       const QRect &rect, bool full) const;
    // The id of the contact whose birthday the pseudo-entry shows, 0 for
    // any other entry.
    quint32 birthdayContactId(const CalendarEntry *entry) const;

    // The occurrence drawn at the viewport point by the last paint, or null.
    CalendarOccurrence *itemAt(const QPoint &point) const;
    const std::vector<HitRecord> &hitRecords() const { return m_hitRecords; }
    // The full label when the one drawn at the point is shortened, else
    // empty: what the tool tip shows, as plain text.
    QString toolTipTextAt(const QPoint &point) const;

    // Geometry, in viewport coordinates.
    virtual QDate dateAt(const QPoint &point) const = 0;
    virtual QRect cellRect(const QDate &date) const = 0;
    virtual QString dayLabel(const QDate &date) const = 0;

signals:
    void currentChanged(QDate date);
    void rangeChanged(QDate first, QDate last);
    void selectionChanged();

public slots:
    virtual void slotScrollNextLine() = 0;
    virtual void slotScrollPrevLine() = 0;
    void scrollBarActionTriggered(int action);
    void sendUpdate();

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    virtual void showDate(const QDate &date, bool recentre) = 0;
    virtual bool viewportResizeEvent(QResizeEvent *event);
    virtual void paintCell(QPainter &painter, const QDate &date, int x, int y, int w, int h,
                           const QString &label);
    virtual bool viewportMousePressEvent(QMouseEvent *event);
    virtual bool viewportMouseDoubleClickEvent(QMouseEvent *event);
    virtual bool viewportContextMenuEvent(QContextMenuEvent *event);
    virtual bool viewportWheelEvent(QWheelEvent *event);
    virtual void paintCells(QPainter &painter);

    // For the subclasses' constructors.
    void setGridSize(int rows, int columns);
    void setFirstDate(const QDate &date) { m_firstDate = date; }
    // Moves the key's target date into view: the subclasses' key tables
    // end here. False for a key no table holds.
    bool goByKey(QKeyEvent *event, QDate (*target)(int key, const QDate &from));

    // A weekday on which an all-day bar may run on from the cell to its
    // left in this grid.
    bool isContinuingDay(const QDate &date) const;
    bool isSelected(const CalendarEntry *entry) const;
    // The colour of the entry's category, black without one.
    static QColor entryColour(const CalendarEntry &entry);
    void addHitRecord(CalendarOccurrence *occurrence, const QRect &rect, const QDate &cellDate);
    // The first day of date's month one year back, moved back to a Monday:
    // the origin a recentred month or a new grid starts from.
    static QDate recentredOrigin(const QDate &date);
    static QDate mondayOnOrBefore(const QDate &date);
    // Whole weeks from from to date, rounded down (negative before from).
    static int weeksFrom(const QDate &from, const QDate &date);

private:
    // A label as the last paint fitted it, with everything of the entry it
    // was made from: an entry changed without a reset of the layout still
    // gets a fresh label.
    struct PaintedLabel
    {
        int width = -1; // none yet
        bool allDay = false;
        QString subject;
        QString location;
        QDateTime start;
        QDateTime end;
        QString text;
    };
    struct DayLayout
    {
        int highestLane = -1;
        std::vector<CalendarOccurrence *> lanes; // null where a lane is free
        OccurrenceList owned;
        std::vector<PaintedLabel> labels; // by lane, filled as lanes are painted
    };
    struct Birthday
    {
        quint32 contactId = 0;
        QString name;
        QDate birthDate;
        QDate shownOn; // the date whose layout owns the pseudo-entry
    };
    // The selected entry held without trusting the pointer: a regular
    // entry counts only while it is still in calendarEntries() under the
    // same id, a birthday only while its layout is kept.
    struct Selection
    {
        CalendarEntry *entry = nullptr;
        quint32 id = 0;
        bool birthday = false;
    };

    void select(CalendarOccurrence *occurrence);
    static void placeInLane(DayLayout &day, int lane, CalendarOccurrence *occurrence);
    static int firstFreeLane(const DayLayout &day);
    void placeBirthdays(DayLayout &day, const QList<Birthday> &birthdays);
    // Whether the date's layout holds an occurrence of the entry in the lane.
    bool laneHolds(const QDate &date, int lane, const CalendarEntry *entry) const;
    // Drops the dates far outside the shown range with what they own.
    void trimLayout();
    std::map<QDate, DayLayout>::iterator dropDay(std::map<QDate, DayLayout>::iterator it);
    void openEditorFor(CalendarEntry *entry, bool birthday);
    void openNewEventEditor(const QDate &date);
    bool isRegularEditable(const CalendarEntry *entry) const;
    QString fitted(const QString &text, int width) const;
    // entryLabel fitted to the width, kept with the day: every scroll step
    // repaints all shown cells, and fitting texts costs more than drawing
    // them.
    const QString &paintedLabel(DayLayout &day, int lane, const QDate &cellDate,
                                const QRect &rect);

    QDate m_firstDate;
    QDate m_currentDate;
    Selection m_selection;
    QFont m_gridFont;
    int m_rows = 1;
    int m_columns = 1;
    std::map<QDate, DayLayout> m_days;
    std::vector<HitRecord> m_hitRecords; // in painting order; searched from the back
    QHash<const CalendarEntry *, Birthday> m_birthdays; // the layout's pseudo-entries
    // Wheel rotation not yet making a whole notch: high-resolution wheels
    // and touchpads send small deltas that only add up to one.
    int m_wheelRemainder = 0;
    // Today as the paint in progress sees it: asked once a paint, not once
    // a cell.
    QDate m_paintToday;
};
