/*
 * The tests lay down index, bin and overview files for fresh groups, act on them through Group's
 * per-message calls, and then compare both the answers and the bytes left on disk. Two look-ups
 * matter throughout: Group::indexSlot() loads the index on demand, while loadedIndexSlot() gives
 * null for a group that holds no slot and so shows whether one was freed. The slots, the group
 * registry, the current file operations and the cache clock are process-wide, so init() and
 * cleanup() reset them around the tests. flushIndex(true) writes and frees a slot at once, whereas
 * a direct flush(false, false) on the slot leaves it loaded for further checks.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "store/Group.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

// The group index through the per-message operations of Group and the
// cache of 16 slots behind them: loading and checking index files, flag and
// field changes, removal, the flush of overview, bin headers and index, and
// eviction.
class TestIndexCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function and again around each data row,
    // so a row never sees files or slots left by the row before it.
    void init();
    void cleanup();

    void missingIndexLoadsEmpty();
    void loadSetsCountsAndRange();
    void outOfOrderIndexNeedsRepair_data();
    void outOfOrderIndexNeedsRepair();
    void partialEntryAtEndIsIgnored_data();
    void partialEntryAtEndIsIgnored();
    void unreadableIndexIsReportedNotCrashed();
    void timesAfter2038ComeBackUnsigned();
    void largeIndexLoadsAndSearches();

    void missingMessageAnswers();
    void settingAFlagMarksEntryAndIndex();
    void settingAFlagToItsValueChangesNothing();
    void lockedMessageIsNeitherRemovedNorMarked();
    void fieldSetters();
    void linkRecordsAreFollowedOnce();

    void removingLowestMovesIt();
    void flushAfterRemovalRewritesAllThreeFiles();
    void failedIndexWriteKeepsChangesForNextFlush_data();
    void failedIndexWriteKeepsChangesForNextFlush();
    void flushWritesEntriesInPlace_data();
    void flushWritesEntriesInPlace();
    void fileChangedBehindTheSlotIsWrittenWhole();
    void flushIndexWaitsForIdleGroups();
    void resetIndexWritesEmptyIndex();
    void overviewLineReplacedAndCached();
    void overviewLinesFoundAsWritten_data();
    void overviewLinesFoundAsWritten();
    void overviewReadInPartsFollowsChangesBetweenParts_data();
    void overviewReadInPartsFollowsChangesBetweenParts();

    void newGroupsTakeHighestFreeSlot();
    void seventeenthGroupEvictsLeastRecentlyUsed();
    void failedVictimFlushFailsLookupAndKeepsChanges();

private:
    // The default number gives "Box 0". A test that needs several groups at once must pass
    // different numbers to keep their names apart.
    Group *makeGroup(int n = 0);
    static IndexEntry entry(int article, quint32 flags = 0, int bin = 1);
    static void writeIndex(Group *group, const QList<IndexEntry> &entries);
    static QList<IndexEntry> readIndex(Group *group);
    static QList<IndexEntry> writeBin(Group *group, int bin, QList<IndexEntry> entries);
    static void writeOverview(Group *group, const QList<int> &articles);
    static QStringList overviewLines(Group *group);

    // Made anew in init(), so texts() holds only the messages raised during the current test or
    // data row.
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

using namespace Qt::Literals::StringLiterals;

namespace {
// Kept outside the class because testClock() takes no argument: a test moves time by assigning
// here, and the cache sees the new value at its next call.
quint32 s_now = 0;
quint32 testClock()
{
    return s_now;
}
} // namespace

void TestIndexCache::initTestCase()
{
    resetConfigDefaults();
}

void TestIndexCache::init()
{
    // The slots outlive a test. They are emptied before the registry is cleared, so that none
    // still holds the index of a group that is being dropped.
    for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
        indexCacheSlot(i)->clear();
    Group::clearRegistry();
    // Group names repeat from test to test, so a file left over from an earlier one could be
    // loaded as this test's index. Tests that expect no index file depend on the empty directory
    // too.
    QVERIFY(removeDirectoryTree(configDirectory() + QStringLiteral("/Groups")));
    QVERIFY(createStoreDirectories());
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void TestIndexCache::cleanup()
{
    // A failed check returns from the test at once and skips the test's own setCurrent(nullptr).
    // Without this reset the global pointer would go on naming a FailingFileOperations object that
    // lived on that test's stack.
    FileOperations::setCurrent(nullptr);
    // Undoes the clock of flushIndexWaitsForIdleGroups(); with it left in place, time would stand
    // still for the tests that follow.
    setIndexCacheClock(nullptr);
    for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
        indexCacheSlot(i)->clear();
    Group::clearRegistry();
    m_boxes.reset();
}

Group *TestIndexCache::makeGroup(int n)
{
    return new Group(QStringLiteral("Box %1").arg(n), Group::MailboxType, nullptr);
}

// Fields not set here keep the defaults of IndexEntry. With flags of 0 the entry counts as a live,
// unread and unflagged message.
IndexEntry TestIndexCache::entry(int article, quint32 flags, int bin)
{
    IndexEntry e;
    e.articleNumber = article;
    e.flags = flags;
    e.bin = bin;
    return e;
}

void TestIndexCache::writeIndex(Group *group, const QList<IndexEntry> &entries)
{
    QByteArray bytes;
    for (const IndexEntry &e : entries)
        bytes += e.toByteArray();
    // QVERIFY returns only from this helper when it fails. The failure is recorded, but the
    // calling test runs on with whatever file is there.
    QVERIFY(writeFileBytes(group->indexPath(), bytes));
}

QList<IndexEntry> TestIndexCache::readIndex(Group *group)
{
    const QByteArray bytes = readFileBytes(group->indexPath());
    QList<IndexEntry> entries;
    // Steps by whole entries of 80 bytes and drops a remainder: with 167 bytes it reads at 0 and
    // 80, then stops because 160 + 80 exceeds 167. Entries are not filtered by flags, so a removed
    // one still in the file would show up in the count.
    for (qsizetype at = 0; at + 80 <= bytes.size(); at += 80)
        entries.append(IndexEntry::fromBytes(bytes.constData() + at));
    return entries;
}

// Writes one record per entry into the bin ("MSGD", the entry, the text) and
// returns the entries with their offsets and sizes filled in.
QList<IndexEntry> TestIndexCache::writeBin(Group *group, int bin, QList<IndexEntry> entries)
{
    QByteArray bytes;
    for (IndexEntry &e : entries) {
        // The length depends on the digits of the number. For article 1 the text is 17 bytes,
        // which with the 4-byte tag and the 80-byte entry makes a record of 101 bytes.
        const QByteArray text = "Subject: " + QByteArray::number(e.articleNumber) + "\n\nbody\n";
        e.bin = bin;
        // The offset is taken before the record is appended, and set before the entry is turned
        // into bytes, so that the copy in the bin carries its own position. With one-digit
        // articles the records start at 0, 101, 202 and so on.
        e.recordOffset = quint32(bytes.size());
        e.storedSize = quint32(text.size());
        e.originalSize = quint32(text.size());
        bytes += "MSGD" + e.toByteArray() + text;
    }
    // QVERIFY expands to a plain return on failure, which does not compile in a function that
    // returns a list. The lambda gives it a void function to return from.
    [&] { QVERIFY(writeFileBytes(group->binPath(bin), bytes)); }();
    return entries;
}

// The articles are independent of the index, so a test can write lines for numbers that have no
// entry and watch what becomes of them.
void TestIndexCache::writeOverview(Group *group, const QList<int> &articles)
{
    QByteArray text;
    for (int article : articles)
        text += QByteArray::number(article) + "\tsubject " + QByteArray::number(article) + '\n';
    QVERIFY(writeFileBytes(group->overviewPath(), text));
}

QStringList TestIndexCache::overviewLines(Group *group)
{
    // Skipping empty parts keeps the final LF from adding an empty last line; blank lines inside
    // the file disappear from the result as well.
    return QString::fromUtf8(readFileBytes(group->overviewPath()))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// An absent file is an empty index and not an error, so the look-up still yields a slot. The
// lowest number falls from 3 to 0, the value for no live messages, while the highest stays at 7
// although no entry backs it.
void TestIndexCache::missingIndexLoadsEmpty()
{
    Group *g = makeGroup();
    g->setHighestArticle(7);
    g->setLowestArticle(3);
    IndexCacheSlot *slot = g->indexSlot();
    QVERIFY(slot);
    QCOMPARE(slot->count(), 0);
    QCOMPARE(g->lowestArticle(), 0);
    QCOMPARE(g->highestArticle(), 7);
}

// Article 8 is removed and counts for nothing, which leaves 3, 5 and 9. Only 5 is unread, 5 and 9
// are flagged, and the highest number rises from the 4 set beforehand to 9.
void TestIndexCache::loadSetsCountsAndRange()
{
    Group *g = makeGroup();
    g->setHighestArticle(4);
    writeIndex(g,
               {entry(3, IndexEntry::Read), entry(5, IndexEntry::Flagged),
                entry(8, IndexEntry::Removed), entry(9, IndexEntry::Read | IndexEntry::Flagged)});
    QVERIFY(g->indexSlot());
    QCOMPARE(g->messageCount(), 3);
    QCOMPARE(g->unreadCount(), 1);
    QCOMPARE(g->flaggedCount(), 2);
    QCOMPARE(g->lowestArticle(), 3);
    QCOMPARE(g->highestArticle(), 9);
    QVERIFY(!g->hasFlag(Group::NeedsRepair));
    QVERIFY(g->hasMessage(5));
    QVERIFY(!g->hasMessage(8));
    QVERIFY(!g->hasMessage(4));
}

// A sound index has positive numbers in strictly ascending order. {0, 3} does ascend but starts
// below 1, and {5, 5, 9} fails because equal neighbours are not allowed either.
void TestIndexCache::outOfOrderIndexNeedsRepair_data()
{
    QTest::addColumn<QList<int>>("articles");
    QTest::newRow("repeated number") << QList<int>{5, 5, 9};
    QTest::newRow("first is zero") << QList<int>{0, 3};
    QTest::newRow("negative") << QList<int>{-4, 3};
    QTest::newRow("descending") << QList<int>{4, 9, 2};
}

void TestIndexCache::outOfOrderIndexNeedsRepair()
{
    QFETCH(QList<int>, articles);
    Group *g = makeGroup();
    // These values differ from anything the entries could give, so a load that recounted a
    // disordered index, or moved its range, would be noticed.
    g->setCounts(7, 6, 5);
    g->setLowestArticle(2);
    g->setHighestArticle(20);
    QList<IndexEntry> entries;
    for (int a : articles)
        entries.append(entry(a));
    writeIndex(g, entries);

    IndexCacheSlot *slot = g->indexSlot();
    QVERIFY(slot);
    // The entries are kept in the slot even though the order is wrong; the load succeeds and only
    // raises NeedsRepair.
    QCOMPARE(slot->count(), articles.size());
    QVERIFY(g->hasFlag(Group::NeedsRepair));
    QCOMPARE(g->messageCount(), 7);
    QCOMPARE(g->unreadCount(), 6);
    QCOMPARE(g->flaggedCount(), 5);
    QCOMPARE(g->lowestArticle(), 2);
    QCOMPARE(g->highestArticle(), 20);
}

void TestIndexCache::partialEntryAtEndIsIgnored_data()
{
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<int>("entries");
    QTest::newRow("one byte more") << 1 << 2;
    QTest::newRow("79 bytes more") << 79 << 2;
    // A negative number shortens the file instead: -40 cuts the 160 bytes of two entries to 120,
    // which is one whole entry and half of the second. The other rows give 161 and 239 bytes,
    // still two whole entries.
    QTest::newRow("only a partial entry") << -80 + 40 << 1;
}

void TestIndexCache::partialEntryAtEndIsIgnored()
{
    QFETCH(int, extraBytes);
    QFETCH(int, entries);
    Group *g = makeGroup();
    QByteArray bytes = entry(1, IndexEntry::Read).toByteArray() + entry(2).toByteArray();
    if (extraBytes > 0)
        bytes += QByteArray(extraBytes, '\x55');
    else
        bytes.chop(-extraBytes);
    QVERIFY(writeFileBytes(g->indexPath(), bytes));

    IndexCacheSlot *slot = g->indexSlot();
    QVERIFY(slot);
    QCOMPARE(slot->count(), entries);
    QVERIFY(g->isRead(1));
    QCOMPARE(g->hasMessage(2), entries == 2);
    // A cut-off tail is dropped quietly. It must not set NeedsRepair, because the whole entries
    // before it are in order.
    QVERIFY(!g->hasFlag(Group::NeedsRepair));
}

void TestIndexCache::unreadableIndexIsReportedNotCrashed()
{
    Group *g = makeGroup();
    // A directory where the file should be: exists, has a size, cannot be read.
    QVERIFY(QDir().mkpath(g->indexPath()));
    QVERIFY(writeFileBytes(g->indexPath() + QStringLiteral("/x"), QByteArray(4096, 'x')));
    QFileInfo info(g->indexPath());
    // The case needs a directory whose reported size would hold at least one entry of 80 bytes.
    // With less it does not pass for an index that has something to read.
    if (info.size() < 80)
        QSKIP("this file system gives directories no size");
    QVERIFY(!g->indexSlot());
    QVERIFY(!g->findEntry(1));
    // A group whose index cannot be loaded answers as for a message it does not have, and here
    // that answer is true; see missingMessageAnswers().
    QVERIFY(g->isNoSentCopy(1));
    QVERIFY(!g->appendEntry(entry(1)));
    QVERIFY(!g->updateEntry(entry(1)));
    // The calls above each need the index and fail, yet the user is told only once.
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Unable to load group index")});
}

// 2524608000 is above 2147483647, the largest signed 32-bit value. Read as signed it would come
// back as -1770359296, so this catches a signed step anywhere between the file and the getters.
void TestIndexCache::timesAfter2038ComeBackUnsigned()
{
    Group *g = makeGroup();
    IndexEntry e = entry(1);
    e.storedTime = 2524608000u; // 2050-01-01
    e.deadline = 2524608000u + 86400;
    writeIndex(g, {e});
    QCOMPARE(g->storedTime(1), 2524608000u);
    QCOMPARE(g->deadline(1), 2524608000u + 86400);
    QCOMPARE(g->findEntry(1)->storedTime, 2524608000u);
}

void TestIndexCache::largeIndexLoadsAndSearches()
{
    constexpr int Count = 100000;
    Group *g = makeGroup();
    QByteArray bytes;
    bytes.reserve(Count * 80);
    // Using even numbers only leaves a gap after each entry, so an odd number is a miss in the
    // midst of the index and not just beyond its ends. Every third entry is read: 33333 of them,
    // which leaves 66667 unread.
    for (int i = 1; i <= Count; ++i)
        bytes += entry(2 * i, i % 3 == 0 ? quint32(IndexEntry::Read) : 0u).toByteArray();
    QVERIFY(writeFileBytes(g->indexPath(), bytes));

    QElapsedTimer timer;
    timer.start();
    IndexCacheSlot *slot = g->indexSlot();
    const qint64 elapsed = timer.elapsed();
    QVERIFY(slot);
    // The time is logged for information; no limit is checked, so a slow machine cannot fail the
    // test.
    qDebug("loaded %d entries in %lld ms", Count, elapsed);
    QCOMPARE(slot->count(), Count);
    QCOMPARE(g->messageCount(), Count);
    QCOMPARE(g->unreadCount(), Count - Count / 3);
    QCOMPARE(g->highestArticle(), 2 * Count);
    QVERIFY(g->hasMessage(2));
    QVERIFY(g->hasMessage(2 * Count));
    QVERIFY(g->hasMessage(2 * 54321));
    QVERIFY(!g->hasMessage(2 * 54321 + 1));
    QVERIFY(!g->hasMessage(0));
}

// A removed entry (2) and a number that was never in the index (3) must give the same answers.
// Article 1 carries every flag except Removed and Link, which shows that the answers for the other
// two come from their absence. Article 2 stays in the file, so its entry is found only if Removed
// is overlooked.
void TestIndexCache::missingMessageAnswers()
{
    Group *g = makeGroup();
    writeIndex(g,
               {entry(1, 0xFFFFFFFF & ~quint32(IndexEntry::Removed | IndexEntry::Link)),
                entry(2, IndexEntry::Removed | IndexEntry::NoSentCopy)});
    QVERIFY(g->isRead(1));
    for (int missing : {2, 3}) {
        QVERIFY(!g->isRead(missing));
        QVERIFY(!g->isFlagged(missing));
        QVERIFY(!g->isLocked(missing));
        QVERIFY(!g->isHeaderOnly(missing));
        // Not every question answers false for a message that is not there: these three say true,
        // so callers cannot treat true as proof that the message exists.
        QVERIFY(g->isNoSentCopy(missing));
        QVERIFY(g->isReceiptAnswered(missing));
        QVERIFY(g->isDeleted(missing, true));
        QCOMPARE(g->binOf(missing), -1);
        QCOMPARE(g->messageScore(missing), -1);
        QCOMPARE(g->messageAccountId(missing), -1);
        // The answer here is 0 and not -1, because -1 is a value that setThreadParent() can store,
        // as fieldSetters() does.
        QCOMPARE(g->threadParent(missing), 0);
        QCOMPARE(g->storedTime(missing), 0u);
        QVERIFY(!g->originalGroup(missing));
        QVERIFY(!g->setEntryRead(missing, true));
        QVERIFY(!g->setThreadParent(missing, 1));
        QVERIFY(!g->markRemoved(missing));
    }
    // The second argument decides whether a mark for deletion is enough. With false the marked but
    // present article 1 counts as deleted; with true it does not, and only a removed or absent
    // message does.
    QVERIFY(g->isDeleted(1, false)); // marked for deletion
    QVERIFY(!g->isDeleted(1, true));
}

void TestIndexCache::settingAFlagMarksEntryAndIndex()
{
    Group *g = makeGroup();
    writeIndex(g, {entry(1), entry(2)});
    // The third argument adds Pending to the entry. The call for article 2 leaves it out, so that
    // entry gets Modified alone.
    QVERIFY(g->setEntryRead(1, true, true));
    QVERIFY(g->setEntryFlagged(2, true));
    QCOMPARE(g->findEntry(1)->flags,
             quint32(IndexEntry::Read | IndexEntry::Modified | IndexEntry::Pending));
    QCOMPARE(g->findEntry(2)->flags, quint32(IndexEntry::Flagged | IndexEntry::Modified));
    QVERIFY(g->indexSlot()->isChanged());
    QVERIFY(g->setEntryRead(1, false));
    QVERIFY(!g->isRead(1));
}

// The return value says that the message was found, not that something changed. Neither Modified
// nor Pending may appear, even though the third argument asks for Pending; otherwise repeating an
// action would cause needless writes.
void TestIndexCache::settingAFlagToItsValueChangesNothing()
{
    Group *g = makeGroup();
    writeIndex(g, {entry(1, IndexEntry::Read)});
    QVERIFY(g->setEntryRead(1, true, true));
    QVERIFY(g->setEntryFlagged(1, false, true));
    QCOMPARE(g->findEntry(1)->flags, quint32(IndexEntry::Read));
    QVERIFY(!g->indexSlot()->isChanged());
}

void TestIndexCache::lockedMessageIsNeitherRemovedNorMarked()
{
    Group *g = makeGroup();
    writeIndex(g, {entry(1, IndexEntry::Locked)});
    // The two refusals look different to the caller: markRemoved() returns false, while marking
    // for deletion returns true and leaves the flags as they were. A caller cannot tell from the
    // latter that the mark was set.
    QVERIFY(!g->markRemoved(1));
    QVERIFY(g->setEntryMarkedDeleted(1, true, true));
    QCOMPARE(g->findEntry(1)->flags, quint32(IndexEntry::Locked));
    QVERIFY(!g->indexSlot()->isChanged());
    QVERIFY(!g->indexSlot()->markEntryRemoved(0));
}

void TestIndexCache::fieldSetters()
{
    Group *g = makeGroup();
    Group *other = makeGroup(1);
    IndexEntry e = entry(1);
    e.score = 5;
    writeIndex(g, {e});

    QVERIFY(g->setMessageScore(1, 5));
    QVERIFY(!g->indexSlot()->isChanged()); // same value: not written
    // The first real change comes after the check that equal values leave the slot unchanged. In
    // the other order isChanged() would already be true and prove nothing.
    QVERIFY(g->setMessageScore(1, 9));
    QVERIFY(g->setMessageIdentity(1, 4));
    QVERIFY(g->setMessageAccount(1, 6));
    QVERIFY(g->setThreadParent(1, -1));
    QVERIFY(g->setOriginalGroup(1, other));
    QCOMPARE(g->messageScore(1), 9);
    QCOMPARE(g->messageIdentityId(1), 4);
    QCOMPARE(g->messageAccountId(1), 6);
    QCOMPARE(g->threadParent(1), -1);
    QCOMPARE(g->originalGroup(1), other);
    QVERIFY(g->findEntry(1)->hasFlag(IndexEntry::Modified));
    // A null group is the way to clear the field; the call succeeds, and the getter then gives
    // null as for a message without an original group.
    QVERIFY(g->setOriginalGroup(1, nullptr));
    QVERIFY(!g->originalGroup(1));
}

void TestIndexCache::linkRecordsAreFollowedOnce()
{
    Group *holder = makeGroup(1);
    Group *g = makeGroup(2);
    IndexEntry target = entry(7, IndexEntry::Read);
    target.score = 42;
    writeIndex(holder, {target});
    IndexEntry link = entry(1, IndexEntry::Link);
    // In a link entry, account holds the id of the group that has the message and remoteId its
    // article number there. Article 1 of g thus stands for article 7 of holder, and its score of
    // 42 comes from there.
    link.account = holder->id();
    link.remoteId = 7;
    IndexEntry dangling = entry(2, IndexEntry::Link);
    // The two broken links fail at different steps: this one names a group id that is not in use,
    // while toMissing names the right group but article 8, which holder does not have.
    dangling.account = 999;
    dangling.remoteId = 7;
    IndexEntry toMissing = entry(3, IndexEntry::Link);
    toMissing.account = holder->id();
    toMissing.remoteId = 8;
    writeIndex(g, {link, dangling, toMissing});

    QCOMPARE(g->messageScore(1), 42);
    QVERIFY(g->isRead(1));
    // Passing false returns the link entry itself, with only the Link flag, instead of the entry
    // it leads to.
    QCOMPARE(g->findEntry(1, false)->flags, quint32(IndexEntry::Link));
    QVERIFY(!g->findEntry(2));
    QVERIFY(!g->findEntry(3));
    // A link that leads nowhere counts as deleted, just like a number that is not in the index.
    QVERIFY(g->isDeleted(2, false));

    // A change through the link lands in the holder's index, where it is
    // written.
    QVERIFY(g->setEntryFlagged(1, true));
    QVERIFY(holder->isFlagged(7));
    QVERIFY(loadedIndexSlot(holder)->isChanged());
}

// Removing 4 leaves the lowest number at 2. Removing 2 must then pass over the entry of 4, which
// is already removed, and settle on 6; once no live entry is left the value is 0.
void TestIndexCache::removingLowestMovesIt()
{
    Group *g = makeGroup();
    writeIndex(g, {entry(2), entry(4), entry(6)});
    QVERIFY(g->indexSlot());
    QCOMPARE(g->lowestArticle(), 2);
    QVERIFY(g->markRemoved(4));
    QCOMPARE(g->lowestArticle(), 2);
    QVERIFY(g->markRemoved(2));
    QCOMPARE(g->lowestArticle(), 6);
    QVERIFY(!g->markRemoved(2)); // already removed
    QVERIFY(g->markRemoved(6));
    QCOMPARE(g->lowestArticle(), 0);
    QVERIFY(g->indexSlot()->hasRemovals());
}

void TestIndexCache::flushAfterRemovalRewritesAllThreeFiles()
{
    Group *g = makeGroup();
    const QList<IndexEntry> stored
            = writeBin(g, 3,
                       {entry(1, IndexEntry::Read), entry(2, IndexEntry::MarkedDeleted),
                        entry(3, IndexEntry::Flagged), entry(5)});
    writeIndex(g, stored);
    writeOverview(g, {1, 2, 3, 4, 5});

    // Makes one change that is not a removal, so that the bin has a header to update for a message
    // that stays.
    QVERIFY(g->setEntryRead(3, true));
    QVERIFY(g->markRemoved(1));
    QVERIFY2(g->flushIndex(true), qPrintable(m_boxes->texts().join(QLatin1Char('|'))));
    QVERIFY(!loadedIndexSlot(g));

    // Index: live entries only; marks for deletion and the modified flag do
    // not survive a write that follows a removal.
    const QList<IndexEntry> index = readIndex(g);
    QCOMPARE(index.size(), 3);
    QCOMPARE(index[0].articleNumber, 2);
    QCOMPARE(index[0].flags, 0u);
    QCOMPARE(index[1].flags, quint32(IndexEntry::Flagged | IndexEntry::Read));
    // Article 5 compares equal in all fields, its offset included: dropping article 1 from the
    // index does not move the records in the bin.
    QCOMPARE(index[2], stored[3]);

    // Overview: the lines of live entries, in order; 4 had no entry.
    QCOMPARE(overviewLines(g),
             (QStringList{QStringLiteral("2\tsubject 2"), QStringLiteral("3\tsubject 3"),
                          QStringLiteral("5\tsubject 5")}));

    // Bin: the headers of the changed entries follow the index.
    const QByteArray bin = readFileBytes(g->binPath(3));
    // The header follows the 4-byte tag. The records here are 101 bytes long, so the header of
    // article 3 is read at 202 + 4 = 206.
    const IndexEntry header1 = IndexEntry::fromBytes(bin.constData() + stored[0].recordOffset + 4);
    const IndexEntry header3 = IndexEntry::fromBytes(bin.constData() + stored[2].recordOffset + 4);
    // The record of a removed message stays in the bin, and its header is marked Removed.
    QCOMPARE(header1.flags, quint32(IndexEntry::Read | IndexEntry::Removed));
    QCOMPARE(header3.flags, quint32(IndexEntry::Flagged | IndexEntry::Read));
    QCOMPARE(bin.mid(stored[0].recordOffset, 4), QByteArray("MSGD"));

    QVERIFY(!QFile::exists(g->indexPath() + QLatin1Char('~')));
}

void TestIndexCache::failedIndexWriteKeepsChangesForNextFlush_data()
{
    QTest::addColumn<FailingFileOperations::Operation>("operation");
    QTest::addColumn<bool>("removal");
    // After a removal the file is replaced whole through its companion.
    QTest::newRow("whole: create") << FailingFileOperations::Open << true;
    QTest::newRow("whole: write") << FailingFileOperations::Write << true;
    QTest::newRow("whole: sync") << FailingFileOperations::Sync << true;
    QTest::newRow("whole: rename") << FailingFileOperations::Rename << true;
    // A new entry is appended in place.
    QTest::newRow("in place: open") << FailingFileOperations::Open << false;
    // In-place writing goes through positioned writes and replacement through plain ones, so the
    // two "write" rows need different operations to fail.
    QTest::newRow("in place: write") << FailingFileOperations::PositionalWrite << false;
    QTest::newRow("in place: sync") << FailingFileOperations::Sync << false;
}

void TestIndexCache::failedIndexWriteKeepsChangesForNextFlush()
{
    QFETCH(FailingFileOperations::Operation, operation);
    QFETCH(bool, removal);
    Group *g = makeGroup();
    writeIndex(g, {entry(1), entry(2)});
    const QByteArray before = readFileBytes(g->indexPath());
    // The new entry gives both variants something to write. Only the removal decides whether the
    // file is replaced or extended.
    QVERIFY(g->appendEntry(entry(3)));
    if (removal)
        QVERIFY(g->markRemoved(1));

    FailingFileOperations failing(operation, EIO);
    // Limits the failures by path to the index, so that a flush does not stop earlier at the
    // overview or a bin.
    failing.setPathFilter(QFile::encodeName(g->indexPath()));
    FileOperations::setCurrent(&failing);
    QVERIFY(!g->flushIndex(true));
    // Shows that the chosen operation was really reached. Without it, a flush that failed for some
    // other reason would pass as well.
    QVERIFY(failing.failures() > 0);
    FileOperations::setCurrent(nullptr);

    // A replacement leaves the old file as it was; an append in place at
    // most added the new entry behind the old ones.
    if (removal)
        QCOMPARE(readFileBytes(g->indexPath()), before);
    else
        QCOMPARE(readFileBytes(g->indexPath()).left(before.size()), before);
    IndexCacheSlot *slot = loadedIndexSlot(g);
    QVERIFY(slot);
    QVERIFY(slot->isChanged());
    // The removed entry still counts in memory until a write succeeds: entries 1, 2 and 3 are
    // there in both variants. The next flush then writes two entries after a removal and three
    // without one.
    QCOMPARE(slot->count(), 3);

    QVERIFY(g->flushIndex(true));
    QCOMPARE(readIndex(g).size(), removal ? 2 : 3);
    QVERIFY(!loadedIndexSlot(g));
}

// Entries are fixed-size records: a flush that removed nothing appends the
// new entries and writes the changed ones over their old bytes, without
// replacing the file, and a cut-off entry at the end is overwritten.
void TestIndexCache::flushWritesEntriesInPlace_data()
{
    QTest::addColumn<int>("tornBytes");
    QTest::newRow("whole file") << 0;
    QTest::newRow("cut-off last entry") << 37;
}

void TestIndexCache::flushWritesEntriesInPlace()
{
    QFETCH(int, tornBytes);
    Group *g = makeGroup();
    QList<IndexEntry> entries;
    for (int article = 1; article <= 50; ++article)
        entries.append(entry(article));
    writeIndex(g, entries);
    // The stray bytes are added before the index is loaded, making 50 * 80 + 37 = 4037 bytes. The
    // first new entry must go to 4000, the end of the whole entries, and not to the end of the
    // file.
    if (tornBytes > 0) {
        QFile file(g->indexPath());
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(QByteArray(tornBytes, '\x55')), qint64(tornBytes));
    }
    struct stat original;
    QCOMPARE(::stat(QFile::encodeName(g->indexPath()).constData(), &original), 0);

    // Articles 7 and 8 are neighbours and 40 stands apart, so both adjoining and scattered entries
    // have to land at their own offsets.
    QVERIFY(g->setEntryRead(7, true));
    QVERIFY(g->setEntryFlagged(8, true));
    QVERIFY(g->setEntryRead(40, true));
    QVERIFY(g->appendEntry(entry(51)));
    QVERIFY(g->appendEntry(entry(52)));
    IndexCacheSlot *slot = loadedIndexSlot(g);
    QVERIFY(slot);
    // Called on the slot directly because flushIndex(true) would free it, and the end of the test
    // needs the same slot to go on after a write.
    QVERIFY(slot->flush(false, false));
    QVERIFY(!slot->isChanged());

    // The same file (no companion renamed over it), whole entries only.
    struct stat written;
    QCOMPARE(::stat(QFile::encodeName(g->indexPath()).constData(), &written), 0);
    // Renaming a companion over the index would give the path a different inode, so an equal
    // number shows that the file was written in place.
    QCOMPARE(written.st_ino, original.st_ino);
    // The size is 4160 bytes in both rows. With the cut-off entry, the 37 stray bytes from 4000 on
    // are covered by the 160 bytes of articles 51 and 52.
    QCOMPARE(qint64(written.st_size), qint64(52 * IndexEntry::Size));
    const QList<IndexEntry> index = readIndex(g);
    QCOMPARE(index.size(), 52);
    for (int i = 0; i < 52; ++i) {
        IndexEntry expected = entry(i + 1);
        if (i + 1 == 7 || i + 1 == 40)
            expected.flags = IndexEntry::Read;
        if (i + 1 == 8)
            expected.flags = IndexEntry::Flagged;
        // The modified mark goes with the entry until its header is written.
        QCOMPARE(index.at(i).flags & ~quint32(IndexEntry::Modified), expected.flags);
        QCOMPARE(index.at(i).articleNumber, expected.articleNumber);
    }

    // The slot stays in memory and goes on from where the file stands.
    QVERIFY(g->appendEntry(entry(53)));
    QVERIFY(g->flushIndex(true));
    QVERIFY(!loadedIndexSlot(g));
    QCOMPARE(readIndex(g).size(), 53);
    QCOMPARE(readIndex(g).last().articleNumber, 53);
}

// An index file that another hand changed behind a loaded slot (its length
// no longer that of the entries the slot wrote) is written whole, not
// patched at offsets that no longer mean anything.
void TestIndexCache::fileChangedBehindTheSlotIsWrittenWhole()
{
    Group *g = makeGroup();
    writeIndex(g, {entry(1), entry(2), entry(3)});
    QVERIFY(g->indexSlot());
    // The file shrinks from 240 to 80 bytes while the slot still holds three entries. Patching
    // would put article 4 at offset 240 and leave a hole where 2 and 3 belong.
    writeIndex(g, {entry(1)});
    QVERIFY(g->appendEntry(entry(4)));
    QVERIFY(loadedIndexSlot(g)->flush(false, false));
    QList<int> articles;
    for (const IndexEntry &e : readIndex(g))
        articles.append(e.articleNumber);
    // The entries in memory win over the file: 2 and 3 come back although they were gone from
    // disk.
    QCOMPARE(articles, (QList<int>{1, 2, 3, 4}));
}

void TestIndexCache::flushIndexWaitsForIdleGroups()
{
    setIndexCacheClock(testClock);
    s_now = 1000;
    Group *g = makeGroup();
    QVERIFY(g->appendEntry(entry(1)));
    s_now = 1005;
    // Five units after the last use is still too soon. The call reports success although it wrote
    // nothing, so true does not mean that the slot was freed.
    QVERIFY(g->flushIndex(false));
    QVERIFY(loadedIndexSlot(g));
    // At six units the group counts as idle, and the same call writes the index and frees the
    // slot.
    s_now = 1006;
    QVERIFY(g->flushIndex(false));
    QVERIFY(!loadedIndexSlot(g));
    QCOMPARE(readIndex(g).size(), 1);

    // The slot was freed, so this first loads the written entry again. That is why the next flush
    // leaves two entries and not one.
    QVERIFY(g->appendEntry(entry(2)));
    QVERIFY(g->flushIndex(true));
    QVERIFY(!loadedIndexSlot(g));
    QCOMPARE(readIndex(g).size(), 2);
    QVERIFY(g->flushIndex(false)); // nothing loaded: nothing to do
}

void TestIndexCache::resetIndexWritesEmptyIndex()
{
    Group *g = makeGroup();
    writeIndex(g, {entry(1), entry(2)});
    // The reset acts on the slot in memory and marks it changed; the two old entries leave the
    // disk only with the flush.
    QVERIFY(g->resetIndex());
    IndexCacheSlot *slot = loadedIndexSlot(g);
    QVERIFY(slot);
    QCOMPARE(slot->count(), 0);
    QVERIFY(slot->isChanged());
    QVERIFY(g->appendEntry(entry(4)));
    QCOMPARE(g->indexSlot(), slot);
    QVERIFY(g->resetIndex());
    QVERIFY(g->flushIndex(true));
    // An empty index is written as a file of no bytes; the file is not deleted.
    QVERIFY(QFile::exists(g->indexPath()));
    QCOMPARE(readFileBytes(g->indexPath()).size(), 0);
}

void TestIndexCache::overviewLineReplacedAndCached()
{
    Group *g = makeGroup();
    writeIndex(g, {entry(1), entry(2), entry(3)});
    // Article 7 has a line but no entry in the index. It remains until the file is rewritten,
    // which keeps only the lines of live entries.
    writeOverview(g, {1, 2, 3, 7});
    QCOMPARE(g->cachedOverviewLine(2, false), QStringLiteral("2\tsubject 2"));
    QVERIFY(g->cachedOverviewLine(9, false).isEmpty());

    // The number at the start of the new text selects the line to replace. The accented letter
    // checks that the text survives the way to UTF-8 and back.
    QVERIFY(g->rewriteOverviewLine(QStringLiteral("2\tnew subject \u00e9")));
    QCOMPARE(overviewLines(g),
             (QStringList{QStringLiteral("1\tsubject 1"), QStringLiteral("2\tnew subject \u00e9"),
                          QStringLiteral("3\tsubject 3")}));
    // The old text of this line was already cached by the look-up above, so the rewrite must also
    // renew or drop what the cache holds.
    QCOMPARE(g->cachedOverviewLine(2, false), QStringLiteral("2\tnew subject \u00e9"));
    QVERIFY(g->cachedOverviewLine(7, true).isEmpty());
}

// The line cache answers from the file as read: lines out of order are
// found, of a number written twice the later line holds, and a line without
// a number or an article without a line gives nothing.
void TestIndexCache::overviewLinesFoundAsWritten_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("articles");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("partBytes");
    // Each file is read whole at the first look-up (parts of 0) and in parts
    // ahead of it, parts that end inside lines and numbers.
    const auto newRows = [](const char *name, const QByteArray &file, const QList<int> &articles,
                            const QStringList &expected) {
        // A part of 1 << 20 bytes is larger than any of these files, so a single call takes in the
        // whole file; parts of 1 and 3 bytes split them at awkward places.
        for (const qint64 part : {0, 1, 3, 1 << 20})
            QTest::addRow("%s, parts of %lld", name, part) << file << articles << expected << part;
    };
    // Articles 3 and 6 have no line, one in a gap and one past the end; an empty expected string
    // stands for "no line".
    newRows("in article order", "1\ta\n2\tb\n5\tc\n", {1, 2, 3, 5, 6},
            {u"1\ta"_s, u"2\tb"_s, {}, u"5\tc"_s, {}});
    newRows("out of order", "5\tc\n1\ta\n3\tb\n", {1, 3, 5, 2},
            {u"1\ta"_s, u"3\tb"_s, u"5\tc"_s, {}});
    newRows("written twice, the later holds", "2\told\n1\ta\n2\tnew\n3\tc\n3\tnewer\n",
            {1, 2, 3}, {u"1\ta"_s, u"2\tnew"_s, u"3\tnewer"_s});
    // Article 2 is asked for before 1, so the answers cannot depend on looking lines up in file
    // order.
    newRows("written twice in a row, the later holds", "1\ta\n2\told\n2\tnew\n", {2, 1},
            {u"2\tnew"_s, u"1\ta"_s});
    newRows("last line without LF", "1\ta\n2\tb", {1, 2}, {u"1\ta"_s, u"2\tb"_s});
    // Looking up 0 must give nothing. Neither "x" nor the line that begins with a tab has a
    // leading number, and a failed conversion that yields 0 would hand one of them out as article
    // 0.
    newRows("lines without a number, blank lines", "x\tgarbage\n\n1\ta\n\n\t0\n2\tb\n",
            {0, 1, 2}, {{}, u"1\ta"_s, u"2\tb"_s});
    // Only LF ends a line, so the CR remains part of the text.
    newRows("CR kept, UTF-8 decoded", "1\ta\r\n2\t\xc3\xa9t\xc3\xa9\n", {1, 2},
            {u"1\ta\r"_s, u"2\t\u00e9t\u00e9"_s});
    newRows("empty file", QByteArray(), {1}, {{}});
}

void TestIndexCache::overviewLinesFoundAsWritten()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, articles);
    QFETCH(QStringList, expected);
    QFETCH(qint64, partBytes);
    Group *g = makeGroup();
    // Only articles 1 and 2 have entries, while the rows also expect lines for 3 and 5: this
    // look-up does not depend on the index having the article.
    writeIndex(g, {entry(1), entry(2)});
    QVERIFY(writeFileBytes(g->overviewPath(), file));
    if (partBytes > 0) {
        // Starts at 1 for the last call, which returns false and so is not counted in the loop. A
        // file of 12 bytes in parts of 3 takes 12 / 3 + 1 = 5 calls: four full parts and one that
        // finds the end. Seven bytes in parts of 3 take 3 calls.
        qint64 parts = 1;
        while (g->readOverviewLinesPart(partBytes))
            ++parts;
        QCOMPARE(parts, file.size() / partBytes + 1);
    }
    for (qsizetype i = 0; i < articles.size(); ++i)
        QCOMPARE(g->cachedOverviewLine(articles.at(i), i == 0 && partBytes == 0), expected.at(i));
}

void TestIndexCache::overviewReadInPartsFollowsChangesBetweenParts_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("lines appended") << u"append"_s
                                    << QStringList{u"1\tone"_s, u"2\ttwo"_s, u"3\tthree"_s};
    QTest::newRow("file rewritten by the store")
            << u"rewrite"_s << QStringList{u"1\tone"_s, u"2\tTWO"_s, {}};
    QTest::newRow("slot freed") << u"free"_s << QStringList{u"1\tone"_s, u"2\ttwo"_s, {}};
}

void TestIndexCache::overviewReadInPartsFollowsChangesBetweenParts()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    Group *g = makeGroup();
    writeIndex(g, {entry(1), entry(2)});
    QVERIFY(writeFileBytes(g->overviewPath(), "1\tone\n2\ttwo\n"));
    QVERIFY(g->readOverviewLinesPart(5));
    if (change == u"append"_s) {
        // The lines are added past the store, which is not told of it; the reader has to notice
        // that the file went on from 12 to 20 bytes. The QFile closes at the end of this block, so
        // its buffer is on disk before reading continues.
        QFile file(g->overviewPath());
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("3\tthree\n") == 8);
    } else if (change == u"rewrite"_s) {
        QVERIFY(g->rewriteOverviewLine(u"2\tTWO"_s));
    } else {
        g->indexSlot()->clear();
    }
    // The call does the work and returns false once the end is reached, so the body stays empty.
    while (g->readOverviewLinesPart(5)) {
    }
    for (int article = 1; article <= 3; ++article)
        QCOMPARE(g->cachedOverviewLine(article, false), expected.at(article - 1));
}

// Free slots are handed out from position 15 downwards. Asking again for a group that is already
// loaded gives the same slot and takes no new one.
void TestIndexCache::newGroupsTakeHighestFreeSlot()
{
    Group *a = makeGroup(1);
    Group *b = makeGroup(2);
    QCOMPARE(a->indexSlot()->position(), 15);
    QCOMPARE(b->indexSlot()->position(), 14);
    QCOMPARE(a->indexSlot()->position(), 15);
}

void TestIndexCache::seventeenthGroupEvictsLeastRecentlyUsed()
{
    QList<Group *> groups;
    for (int i = 0; i < 17; ++i)
        groups.append(makeGroup(i));
    for (int i = 0; i < 16; ++i)
        QVERIFY(groups[i]->appendEntry(entry(i + 1)));
    // The appends used the groups in order from 0 to 15. This look-up counts as a use and moves
    // group 0 to the end, so the oldest use is now that of group 1.
    QVERIFY(groups[0]->indexSlot()); // group 1 is now the least recently used

    QVERIFY(groups[16]->indexSlot());
    QVERIFY(!loadedIndexSlot(groups[1]));
    for (int i : {0, 2, 3, 15, 16})
        QVERIFY2(loadedIndexSlot(groups[i]), qPrintable(QString::number(i)));
    // Its changes were written before the slot went to the newcomer.
    QCOMPARE(readIndex(groups[1]), QList<IndexEntry>{entry(2)});
    // Only the evicted group is written. Group 2 has changes as well, but they are still in memory
    // and its index file does not exist yet.
    QVERIFY(!QFile::exists(groups[2]->indexPath()));
    // And come back when it is used again.
    QVERIFY(groups[1]->hasMessage(2));
}

void TestIndexCache::failedVictimFlushFailsLookupAndKeepsChanges()
{
    QList<Group *> groups;
    for (int i = 0; i < 17; ++i)
        groups.append(makeGroup(i));
    for (int i = 0; i < 16; ++i)
        QVERIFY(groups[i]->appendEntry(entry(i + 1)));

    // These groups have no index file yet, so the write goes through a companion and a rename.
    // Group 0 was used first and not touched since, which makes it the one to be evicted.
    FailingFileOperations failing(FailingFileOperations::Rename, ENOSPC);
    FileOperations::setCurrent(&failing);
    // When the group to be evicted cannot be written, the look-up fails instead of dropping its
    // changes or turning to another slot.
    QVERIFY(!groups[16]->indexSlot());
    QVERIFY(!groups[16]->hasMessage(1));
    FileOperations::setCurrent(nullptr);

    IndexCacheSlot *victim = loadedIndexSlot(groups[0]);
    QVERIFY(victim);
    QVERIFY(victim->isChanged());
    QVERIFY(!QFile::exists(groups[0]->indexPath()));

    // The same look-up succeeds once renaming works again: the failure left nothing behind that
    // blocks a retry, and the kept entry reaches the disk.
    QVERIFY(groups[16]->indexSlot());
    QVERIFY(!loadedIndexSlot(groups[0]));
    QCOMPARE(readIndex(groups[0]), QList<IndexEntry>{entry(1)});
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the moc output has
// to be included here for its meta-object code to be built.
QUILLOMAR_TEST_MAIN(TestIndexCache)
#include "tst_IndexCache.moc"
