// The search window over one large folder, and the junk window's token
// table.
//
// Search: N messages of the corpus (100,000 by default; the SpamAssassin
// texts as the store benchmarks use them, every second one with "[half]"
// put in front of its subject) in one folder. Two searches run through the
// window's own turns to the end, one for the subject text "[half]" (half
// the folder matches) and one for a body word. Beside each, in the same
// round: the filter engine's own search run of the same filter over the
// same folder, step after step with no event loop between, and grep -c -i
// of the word over the same messages written as one mbox (the physical
// floor, printed only). Figures: the window's time against the engine's,
// the longest turn (the longest wait of a timer due at once, painting included)
// and the time from the last turn to the results listed and sorted. The
// window's times run until the list has painted its sorted rows: that is
// when the user sees them, and the view lays out and paints its rows in a
// turn after the one that ends the search.
//
// Token table: T tokens (200,000 by default) in the classifier; the
// Statistics page's "&Refresh" (walk, fill, sort) against GNU sort of the
// same tokens as text lines, in the same locale.
//
// Targets: window / engine at most 1.3; no turn over 50 ms; results sorted
// in under 300 ms; Refresh at most 2 times sort and under 1 s. Every target
// is printed as a ratio (an absolute limit as figure / limit, at most 1).
//
// Usage: search_window [corpus-dir] [count] [rounds] [tokens] [word]
//   corpus-dir defaults to $QUILLOMAR_CORPUS_DIR.

#include "BenchCorpus.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "filters/Filter.h"
#include "filters/JunkClassifier.h"
#include "filterui/JunkManager.h"
#include "filterui/JunkStatsModel.h"
#include "filterui/Search.h"
#include "folders/GroupEdit.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageListSink.h"
#include "store/Overview.h"
#include "store/StoreMaintenance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Counts what the engine finds and frees each summary, which the list owns.
class CountingList : public MessageListSink
{
public:
    void addMessage(Overview *summary, int) override
    {
        if (summary) {
            ++found;
            delete summary;
        }
    }
    int found = 0;
};

QByteArray markedSubject(QByteArray text)
{
    const qsizetype headerEnd = text.indexOf("\n\n");
    const qsizetype subject = text.indexOf("\nSubject:");
    if (subject >= 0 && (headerEnd < 0 || subject < headerEnd))
        return text.insert(subject + 9, " [half]");
    return "Subject: [half]\n" + text;
}

void printLoad(const char *when)
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (file.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s", when, file.readLine().constData());
}

// Calls a function after each paint of a widget.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<void()> painted)
        : m_widget(widget), m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the event before the widget paints: the call
        // waits until the paint and its flush to the screen are done.
        if (watched == m_widget && event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, m_painted, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_painted;
};

// One search through the window: the time to the sorted list shown, the
// longest turn and the time from the last turn to the sorted list shown;
// matches found.
struct WindowRun
{
    double total = 0;
    double longestTurn = 0;
    double sorting = 0;
    int found = 0;
};

std::optional<WindowRun> runWindow(Group *folder, bool subject, const QString &text)
{
    Search window(folder, nullptr);
    window.resize(800, 600);
    window.show();
    (subject ? window.subjectField() : window.bodyField())->setText(text);
    // The user clicks in a window already on the screen: its first paint,
    // which loads fonts and styles, is no part of what the click waits for.
    {
        QEventLoop shown;
        PaintWatch firstPaint(&window, [&] { shown.quit(); });
        QTimer::singleShot(2000, &shown, &QEventLoop::quit);
        shown.exec();
    }
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    qint64 finished = -1;
    QObject::connect(&window, &Search::stepTaken, [&] { lastTurn = clock.nsecsElapsed(); });
    // A turn is what a click waits for: a timer due at once fires between
    // the window's turns, so the longest gap between its shots is the
    // longest turn, painting included.
    QTimer probe;
    qint64 lastProbe = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastProbe);
        lastProbe = now;
    });
    probe.start(0);
    QEventLoop loop;
    // The user sees the results once the list has laid its rows out and
    // painted them, which the view does in a turn after the search's last:
    // the time runs to the end of the first paint of the list after it.
    bool searchEnded = false;
    PaintWatch paints(window.results()->list()->viewport(), [&] {
        if (!searchEnded || finished >= 0)
            return;
        finished = clock.nsecsElapsed();
        loop.quit();
    });
    QObject::connect(&window, &Search::searchFinished, [&] {
        searchEnded = true;
        // A list that the end changed nothing in would not paint again.
        window.results()->list()->viewport()->update();
    });
    clock.start();
    window.searchButton()->click();
    if (!window.isRunning())
        return std::nullopt;
    loop.exec();
    if (finished < 0)
        return std::nullopt;
    WindowRun run;
    run.total = double(finished) / 1e9;
    run.longestTurn = double(longest) / 1e6;
    run.sorting = double(finished - lastTurn) / 1e6;
    run.found = window.results()->messageCount();
    return run;
}

