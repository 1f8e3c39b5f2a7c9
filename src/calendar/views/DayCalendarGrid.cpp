/*
 * Shows one day as a header line, a strip of all-day bars and an hour frame with the timed entries
 * side by side. paintCell draws from top to bottom, each part taking its height from what is left,
 * and gets the timed entries from timedBoxes, which works in quarter-hour slots and columns that
 * paintCell then scales to pixels. Bars and boxes are both registered through addHitRecord as they
 * are drawn. Moving to another day means setting the first date, which is the only date shown.
 */
#include "calendar/views/DayCalendarGrid.h"

#include "app/Config.h"
#include "events/CalendarTime.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSlotsPerDay = 96; // quarter hours

// The day a key leads to from the given one, or an invalid date for a key not listed. Month steps
// clamp the day, so End on 31 January gives the last of February.
QDate dayKeyTarget(int key, const QDate &from)
{
    switch (key) {
    case Qt::Key_Home:
        return from.addMonths(-1);
    case Qt::Key_End:
        return from.addMonths(1);
    case Qt::Key_Left:
    case Qt::Key_Up:
        return from.addDays(-1);
    case Qt::Key_Right:
    case Qt::Key_Down:
        return from.addDays(1);
    case Qt::Key_PageUp:
        return from.addDays(-7);
    case Qt::Key_PageDown:
        return from.addDays(7);
    default:
        return QDate();
    }
}

// hours × 100 + minutes as hours, or nothing when it is no time of a day.
std::optional<double> workTimeHours(const QString &text)
{
    // A piece that is no number counts as midnight.
    const int value = text.trimmed().toInt();
    // 830 becomes 8 and 30, thus 8.5 hours. 2400 passes as the end of the day, 2430 and 1260 do
    // not. The test for a negative value is needed because -30 would give 0 hours and -30 minutes.
    const int hours = value / 100;
    const int minutes = value % 100;
    if (value < 0 || minutes >= 60 || hours > 24 || (hours == 24 && minutes > 0))
        return std::nullopt;
    return hours + minutes / 60.0;
}

int slotOf(const QTime &time)
{
    // Rounds down to the quarter: 13:50 gives 52 + 3 = 55.
    return 4 * time.hour() + time.minute() / 15;
}

} // namespace

DayCalendarGrid::DayCalendarGrid(QWidget *parent) : CalendarGrid(parent)
{
    setGridSize(1, 1);
}

QSize DayCalendarGrid::sizeHint() const
{
    const QFontMetrics metrics(gridFont());
    // The sample is no real date; it only has to be about as wide as a long label.
    return QSize(int(1.5 * metrics.horizontalAdvance(tr("Wednesday 99 September 9999"))),
                 (metrics.height() + 3) * 25);
}

QString DayCalendarGrid::dayLabel(const QDate &date) const
{
    return QLocale().toString(date, u"dddd d MMMM yyyy"_s);
}

QDate DayCalendarGrid::dateAt(const QPoint &) const
{
    // With a single cell the position makes no difference.
    return firstDate();
}

QRect DayCalendarGrid::cellRect(const QDate &date) const
{
    // A date other than the shown one has no cell and gets a null rectangle.
    return date == firstDate() ? QRect(QPoint(0, 0), viewport()->size()) : QRect();
}

void DayCalendarGrid::showDate(const QDate &date, bool)
{
    // The given date becomes the shown day itself, so there is nothing to recentre.
    setFirstDate(date);
    viewport()->update();
}

void DayCalendarGrid::slotScrollNextLine()
{
    setFirstDate(firstDate().addDays(1));
    viewport()->update();
    sendUpdate();
}

void DayCalendarGrid::slotScrollPrevLine()
{
    setFirstDate(firstDate().addDays(-1));
    viewport()->update();
    sendUpdate();
}

void DayCalendarGrid::keyPressEvent(QKeyEvent *event)
{
    if (!goByKey(event, dayKeyTarget))
        CalendarGrid::keyPressEvent(event);
}

