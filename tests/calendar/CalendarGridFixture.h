#pragma once

// Small calendars and grids for the tests of the calendar views: entries
// made with one call, a clock fixed on a Wednesday, and grids shown at a
// known viewport size with a fixed font and palette, so geometry and pixels
// can be checked exactly.

#include "contacts/Contact.h"
#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "events/EventCategory.h"
#include "calendar/views/CalendarGrid.h"
#include "calendar/views/DayCalendarGrid.h"
#include "calendar/views/MonthCalendarGrid.h"
#include "calendar/views/WeekCalendarGrid.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QTest>

#include <memory>

namespace gridfixture {

// Wednesday 12 March 2008, noon: "today" of every grid test.
inline QDate today()
{
    return QDate(2008, 3, 12);
}

inline void fixClock()
{
    setCalendarClock([] { return QDateTime(today(), QTime(12, 0)); });
}

// A timed event from start to end (wall-clock readings).
inline CalendarEntry *timedEvent(const QString &subject, const QDateTime &start,
                                 const QDateTime &end, const QString &location = QString())
{
    auto *entry = new CalendarEntry(0, 0);
    entry->setSubject(subject);
    entry->setStart(start);
    entry->setEnd(end);
    entry->setLocation(location);
    return entry;
}

inline CalendarEntry *timedEvent(const QString &subject, const QDate &day, const QTime &from,
                                 const QTime &to, const QString &location = QString())
{
    return timedEvent(subject, wallClock(day, from), wallClock(day, to), location);
}

inline CalendarEntry *allDayEvent(const QString &subject, const QDate &first, const QDate &last)
{
    auto *entry = new CalendarEntry(0, CalendarEntry::AllDayFlag);
    entry->setSubject(subject);
    entry->setStart(wallClock(first, QTime(0, 0)));
    entry->setEnd(wallClock(last, QTime(0, 0)));
    return entry;
}

inline Contact *birthdayContact(const QString &name, const QDate &born)
{
    Contact *contact = addContact(name, name.toLower().remove(u' ') + QStringLiteral("@example.org"), QString());
    contact->setBirthdate(born);
    return contact;
}

inline void clearAll()
{
    clearCalendarEntries();
    clearEventCategories();
    Contact::clearAll();
}

// The grid font everywhere: 9 points, which the grids keep as it is.
inline void useFixedFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
}

// Colours that no two roles share, so a pixel tells what painted it.
inline QPalette distinctPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(0xe0, 0xf0, 0xe0));
    palette.setColor(QPalette::AlternateBase, QColor(0xe0, 0xe0, 0xf0));
    palette.setColor(QPalette::Mid, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x50, 0xc0));
    palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    palette.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    return palette;
}

// Shows the grid with a viewport of exactly the size: no frame, no scroll
// bar taking width.
inline bool showWithViewport(QAbstractScrollArea *grid, const QSize &size)
{
    grid->setFrameShape(QFrame::NoFrame);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setPalette(distinctPalette());
    grid->resize(size);
    grid->show();
    if (!QTest::qWaitForWindowExposed(grid))
        return false;
    return grid->viewport()->size() == size;
}

// "day", "week", "fortnight" or anything else for the month grid.
inline std::unique_ptr<CalendarGrid> makeGrid(const QString &kind)
{
    if (kind == QLatin1String("day"))
        return std::make_unique<DayCalendarGrid>(nullptr);
    if (kind == QLatin1String("week"))
        return std::make_unique<WeekCalendarGrid>(nullptr);
    if (kind == QLatin1String("fortnight"))
        return std::make_unique<MonthCalendarGrid>(nullptr, 2, 6);
    return std::make_unique<MonthCalendarGrid>(nullptr, 6, 6);
}

// What an occurrence shows: the subject, or for a birthday "birthday" and
// the contact's name.
inline QString shownName(const CalendarGrid &grid, const CalendarOccurrence &occurrence)
{
    if (!occurrence.ownsEntry)
        return occurrence.entry->subject();
    const Contact *contact = findContactById(grid.birthdayContactId(occurrence.entry));
    return QStringLiteral("birthday ") + (contact ? contact->displayName(false) : QString());
}

// What the grid paints now, with its hit records rebuilt.
inline QImage paintedImage(CalendarGrid *grid)
{
    return grid->viewport()->grab().toImage();
}

} // namespace gridfixture
