#pragma once

#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "events/EventCategory.h"
#include "support/ConfigFiles.h"

#include <QFile>

// The calendar's process-wide state and files put back to a new
// configuration directory's, for the calendar's tests.
inline const QStringList &calendarFileNames()
{
    static const QStringList names{QStringLiteral("Events"),
                                   QStringLiteral("Events.backup"),
                                   QStringLiteral("Events.damaged"),
                                   QStringLiteral("EventCategories"),
                                   QStringLiteral("EventCategories.backup"),
                                   QStringLiteral("EventCategories.damaged"),
                                   QStringLiteral("EventLocations")};
    return names;
}

inline void resetCalendar()
{
    for (const QString &name : calendarFileNames())
        QFile::remove(configFile(name));
    clearCalendarEntries();
    clearEventCategories();
    setRecentLocations({});
    setLastEntryId(0);
    setLastCategoryId(0);
    setEntriesChanged(false);
    setCategoriesChanged(false);
    setLocationsChanged(false);
    setCalendarClock({});
}

// The wall-clock reading of "yyyyMMdd hhmm".
inline QDateTime wallAt(const char *text)
{
    // Date and time apart: a local QDateTime would move a time in the hour
    // a spring change skips.
    const QString whole = QString::fromLatin1(text);
    return wallClock(QDate::fromString(whole.left(8), QStringLiteral("yyyyMMdd")),
                     QTime::fromString(whole.mid(9), QStringLiteral("hhmm")));
}

// Counts the refreshes calendarChanged makes while it lives.
class CalendarRefreshCounter
{
public:
    CalendarRefreshCounter()
    {
        setCalendarRefreshHooks({[this] { ++views; }, [this] { ++taskPads; }});
    }
    ~CalendarRefreshCounter() { setCalendarRefreshHooks({}); }
    CalendarRefreshCounter(const CalendarRefreshCounter &) = delete;
    CalendarRefreshCounter &operator=(const CalendarRefreshCounter &) = delete;

    int views = 0;
    int taskPads = 0;
};
