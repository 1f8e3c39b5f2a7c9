// The adaptive junk classifier against bogofilter on the SpamAssassin
// corpus: both learn easy-ham-1 as good and spam-1 as junk, then judge
// easy-ham-2, hard-ham-1 and spam-2. Ours takes each message apart
// (Message, its classifier tokens) and learns or scores it in memory, as
// the arrival road does; bogofilter, the yardstick, reads the same bytes
// from files (written before the clock starts) into its own database,
// one process for each of the three steps. Every round starts both from
// nothing. Printed: training and judging time with messages per second,
// the ratio of our time to bogofilter's, and both sides' verdicts: ham
// called junk, spam caught and unsure (ours: a score from 10 below the
// threshold to 9 above it; bogofilter: its own "U" verdict).
//
// Usage: junk_classify [corpus-dir] [rounds]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; the spamassassin folder below it is read; at least
// 5 rounds)

#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "app/Config.h"
#include "filters/JunkClassifier.h"
#include "message/Message.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Set
{
    QString name;
    QList<QByteArray> messages;
    QStringList files; // the same bytes, one file each, for bogofilter
};

bool loadSet(const QString &corpus, const QString &name, const QString &scratch, Set &set)
{
    set.name = name;
    const QDir dir(corpus + QLatin1Char('/') + name);
    const QString out = scratch + QLatin1Char('/') + name;
    if (!QDir().mkpath(out))
        return false;
    for (const QString &file : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile in(dir.filePath(file));
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = in.readAll();
        // The corpus keeps an mbox "From " line in front of each message;
        // mail as it arrives has none.
        if (bytes.startsWith("From ")) {
            const qsizetype end = bytes.indexOf('\n');
            bytes.remove(0, end < 0 ? bytes.size() : end + 1);
        }
        QFile copy(out + QLatin1Char('/') + file);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            return false;
        set.messages.append(bytes);
        set.files.append(copy.fileName());
    }
    return !set.messages.isEmpty();
}

struct Verdicts
{
    int junk = 0;
    int unsure = 0;
};

