// The calendar's day questions at scale: 10,000 entries (8,000 that happen
// once over ten years, some of them all day and over several days, and
// 2,000 recurring ones with daily, weekly, monthly and ordinal rules, with
// and without an end) asked for every day of the ten years, as the views
// do, and for the 42 days of one date-picker month. The yardstick in the
// same rounds: libical's recurrence iterator expanding the same 2,000 rules
// over the same ten years, with all 10,000 entries bucketed by day (the
// whole decade answered at once). Then "Events" of those entries is loaded
// and saved, against reading and writing the same bytes with fsync.
//
// Usage: calendar_expand [rounds]
#include "BenchEnvironment.h"
#include "BenchRounds.h"

#include "events/CalendarEntry.h"
#include "events/CalendarFiles.h"
#include "events/CalendarTime.h"
#include "app/ConfigDirectory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <libical/ical.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int OneOffCount = 8000;
constexpr int RecurringCount = 2000;
const QDate FirstDay(2020, 1, 1);
constexpr int DayCount = 3653;

const char *const Weekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// One recurring entry as we write it and as RFC 5545 does.
struct Recurring
{
    QString rule;
    QString duration;
    QDate base;
    QByteArray rrule;
};

Recurring recurringCase(int i, QRandomGenerator &random)
{
    QDate base = FirstDay.addDays(random.bounded(DayCount));
    Recurring r;
    switch (i % 4) {
    case 0: {
        const int n = 1 + random.bounded(14);
        r.rule = QStringLiteral("D%1").arg(n);
        r.rrule = "FREQ=DAILY;INTERVAL=" + QByteArray::number(n);
        break;
    }
    case 1: {
        const int n = 1 + random.bounded(3);
        QString mask = QStringLiteral("0000000");
        mask[base.dayOfWeek() - 1] = u'1';
        mask[random.bounded(7)] = u'1';
        QByteArrayList days;
        for (int d = 0; d < 7; ++d) {
            if (mask.at(d) == u'1')
                days.append(Weekdays[d]);
        }
        r.rule = QStringLiteral("W%1D%2").arg(n).arg(mask);
        r.rrule = "FREQ=WEEKLY;INTERVAL=" + QByteArray::number(n)
                + ";WKST=" + Weekdays[base.dayOfWeek() - 1] + ";BYDAY=" + days.join(',');
        break;
    }
    case 2: {
        const int n = 1 + random.bounded(6);
        base.setDate(base.year(), base.month(), 1 + random.bounded(28));
        r.rule = QStringLiteral("M%1").arg(n);
        r.rrule = "FREQ=MONTHLY;INTERVAL=" + QByteArray::number(n);
        break;
    }
    default: {
        const int nth = random.bounded(5);
        const int day = random.bounded(7);
        const int n = 1 + random.bounded(2);
        base = RecurrenceRule::ordinalDate(base.year(), base.month(), nth, day);
        r.rule = QStringLiteral("O%1/%2/%3").arg(nth).arg(day).arg(n);
        r.rrule = "FREQ=MONTHLY;INTERVAL=" + QByteArray::number(n) + ";BYDAY=" + Weekdays[day]
                + ";BYSETPOS=" + (nth == 4 ? QByteArray("-1") : QByteArray::number(nth + 1));
        break;
    }
    }
    r.base = base;
    switch (i % 3) {
    case 0:
        r.duration = QStringLiteral("N");
        break;
    case 1: {
        const int count = 5 + random.bounded(200);
        r.duration = QStringLiteral("A%1").arg(count);
        r.rrule += ";COUNT=" + QByteArray::number(count);
        break;
    }
    default: {
        const QDate until = base.addDays(30 + random.bounded(2000));
        r.duration = u'B' + until.toString(QStringLiteral("yyyyMMdd"));
        r.rrule += ";UNTIL=" + until.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        break;
    }
    }
    return r;
}

struct Generated
{
    std::vector<QDate> oneOffStarts;
    std::vector<int> oneOffSpans;
    std::vector<Recurring> recurring;
};

Generated generate()
{
    QRandomGenerator random(20261216);
    Generated g;
    for (int i = 0; i < OneOffCount; ++i) {
        g.oneOffStarts.push_back(FirstDay.addDays(random.bounded(DayCount)));
        g.oneOffSpans.push_back(i % 20 == 0 ? random.bounded(5) : 0);
    }
    for (int i = 0; i < RecurringCount; ++i)
        g.recurring.push_back(recurringCase(i, random));
    return g;
}

