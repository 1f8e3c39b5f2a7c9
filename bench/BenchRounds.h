#pragma once

// What every benchmark uses to time the sides it compares: the sides run
// one after another within a round (ours, the peer, ours, the peer...), for
// at least five rounds, so that a busy machine slows every side alike
// instead of whichever ran during the disturbance. Each figure is reported
// as the median of its rounds with the minimum and maximum beside it, and a
// ratio of two sides as the median of the per-round ratios: the two runs of
// one round saw the same machine.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

class BenchRounds
{
public:
    // Fixed: every round runs the sides in the order they were added.
    // Rotating: each round starts one side further on, so that no side
    // always runs first (after the cache or the disk was warmed by another).
    enum class Order { Fixed, Rotating };

    static constexpr int MinimumRounds = 5;

    explicit BenchRounds(int rounds, Order order = Order::Fixed)
        : m_rounds(std::max(rounds, MinimumRounds)), m_order(order)
    { }

    int rounds() const { return m_rounds; }

    // The rounds asked for on the command line at index, never fewer than
    // MinimumRounds.
    static int roundsArgument(int argc, char **argv, int index)
    {
        return std::max(argc > index ? QByteArray(argv[index]).toInt() : 0, MinimumRounds);
    }

    // A side: measure runs it once for the given round and answers its
    // figure (seconds, milliseconds, bytes... in unit), or nothing when it
    // failed, which ends the benchmark. Returns the side's number.
    int addSide(const QString &name, const QString &unit,
                std::function<std::optional<double>(int round)> measure)
    {
        m_sides.append({name, unit, std::move(measure), {}});
        return int(m_sides.size() - 1);
    }

    // A side timed in seconds: work runs once per round and answers whether
    // it succeeded.
    int addTimedSide(const QString &name, std::function<bool(int round)> work)
    {
        return addSide(name, QStringLiteral("s"),
                       [work = std::move(work)](int round) -> std::optional<double> {
                           QElapsedTimer timer;
                           timer.start();
                           if (!work(round))
                               return std::nullopt;
                           return double(timer.nsecsElapsed()) / 1e9;
                       });
    }

    // A figure that the sides record beside their own (a child process's
    // peak memory, a part of the work timed apart), printed like a side's.
    int addFigure(const QString &name, const QString &unit)
    {
        m_sides.append({name, unit, {}, {}});
        return int(m_sides.size() - 1);
    }
    void record(int figure, double value) { m_sides[figure].values.append(value); }

    // Runs every round; false after the first side that failed (its name is
    // printed to stderr).
    bool run()
    {
        const int count = int(m_sides.size());
        for (int round = 0; round < m_rounds; ++round) {
            for (int step = 0; step < count; ++step) {
                const int index = m_order == Order::Rotating ? (round + step) % count : step;
                Side &side = m_sides[index];
                if (!side.measure)
                    continue;
                const std::optional<double> value = side.measure(round);
                if (!value) {
                    std::fprintf(stderr, "%s failed in round %d\n", qPrintable(side.name),
                                 round + 1);
                    return false;
                }
                side.values.append(*value);
                if (m_trace)
                    std::fprintf(stderr, "round %d  %s  %.3f\n", round + 1, qPrintable(side.name),
                                 *value);
            }
        }
        return true;
    }

    const QList<double> &values(int side) const { return m_sides.at(side).values; }
    double median(int side) const { return medianOf(values(side)); }

    // "name: median 1.234 s (min 1.200, max 1.300) <extra>"; extra may add
    // figures derived from the median, such as a throughput.
    void print(int side, const QString &extra = QString()) const
    {
        const Side &s = m_sides.at(side);
        if (s.values.isEmpty())
            return;
        const auto [lowest, highest] = std::minmax_element(s.values.cbegin(), s.values.cend());
        std::printf("%-46s median %10.3f %-3s (min %.3f, max %.3f)%s%s\n", qPrintable(s.name),
                    medianOf(s.values), qPrintable(s.unit), *lowest, *highest,
                    extra.isEmpty() ? "" : "  ", qPrintable(extra));
    }

    // The median over the rounds of side a's figure divided by side b's of
    // the same round, with the lowest and highest of those ratios.
    void printRatio(int a, int b, const QString &label) const
    {
        QList<double> ratios;
        const QList<double> &as = values(a);
        const QList<double> &bs = values(b);
        for (qsizetype i = 0; i < std::min(as.size(), bs.size()); ++i)
            ratios.append(bs.at(i) > 0 ? as.at(i) / bs.at(i) : 0);
        if (ratios.isEmpty())
            return;
        const auto [lowest, highest] = std::minmax_element(ratios.cbegin(), ratios.cend());
        std::printf("%-46s median %10.2fx    (min %.2fx, max %.2fx) over %lld rounds\n",
                    qPrintable(label), medianOf(ratios), *lowest, *highest,
                    static_cast<long long>(ratios.size()));
    }

    static double medianOf(QList<double> values)
    {
        if (values.isEmpty())
            return 0;
        std::sort(values.begin(), values.end());
        const qsizetype middle = values.size() / 2;
        return values.size() % 2 ? values.at(middle)
                                 : (values.at(middle - 1) + values.at(middle)) / 2;
    }

private:
    struct Side
    {
        QString name;
        QString unit;
        std::function<std::optional<double>(int)> measure;
        QList<double> values;
    };

    int m_rounds;
    Order m_order;
    // Each side's time of each round on stderr as it is measured, for
    // finding where a spread comes from.
    bool m_trace = qEnvironmentVariableIsSet("QUILLOMAR_BENCH_TRACE");
    QList<Side> m_sides;
};

// One line of per-round ratios: median, lowest, highest and the target.
inline void printRatios(const char *label, const QList<double> &ratios, double target)
{
    if (ratios.isEmpty())
        return;
    const auto [lowest, highest] = std::minmax_element(ratios.cbegin(), ratios.cend());
    std::printf("%-46s median %10.2fx    (min %.2fx, max %.2fx; target at most %.2fx)\n", label,
                BenchRounds::medianOf(ratios), *lowest, *highest, target);
}

// Times in milliseconds as seconds, for the targets given in seconds.
inline QList<double> secondsOf(const QList<double> &milliseconds)
{
    QList<double> seconds;
    seconds.reserve(milliseconds.size());
    for (double value : milliseconds)
        seconds.append(value / 1000.0);
    return seconds;
}

// The time since the clock started, in milliseconds.
inline double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}