std::optional<std::pair<double, double>> DayCalendarGrid::workHours(const QString &option,
                                                                    int weekday)
{
    // One part a weekday, Monday first. Empty parts are kept here so that a day without times does
    // not shift the later ones: in "800-1700;;900-1230" weekday 3 gives 9.0 and 12.5, and weekday
    // 2 gives nothing.
    const QStringList days = option.split(u';');
    if (weekday < 1 || weekday > days.size())
        return std::nullopt;
    const QStringList pieces = days.at(weekday - 1).split(u'-', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    const std::optional<double> start = workTimeHours(pieces.at(0));
    const std::optional<double> end = workTimeHours(pieces.at(1));
    // Equal times pass and make a band of no height.
    if (!start || !end || *end < *start)
        return std::nullopt;
    return std::make_pair(*start, *end);
}

std::vector<DayCalendarGrid::TimedBox> DayCalendarGrid::timedBoxes(const QDate &date,
                                                                   int *columnCount)
{
    layoutDay(date);
    struct Span
    {
        QDateTime start;
        QDateTime end;
    };
    std::vector<TimedBox> boxes;
    std::vector<Span> spans;
    int columns = 1;
    const int highest = highestLane(date);
    for (int lane = 0; lane <= highest; ++lane) {
        // A lane can be empty on this day, and the all-day entries are left to the strip in
        // paintCell.
        CalendarOccurrence *occurrence = laneOccurrence(date, lane);
        if (!occurrence || occurrence->entry->isAllDay())
            continue;
        const CalendarEntry &entry = *occurrence->entry;
        // The occurrence's own times: a recurring entry is drawn at its
        // time on every day it recurs, not at its first start.
        const QDate lastDay =
                occurrence->date.addDays(entry.start().date().daysTo(entry.end().date()));
        const Span span{wallClock(occurrence->date, entry.start().time()),
                        wallClock(lastDay, entry.end().time())};
        TimedBox box;
        box.occurrence = occurrence;
        // A side that lies on another day is cut at the day's edge. An entry from 22:00 to 01:00
        // takes slots 88 to 96 on its first day and 0 to 4 on the second.
        box.firstSlot = span.start.date() == date ? slotOf(span.start.time()) : 0;
        box.endSlot = span.end.date() == date ? slotOf(span.end.time()) : kSlotsPerDay;
        // An entry from 10:05 to 10:10 starts and ends in slot 40; it gets one slot so that there
        // is something to see and click.
        if (box.endSlot <= box.firstSlot)
            box.endSlot = box.firstSlot + 1;
        // Two occurrences share a column only when neither their times nor
        // their drawn slots overlap, whichever started first: the lanes
        // rank a recurring entry by its first start, so one lying inside
        // another comes later as often as earlier.
        const auto overlaps = [&](std::size_t k) {
            // Both tests are half-open, so an entry from 10:00 may follow one ending at 10:00 in
            // the same column. The slot test catches short entries: 9:00 to 9:05 and 9:10 to 9:20
            // do not meet in time, yet both are drawn in slot 36.
            const Span &other = spans[k];
            const TimedBox &drawn = boxes[k];
            return (other.start < span.end && span.start < other.end)
                   || (drawn.firstSlot < box.endSlot && box.firstSlot < drawn.endSlot);
        };
        // Takes the leftmost free column, checking all earlier boxes again after each step to the
        // right. With 9:00 to 10:00 in column 0 and 9:30 to 11:00 in column 1, an entry from 10:00
        // to 10:30 goes back to column 0.
        for (bool taken = true; taken;) {
            taken = false;
            for (std::size_t k = 0; k < boxes.size() && !taken; ++k)
                taken = boxes[k].column == box.column && overlaps(k);
            if (taken)
                ++box.column;
        }
        // Starts at 1 and only grows, so paintCell can divide by it on a day without timed
        // entries.
        columns = qMax(columns, box.column + 1);
        // boxes and spans must grow together, as overlaps reads both at the same index.
        boxes.push_back(box);
        spans.push_back(span);
    }
    if (columnCount)
        *columnCount = columns;
    return boxes;
}

void DayCalendarGrid::paintCell(QPainter &painter, const QDate &date, int x, int y, int w, int h,
                                const QString &label)
{
    layoutDay(date);
    painter.setFont(gridFont());
    const QFontMetrics metrics(gridFont());
    const int lineHeight = metrics.height() + 1;
    const int labelWidth = metrics.horizontalAdvance(u" 99 "_s);
    const QPalette &colours = palette();
    const QBrush highlight = colours.brush(QPalette::Highlight);
    const QColor black(Qt::black);
    // Selection outranks the entry's own colour, and black is replaced by white. textColour tests
    // the same selection, so text and fill change together.
    const auto entryFill = [&](const CalendarEntry &entry) {
        if (isSelected(&entry))
            return highlight;
        const QColor colour = entryColour(entry);
        return QBrush(colour == black ? QColor(Qt::white) : colour);
    };
    const auto textColour = [&](const CalendarEntry &entry) {
        return colours.color(isSelected(&entry) ? QPalette::HighlightedText : QPalette::Text);
    };

    // The next fill leaves out one pixel on every side, so of the red only a thin border remains
    // around today.
    if (date == calendarToday())
        painter.fillRect(x, y, w, h, QColor(Qt::red));
    painter.fillRect(x + 1, y + 1, w - 2, h - 2, colours.brush(QPalette::Window));
    const bool current = date == currentDate();
    const QRect header(x + 1, y + 1, w - 2, lineHeight + 2);
    if (current)
        painter.fillRect(header, highlight);
    painter.setPen(colours.color(current ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, label);

    // The first row below the header. top and height change together from here on, so their sum,
    // the bottom edge, stays put one pixel above the cell's end.
    int top = y + lineHeight + 3;
    int height = h - lineHeight - 4;

    // The all-day strip, one bar a lane.
    bool anyBar = false;
    const int highest = highestLane(date);
    for (int lane = 0; lane <= highest; ++lane) {
        CalendarOccurrence *occurrence = laneOccurrence(date, lane);
        if (!occurrence || !occurrence->entry->isAllDay())
            continue;
        const CalendarEntry &entry = *occurrence->entry;
        const QRect bar(x + 1, top, w - 2, lineHeight + 4);
        addHitRecord(occurrence, bar, date);
        painter.setPen(black);
        painter.drawRect(bar.adjusted(0, 0, -1, -1));
        // The fill covers the bar's own top line but leaves the sides and the bottom, so stacked
        // bars are parted by a single line.
        const QRect inner = bar.adjusted(1, 0, -1, -1);
        painter.fillRect(inner, entryFill(entry));
        const QRect textRect = inner.adjusted(1, 2, -2, -3);
        painter.setPen(textColour(entry));
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter,
                         entryLabel(*occurrence, date, textRect, false));
        // The first bar has no bar above it to lend a line, so its top line is drawn again over
        // the fill.
        if (!anyBar) {
            painter.setPen(black);
            painter.drawLine(x + 1, top, x + w - 2, top);
            anyBar = true;
        }
        top += lineHeight + 4;
        height -= lineHeight + 4;
    }
    // The hour frame shares the last bar's bottom line.
    if (anyBar) {
        --top;
        ++height;
    }

    const QRect frame(x + 1 + labelWidth, top, (w - 2) - labelWidth, height);
    painter.setPen(black);
    // A one-pixel outline reaches a pixel beyond its rectangle to the right and below, hence the
    // adjustment here and at the other outlines.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    const QRect inside = frame.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, QColor(0xd0, 0xd0, 0x70));
    // Kept as a fraction and multiplied by the hour each time, so rounding does not add up down
    // the day.
    const double hourHeight = height / 24.0;
    const int weekday = date.dayOfWeek();
    // Saturday and Sunday get no band, even when the option has times for them.
    if (weekday <= 5) {
        if (const auto hours = workHours(configString(Cfg::CalendarWorkTimes), weekday)) {
            // With 20 pixels an hour, 8.5 to 17 gives a band 170 pixels down and 170 high.
            const QRect band(inside.left(), inside.top() + int(hourHeight * hours->first),
                             inside.width(), int((hours->second - hours->first) * hourHeight));
            // The hour height comes from the whole frame, so a band up to 24:00 would otherwise
            // paint over the bottom line.
            painter.fillRect(band.intersected(inside), QColor(0xff, 0xff, 0x80));
        }
    }

    for (int hour = 0; hour < 24; ++hour) {
        if (hour < 23) {
            const int lineY = int((hour + 1) * hourHeight + top);
            painter.setPen(black);
            // Starts at three quarters of the label's width, left of the frame, which leaves a
            // small tick beside the hours.
            painter.drawLine(x + 1 + (3 * labelWidth) / 4, lineY, x + w - 2, lineY);
        }
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRect(x + 1, int(hour * hourHeight + top), labelWidth, int(hourHeight)),
                         Qt::AlignCenter, QString::number(hour).rightJustified(2, u'0'));
    }

    // Keeps boxes and their text off the frame and the hour labels; it has to be lifted again at
    // the end because the painter is the caller's.
    painter.setClipRect(inside);
    int columnCount = 1;
    const std::vector<TimedBox> boxes = timedBoxes(date, &columnCount);
    const double slotHeight = height / double(kSlotsPerDay);
    const int areaLeft = x + 1 + labelWidth;
    const double columnWidth = double((w - 2) - labelWidth) / columnCount;
    for (const TimedBox &box : boxes) {
        const CalendarEntry &entry = *box.occurrence->entry;
        // At 5 pixels a slot, 9:30 to 10:45 is slots 38 to 43, thus 190 to 215 pixels below top.
        const int y1 = int(box.firstSlot * slotHeight + top);
        const int y2 = int(box.endSlot * slotHeight + top);
        const int x1 = int(box.column * columnWidth + areaLeft);
        const int x2 = int((box.column + 1) * columnWidth + areaLeft);
        // The extra pixel lays the right and bottom edges on the first line of the next column or
        // slot, so neighbours share a border.
        const QRect rect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
        addHitRecord(box.occurrence, rect, date);
        painter.setPen(black);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.fillRect(rect.adjusted(1, 1, -1, -1), entryFill(entry));
        // The entry's own times, also when it began before the day or ends
        // after it.
        QString text = tr("%1-%2\n").arg(entry.start().toString(u"hh:mm"_s),
                                         entry.end().toString(u"hh:mm"_s));
        if (!entry.subject().isEmpty()) {
            // Without room for two lines the times give way to the subject. An entry without a
            // subject keeps its times.
            if ((y2 - y1) - 2 < 2 * lineHeight)
                text.clear();
            text += entry.subject();
            if (!entry.location().isEmpty())
                text += tr(" (%1)").arg(entry.location());
        }
        painter.setPen(textColour(entry));
        painter.drawText(rect.adjusted(2, 2, -3, -3), Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter.setClipping(false);
}