void fillCalendar(const Generated &g)
{
    CalendarChangeBatch batch;
    clearCalendarEntries();
    for (int i = 0; i < OneOffCount; ++i) {
        const bool allDay = g.oneOffSpans[i] > 0;
        auto *entry = new CalendarEntry(0, allDay ? quint32(CalendarEntry::AllDayFlag) : 0u);
        const QTime at(8 + i % 10, (i * 7) % 60);
        entry->setStart(wallClock(g.oneOffStarts[i], allDay ? QTime(0, 0) : at));
        entry->setEnd(allDay ? wallClock(g.oneOffStarts[i].addDays(g.oneOffSpans[i]), QTime(0, 0))
                             : wallClock(g.oneOffStarts[i], at.addSecs(3600)));
        entry->setSubject(QStringLiteral("Meeting %1").arg(i));
        entry->setLocation(QStringLiteral("Room %1").arg(i % 40));
    }
    for (int i = 0; i < RecurringCount; ++i) {
        const Recurring &r = g.recurring[i];
        auto *entry = new CalendarEntry(0, 0);
        entry->setStart(wallClock(r.base, QTime(9, 30)));
        entry->setEnd(wallClock(r.base, QTime(10, 15)));
        entry->setSubject(QStringLiteral("Series %1").arg(i));
        entry->setRecurrence(r.rule);
        entry->setRecurrenceDuration(r.duration);
        entry->setReminder(QStringLiteral("15 minutes"));
    }
}

// The yardstick: every occurrence of the decade found at once, by day.
qsizetype libicalBuckets(const Generated &g)
{
    const qint64 first = FirstDay.toJulianDay();
    const qint64 last = first + DayCount - 1;
    std::unordered_map<qint64, std::vector<int>> byDay;
    byDay.reserve(DayCount);
    for (int i = 0; i < OneOffCount; ++i) {
        const qint64 day = g.oneOffStarts[i].toJulianDay();
        for (int d = 0; d <= g.oneOffSpans[i]; ++d)
            byDay[day + d].push_back(i);
    }
    for (int i = 0; i < RecurringCount; ++i) {
        const Recurring &r = g.recurring[i];
        const icalrecurrencetype rule = icalrecurrencetype_from_string(r.rrule.constData());
        const icaltimetype start = icaltime_from_string(
                r.base.toString(QStringLiteral("yyyyMMdd")).toLatin1().constData());
        icalrecur_iterator *it = icalrecur_iterator_new(rule, start);
        if (!it)
            continue;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            const qint64 day = QDate(t.year, t.month, t.day).toJulianDay();
            if (day > last)
                break;
            byDay[day].push_back(OneOffCount + i);
        }
        icalrecur_iterator_free(it);
    }
    qsizetype total = 0;
    for (const auto &[day, list] : byDay)
        total += qsizetype(list.size());
    return total;
}

