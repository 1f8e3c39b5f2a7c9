#pragma once

#include <QString>
#include <QTime>

#include <array>

// The working times of the week as the option CalendarWorkTimes holds
// them: seven pieces joined by ";", Monday first, each empty (no working
// time) or a start and an end joined by "-", each time written as the
// decimal number hours * 100 + minutes without leading zeros ("900-1730").
struct WorkDay
{
    bool working = false;
    QTime start;
    QTime end;
    // The end was written "2400", the end of the day, which no time of day
    // can hold: it is shown as 23:59 and written "2400" again while it
    // stays there.
    bool endsAtMidnight = false;
};
using WorkWeek = std::array<WorkDay, 7>;

// A day works when its piece splits at "-" (empty parts dropped) into
// exactly two numbers that are times of day (minutes below 60, hours below
// 24; the end may be 2400); a part that is no number counts as 0. Every
// other piece, and a missing one, leaves the day off with its times null.
WorkWeek parseWorkTimes(const QString &text);
// Always seven pieces: an empty one for a day off.
QString formatWorkTimes(const WorkWeek &week);