// The engine's own search run, batch after batch without an event loop.
std::optional<int> runEngine(Group *folder, bool subject, const QString &text)
{
    Filter filter(QString(), QString(), subject ? text : QString(), subject ? QString() : text,
                  0, 0, 1, 1, 1, 1);
    FilterSettings &settings = filter.mutableSettings();
    settings.setFlags(settings.flags() | FilterSettings::FilterLockedMessages);
    CountingList list;
    int done = 0;
    QList<int> pending;
    if (!filter.searchStep(folder, &list, done, pending))
        return std::nullopt;
    while (!pending.isEmpty()) {
        if (!filter.searchStep(folder, &list, done, pending))
            return std::nullopt;
    }
    return list.found;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/search_window-XXXXXX"));
    if (!work.isValid())
        return 1;
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();
    const QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                        : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : 100000;
    const int rounds = argc >= 4 ? QByteArray(argv[3]).toInt() : BenchRounds::MinimumRounds;
    const int tokenCount = argc >= 5 ? QByteArray(argv[4]).toInt() : 200000;
    const QString word = argc >= 6 ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("click");
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr,
                     "usage: search_window [corpus-dir] [count] [rounds] [tokens] [word] "
                     "(or QUILLOMAR_CORPUS_DIR)\n");
        return 2;
    }
    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;
    printLoad("at start");

    QList<QByteArray> messages = buildMessages(spamAssassinFolder(corpusDir), count);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no corpus messages under %s\n", qPrintable(corpusDir));
        return 2;
    }
    auto *folder = new Group(QStringLiteral("Bench"), Group::FolderType, nullptr);
    QFile mbox(work.path() + QStringLiteral("/folder.mbox"));
    if (!mbox.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < messages.size(); ++i) {
        if (i % 2 == 0)
            messages[i] = markedSubject(messages.at(i));
        if (folder->storeRawMessage(messages.at(i), false, nullptr, 0, 0) <= 0) {
            std::fprintf(stderr, "store failed\n");
            return 1;
        }
        mbox.write("From bench@quillomar.test Thu Jan  1 00:00:00 2026\n");
        mbox.write(messages.at(i));
        mbox.write("\n");
    }
    mbox.close();
    messages.clear();
    if (!flushAllGroups(true))
        return 1;
    std::printf("%d messages in one folder; body word \"%s\"\n", count, qPrintable(word));

    BenchRounds bench(rounds);
    const int subjectTurn = bench.addFigure(QStringLiteral("subject search: longest turn"),
                                            QStringLiteral("ms"));
    const int subjectSort = bench.addFigure(
            QStringLiteral("subject search: last turn to list shown"), QStringLiteral("ms"));
    const int bodyTurn = bench.addFigure(QStringLiteral("body search: longest turn"),
                                         QStringLiteral("ms"));
    const int bodySort = bench.addFigure(QStringLiteral("body search: last turn to list shown"),
                                         QStringLiteral("ms"));
    int found[4] = {};
    const auto windowSide = [&](bool subject, int turnFigure, int sortFigure, int slot) {
        return [&, subject, turnFigure, sortFigure, slot](int) -> std::optional<double> {
            const auto run = runWindow(folder, subject,
                                       subject ? QStringLiteral("[half]") : word);
            if (!run)
                return std::nullopt;
            bench.record(turnFigure, run->longestTurn);
            bench.record(sortFigure, run->sorting);
            found[slot] = run->found;
            return run->total;
        };
    };
    const auto engineSide = [&](bool subject, int slot) {
        return [&, subject, slot](int) {
            const auto matches = runEngine(folder, subject,
                                           subject ? QStringLiteral("[half]") : word);
            if (matches)
                found[slot] = *matches;
            return matches.has_value();
        };
    };
    const int subjectWindow = bench.addSide(QStringLiteral("subject search, window"),
                                            QStringLiteral("s"),
                                            windowSide(true, subjectTurn, subjectSort, 0));
    const int subjectEngine = bench.addTimedSide(QStringLiteral("subject search, engine run"),
                                                 engineSide(true, 1));
    const int bodyWindow = bench.addSide(QStringLiteral("body search, window"), QStringLiteral("s"),
                                         windowSide(false, bodyTurn, bodySort, 2));
    const int bodyEngine = bench.addTimedSide(QStringLiteral("body search, engine run"),
                                              engineSide(false, 3));
    const int grepSide = bench.addTimedSide(QStringLiteral("grep -c -i over the mbox (floor)"),
                                            [&](int) {
                                                QProcess grep;
                                                grep.start(QStringLiteral("grep"),
                                                           {QStringLiteral("-c"), QStringLiteral("-i"),
                                                            word, mbox.fileName()});
                                                return grep.waitForFinished(-1)
                                                        && grep.exitStatus() == QProcess::NormalExit;
                                            });

    // The token table: tokens as the classifier learns them, in no order.
    JunkClassifier::TokenMap &tokens = junkClassifier().tokens();
    tokens.reserve(size_t(tokenCount));
    QByteArray lines;
    QRandomGenerator random(47);
    for (int i = 0; i < tokenCount; ++i) {
        QString token;
        const int length = 3 + int(random.bounded(10));
        for (int k = 0; k < length; ++k)
            token.append(QChar(u'a' + char16_t(random.bounded(26))));
        token += QString::number(i, 36);
        tokens[token] = {random.bounded(5000u), random.bounded(5000u) + 1, 1};
        lines += token.toUtf8() + '\n';
    }
    QFile tokenFile(work.path() + QStringLiteral("/tokens.txt"));
    if (!tokenFile.open(QIODevice::WriteOnly) || tokenFile.write(lines) != lines.size())
        return 1;
    tokenFile.close();
    showJunkManager(nullptr);
    JunkManager *junkWindow = JunkManager::instance();
    junkWindow->pages()->setCurrentIndex(JunkManager::StatisticsPage);
    QPushButton *refresh = nullptr;
    for (QPushButton *button : junkWindow->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("&Refresh"))
            refresh = button;
    }
    if (!refresh)
        return 1;
    const int refreshSide = bench.addTimedSide(QStringLiteral("Refresh of the token table"),
                                               [&](int) {
                                                   refresh->click();
                                                   return junkWindow->tokenModel()->rowCount()
                                                           == tokenCount;
                                               });
    const int sortSide = bench.addTimedSide(QStringLiteral("GNU sort of the tokens"), [&](int) {
        QProcess sort;
        sort.start(QStringLiteral("sort"), {QStringLiteral("-o"),
                                           work.path() + QStringLiteral("/sorted.txt"),
                                           tokenFile.fileName()});
        return sort.waitForFinished(-1) && sort.exitStatus() == QProcess::NormalExit
                && sort.exitCode() == 0;
    });

    if (!bench.run())
        return 1;
    std::printf("matches: subject window %d, engine %d; body window %d, engine %d\n", found[0],
                found[1], found[2], found[3]);
    for (int side : {subjectWindow, subjectEngine, bodyWindow, bodyEngine, grepSide, subjectTurn,
                     subjectSort, bodyTurn, bodySort, refreshSide, sortSide})
        bench.print(side);
    bench.printRatio(bodyWindow, grepSide, QStringLiteral("body search window / grep (floor)"));

    const auto ratios = [&](int a, int b) {
        QList<double> list;
        for (qsizetype i = 0; i < std::min(bench.values(a).size(), bench.values(b).size()); ++i)
            list.append(bench.values(a).at(i) / std::max(bench.values(b).at(i), 1e-9));
        return list;
    };
    const auto overLimit = [&](int a, double limit) {
        QList<double> list;
        for (double value : bench.values(a))
            list.append(value / limit);
        return list;
    };
    printRatios("subject search: window / engine run", ratios(subjectWindow, subjectEngine), 1.3);
    printRatios("body search: window / engine run", ratios(bodyWindow, bodyEngine), 1.3);
    // One line per search: a median over both would hide a search whose
    // turns are over the limit in every round behind one that stays under.
    printRatios("subject search: longest turn / 50 ms", overLimit(subjectTurn, 50), 1.0);
    printRatios("body search: longest turn / 50 ms", overLimit(bodyTurn, 50), 1.0);
    printRatios("subject search: last turn to list shown / 300 ms", overLimit(subjectSort, 300),
                1.0);
    printRatios("body search: last turn to list shown / 300 ms", overLimit(bodySort, 300), 1.0);
    printRatios("token Refresh / GNU sort", ratios(refreshSide, sortSide), 2.0);
    printRatios("token Refresh / 1 s", overLimit(refreshSide, 1.0), 1.0);
    printLoad("at end");
    delete junkWindow;
    return 0;
}
