#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Times of the calendar. An entry's start, end and alarm are wall-clock
// readings: the local date and time the user typed, kept in a QDateTime
// held as UTC (Qt::UTC), so that no time-zone rule ever shifts them (a
// time in the hour a spring change skips stays as typed, a daily 09:00
// event stays at 09:00 after either change). They become real moments only
// where the clock matters: an alarm falling due, a lead of minutes or
// hours, the relative texts.

// The wall-clock reading of a local date and time.
QDateTime wallClock(const QDate &date, const QTime &time);
// The real moment a wall-clock reading stands for in the local zone (a
// reading in a skipped hour is taken as Qt takes it: moved forward), in
// UTC.
QDateTime momentOfWall(const QDateTime &wall);
// The wall-clock reading of a real moment in the local zone.
QDateTime wallOfMoment(const QDateTime &moment);

// The current moment and today, through a seam that tests set.
QDateTime calendarNow();
QDate calendarToday();
// An empty function restores the system clock.
void setCalendarClock(std::function<QDateTime()> clock);

// Short relative texts between two real moments: "Now", "1 min",
// "%1 mins", "%1 hours", "%1 days", with " ago" when from is later. Days are
// calendar days of the local dates; below two days the real time between
// the moments counts, rounded up to whole minutes.
QString relativeTimeText(const QDateTime &from, const QDateTime &to);
QString relativeTimeFromNow(const QDateTime &moment);
// "Today", "1 day", "%1 days", with " ago" when from is later.
QString relativeDateText(const QDate &from, const QDate &to);
QString relativeDateFromToday(const QDate &date);

// The moment an alarm fires for a reminder lead such as "15 minutes" before
// wall, as a wall-clock reading: minutes and hours are real time elapsed
// (across a change of the clocks too), days to years move the date and
// keep the time of day. A lead that does not parse, or names no unit,
// gives wall itself; a null wall gives null.
QDateTime alarmBefore(const QDateTime &wall, const QString &lead);
