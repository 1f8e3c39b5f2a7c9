// The folder tree over a large store: 2,000 folders six levels deep, 100 of
// them holding 10,000 messages each (one with 10,000 real stored messages,
// the others with counts of that size, which is all the tree reads).
// Figures: building the tree (every row, counts and fading, sorted), and one
// message marked read or unread in the stored folder, from the store's call
// to the repainted branch; beside it the tree's own part of that update.
//
// Usage: folder_tree [rounds]

#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int FolderCount = 2000;
constexpr int TopLevelFolders = 5;
constexpr int ChildrenPerFolder = 4;
constexpr int MaxDepth = 6;
constexpr int FullFolders = 100;
constexpr int MessagesPerFullFolder = 10000;

QByteArray message(int n)
{
    return "From: user" + QByteArray::number(n % 97) + "@example.org\nTo: team@example.com\n"
           "Subject: message " + QByteArray::number(n) + "\nMessage-ID: <" + QByteArray::number(n)
            + ".tree@example.org>\n\nLine one of the body.\nLine two of the body.\n";
}

// Breadth first: five top-level folders, four children each, until there
// are FolderCount folders; the last ones land on the sixth level.
QList<Group *> makeFolders()
{
    QList<Group *> folders;
    QList<int> depths;
    for (int i = 0; i < TopLevelFolders; ++i) {
        folders.append(new Group(QStringLiteral("Top %1").arg(i), Group::FolderType, nullptr));
        depths.append(1);
    }
    for (int parent = 0; folders.size() < FolderCount; ++parent) {
        if (depths.at(parent) >= MaxDepth)
            break;
        for (int i = 0; i < ChildrenPerFolder && folders.size() < FolderCount; ++i) {
            folders.append(new Group(QStringLiteral("Folder %1").arg(folders.size()),
                                     Group::FolderType, folders.at(parent)));
            depths.append(depths.at(parent) + 1);
        }
    }
    std::printf("%lld folders, %d levels deep\n", qlonglong(folders.size()), depths.last());
    return folders;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/folder_tree-XXXXXX"));
    qputenv("HOME", work.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    installStoreServices();
    setMessageBoxHandler([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return MessageBoxAnswer{};
    });
    const int rounds = argc >= 2 ? QByteArray(argv[1]).toInt() : 20;
    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;
    setConfigBool(Cfg::HideReadGroups, false);
    WindowStoreObserver observer;

    const QList<Group *> folders = makeFolders();
    // The stored folder is the deepest one: its change climbs six levels.
    Group *stored = folders.last();
    for (int n = 0; n < MessagesPerFullFolder; ++n) {
        if (stored->storeRawMessage(message(n), false, nullptr, 0, 0,
                                    {.read = n % 2 == 0, .flagged = n % 100 == 0})
            <= 0) {
            std::fprintf(stderr, "store failed\n");
            return 1;
        }
    }
    if (!flushAllGroups(true))
        return 1;
    for (int i = 1; i < FullFolders; ++i) {
        Group *folder = folders.at(i * (FolderCount / FullFolders) - 1);
        folder->setCounts(MessagesPerFullFolder, MessagesPerFullFolder / 3, 25);
        folder->setFlag(Group::IncludeChildCounts, i % 2 == 0);
    }
    const int article = stored->nthArticle(1);
    std::printf("%d folders with %d messages; marking article %d of '%s'\n", FullFolders,
                MessagesPerFullFolder, article, qPrintable(stored->name()));

    BenchRounds bench(rounds);
    std::unique_ptr<GroupList> tree;
    const int build = bench.addSide(QStringLiteral("building the tree"), QStringLiteral("ms"),
                                    [&](int) -> std::optional<double> {
                                        tree.reset();
                                        QElapsedTimer timer;
                                        timer.start();
                                        tree = std::make_unique<GroupList>(
                                                nullptr, false, false, nullptr, false);
                                        const double ms = timer.nsecsElapsed() / 1e6;
                                        if (!tree->itemForGroup(stored))
                                            return std::nullopt;
                                        return ms;
                                    });
    // The marked message was stored read: the first round marks it unread.
    bool read = true;
    const int update = bench.addSide(
            QStringLiteral("one message marked read or unread"), QStringLiteral("ms"),
            [&](int) -> std::optional<double> {
                read = !read;
                // The top of the stored folder's branch, whose totals the
                // change has to reach.
                const GroupListItem *row = tree->itemForGroup(stored);
                const GroupListItem *top = row;
                while (top->parent() && static_cast<const GroupListItem *>(top->parent())->group())
                    top = static_cast<const GroupListItem *>(top->parent());
                const qint64 before = top->branchUnread();
                QElapsedTimer timer;
                timer.start();
                if (!stored->setRead(article, read))
                    return std::nullopt;
                const double ms = timer.nsecsElapsed() / 1e6;
                const QString unread = QString::number(stored->unreadCount()) + QLatin1Char('/');
                if (!row->text(1).contains(unread)
                    || top->branchUnread() != before + (read ? -1 : 1))
                    return std::nullopt;
                return ms;
            });
    const int refresh = bench.addSide(QStringLiteral("the tree's part of an update"),
                                      QStringLiteral("ms"), [&](int) -> std::optional<double> {
                                          QElapsedTimer timer;
                                          timer.start();
                                          stored->notifyUpdated(0);
                                          return timer.nsecsElapsed() / 1e6;
                                      });
    if (!bench.run())
        return 1;
    bench.print(build);
    bench.print(update);
    bench.print(refresh);
    return 0;
}