bool runBogofilter(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("bogofilter"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    // 0 spam, 1 ham, 2 unsure when classifying; 0 after registering.
    return process.exitCode() <= 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    installStoreServices();
    const QStringList args = app.arguments();
    const QString base = args.size() > 1 ? args.at(1) : qEnvironmentVariable("QUILLOMAR_CORPUS_DIR");
    const int rounds = args.size() > 2 ? args.at(2).toInt() : BenchRounds::MinimumRounds;
    if (base.isEmpty()) {
        std::fprintf(stderr, "usage: junk_classify [corpus-dir] [rounds]\n");
        return 2;
    }
    const QString corpus = base + QStringLiteral("/spamassassin");
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // The options at their defaults (threshold, token limit), from a
    // configuration directory of its own that nothing else reads.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config")));
    if (!loadConfig(false))
        return 1;

    Set easyHam1, spam1, easyHam2, hardHam1, spam2;
    if (!loadSet(corpus, QStringLiteral("easy-ham-1"), scratch.path(), easyHam1)
        || !loadSet(corpus, QStringLiteral("spam-1"), scratch.path(), spam1)
        || !loadSet(corpus, QStringLiteral("easy-ham-2"), scratch.path(), easyHam2)
        || !loadSet(corpus, QStringLiteral("hard-ham-1"), scratch.path(), hardHam1)
        || !loadSet(corpus, QStringLiteral("spam-2"), scratch.path(), spam2)) {
        std::fprintf(stderr, "cannot read the corpus in %s\n", qPrintable(corpus));
        return 1;
    }
    const QList<const Set *> judged{&easyHam2, &hardHam1, &spam2};
    const qsizetype trainCount = easyHam1.messages.size() + spam1.messages.size();
    qsizetype judgeCount = 0;
    for (const Set *set : judged)
        judgeCount += set->messages.size();

    const int threshold = configInt(Cfg::BayesThreshold);
    QList<Verdicts> ours(judged.size());
    QList<Verdicts> theirs(judged.size());
    const QString database = scratch.path() + QStringLiteral("/bogofilter");

    BenchRounds bench(rounds);
    const int ourTrain = bench.addTimedSide(QStringLiteral("ours: train"), [&](int) {
        junkClassifier().clear();
        for (const QByteArray &bytes : easyHam1.messages) {
            Message message(bytes);
            trainJunk(message, false);
        }
        for (const QByteArray &bytes : spam1.messages) {
            Message message(bytes);
            trainJunk(message, true);
        }
        return true;
    });
    const int theirTrain = bench.addTimedSide(QStringLiteral("bogofilter: train"), [&](int) {
        QDir(database).removeRecursively();
        if (!QDir().mkpath(database))
            return false;
        return runBogofilter(QStringList{QStringLiteral("-d"), database, QStringLiteral("-n"),
                                         QStringLiteral("-B")}
                             + easyHam1.files)
                && runBogofilter(QStringList{QStringLiteral("-d"), database,
                                             QStringLiteral("-s"), QStringLiteral("-B")}
                                 + spam1.files);
    });
    const int ourJudge = bench.addTimedSide(QStringLiteral("ours: judge"), [&](int) {
        for (qsizetype s = 0; s < judged.size(); ++s) {
            Verdicts verdicts;
            for (const QByteArray &bytes : judged[s]->messages) {
                Message message(bytes);
                const int score = junkScore(message);
                verdicts.junk += score >= threshold ? 1 : 0;
                verdicts.unsure += score >= threshold - 10 && score < threshold + 10 ? 1 : 0;
            }
            ours[s] = verdicts;
        }
        return true;
    });
    const int theirJudge = bench.addTimedSide(QStringLiteral("bogofilter: judge"), [&](int) {
        QStringList files;
        for (const Set *set : judged)
            files += set->files;
        QByteArray output;
        if (!runBogofilter(QStringList{QStringLiteral("-d"), database, QStringLiteral("-t"),
                                       QStringLiteral("-B")}
                                   + files,
                           &output))
            return false;
        const QList<QByteArray> lines = output.trimmed().split('\n');
        if (lines.size() != files.size())
            return false;
        qsizetype line = 0;
        for (qsizetype s = 0; s < judged.size(); ++s) {
            Verdicts verdicts;
            for (qsizetype m = 0; m < judged[s]->files.size(); ++m, ++line) {
                const char verdict = lines[line].isEmpty() ? '?' : lines[line].at(0);
                verdicts.junk += verdict == 'S' ? 1 : 0;
                verdicts.unsure += verdict == 'U' ? 1 : 0;
            }
            theirs[s] = verdicts;
        }
        return true;
    });
    if (!bench.run())
        return 1;

    std::printf("SpamAssassin corpus: train on %lld messages (easy-ham-1, spam-1), judge %lld "
                "(easy-ham-2, hard-ham-1, spam-2); %d rounds\n",
                static_cast<long long>(trainCount), static_cast<long long>(judgeCount),
                bench.rounds());
    const auto rate = [](qsizetype count, double seconds) {
        return QStringLiteral("%1 messages/s").arg(seconds > 0 ? count / seconds : 0, 0, 'f', 0);
    };
    bench.print(ourTrain, rate(trainCount, bench.median(ourTrain)));
    bench.print(theirTrain, rate(trainCount, bench.median(theirTrain)));
    bench.printRatio(ourTrain, theirTrain, QStringLiteral("train: ours / bogofilter"));
    bench.print(ourJudge, rate(judgeCount, bench.median(ourJudge)));
    bench.print(theirJudge, rate(judgeCount, bench.median(theirJudge)));
    bench.printRatio(ourJudge, theirJudge, QStringLiteral("judge: ours / bogofilter"));
    std::printf("%zu tokens learnt by ours\n\n", junkClassifier().tokens().size());

    std::printf("%-12s %6s | %-24s | %-24s\n", "set", "count", "ours: junk / unsure",
                "bogofilter: junk / unsure");
    for (qsizetype s = 0; s < judged.size(); ++s) {
        const double total = double(judged[s]->messages.size());
        std::printf("%-12s %6lld | %5d (%5.1f%%) / %4d     | %5d (%5.1f%%) / %4d\n",
                    qPrintable(judged[s]->name), static_cast<long long>(total), ours[s].junk,
                    100.0 * ours[s].junk / total, ours[s].unsure, theirs[s].junk,
                    100.0 * theirs[s].junk / total, theirs[s].unsure);
    }
    std::printf("(ham rows: ham called junk; spam row: spam caught; ours is junk at or above "
                "%d, unsure from %d to %d; bogofilter's own spam and unsure verdicts)\n",
                threshold, threshold - 10, threshold + 9);
    return 0;
}