bool writeWithFsync(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size()
            && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// An untimed synced write of a few bytes beside the timed ones. On the
// virtual disks these benchmarks run on, the first synced write after a
// second or so without one costs about 1.5 ms more than the next; the side
// that came first after the expansion sides paid it every round (putting
// the plain copy first turned 3.1x into 2.3x). Each file side now starts
// right after such a write, so both are timed on the same terms.
bool wakeDisk(const QString &directory)
{
    return writeWithFsync(QDir(directory).filePath(QStringLiteral("disk-wake")),
                          QByteArray(4096, 'w'));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    printMessageBoxes();
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : BenchRounds::MinimumRounds;

    const Generated generated = generate();
    fillCalendar(generated);
    const QDate pickerMonth(2025, 3, 1);
    const QDate pickerFirst = pickerMonth.addDays(1 - pickerMonth.dayOfWeek());

    BenchRounds bench(rounds);
    qsizetype found = 0;
    const int days = bench.addTimedSide(QStringLiteral("entriesOnDate, every day of ten years"),
                                        [&](int) {
                                            for (int d = 0; d < DayCount; ++d)
                                                found += qsizetype(
                                                        entriesOnDate(FirstDay.addDays(d)).size());
                                            return true;
                                        });
    const int month = bench.addSide(QStringLiteral("hasEventsOn, one month view (42 days)"),
                                    QStringLiteral("ms"), [&](int) -> std::optional<double> {
                                        QElapsedTimer clock;
                                        clock.start();
                                        for (int d = 0; d < 42; ++d)
                                            found += hasEventsOn(pickerFirst.addDays(d));
                                        return double(clock.nsecsElapsed()) / 1e6;
                                    });
    const int ical = bench.addTimedSide(QStringLiteral("libical expansion + bucketing by day"),
                                        [&](int) {
                                            found += libicalBuckets(generated);
                                            return true;
                                        });

    const QString eventsPath = QDir(configDirectory()).filePath(QStringLiteral("Events"));
    const QString plainPath = home.filePath(QStringLiteral("plain-copy"));
    const int saveAlone = bench.addFigure(QStringLiteral("  of which saveEvents"), QStringLiteral("ms"));
    const int loadAlone = bench.addFigure(QStringLiteral("  of which loadEvents"), QStringLiteral("ms"));
    const int clearAlone = bench.addFigure(QStringLiteral("  clearing the calendar before loading"),
                                           QStringLiteral("ms"));
    // The load is timed as at start-up, into an empty calendar: emptying
    // the one the round saved is the bench's doing, timed apart.
    const int load = bench.addSide(QStringLiteral("loadEvents + saveEvents"), QStringLiteral("s"),
                                   [&](int) -> std::optional<double> {
        if (!wakeDisk(home.path()))
            return std::nullopt;
        QElapsedTimer part;
        part.start();
        setEntriesChanged(true);
        if (!saveEvents())
            return std::nullopt;
        const double saveMs = double(part.nsecsElapsed()) / 1e6;
        bench.record(saveAlone, saveMs);
        part.restart();
        clearCalendarEntries();
        bench.record(clearAlone, double(part.nsecsElapsed()) / 1e6);
        part.restart();
        if (!loadEvents(false))
            return std::nullopt;
        const double loadMs = double(part.nsecsElapsed()) / 1e6;
        bench.record(loadAlone, loadMs);
        if (calendarEntries().size() != OneOffCount + RecurringCount)
            return std::nullopt;
        return (saveMs + loadMs) / 1e3;
    });
    const int plain = bench.addSide(QStringLiteral("reading + writing the bytes with fsync"),
                                    QStringLiteral("s"), [&](int) -> std::optional<double> {
        if (!wakeDisk(home.path()))
            return std::nullopt;
        QElapsedTimer timer;
        timer.start();
        QFile file(eventsPath);
        if (!file.open(QIODevice::ReadOnly) || !writeWithFsync(plainPath, file.readAll()))
            return std::nullopt;
        return double(timer.nsecsElapsed()) / 1e9;
    });
    // The first question after a change builds the day index; timed apart.
    clearCalendarEntries();
    fillCalendar(generated);
    QElapsedTimer clock;
    clock.start();
    found += qsizetype(entriesOnDate(pickerMonth).size());
    const double firstQuestion = double(clock.nsecsElapsed()) / 1e6;

    if (!bench.run())
        return 1;

    std::printf("calendar of %d entries (%d recurring), %d days, %d rounds (medians); "
                "load average %s\n",
                OneOffCount + RecurringCount, RecurringCount, DayCount, bench.rounds(),
                qPrintable(loadAverage()));
    std::printf("  \"Events\" is %lld bytes; the first question after loading %.2f ms\n",
                static_cast<long long>(QFileInfo(eventsPath).size()), firstQuestion);
    bench.print(days, QStringLiteral("%1 days/s").arg(DayCount / bench.median(days), 0, 'f', 0));
    bench.print(month);
    bench.print(ical);
    bench.print(load);
    bench.print(saveAlone);
    bench.print(loadAlone);
    bench.print(clearAlone);
    bench.print(plain);
    if (found == 0)
        std::printf("(nothing found)\n");

    QList<double> toLibical, monthMs, loadRatio;
    for (int r = 0; r < bench.rounds(); ++r) {
        toLibical.append(bench.values(days).at(r) / bench.values(ical).at(r));
        monthMs.append(bench.values(month).at(r));
        loadRatio.append(bench.values(load).at(r) / bench.values(plain).at(r));
    }
    printRatios("every day vs libical expansion", toLibical, 1.0);
    printRatios("month view (42 days), ms", monthMs, 10.0);
    printRatios("load + save vs read + write with fsync", loadRatio, 3.0);
    return 0;
}
