#include "events/CalendarTime.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace {

QString timeText(const char *text)
{
    return QCoreApplication::translate("CalendarTime", text);
}

std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime wallClock(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return {};
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

QDateTime momentOfWall(const QDateTime &wall)
{
    if (!wall.isValid())
        return {};
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}

QDateTime wallOfMoment(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    const QDateTime local = moment.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime calendarNow()
{
    const std::function<QDateTime()> &clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTime();
}

QDate calendarToday()
{
    return calendarNow().toLocalTime().date();
}

void setCalendarClock(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

QString relativeTimeText(const QDateTime &from, const QDateTime &to)
{
    if (from == to)
        return timeText("Now");
    if (from > to)
        return relativeTimeText(to, from) + timeText(" ago");
    const qint64 days = from.toLocalTime().date().daysTo(to.toLocalTime().date());
    if (days >= 2)
        return timeText("%1 days").arg(days);
    const qint64 milliseconds = from.msecsTo(to);
    const qint64 minutes = (milliseconds + 59999) / 60000;
    if (minutes / 60 >= 2)
        return timeText("%1 hours").arg(minutes / 60);
    if (minutes == 0)
        return timeText("Now");
    if (minutes == 1)
        return timeText("1 min");
    return timeText("%1 mins").arg(minutes);
}

QString relativeTimeFromNow(const QDateTime &moment)
{
    return relativeTimeText(calendarNow(), moment);
}

QString relativeDateText(const QDate &from, const QDate &to)
{
    if (from == to)
        return timeText("Today");
    if (from > to)
        return relativeDateText(to, from) + timeText(" ago");
    const qint64 days = from.daysTo(to);
    return days == 1 ? timeText("1 day") : timeText("%1 days").arg(days);
}

QString relativeDateFromToday(const QDate &date)
{
    return relativeDateText(calendarToday(), date);
}

namespace {
// A reminder lead read: its count and its unit (0 minutes, 1 hours, 2 days,
// 3 weeks, 4 months, 5 years), -1 when it names none.
struct ParsedLead
{
    QString text;
    qint64 count = 0;
    int unit = -1;
};

ParsedLead parseLead(const QString &lead)
{
    ParsedLead parsed{lead};
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\s*(\\w+)$"));
    const QRegularExpressionMatch match = pattern.match(lead);
    if (!match.hasMatch())
        return parsed;
    bool ok = false;
    parsed.count = match.capturedView(1).toUInt(&ok);
    if (!ok)
        return parsed;
    const QString word = match.captured(2).toLower();
    // The first unit the word begins: a lone "m" is minutes, not months.
    const QStringList units{timeText("minutes"), timeText("hours"),  timeText("days"),
                            timeText("weeks"),   timeText("months"), timeText("years")};
    for (int i = 0; i < units.size(); ++i) {
        if (units.at(i).startsWith(word)) {
            parsed.unit = i;
            break;
        }
    }
    return parsed;
}
} // namespace

QDateTime alarmBefore(const QDateTime &wall, const QString &lead)
{
    if (!wall.isValid())
        return {};
    // A calendar has a handful of leads, each asked for over and over (a
    // start that finds tens of thousands of alarms missed asks several
    // times for each): reading the text again each time cost more than
    // the rest of the alarm's work.
    static ParsedLead last{QString(), 0, -2};
    if (last.unit == -2 || last.text != lead)
        last = parseLead(lead);
    const qint64 count = last.count;
    const int unit = last.unit;
    switch (unit) {
    case 0:
    case 1: {
        const qint64 seconds = count * (unit == 0 ? 60 : 3600);
        const QDateTime moved = wallOfMoment(momentOfWall(wall).addSecs(-seconds));
        return moved.isValid() ? moved : wall;
    }
    case 2:
        return QDateTime(wall.date().addDays(-count), wall.time(), Qt::UTC);
    case 3:
        return QDateTime(wall.date().addDays(-7 * count), wall.time(), Qt::UTC);
    case 4:
        return QDateTime(wall.date().addMonths(-int(qMin<qint64>(count, 12 * 100000))), wall.time(),
                         Qt::UTC);
    case 5:
        return QDateTime(wall.date().addYears(-int(qMin<qint64>(count, 100000))), wall.time(),
                         Qt::UTC);
    default:
        return wall;
    }
}
