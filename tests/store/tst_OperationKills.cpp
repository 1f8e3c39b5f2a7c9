#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "message/Message.h"
#include "store/BinRecord.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupTidy.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "store/helpers/CrashTestMessages.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Every store operation killed part-way: a forked child runs the operation
// over and over on a folder of real messages and is killed with SIGKILL at a
// random moment; the test then starts the store as the program does (load,
// start-up recovery, the first consistency check) and checks that every
// message is there as often as the operation allows, byte for byte under
// its own article, with the folder's counts agreeing with its index.

namespace {

enum class Operation {
    Store,
    Flag,
    Move,
    Copy,
    DeleteToWasteBasket,
    DeleteForGood,
    Lock,
    Unlock,
    Compact,
    Tidy,
    Repair,
    RenameFolder,
    DeleteFolder,
    FolderToWasteBasket,
};

constexpr int InitialCount = 80;
constexpr int PoolCount = 2000;
constexpr int KillsPerOperation = 20;

struct Corpus
{
    // Texts as the store keeps them, and their Message-IDs.
    QList<QByteArray> texts;
    QList<QString> ids;
};

QString idOf(const QByteArray &text)
{
    return Message(text).messageId(false, true, false);
}

// The SpamAssassin corpus when QUILLOMAR_CORPUS_DIR names it, else the
// generated crash-test messages: messages with a Message-ID of their own.
Corpus loadCorpus(int wanted)
{
    Corpus corpus;
    QSet<QString> seen;
    const auto add = [&](const QByteArray &raw) {
        const QByteArray text = Message(raw).rawData();
        const QString id = idOf(text);
        if (id.isEmpty() || text.isEmpty() || seen.contains(id))
            return;
        seen.insert(id);
        corpus.texts.append(text);
        corpus.ids.append(id);
    };
    const QString dir = qEnvironmentVariable("QUILLOMAR_CORPUS_DIR")
            + QStringLiteral("/spamassassin");
    if (!qEnvironmentVariableIsEmpty("QUILLOMAR_CORPUS_DIR") && QDir(dir).exists()) {
        QStringList files;
        QDirIterator it(dir, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        for (const QString &path : std::as_const(files)) {
            if (corpus.texts.size() >= wanted)
                break;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                add(file.readAll());
        }
    }
    for (int n = 0; corpus.texts.size() < wanted; ++n)
        add(crashTestMessage(n));
    return corpus;
}

// A killed process leaves what it wrote in the page cache: syncing matters
// for power cuts only, and skipping it keeps hundreds of restarts quick.
class NoSyncOperations : public FileOperations
{
public:
    int fsync(int) override { return 0; }
};

// The child's file operations when it is to die at a chosen file-changing
// call: before the call is made, so that what the kill leaves is exactly
// what the calls before it wrote.
class KillingOperations : public NoSyncOperations
{
public:
    enum class Point {
        // The first write of a group's index file after the given number of
        // bin header rewrites: the headers say the new state, the index
        // still the old.
        IndexAfterHeaders,
        // The given call of those that change a file (creating or
        // truncating, writing, renaming, removing, shortening).
        Change,
    };

    KillingOperations(Point point, int count) : m_point(point), m_count(count) { }

    int open(const QByteArray &path, int flags, int mode) override
    {
        if (flags & (O_CREAT | O_TRUNC))
            change(path);
        else if (flags & (O_WRONLY | O_RDWR))
            touch(path);
        return NoSyncOperations::open(path, flags, mode);
    }
    qint64 write(int fd, const char *data, qint64 size) override
    {
        change(pathOf(fd));
        return NoSyncOperations::write(fd, data, size);
    }
    qint64 pwrite(int fd, const char *data, qint64 size, qint64 offset) override
    {
        const QByteArray path = pathOf(fd);
        change(path);
        if (QFileInfo(QFile::decodeName(path)).fileName().startsWith(QLatin1String("Bin")))
            ++m_headers;
        return NoSyncOperations::pwrite(fd, data, size, offset);
    }
    int rename(const QByteArray &from, const QByteArray &to) override
    {
        change(to);
        return NoSyncOperations::rename(from, to);
    }
    int unlink(const QByteArray &path) override
    {
        change(path);
        return NoSyncOperations::unlink(path);
    }
    int ftruncate(int fd, qint64 length) override
    {
        change(pathOf(fd));
        return NoSyncOperations::ftruncate(fd, length);
    }

private:
    static QByteArray pathOf(int fd)
    {
        char buffer[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }
    // A group's own index ("Groups/<id>/Index" or its companion), not the
    // folder catalogue "Groups/Index".
    static bool isGroupIndex(const QByteArray &path)
    {
        const QFileInfo info(QFile::decodeName(path));
        bool numbered = false;
        QFileInfo(info.path()).fileName().toInt(&numbered);
        return numbered
                && (info.fileName() == QLatin1String("Index")
                    || info.fileName() == QLatin1String("Index~"));
    }
    void touch(const QByteArray &path)
    {
        if (m_point == Point::IndexAfterHeaders && m_headers >= m_count && isGroupIndex(path))
            ::raise(SIGKILL);
    }
    void change(const QByteArray &path)
    {
        touch(path);
        if (m_point == Point::Change && ++m_changes >= m_count)
            ::raise(SIGKILL);
    }

    Point m_point;
    int m_count;
    int m_headers = 0;
    int m_changes = 0;
};

int g_reportFd = -1;
MessageBoxRecorder *g_boxes = nullptr;

void report(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    (void)!::write(g_reportFd, out.constData(), size_t(out.size()));
}

[[noreturn]] void fail(const char *what)
{
    QByteArray why;
    if (g_boxes) {
        for (const QString &text : g_boxes->texts())
            why += " [" + text.toUtf8() + "]";
    }
    report(QByteArray("failed ") + what + why);
    ::_exit(1);
}

// The records of group's bins that a compaction stops at (a live record
// whose number the index lacks), for the child's report of a refusal.
QByteArray unlistedRecords(Group *group)
{
    QByteArray out;
    IndexCacheSlot *slot = findIndexSlot(group);
    for (int bin = 0; slot && bin < 32; ++bin) {
        QFile file(group->binPath(bin));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        BinRecordScanner scanner(file);
        while (scanner.next()) {
            const BinHeader &header = scanner.header();
            if (!(header.flags() & (BinFormat::RemovedFlag | BinFormat::UnreadableFlag))
                && slot->find(header.articleNumber()) < 0)
                out += " [" + group->name().toUtf8() + " Bin" + QByteArray::number(bin)
                        + " offset " + QByteArray::number(scanner.position()) + ": article "
                        + QByteArray::number(header.articleNumber()) + " not in the index]";
            scanner.skipData();
        }
    }
    return out;
}

// Compacts group, or ends the child with the reasons it was refused.
void compactOrFail(Group *group)
{
    if (!group->compactAllBins())
        fail(QByteArray("compact " + group->name().toUtf8() + unlistedRecords(group)).constData());
}

qint64 farFuture()
{
    return QDateTime::currentSecsSinceEpoch() + 30 * 86400;
}

void flushNow(int &operations, int every)
{
    if (++operations % every == 0 && !flushAllGroups(true))
        fail("flush");
}

void moveAll(Group *from, Group *to, int &operations)
{
    const QList<int> articles = from->allArticles();
    for (const int article : articles) {
        if (from->copyMessage(article, to, true) <= 0)
            fail("move");
        flushNow(operations, 20);
    }
}

void lockAll(Group *group, bool locked, int &operations)
{
    const QList<int> articles = group->allArticles();
    for (const int article : articles) {
        if (!group->setLocked(article, locked))
            fail(locked ? "lock" : "unlock");
        flushNow(operations, 20);
    }
}

// The child: runs the operation until it is killed.
[[noreturn]] void runOperation(Operation operation, int folderId, int otherId,
                               const Corpus &initial, const Corpus &pool)
{
    Group *folder = Group::byId(folderId);
    Group *other = Group::byId(otherId);
    if (!folder || !other)
        fail("folders");
    int operations = 0;
    for (int cycle = 0;; ++cycle) {
        switch (operation) {
        case Operation::Store:
            for (int k = 0; k < pool.texts.size(); ++k) {
                if (messageIdKnown(pool.ids.at(k), true, false))
                    continue;
                if (folder->storeRawMessage(pool.texts.at(k), false, nullptr, 0, 0,
                                            {.read = k % 3 == 0, .flagged = k % 5 == 0})
                    <= 0)
                    fail("store");
                report("stored " + QByteArray::number(k));
                flushNow(operations, 25);
            }
            for (;;)
                ::pause();
        case Operation::Flag:
            for (const int article : folder->allArticles()) {
                if (!folder->setFlagged(article, !folder->isFlagged(article))
                    || !folder->setRead(article, !folder->isRead(article)))
                    fail("flag");
                flushNow(operations, 20);
            }
            break;
        case Operation::Move:
            moveAll(folder, other, operations);
            moveAll(other, folder, operations);
            break;
        case Operation::Copy:
            report("clearing");
            for (const int article : other->allArticles()) {
                if (!other->deleteMessage(article, false, false, true))
                    fail("clear");
            }
            if (!flushAllGroups(true))
                fail("flush");
            for (const int article : folder->allArticles()) {
                if (folder->copyMessage(article, other, false) <= 0)
                    fail("copy");
                report("copied " + QByteArray::number(article));
                flushNow(operations, 20);
            }
            break;
        case Operation::DeleteToWasteBasket: {
            Group *waste = Group::wasteBasket();
            for (const int article : folder->allArticles()) {
                if (!folder->deleteMessage(article, true, false, true))
                    fail("delete");
                flushNow(operations, 20);
            }
            moveAll(waste, folder, operations);
            break;
        }
        case Operation::DeleteForGood:
            for (const int article : folder->allArticles()) {
                if (!folder->deleteMessage(article, false, false, true))
                    fail("delete");
                flushNow(operations, 20);
            }
            // Written out before the messages come back: a deletion lost to
            // the kill beside a new store of the same text would be two
            // messages, rightly.
            if (!flushAllGroups(true))
                fail("flush");
            for (const QByteArray &text : initial.texts) {
                if (folder->storeRawMessage(text, false, nullptr, 0, 0) <= 0)
                    fail("store");
                flushNow(operations, 20);
            }
            break;
        case Operation::Lock:
        case Operation::Unlock: {
            const bool lockFirst = operation == Operation::Lock;
            lockAll(folder, lockFirst, operations);
            lockAll(folder, !lockFirst, operations);
            break;
        }
        case Operation::Compact: {
            // Every fourth message leaves, so the bins have records to drop.
            const QList<int> articles = folder->allArticles();
            for (qsizetype i = cycle % 4; i < articles.size(); i += 4) {
                if (folder->copyMessage(articles.at(i), other, true) <= 0)
                    fail("move");
            }
            compactOrFail(folder);
            moveAll(other, folder, operations);
            compactOrFail(other);
            compactOrFail(folder);
            break;
        }
        case Operation::Tidy:
            if (cycle == 0)
                setTidyClock(farFuture);
            if (!folder->tidy() || !other->tidy())
                fail("tidy");
            break;
        case Operation::Repair:
            // The folder tree's repair command: flag, then the check.
            folder->setFlag(Group::NeedsRepair, true);
            if (!checkGroupConsistency())
                fail("repair");
            break;
        case Operation::RenameFolder:
            if (!folder->rename(cycle % 2 ? QStringLiteral("Kill") : QStringLiteral("Kill 2")))
                fail("rename");
            flushNow(operations, 2);
            break;
        case Operation::FolderToWasteBasket:
            // Into the waste basket (its messages become read and lose
            // their flags), written, and out again.
            if (!Group::deleteGroup(folder, true, false) || !flushAllGroups(true))
                fail("folder to the waste basket");
            if (!folder->setParentGroup(nullptr) || !flushAllGroups(true))
                fail("folder back");
            for (const int article : folder->allArticles()) {
                if (!folder->setRead(article, false) || !folder->setFlagged(article, true))
                    fail("flag");
            }
            flushNow(operations, 1);
            break;
        case Operation::DeleteFolder: {
            auto *doomed = new Group(QStringLiteral("Doomed %1").arg(cycle), Group::FolderType,
                                     nullptr);
            for (const int article : folder->allArticles()) {
                if (folder->copyMessage(article, doomed, false) <= 0)
                    fail("copy");
                flushNow(operations, 40);
            }
            if (!flushAllGroups(true) || !Group::deleteGroup(doomed, false, false))
                fail("delete folder");
            flushNow(operations, 1);
            break;
        }
        }
    }
}

// Forgets everything the store holds in memory without writing it, as a
// killed process does.
void dropStoreFromMemory()
{
    for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
        indexCacheSlot(i)->clear();
    Group::clearRegistry();
    Group::setRegistryLoaded(false);
    Group::setCatalogueDirty(false);
    resetStoreSession();
    resetMessageIdDatabase();
}

// Copies the directory tree from to to, file times included.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        const QFileInfo info(path);
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
            continue;
        }
        // With its time: recovery checks the folders changed since the
        // marker was made.
        QFile copy(target);
        if (!QDir().mkpath(info.path().replace(0, from.size(), to)) || !QFile::copy(path, target)
            || !copy.open(QIODevice::ReadWrite)
            || !copy.setFileTime(info.lastModified(), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

struct Census
{
    QHash<QString, int> total;
    QHash<int, QHash<QString, int>> byGroup;
};

} // namespace

class tst_OperationKills : public QObject
{
    Q_OBJECT

public:
    tst_OperationKills()
    {
        // All rows of killedAnywhereInside run as one test function, which
        // on a loaded machine outlasts Qt Test's five minutes per function;
        // the test's own limit in ctest (900 s) is the one meant to hold.
        if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "870000");
    }

private:
    MessageBoxRecorder m_boxes;
    NoSyncOperations m_noSync;
    Corpus m_initial;
    Corpus m_pool;
    // The Message-ID of each expected text: a look-up instead of parsing
    // every message read back after every kill.
    QHash<QByteArray, QString> m_idOfText;

    // Starts the store as the program does after a kill and takes stock.
    // Fails the test when a message does not read back as its own text or
    // a folder's counts disagree with its index.
    void restartAndCount(Census &census, bool repairsExpected)
    {
        dropStoreFromMemory();
        m_boxes.clear();
        QVERIFY(readGroupsIndex(false));
        QVERIFY(loadMessageIdDatabase());
        QVERIFY(recoverUnflushedStore());
        QVERIFY(!storeNeedsRecovery());
        if (!repairsExpected) {
            for (const Group *group : Group::registry())
                QVERIFY2(!group->hasFlag(Group::NeedsRepair), qPrintable(group->name()));
        }
        QVERIFY(checkGroupConsistency());
        QVERIFY(flushAllGroups(true));

        const QList<Group *> groups = Group::registry();
        for (Group *group : groups) {
            QVERIFY2(!group->hasFlag(Group::NeedsRepair), qPrintable(group->name()));
            IndexCacheSlot *slot = findIndexSlot(group);
            QVERIFY(slot);
            QList<qint32> articles;
            QList<IndexEntry> live;
            int unread = 0;
            int flagged = 0;
            for (const IndexEntry &entry : slot->entries()) {
                if (entry.isRemoved())
                    continue;
                articles.append(entry.articleNumber);
                live.append(entry);
                unread += entry.hasFlag(IndexEntry::Read) ? 0 : 1;
                flagged += entry.hasFlag(IndexEntry::Flagged) ? 1 : 0;
            }
            QCOMPARE(group->messageCount(), int(articles.size()));
            QCOMPARE(group->unreadCount(), unread);
            QCOMPARE(group->flaggedCount(), flagged);
            for (const qint32 article : std::as_const(articles)) {
                const QByteArray text = group->messageData(article, true);
                const QString where = QStringLiteral("%1:%2").arg(group->name()).arg(article);
                QVERIFY2(!text.isEmpty(), qPrintable(where));
                const QString id = m_idOfText.value(text);
                // Not one of the texts stored: some other message's bytes,
                // or a message cut or mixed up.
                QVERIFY2(!id.isEmpty(), qPrintable(where + QStringLiteral(" ") + idOf(text)));
                census.total[id] += 1;
                census.byGroup[group->id()][id] += 1;
            }
            // A record the index names but its header calls removed reads
            // back now and is thrown away by the next compaction (the daily
            // tidy's): the index must only name live records. And every
            // entry is in one state: its header says what the index says
            // (flags, lock, thread parent...), and a message in bin 0, the
            // bin of held messages, is locked.
            for (const IndexEntry &entry : std::as_const(live)) {
                const QString where = QStringLiteral("%1:%2").arg(group->name()).arg(
                        entry.articleNumber);
                QFile bin(group->binPath(entry.bin));
                BinHeader header;
                QVERIFY(bin.open(QIODevice::ReadOnly) && bin.seek(entry.recordOffset));
                QCOMPARE(bin.read(header.bytes.data(), BinFormat::HeaderSize),
                         BinFormat::HeaderSize);
                QCOMPARE(header.articleNumber(), entry.articleNumber);
                QVERIFY2(!(header.flags() & IndexEntry::Removed),
                         qPrintable(where + QStringLiteral(" names a removed record")));
                IndexEntry inHeader = IndexEntry::fromBytes(header.entry());
                IndexEntry inIndex = entry;
                inHeader.flags &= ~quint32(IndexEntry::Modified);
                inIndex.flags &= ~quint32(IndexEntry::Modified);
                QVERIFY2(inHeader == inIndex,
                         qPrintable(where
                                    + QStringLiteral(": flags header 0x%1 index 0x%2, thread "
                                                     "parent header %3 index %4")
                                              .arg(inHeader.flags, 0, 16)
                                              .arg(inIndex.flags, 0, 16)
                                              .arg(inHeader.threadParent)
                                              .arg(inIndex.threadParent)));
                QVERIFY2(entry.bin != 0 || entry.hasFlag(IndexEntry::Locked),
                         qPrintable(where + QStringLiteral(" is in bin 0 but not locked")));
            }
            // Every message has its line in the overview (a killed repair
            // must not leave it cut short).
            QStringList lines;
            QVERIFY(group->readOverviewLines(lines));
            QSet<int> numbered;
            for (const QString &line : std::as_const(lines))
                numbered.insert(line.section(QLatin1Char('\t'), 0, 0).toInt());
            for (const qint32 article : std::as_const(articles))
                QVERIFY2(numbered.contains(article),
                         qPrintable(QStringLiteral("%1:%2 has no overview line")
                                            .arg(group->name())
                                            .arg(article)));
        }
        if (repairsExpected) {
            for (const QString &text : m_boxes.texts())
                QVERIFY2(text.startsWith(QStringLiteral("Repair")), qPrintable(text));
        } else {
            QCOMPARE(m_boxes.texts(), QStringList());
        }
    }

    enum class KilledOrFinished { Killed, Finished };

    // Forks a child that installs the killing file operations and runs
    // body; waits for it to end. Finished when body returned (the child
    // then exits on its own); a failure of the test when it ended any other
    // way than by the kill, or did not end in time.
    KilledOrFinished runUntilKilledOrFinished(KillingOperations::Point point, int count,
                                              const std::function<void()> &body)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            QTest::qFail("pipe", __FILE__, __LINE__);
            return KilledOrFinished::Finished;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            g_reportFd = fds[1];
            static KillingOperations *operations = nullptr;
            operations = new KillingOperations(point, count);
            FileOperations::setCurrent(operations);
            body();
            report("finished");
            ::_exit(0);
        }
        ::close(fds[1]);
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < 120000)
            ::usleep(2000);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        QByteArray output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, n);
        ::close(fds[0]);
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("failed")) {
                QTest::qFail(line.constData(), __FILE__, __LINE__);
                return KilledOrFinished::Finished;
            }
        }
        if (ended == 0) {
            QTest::qFail("the child reached no kill point in two minutes", __FILE__, __LINE__);
            return KilledOrFinished::Finished;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.contains("finished"))
            return KilledOrFinished::Finished;
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            QTest::qFail("the child ended without being killed", __FILE__, __LINE__);
        return KilledOrFinished::Killed;
    }

    void runUntilKilled(KillingOperations::Point point, int count,
                        const std::function<void()> &body)
    {
        if (runUntilKilledOrFinished(point, count, body) == KilledOrFinished::Finished
            && !QTest::currentTestFailed())
            QTest::qFail("the operation finished before its kill point", __FILE__, __LINE__);
    }

    // A fresh store with the folder "Kill" of the initial messages (some
    // read, some flagged) and the empty folder "Kill other".
    void setUpStore(int &folderId, int &otherId)
    {
        QVERIFY(startFreshStore());
        auto *folder = new Group(QStringLiteral("Kill"), Group::FolderType, nullptr);
        auto *other = new Group(QStringLiteral("Kill other"), Group::FolderType, nullptr);
        folderId = folder->id();
        otherId = other->id();
        for (int i = 0; i < m_initial.texts.size(); ++i) {
            QVERIFY(folder->storeRawMessage(m_initial.texts.at(i), false, nullptr, 0, 0,
                                            {.read = i % 3 == 0, .flagged = i % 7 == 0})
                    > 0);
        }
        QVERIFY(flushAllGroups(true));
        QVERIFY(!storeNeedsRecovery());
    }

