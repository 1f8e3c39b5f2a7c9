// The newsgroup subscription window at scale: two news accounts with N
// newsgroups each (100,000 by default; 60% on both, half of them with a
// description) in their own list files. Per round:
// - merge: both merged files made from the accounts' lists and written;
//   yardstick S, in the same round, `LC_ALL=C sort -u -t' ' -k1,1` over
//   the same two files (2 N lines);
// - first opening: the window opened offscreen with no merged files (the
//   merge, both writes, filling the trees, the first paint);
// - refill: the filter "comp." shown;
// - second opening: closed and opened again with current merged files.
// Targets: the merge within 2 times S; the first opening under 1.5 s, the
// second under 1 s, the refill under 500 ms.
//
// Usage: subscriptions [count] [rounds]
#include "BenchEnvironment.h"
#include "BenchRounds.h"

#include "accounts/Account.h"
#include "accounts/MergedNewsgroupLists.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "settings/SubscriptionWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Group i: three levels under one of eight hierarchies, as a big server's
// list spreads.
QByteArray groupName(int i)
{
    static const char *const hierarchies[] = {"comp", "alt", "de", "sci",
                                              "rec",  "misc", "news", "talk"};
    return QByteArray(hierarchies[i % 8]) + ".topic" + QByteArray::number((i / 8) % 50)
            + ".group" + QByteArray::number(i);
}

// An account's list as the news engine writes it: the server's TAB between
// name and description, groups in the server's (unsorted) order.
bool writeAccountList(const QString &path, int first, int count)
{
    QByteArray text;
    text.reserve(qsizetype(count) * 48);
    for (int n = 0; n < count; ++n) {
        // Scrambled, as servers list in hash order.
        const int i = first + int((qint64(n) * 7919) % count);
        text += groupName(i);
        if (i % 2 == 0)
            text += "\tDiscussion of subject number " + QByteArray::number(i);
        text += '\n';
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    // Written before the merged files are.
    return file.open(QIODevice::ReadWrite)
            && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                QFileDevice::FileModificationTime);
}

bool writeNewList(const QString &path, int first)
{
    QByteArray text;
    for (int i = first; i < first + 500; ++i)
        text += groupName(i) + "\tNew group " + QByteArray::number(i) + '\n';
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

void forgetMerged()
{
    MergedNewsgroupLists::forget();
}

// The yardstick: GNU sort merging the same lines, keyed on the name.
std::optional<double> sortMs(const QStringList &files, const QString &output)
{
    QProcess sort;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    sort.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    sort.start(QStringLiteral("sort"),
               QStringList{QStringLiteral("-u"), QStringLiteral("-t "), QStringLiteral("-k1,1"),
                           QStringLiteral("-o"), output}
                       + files);
    if (!sort.waitForFinished(120000) || sort.exitCode() != 0) {
        std::fprintf(stderr, "sort failed: %s\n", sort.readAllStandardError().constData());
        return std::nullopt;
    }
    return msSince(clock);
}

double openWindowMs()
{
    QElapsedTimer clock;
    clock.start();
    SubsWindow *window = showSubscriptionWindow(nullptr, nullptr);
    window->grab();
    return msSince(clock);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printMessageBoxes();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = BenchRounds::roundsArgument(argc, argv, 2);
    if (count < 1000 || !loadConfig(false) || !createStoreDirectories())
        return 2;
    setConfigBool(Cfg::Online, false);

    // 60% of each account's groups are on both.
    const int shared = count * 6 / 10;
    auto *first = new Account(0, Account::Nntp);
    first->setName(QStringLiteral("First"));
    auto *second = new Account(0, Account::Nntp);
    second->setName(QStringLiteral("Second"));
    if (!writeAccountList(first->newsgroupsFile(), 0, count)
        || !writeAccountList(second->newsgroupsFile(), count - shared, count)
        || !writeNewList(first->newNewsgroupsFile(), 2 * count)
        || !writeNewList(second->newNewsgroupsFile(), 2 * count + 250)) {
        std::fprintf(stderr, "cannot write the account lists\n");
        return 1;
    }
    const QStringList files{first->newsgroupsFile(), second->newsgroupsFile()};
    const QString sorted = home.path() + QStringLiteral("/sorted");

    QList<double> mergeMs, sMs, mergeRatio, firstOpenMs, refillMs, secondOpenMs;
    qsizetype entries = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<double> s = sortMs(files, sorted);
        if (!s)
            return 1;
        sMs.append(*s);

        forgetMerged();
        QStringList all;
        QStringList fresh;
        QElapsedTimer clock;
        clock.start();
        if (!MergedNewsgroupLists::load(all, fresh))
            return 1;
        mergeMs.append(msSince(clock));
        mergeRatio.append(mergeMs.last() / std::max(*s, 0.001));
        entries = all.size();
        all.clear();

        forgetMerged();
        firstOpenMs.append(openWindowMs());
        SubsWindow *window = SubsWindow::newsWindow();
        clock.restart();
        window->filterEdit()->setText(QStringLiteral("comp."));
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("S&how"))
                button->click();
        }
        window->grab();
        refillMs.append(msSince(clock));
        delete window;

        secondOpenMs.append(openWindowMs());
        delete SubsWindow::newsWindow();
        app.processEvents();
    }

    std::printf("newsgroup window on 2 x %d groups (%lld merged), %d rounds (medians)\n", count,
                static_cast<long long>(entries), rounds);
    std::printf("  merge + write %.1f ms (sort -u %.1f ms), first opening %.1f ms, refill %.1f ms,"
                " second opening %.1f ms\n",
                BenchRounds::medianOf(mergeMs), BenchRounds::medianOf(sMs),
                BenchRounds::medianOf(firstOpenMs), BenchRounds::medianOf(refillMs),
                BenchRounds::medianOf(secondOpenMs));
    printRatios("merge and write vs sort -u", mergeRatio, 2.0);
    printRatios("first opening, seconds", secondsOf(firstOpenMs), 1.5);
    printRatios("second opening, seconds", secondsOf(secondOpenMs), 1.0);
    printRatios("refill by \"comp.\", seconds", secondsOf(refillMs), 0.5);
    return 0;
}
