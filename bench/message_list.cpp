// The message list at folder scale: the SpamAssassin corpus repeated to N
// messages (100,000 by default), every copy with a Message-ID of its own and
// four of every five answering the first of their run of five, so the folder
// holds threads. Each figure is the median of at least five rounds (with
// the minimum and maximum): opening the folder in a pane (summaries loaded
// from the overview file, rows placed, the first screen painted offscreen),
// unthreaded and threaded; sorting again by subject and by received date;
// marking every message read, repaint included; and moving 10,000 selected
// messages to another folder. Peak memory is reported at the end.
//
// Usage: message_list [corpus-dir] [count] [rounds]   (corpus-dir defaults
// to $QUILLOMAR_CORPUS_DIR; the spamassassin folder below it is read)

#include "BenchCorpus.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/RowWalk.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <cstdio>

namespace {

// Four of every five messages answer the first of their run.
void addThreads(QList<QByteArray> &messages)
{
    for (int i = 0; i < messages.size(); ++i) {
        if (i % 5 == 0)
            continue;
        const int root = i - i % 5;
        messages[i].prepend("References: <" + QByteArray::number(root) + ".bench@quillomar.test>\n");
    }
}

// Paints what a user would see first.
void paintFirstScreen(GroupViewer &pane)
{
    pane.list()->viewport()->grab();
}

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/message_list-XXXXXX"));
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();

    QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                  : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr, "usage: message_list [corpus-dir] [count] [rounds]\n");
        return 2;
    }
    corpusDir = spamAssassinFolder(corpusDir);
    const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : 100000;
    const int rounds = argc >= 4 ? QByteArray(argv[3]).toInt() : BenchRounds::MinimumRounds;
    QList<QByteArray> messages = buildMessages(corpusDir, count);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(corpusDir));
        return 2;
    }
    addThreads(messages);

    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;
    setConfigInt(Cfg::DisabledConfirmations, 0x4);
    setConfigBool(Cfg::MarkWasteAsRead, false);
    WindowStoreObserver observer;

    auto *group = new Group(QStringLiteral("Bench"), Group::FolderType, nullptr);
    group->setFlag(Group::ShowReadAndUnread, true);
    group->setColumns(QStringLiteral("SFRZ"));
    group->setSortOrder(QStringLiteral("r"));
    auto *other = new Group(QStringLiteral("Moved"), Group::FolderType, nullptr);
    for (const QByteArray &text : std::as_const(messages)) {
        if (group->storeRawMessage(text, false, nullptr, 0, 0) <= 0) {
            std::fprintf(stderr, "store failed\n");
            return 1;
        }
    }
    if (!flushAllGroups(true))
        return 1;
    std::printf("%d messages in the folder\n", group->messageCount());

    BenchRounds bench(rounds);
    auto openSide = [&](bool threaded) {
        return [&, threaded](int) -> std::optional<double> {
            group->setFlag(Group::Threaded, threaded);
            QElapsedTimer timer;
            timer.start();
            GroupViewer pane(nullptr, false, false, nullptr);
            pane.resize(1000, 700);
            if (!pane.setGroup(group, 3, false))
                return std::nullopt;
            paintFirstScreen(pane);
            const double ms = elapsedMs(timer);
            if (pane.messageCount() != group->messageCount())
                return std::nullopt;
            return ms;
        };
    };
    const int openFlat =
            bench.addSide(QStringLiteral("open unthreaded"), QStringLiteral("ms"), openSide(false));
    const int openThreaded =
            bench.addSide(QStringLiteral("open threaded"), QStringLiteral("ms"), openSide(true));
    if (!bench.run())
        return 1;
    bench.print(openFlat);
    bench.print(openThreaded);

    group->setFlag(Group::Threaded, false);
    GroupViewer pane(nullptr, false, false, nullptr);
    pane.resize(1000, 700);
    if (!pane.setGroup(group, 3, false))
        return 1;
    BenchRounds sorting(rounds);
    const int bySubject = sorting.addSide(QStringLiteral("sort by subject"), QStringLiteral("ms"),
                    [&](int round) -> std::optional<double> {
                        QElapsedTimer timer;
                        timer.start();
                        pane.sortByPosition(0, round % 2 == 0);
                        paintFirstScreen(pane);
                        return elapsedMs(timer);
                    });
    const int byReceived = sorting.addSide(QStringLiteral("sort by received"), QStringLiteral("ms"),
                    [&](int round) -> std::optional<double> {
                        QElapsedTimer timer;
                        timer.start();
                        pane.sortByPosition(2, round % 2 == 0);
                        paintFirstScreen(pane);
                        return elapsedMs(timer);
                    });
    if (!sorting.run())
        return 1;
    sorting.print(bySubject);
    sorting.print(byReceived);

    BenchRounds marking(rounds);
    const int markRead = marking.addSide(QStringLiteral("mark all read"), QStringLiteral("ms"),
                    [&](int) -> std::optional<double> {
                        // Unread again first, untimed.
                        (void)group->indexSlot();
                        for (int article = 1; article <= group->highestArticle(); ++article)
                            (void)group->setEntryRead(article, false);
                        group->setCounts(-1, group->messageCount(), -1);
                        pane.refresh();
                        QElapsedTimer timer;
                        timer.start();
                        pane.markAllRead();
                        paintFirstScreen(pane);
                        const double ms = elapsedMs(timer);
                        if (pane.unreadCount() != 0)
                            return std::nullopt;
                        return ms;
                    });
    if (!marking.run())
        return 1;
    marking.print(markRead);

    // Moving out changes the folder, so each round moves 10,000 more of it
    // into the other folder.
    const int toMove = qMin(10000, group->messageCount() / (rounds + 1));
    BenchRounds moving(rounds);
    const int move = moving.addSide(QStringLiteral("move selected out"), QStringLiteral("ms"),
                   [&](int) -> std::optional<double> {
                       pane.list()->clearSelection();
                       int selected = 0;
                       const int step = qMax(1, pane.messageCount() / toMove);
                       // One selection call: selecting row by row merges each
                       // new row into every range selected so far.
                       // The selection built here is gone before the timing
                       // starts: its ranges hold indexes the model would have to
                       // keep up to date through every removal.
                       {
                           const QList<QTreeWidgetItem *> rows = rowsInOrder(pane.list());
                           QItemSelection selection;
                           for (qsizetype index = 0; index < rows.size() && selected < toMove;
                                index += step) {
                               const QModelIndex at = pane.list()->indexFromItem(rows.at(index));
                               selection.select(at, at);
                               ++selected;
                           }
                           pane.list()->selectionModel()->select(
                                   selection,
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
                       }
                       const int before = pane.messageCount();
                       QElapsedTimer timer;
                       timer.start();
                       if (!pane.copySelectedTo(other, true))
                           return std::nullopt;
                       paintFirstScreen(pane);
                       const double ms = elapsedMs(timer);
                       if (pane.messageCount() != before - selected)
                           return std::nullopt;
                       return ms;
                   });
    if (!moving.run())
        return 1;
    moving.print(move);
    std::printf("moved %d messages a round\npeak memory %.1f MiB\n", toMove,
                peakMemoryKiB() / 1024.0);
    return 0;
}