private slots:
    void initTestCase()
    {
        FileOperations::setCurrent(&m_noSync);
        QVERIFY(loadConfig(false));
        const Corpus all = loadCorpus(InitialCount + PoolCount);
        m_initial.texts = all.texts.mid(0, InitialCount);
        m_initial.ids = all.ids.mid(0, InitialCount);
        m_pool.texts = all.texts.mid(InitialCount);
        m_pool.ids = all.ids.mid(InitialCount);
        for (qsizetype i = 0; i < all.texts.size(); ++i)
            m_idOfText.insert(all.texts.at(i), all.ids.at(i));
    }

    void cleanupTestCase() { FileOperations::setCurrent(nullptr); }

    void killedAnywhereInside_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("store") << Operation::Store;
        QTest::newRow("flag and mark read") << Operation::Flag;
        QTest::newRow("move") << Operation::Move;
        QTest::newRow("copy") << Operation::Copy;
        QTest::newRow("delete to the waste basket") << Operation::DeleteToWasteBasket;
        QTest::newRow("delete for good") << Operation::DeleteForGood;
        QTest::newRow("lock") << Operation::Lock;
        QTest::newRow("unlock") << Operation::Unlock;
        QTest::newRow("compact") << Operation::Compact;
        QTest::newRow("tidy") << Operation::Tidy;
        QTest::newRow("repair") << Operation::Repair;
        QTest::newRow("rename folder") << Operation::RenameFolder;
        QTest::newRow("delete folder") << Operation::DeleteFolder;
        QTest::newRow("folder to the waste basket") << Operation::FolderToWasteBasket;
    }

    void killedAnywhereInside()
    {
        QFETCH(Operation, operation);
        g_boxes = &m_boxes;
        int folderId = 0;
        int otherId = 0;
        setUpStore(folderId, otherId);
        if (QTest::currentTestFailed())
            return;
        if (operation == Operation::Unlock) {
            Group *folder = Group::byId(folderId);
            for (const int article : folder->allArticles())
                QVERIFY(folder->setLocked(article, true));
            QVERIFY(flushAllGroups(true));
        }
        if (operation == Operation::Tidy) {
            Group *folder = Group::byId(folderId);
            Group *other = Group::byId(otherId);
            folder->setTidyDays(1);
            folder->setTidyTarget(other);
            other->setTidyDays(1);
            other->setTidyTarget(folder);
            Group::markCatalogueDirty();
            QVERIFY(flushAllGroups(true));
        }

        QSet<int> stored; // pool messages the child reported stored
        QSet<QString> copied; // copies reported since the last clearing
        auto *random = QRandomGenerator::global();
        int kills = 0;
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; kills < KillsPerOperation && round < 3 * KillsPerOperation; ++round) {
            // What the copy reports are source articles: their texts now.
            QHash<int, QString> sourceIds;
            if (operation == Operation::Copy) {
                Group *folder = Group::byId(folderId);
                for (const int article : folder->allArticles())
                    sourceIds.insert(article, m_idOfText.value(folder->messageData(article, true)));
            }

            int fds[2];
            QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(fds[0]);
                g_reportFd = fds[1];
                runOperation(operation, folderId, otherId, m_initial, m_pool);
            }
            ::close(fds[1]);
            // The first store of a child opens its files: give it time to
            // finish some even on a loaded machine.
            ::usleep(useconds_t(operation == Operation::Store ? random->bounded(50000, 400000)
                                                              : random->bounded(2000, 120000)));
            ::kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QByteArray output;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
                output.append(buffer, n);
            ::close(fds[0]);
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                ++kills;

            for (const QByteArray &line : output.split('\n')) {
                QVERIFY2(!line.startsWith("failed"), line.constData());
                if (line.startsWith("stored "))
                    stored.insert(line.mid(7).toInt());
                else if (line == "clearing")
                    copied.clear();
                else if (line.startsWith("copied "))
                    copied.insert(sourceIds.value(line.mid(7).toInt()));
            }

            Census census;
            restartAndCount(census, operation == Operation::Repair);
            if (QTest::currentTestFailed())
                return;

            const QString context = QStringLiteral("after kill %1").arg(kills);
            for (const QString &id : std::as_const(m_initial.ids)) {
                const int total = census.total.value(id);
                const int inFolder = census.byGroup.value(folderId).value(id);
                switch (operation) {
                case Operation::DeleteForGood:
                    QVERIFY2(total <= 1, qPrintable(context + QStringLiteral(": twice ") + id));
                    break;
                case Operation::Copy:
                case Operation::DeleteFolder:
                    QVERIFY2(inFolder == 1, qPrintable(context + QStringLiteral(": ") + id));
                    for (const auto &inGroup : std::as_const(census.byGroup))
                        QVERIFY2(inGroup.value(id) <= 1,
                                 qPrintable(context + QStringLiteral(": twice ") + id));
                    break;
                default:
                    QVERIFY2(total == 1,
                             qPrintable(context
                                        + QStringLiteral(": %1 times %2").arg(total).arg(id)));
                    break;
                }
            }
            for (const int k : std::as_const(stored))
                QVERIFY2(census.total.value(m_pool.ids.at(k)) == 1,
                         qPrintable(context + QStringLiteral(": stored ") + m_pool.ids.at(k)));
            for (const QString &id : std::as_const(m_pool.ids))
                QVERIFY(census.total.value(id) <= 1);
            for (const QString &id : std::as_const(copied))
                QVERIFY2(census.byGroup.value(otherId).value(id) == 1,
                         qPrintable(context + QStringLiteral(": copy of ") + id));
        }
        QVERIFY2(kills >= KillsPerOperation, qPrintable(QString::number(kills)));
        qInfo() << kills << "kills in" << clock.elapsed() << "ms";
        if (operation == Operation::Store)
            QVERIFY(!stored.isEmpty());
    }

    // A flush rewrites the bin headers of changed entries before it writes
    // the index: a kill between the two leaves the headers new and the
    // index old. Each row kills the child at the first write of an index
    // after the given number of header rewrites; the restart must settle
    // every message to one state (restartAndCount checks headers against
    // the index, and that every message in bin 0 is locked).
    void killedBetweenHeadersAndIndex_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("headers");
        const std::pair<const char *, Operation> operations[] = {
            {"flag and mark read", Operation::Flag},
            {"lock", Operation::Lock},
            {"unlock", Operation::Unlock},
            {"folder to the waste basket", Operation::FolderToWasteBasket},
        };
        for (const auto &[name, operation] : operations) {
            for (const int headers : {1, 5, 41}) {
                QTest::addRow("%s, after %d header rewrites", name, headers)
                        << operation << headers;
            }
        }
    }

    void killedBetweenHeadersAndIndex()
    {
        QFETCH(Operation, operation);
        QFETCH(int, headers);
        g_boxes = &m_boxes;
        int folderId = 0;
        int otherId = 0;
        setUpStore(folderId, otherId);
        if (QTest::currentTestFailed())
            return;
        if (operation == Operation::Unlock) {
            Group *folder = Group::byId(folderId);
            for (const int article : folder->allArticles())
                QVERIFY(folder->setLocked(article, true));
            QVERIFY(flushAllGroups(true));
        }
        runUntilKilled(KillingOperations::Point::IndexAfterHeaders, headers,
                       [&] { runOperation(operation, folderId, otherId, m_initial, m_pool); });
        if (QTest::currentTestFailed())
            return;

        Census census;
        restartAndCount(census, false);
        if (QTest::currentTestFailed())
            return;
        for (const QString &id : std::as_const(m_initial.ids))
            QVERIFY2(census.total.value(id) == 1 && census.byGroup.value(folderId).value(id) == 1,
                     qPrintable(id));
    }

    // The folder tree's repair command killed at every file-changing call
    // it makes, one run per call: the next start repairs the folder again
    // (the marker and the flag were set before the first change), and
    // every message is there once, with its overview line.
    void killedInsideRepair()
    {
        g_boxes = &m_boxes;
        int folderId = 0;
        int otherId = 0;
        setUpStore(folderId, otherId);
        if (QTest::currentTestFailed())
            return;
        {
            // Some held messages, so that bin 0 takes part.
            Group *folder = Group::byId(folderId);
            const QList<int> articles = folder->allArticles();
            for (qsizetype i = 0; i < articles.size(); i += 9)
                QVERIFY(folder->setLocked(articles.at(i), true));
            QVERIFY(flushAllGroups(true));
        }
        int kills = 0;
        for (int call = 1; call < 200; ++call) {
            const KilledOrFinished result
                    = runUntilKilledOrFinished(KillingOperations::Point::Change, call, [&] {
                          Group *folder = Group::byId(folderId);
                          if (!folder || !folder->repair(true, true) || !flushAllGroups(true))
                              fail("repair");
                      });
            if (QTest::currentTestFailed())
                return;
            if (result == KilledOrFinished::Finished)
                break;
            ++kills;
            Census census;
            restartAndCount(census, true);
            if (QTest::currentTestFailed())
                return;
            for (const QString &id : std::as_const(m_initial.ids))
                QVERIFY2(census.byGroup.value(folderId).value(id) == 1,
                         qPrintable(QStringLiteral("after a kill at call %1: %2 %3 times")
                                            .arg(call)
                                            .arg(id)
                                            .arg(census.byGroup.value(folderId).value(id))));
        }
        qInfo() << kills << "kill points inside the repair";
        QVERIFY(kills >= 10);
    }

    // Start-up recovery itself killed at every file-changing call it makes,
    // one run per call, each from the same store: one that a kill left
    // after messages were stored, or moved, since the last flush, whose
    // journal of Message-IDs lost their lines as well (a power cut takes
    // its last lines: they are not synced one by one). After a plain start
    // every message is there once, the message-ID database finds each one
    // where the index lists it, and no "~" copy is left in the store.
    void killedInsideRecovery_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("after a store") << Operation::Store;
        QTest::newRow("after a move") << Operation::Move;
    }

    void killedInsideRecovery()
    {
        QFETCH(Operation, operation);
        g_boxes = &m_boxes;
        int folderId = 0;
        int otherId = 0;
        setUpStore(folderId, otherId);
        if (QTest::currentTestFailed())
            return;
        const QString journal = configPathOrEmpty(QStringLiteral("MsgIDs"), false);
        const qint64 journalSize = QFileInfo(journal).size();
        constexpr int Changed = 30;
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            Group *folder = Group::byId(folderId);
            Group *other = Group::byId(otherId);
            if (operation == Operation::Store) {
                for (int k = 0; k < Changed; ++k)
                    (void)folder->storeRawMessage(m_pool.texts.at(k), false, nullptr, 0, 0,
                                                  {.read = k % 3 == 0});
            } else {
                for (const int article : folder->allArticles().mid(0, Changed))
                    (void)folder->copyMessage(article, other, true);
            }
            ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QVERIFY(storeNeedsRecovery());
        QVERIFY(QFile::resize(journal, journalSize));
        const QString store = configDirectory();
        const QString saved = store + QStringLiteral(".killed");
        // Left by an earlier row that failed.
        QVERIFY(QDir(saved).removeRecursively() && copyTree(store, saved));

        int kills = 0;
        for (int call = 1; call < 400; ++call) {
            dropStoreFromMemory();
            QVERIFY(QDir(store).removeRecursively() && copyTree(saved, store));
            const KilledOrFinished result
                    = runUntilKilledOrFinished(KillingOperations::Point::Change, call, [&] {
                          // Loaded as the program does; only what the
                          // recovery changes counts towards the kill.
                          FileOperations &killing = FileOperations::current();
                          FileOperations::setCurrent(&m_noSync);
                          dropStoreFromMemory();
                          if (!readGroupsIndex(false) || !loadMessageIdDatabase())
                              fail("load");
                          FileOperations::setCurrent(&killing);
                          if (!recoverUnflushedStore())
                              fail("recovery");
                      });
            if (QTest::currentTestFailed())
                return;
            if (result == KilledOrFinished::Killed)
                ++kills;
            const QString context = QStringLiteral("after a kill at call %1").arg(call);
            Census census;
            restartAndCount(census, false);
            if (QTest::currentTestFailed())
                return;
            for (const QString &id : std::as_const(m_initial.ids))
                QVERIFY2(census.total.value(id) == 1,
                         qPrintable(context + QStringLiteral(": ") + id));
            if (operation == Operation::Store) {
                for (int k = 0; k < Changed; ++k)
                    QVERIFY2(census.total.value(m_pool.ids.at(k)) == 1,
                             qPrintable(context + QStringLiteral(": ") + m_pool.ids.at(k)));
            }
            for (Group *group : Group::registry()) {
                for (const int article : group->allArticles()) {
                    const QString id = m_idOfText.value(group->messageData(article, true));
                    QVERIFY2(findMessagesById(id).contains(MessageRef(group, article)),
                             qPrintable(context + QStringLiteral(": %1 of %2 not found by ")
                                                          .arg(article)
                                                          .arg(group->name())
                                        + id));
                }
            }
            QDirIterator files(store, QDir::Files | QDir::Hidden | QDir::System,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                if (path.endsWith(QLatin1Char('~'))
                    && (path.contains(QLatin1String("/Groups/"))
                        || QFileInfo(path).fileName().startsWith(QLatin1String("MsgID"))))
                    QFAIL(qPrintable(context + QStringLiteral(": left behind: ") + path));
            }
            if (result == KilledOrFinished::Finished)
                break;
        }
        QDir(saved).removeRecursively();
        qInfo() << kills << "kill points inside the recovery";
        QVERIFY(kills >= 10);
    }

    // The window the compaction used to leave: the compacted bin renamed
    // into place, the index on disk still naming the old offsets, and the
    // process killed before any flush. After recovery every message reads
    // its own text, and so it does after compacting again.
    void compactionKilledAfterTheRename()
    {
        int folderId = 0;
        int otherId = 0;
        setUpStore(folderId, otherId);
        if (QTest::currentTestFailed())
            return;
        Group *folder = Group::byId(folderId);
        const QList<int> articles = folder->allArticles();
        // Every third message deleted for good, written out: the bin now
        // holds dead records before most of the live ones.
        for (qsizetype i = 0; i < articles.size(); i += 3)
            QVERIFY(folder->deleteMessage(articles.at(i), false, false, true));
        QVERIFY(flushAllGroups(true));
        const int bin = folder->binOf(articles.at(1));
        QVERIFY(bin > 0);

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            Group *inChild = Group::byId(folderId);
            if (!inChild || !inChild->compactBin(bin))
                ::_exit(1);
            ::raise(SIGKILL);
            ::_exit(2);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const auto countAll = [&](int expected) {
            Census census;
            restartAndCount(census, false);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(census.byGroup.value(folderId).size(), expected);
            for (const int count : census.byGroup.value(folderId))
                QCOMPARE(count, 1);
        };
        const int live = int(articles.size() - (articles.size() + 2) / 3);
        countAll(live);
        if (QTest::currentTestFailed())
            return;
        folder = Group::byId(folderId);
        QVERIFY(folder->compactAllBins());
        countAll(live);
    }
};

QUILLOMAR_TEST_MAIN(tst_OperationKills)
#include "tst_OperationKills.moc"
