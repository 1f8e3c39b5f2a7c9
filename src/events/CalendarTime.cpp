#include "events/CalendarTime.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <cstdlib>
#include <string>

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

// Each conversion between a wall-clock reading and a real moment goes
// through the C library's local-time functions, which look at the zone
// again every time. A start that finds tens of thousands of alarms missed
// converts a few readings (the entries' times of day, "now" and the leads
// around it) hundreds of thousands of times, so the latest answers are
// kept, for the zone (TZ) they were worked out in.
class ConversionCache
{
public:
    // The answer kept for key, null when there is none.
    QDateTime find(qint64 key)
    {
        checkZone();
        const Slot &slot = m_slots[index(key)];
        return slot.key == key ? slot.value : QDateTime();
    }

    void keep(qint64 key, const QDateTime &value)
    {
        Slot &slot = m_slots[index(key)];
        slot.key = key;
        slot.value = value;
    }

private:
    struct Slot
    {
        qint64 key = 0;
        QDateTime value; // null: empty
    };

    // Fibonacci hashing: readings a whole number of days or hours apart
    // spread over the slots.
    static size_t index(qint64 key) { return size_t(quint64(key) * 0x9E3779B97F4A7C15ull >> 54); }

    void checkZone()
    {
        const char *zone = std::getenv("TZ");
        if (!zone)
            zone = "";
        if (m_zone == zone)
            return;
        m_zone = zone;
        m_slots.fill(Slot());
    }

    std::string m_zone;
    std::array<Slot, 1024> m_slots;
};

ConversionCache &momentCache()
{
    static ConversionCache cache;
    return cache;
}

ConversionCache &wallCache()
{
    static ConversionCache cache;
    return cache;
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
    // Held as UTC: Qt works out the zone's offset of a local QDateTime
    // again at every comparison and every step in seconds.
    const auto convert = [&wall] {
        return QDateTime(wall.date(), wall.time(), Qt::LocalTime).toUTC();
    };
    // The reading is what counts; it is the key only where it is held as
    // UTC, as every entry's times are.
    if (wall.timeSpec() != Qt::UTC)
        return convert();
    const qint64 key = wall.toMSecsSinceEpoch();
    QDateTime moment = momentCache().find(key);
    if (moment.isNull()) {
        moment = convert();
        momentCache().keep(key, moment);
    }
    return moment;
}

QDateTime wallOfMoment(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    const qint64 key = moment.toMSecsSinceEpoch();
    QDateTime wall = wallCache().find(key);
    if (wall.isNull()) {
        const QDateTime local = moment.toLocalTime();
        wall = QDateTime(local.date(), local.time(), Qt::UTC);
        wallCache().keep(key, wall);
    }
    return wall;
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
