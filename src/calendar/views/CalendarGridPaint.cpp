// The painting of CalendarGrid: the walk over the cell table and the cell of
// the week and month grids.

#include "calendar/views/CalendarGrid.h"

#include "events/CalendarTime.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

void CalendarGrid::paintCells(QPainter &painter)
{
    m_hitRecords.clear();
    trimLayout();
    m_paintToday = calendarToday();
    const double rowHeight = double(viewport()->height()) / m_rows;
    const double colWidth = double(viewport()->width()) / m_columns;
    const int value = verticalScrollBar()->value();
    QDate date;
    if (m_columns == 6)
        date = m_firstDate.addDays(7 * value);
    else if (m_columns == 1)
        date = m_firstDate;
    else
        date = m_firstDate.addDays((value % m_rows) * m_columns + 7 * (value / m_rows));

    for (int i = 0; i < m_rows; ++i) {
        const int top = int(i * rowHeight);
        const int h = int((i + 1) * rowHeight) - top;
        for (int j = 0; j < m_columns; ++j) {
            const int left = int(j * colWidth);
            int w = int((j + 1) * colWidth) - left;
            if (m_columns != 1 && date.dayOfWeek() == 6) {
                // Saturday above Sunday in one cell.
                paintCell(painter, date, left, top, w - 1, h / 2, dayLabel(date));
                date = date.addDays(1);
                paintCell(painter, date, left, top + h / 2, w - 1, h - h / 2, dayLabel(date));
            } else {
                // The last column leaves the viewport's right edge to the grid
                // lines, as every cell leaves its own left edge.
                if (m_columns > 1 && j == m_columns - 1)
                    w -= 1;
                paintCell(painter, date, left, top, w, h, dayLabel(date));
            }
            date = date.addDays(1);
        }
    }
}

void CalendarGrid::paintCell(QPainter &painter, const QDate &date, int x, int y, int w, int h,
                             const QString &label)
{
    layoutDay(date);
    painter.setFont(m_gridFont);
    const QFontMetrics metrics(m_gridFont);
    const int lineHeight = metrics.height() + 1;
    const int laneHeight = lineHeight + 4;
    const QPalette &colours = palette();
    // Months alternate between the two backgrounds.
    const QColor background = colours.color(date.month() % 2 == 0 ? QPalette::Base
                                                                  : QPalette::AlternateBase);

    // One pixel wider and taller than the cell: the background leaves a red
    // frame on all four sides, where other cells show the grid lines.
    if (date == m_paintToday)
        painter.fillRect(x, y, w + 1, h + 1, QColor(Qt::red));
    painter.fillRect(x + 1, y + 1, w - 1, h - 1, background);
    const bool current = date == m_currentDate;
    if (current)
        painter.fillRect(x + 1, y + 1, w - 1, laneHeight, colours.brush(QPalette::Highlight));
    painter.setPen(colours.color(current ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(QRect(x + 2, y + 2, w - 3, h - 4), Qt::AlignRight | Qt::AlignTop, label);

    const auto it = m_days.find(date);
    if (it == m_days.end())
        return;
    const QBrush highlight = colours.brush(QPalette::Highlight);
    DayLayout &day = it->second;
    bool firstBar = true;
    for (int lane = 0; lane <= day.highestLane; ++lane) {
        CalendarOccurrence *occurrence = day.lanes[lane];
        if (!occurrence)
            continue;
        const int t = y + laneHeight * (lane + 1);
        addHitRecord(occurrence, QRect(x + 1, t + 1, w - 1, laneHeight), date);
        // A lane starting below the cell is clipped away whole: a busy day
        // holds hundreds of them, and fitting their labels would cost more
        // than everything visible.
        if (t >= y + h)
            continue;
        const CalendarEntry &entry = *occurrence->entry;
        QColor colour = entryColour(entry);
        const bool selected = isSelected(occurrence->entry);
        int bx = x;
        int bw = w;
        int alignment = Qt::AlignLeft | Qt::AlignTop;
        if (entry.isAllDay()) {
            if (colour == QColor(Qt::black))
                colour = QColor(Qt::white);
            const bool fitsSaturday = date.dayOfWeek() != 6 || (lane + 2) * laneHeight + 1 <= h;
            if (isContinuingDay(date) && !occurrence->ownsEntry && occurrence->date != date
                && fitsSaturday) {
                // Drawn in one piece from the cell where the bar starts in
                // this row, over the cells painted before; only as far back as
                // the bar keeps this lane, so it never covers another entry.
                QDate start = date;
                while (isContinuingDay(start) && start != occurrence->date
                       && laneHolds(start.addDays(-1), lane, occurrence->entry))
                    start = start.addDays(-1);
                if (start != date) {
                    const QRect startCell = cellRect(start);
                    bw = w + (x - startCell.left());
                    bx = startCell.left();
                }
            }
            painter.setClipRect(bx + 1, y, bw - 1, h);
            if (firstBar) {
                painter.setPen(QColor(Qt::black));
                painter.drawLine(bx + 1, t, bx + bw - 1, t);
                firstBar = false;
            }
            painter.fillRect(bx + 1, t + 1, bw - 1, laneHeight, QColor(Qt::black));
            painter.fillRect(bx + 2, t + 1, bw - 3, lineHeight + 3,
                             selected ? highlight : QBrush(colour));
            alignment = Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter;
        } else {
            // Without a category a timed entry shows only its text.
            if (colour == QColor(Qt::black))
                colour = background;
            painter.setClipRect(x + 1, y + 1, w - 1, h - 1);
            painter.fillRect(x + 1, t + 1, w - 1, laneHeight, selected ? highlight : QBrush(colour));
        }
        const QRect textRect(bx + 3, t + 3, bw - 5, lineHeight);
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(textRect, alignment, paintedLabel(day, lane, date, textRect));
    }
    painter.setClipping(false);
}
