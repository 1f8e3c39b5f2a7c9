/*
 * Converts between the option's text and a seven-day array, both ways through numbers of the form
 * hours * 100 + minutes. An end of 2400 is carried as 23:59 plus a flag, so it survives being read
 * and written back.
 */
#include "settings/options/WorkTimes.h"

#include <QStringList>

namespace {

const QTime lastMinute(23, 59);

// The time of a number hours * 100 + minutes; null when it is none.
QTime timeOf(int number)
{
    if (number < 0 || number % 100 >= 60)
        return QTime();
    // QTime itself rejects hours above 23: 2400 gives QTime(24, 0), which is invalid, so the
    // caller tests isValid().
    return QTime(number / 100, number % 100);
}

int numberOf(const QTime &time)
{
    return time.hour() * 100 + time.minute();
}

} // namespace

WorkWeek parseWorkTimes(const QString &text)
{
    WorkWeek week;
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (int day = 0; day < 7 && day < pieces.size(); ++day) {
        const QStringList parts = pieces.at(day).split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        // toInt gives 0 for a part that is no number.
        const int startNumber = parts.at(0).trimmed().toInt();
        const int endNumber = parts.at(1).trimmed().toInt();
        const QTime start = timeOf(startNumber);
        const bool endsAtMidnight = endNumber == 2400;
        const QTime end = endsAtMidnight ? lastMinute : timeOf(endNumber);
        if (!start.isValid() || !end.isValid())
            continue;
        week[day] = WorkDay{true, start, end, endsAtMidnight};
    }
    return week;
}

QString formatWorkTimes(const WorkWeek &week)
{
    QStringList pieces;
    for (const WorkDay &day : week) {
        if (!day.working || !day.start.isValid() || !day.end.isValid()) {
            // The empty piece holds the day's place; without it later days would move forward.
            pieces.append(QString());
            continue;
        }
        // The flag counts only while the end is still 23:59: changed to 18:00 it gives 1800, and
        // 23:59 without the flag gives 2359.
        const int end = day.endsAtMidnight && day.end == lastMinute ? 2400 : numberOf(day.end);
        pieces.append(QString::number(numberOf(day.start)) + QLatin1Char('-')
                      + QString::number(end));
    }
    return pieces.join(QLatin1Char(';'));
}
