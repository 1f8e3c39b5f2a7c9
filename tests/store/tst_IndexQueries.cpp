/*
 * Builds small group indexes from rows of numbers and checks the answers Group gives from them:
 * live counts, articles by bin and account, byte sums and thread relations. Rows pass through
 * makeEntry and newGroup, which appends them to a fresh group in the order written. The catalogue
 * has to be read once before the first group is made, and cleanup empties the loaded index of
 * every group a test has made. The last test swaps an index file for a directory to see what the
 * same queries answer when the load fails.
 */
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QtTest>

namespace {

// Rows fill these fields by position, so their order is part of every table below: {4, Locked, 5,
// 7} is article 4, locked, in bin 5, of account 7. A row may stop early; {1} is an unread article
// 1 in bin 1.
struct EntryFields
{
    int article;
    quint32 flags = 0;
    int bin = 1;
    int account = 0;
    quint32 storedSize = 0;
    quint32 originalSize = 0;
    int threadParent = 0;
};

// Fields without a counterpart in the row, such as the dates and the score, keep the defaults of
// IndexEntry.
IndexEntry makeEntry(const EntryFields &fields)
{
    IndexEntry entry;
    entry.articleNumber = fields.article;
    entry.flags = fields.flags;
    entry.bin = fields.bin;
    entry.account = fields.account;
    entry.storedSize = fields.storedSize;
    entry.originalSize = fields.originalSize;
    entry.threadParent = fields.threadParent;
    return entry;
}

constexpr quint32 Removed = IndexEntry::Removed;
constexpr quint32 Locked = IndexEntry::Locked;
constexpr quint32 Read = IndexEntry::Read;
constexpr quint32 Flagged = IndexEntry::Flagged;

} // namespace

class TestIndexQueries : public QObject
{
    Q_OBJECT

private:
    // Gives null when an entry cannot be appended, so callers check the result before using it.
    Group *newGroup(const QList<EntryFields> &table);
    QList<Group *> m_groups;
    // Answers any box a failing file operation might show.
    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase();
    void cleanup();

    void countsLiveEntries_data();
    void countsLiveEntries();
    void allArticlesIncludesRemoved();
    void articlesByBinAndAccount_data();
    void articlesByBinAndAccount();
    void byteSumsPerBin();
    void threadRelations_data();
    void threadRelations();
    void unloadableIndexAnswersFailure();
};

void TestIndexQueries::initTestCase()
{
    // When this check fails, Qt Test runs none of the test functions.
    QVERIFY(readGroupsIndex(false));
}

void TestIndexQueries::cleanup()
{
    for (Group *group : std::as_const(m_groups)) {
        // Freed without writing: the test bins do not exist, so the header
        // rewrites of a flush would fail.
        if (IndexCacheSlot *slot = loadedIndexSlot(group))
            slot->clear();
    }
    // Each group is cleared once; the next test, or the next data row, starts with an empty list.
    m_groups.clear();
}

Group *TestIndexQueries::newGroup(const QList<EntryFields> &table)
{
    // Counts on through the whole run, so two groups never share a name, not even the two made
    // within byteSumsPerBin.
    static int counter = 0;
    auto *group
            = new Group(QStringLiteral("Queries %1").arg(++counter), Group::FolderType, nullptr);
    // Listed before the entries are appended, so that cleanup also reaches a group whose filling
    // stopped halfway.
    m_groups.append(group);
    for (const EntryFields &fields : table) {
        if (!group->appendEntry(makeEntry(fields)))
            return nullptr;
    }
    return group;
}

void TestIndexQueries::countsLiveEntries_data()
{
    QTest::addColumn<QList<int>>("articles");
    QTest::addColumn<QList<quint32>>("flags");
    QTest::addColumn<QList<int>>("expected"); // first, last, count, unread, flagged
    // Each list ends with 0, the answer for the position just past the last live article.
    QTest::addColumn<QList<int>>("nth"); // nthArticle(1), (2), ...

    QTest::newRow("empty index") << QList<int>{} << QList<quint32>{} << QList<int>{0, 0, 0, 0, 0}
                                 << QList<int>{0};
    // Only 7 and 9 are live, giving first 7, last 9 and count 2. Article 7 lacks the read flag and
    // 9 is flagged, so unread and flagged are 1 each.
    QTest::newRow("first two removed")
            << QList<int>{3, 4, 7, 9} << QList<quint32>{Removed, Removed | Read, 0, Read | Flagged}
            << QList<int>{7, 9, 2, 1, 1} << QList<int>{7, 9, 0};
    // Both live articles are unread, and only 2 is flagged; counting the removed 6 would give 3
    // unread and 2 flagged.
    QTest::newRow("last removed, flags of removed ones not counted")
            << QList<int>{2, 5, 6} << QList<quint32>{Flagged, 0, Removed | Flagged}
            << QList<int>{2, 5, 2, 2, 1} << QList<int>{2, 5, 0};
    QTest::newRow("all removed") << QList<int>{1, 2} << QList<quint32>{Removed, Removed}
                                 << QList<int>{0, 0, 0, 0, 0} << QList<int>{0};
}

void TestIndexQueries::countsLiveEntries()
{
    QFETCH(QList<int>, articles);
    QFETCH(QList<quint32>, flags);
    QFETCH(QList<int>, expected);
    QFETCH(QList<int>, nth);

    QList<EntryFields> table;
    for (int i = 0; i < articles.size(); ++i)
        table.append({articles.at(i), flags.at(i)});
    Group *group = newGroup(table);
    QVERIFY(group);

    // Starting at -1 shows that an expected 0 was really written by countEntries.
    int first = -1, last = -1, count = -1, unread = -1, flagged = -1;
    QVERIFY(group->countEntries(first, last, count, unread, flagged));
    // The inner parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE((QList<int>{first, last, count, unread, flagged}), expected);
    QVERIFY(group->indexMatches(expected.at(0), expected.at(1), expected.at(2)));
    // Count, last and first are each put off by one in turn, so a comparison that leaves one of
    // them out is caught.
    QVERIFY(!group->indexMatches(expected.at(0), expected.at(1), expected.at(2) + 1));
    QVERIFY(!group->indexMatches(expected.at(0), expected.at(1) + 1, expected.at(2)));
    QVERIFY(!group->indexMatches(expected.at(0) + 1, expected.at(1), expected.at(2)));
    for (int n = 0; n < nth.size(); ++n)
        QCOMPARE(group->nthArticle(n + 1), nth.at(n));
    // Positions count from 1; zero and negative ones answer 0, like a position past the end.
    QCOMPARE(group->nthArticle(0), 0);
    QCOMPARE(group->nthArticle(-1), 0);
}

void TestIndexQueries::allArticlesIncludesRemoved()
{
    Group *group = newGroup({{1}, {2}, {3}});
    QVERIFY(group);
    // Removing only marks the entry here: article 2 keeps its place between 1 and 3.
    QVERIFY(group->markRemoved(2));
    QCOMPARE(group->allArticles(), (QList<int>{1, 2, 3}));
}

void TestIndexQueries::articlesByBinAndAccount_data()
{
    QTest::addColumn<int>("accountId");
    QTest::addColumn<bool>("includeLocked");
    QTest::addColumn<QList<int>>("expected");

    // Index: article (bin, account, flags)
    //   1 (5, 7), 2 (0, 7), 3 (1, 8), 4 (5, 7, locked), 5 (0, 8, removed),
    //   6 (1, 7), 7 (32, 7: not a bin), 8 (-1, 7: not a bin), 9 (31, 0)
    QTest::newRow("any account, no locked") << 0 << false << QList<int>{2, 3, 6, 1, 9};
    // Sorted by bin, then by index order within a bin: bin 0 gives 2, bin 1 gives 3 and 6, bin 5
    // gives 1 and 4, bin 31 gives 9. Account 0 selects every account, and the removed 5 is left
    // out.
    QTest::newRow("any account, with locked") << 0 << true << QList<int>{2, 3, 6, 1, 4, 9};
    // Articles 3 and 9 drop out by account. Articles 7 and 8 do belong to account 7 but stay out,
    // since bins run from 0 to 31.
    QTest::newRow("account 7") << 7 << false << QList<int>{2, 6, 1};
    QTest::newRow("account 7 with locked") << 7 << true << QList<int>{2, 6, 1, 4};
    QTest::newRow("account without messages") << 99 << true << QList<int>{};
}

void TestIndexQueries::articlesByBinAndAccount()
{
    QFETCH(int, accountId);
    QFETCH(bool, includeLocked);
    QFETCH(QList<int>, expected);

    Group *group = newGroup({{1, 0, 5, 7},
                             {2, 0, 0, 7},
                             {3, 0, 1, 8},
                             {4, Locked, 5, 7},
                             {5, Removed, 0, 8},
                             {6, 0, 1, 7},
                             {7, 0, 32, 7},
                             {8, 0, -1, 7},
                             {9, 0, 31, 0}});
    QVERIFY(group);
    // The old contents must be replaced, not added to; the map below starts filled for the same
    // reason.
    QList<int> list{100, 200};
    QVERIFY(group->articlesByBin(accountId, includeLocked, list));
    QCOMPARE(list, expected);

    QMap<int, int> map{{100, 100}};
    QVERIFY(group->articleSet(accountId, map, includeLocked));
    QMap<int, int> expectedMap;
    // The map holds each article number as both key and value, so only membership is compared and
    // the bin order is lost.
    for (int article : expected)
        expectedMap.insert(article, article);
    QCOMPARE(map, expectedMap);
}

void TestIndexQueries::byteSumsPerBin()
{
    Group *group = newGroup({{1, 0, 3, 0, 100, 1000},
                             {2, Removed, 3, 0, 50, 500},
                             {3, 0, 4, 0, 10, 20},
                             {4, 0, 3, 0, 0, 7}});
    QVERIFY(group);
    // Every message adds 84 to its stored size, even article 4 with size 0: 184 + 84 = 268. The
    // argument true leaves out the removed article 2.
    QCOMPARE(group->binBytes(3, true), 84u + 100u + 84u);
    // With false the removed article 2 adds its 50 + 84, making 402.
    QCOMPARE(group->binBytes(3, false), 84u + 100u + 84u + 50u + 84u);
    QCOMPARE(group->binBytes(4, true), 94u);
    QCOMPARE(group->binBytes(9, true), 0u);
    // Original sizes are summed without the 84, and the removed article counts: 1000 + 500 + 7.
    QCOMPARE(group->binOriginalBytes(3), 1507u);
    QCOMPARE(group->binOriginalBytes(9), 0u);

    // Sums beyond 32 bits never read as the failure value.
    Group *huge = newGroup(
            {{1, 0, 2, 0, 0xFFFFFF00u, 0xFFFFFF00u}, {2, 0, 2, 0, 0xFFFFFF00u, 0xFFFFFF00u}});
    QVERIFY(huge);
    // The two sizes add up to 0x1FFFFFE00, more than 32 bits hold. Only the failure value is ruled
    // out; the sum returned is not fixed here.
    QVERIFY(huge->binBytes(2, true) != 0xFFFFFFFFu);
    QVERIFY(huge->binOriginalBytes(2) != 0xFFFFFFFFu);
}

void TestIndexQueries::threadRelations_data()
{
    QTest::addColumn<int>("article");
    // Nearest parent first, as the grandchild row shows with 3 before 1.
    QTest::addColumn<QList<int>>("ancestors");
    QTest::addColumn<QList<int>>("siblings");
    QTest::addColumn<QList<int>>("replies");
    QTest::addColumn<bool>("relatives");

    // Stored parents: 1 root (-1); 2 and 3 answer 1; 4 answers 3; 5 names
    // 7 and 7 names 5; 6 names itself; 8 was never threaded (0); 9 answers
    // the removed 10; 11 answers 9; 12 answers 4 and is removed; 14 answers
    // 13 and is removed; 16 and the removed 17 answer the missing 15; 19
    // and 20 answer the missing 18.
    QTest::newRow("root") << 1 << QList<int>{} << QList<int>{} << QList<int>{2, 3} << true;
    QTest::newRow("reply") << 2 << QList<int>{1} << QList<int>{3} << QList<int>{} << true;
    QTest::newRow("grandchild") << 4 << QList<int>{3, 1} << QList<int>{} << QList<int>{12} << true;
    // From 7 the walk reaches 5, whose parent is 7 again, and must stop there. Article 5 is both
    // ancestor and reply.
    QTest::newRow("parents naming each other")
            << 7 << QList<int>{5} << QList<int>{} << QList<int>{5} << true;
    // An article naming itself is not its own ancestor, sibling or reply.
    QTest::newRow("own parent") << 6 << QList<int>{} << QList<int>{} << QList<int>{} << false;
    QTest::newRow("never threaded") << 8 << QList<int>{} << QList<int>{} << QList<int>{} << false;
    // The walk takes in 9 and ends at its removed parent 10, which is not listed.
    QTest::newRow("parent removed") << 11 << QList<int>{9} << QList<int>{} << QList<int>{} << true;
    QTest::newRow("missing article") << 42 << QList<int>{} << QList<int>{} << QList<int>{} << false;
    // Reply 9 is live, yet a removed article counts as having no relatives.
    QTest::newRow("removed article")
            << 10 << QList<int>{} << QList<int>{} << QList<int>{9} << false;
    // The only reply of 13 is removed: listed until the next write, but no
    // relative worth a thread menu.
    QTest::newRow("only reply removed")
            << 13 << QList<int>{} << QList<int>{} << QList<int>{14} << false;
    QTest::newRow("only sibling removed")
            << 16 << QList<int>{} << QList<int>{17} << QList<int>{} << false;
    // Sharing the parent number 18 is enough to be siblings, though no entry has that number.
    QTest::newRow("sibling under a missing parent")
            << 19 << QList<int>{} << QList<int>{20} << QList<int>{} << true;
}

void TestIndexQueries::threadRelations()
{
    QFETCH(int, article);
    QFETCH(QList<int>, ancestors);
    QFETCH(QList<int>, siblings);
    QFETCH(QList<int>, replies);
    QFETCH(bool, relatives);

    Group *group = newGroup({{1, 0, 1, 0, 0, 0, -1},
                             {2, 0, 1, 0, 0, 0, 1},
                             {3, 0, 1, 0, 0, 0, 1},
                             {4, 0, 1, 0, 0, 0, 3},
                             {5, 0, 1, 0, 0, 0, 7},
                             {6, 0, 1, 0, 0, 0, 6},
                             {7, 0, 1, 0, 0, 0, 5},
                             {8, 0, 1, 0, 0, 0, 0},
                             {9, 0, 1, 0, 0, 0, 10},
                             {10, Removed, 1, 0, 0, 0, -1},
                             {11, 0, 1, 0, 0, 0, 9},
                             {12, Removed, 1, 0, 0, 0, 4},
                             {13, 0, 1, 0, 0, 0, -1},
                             {14, Removed, 1, 0, 0, 0, 13},
                             {16, 0, 1, 0, 0, 0, 15},
                             {17, Removed, 1, 0, 0, 0, 15},
                             {19, 0, 1, 0, 0, 0, 18},
                             {20, 0, 1, 0, 0, 0, 18}});
    QVERIFY(group);
    // The 99 must be gone after each call, also where the expected list is empty.
    QList<int> list{99};
    QVERIFY(group->ancestors(article, list));
    QCOMPARE(list, ancestors);
    list = {99};
    QVERIFY(group->siblings(article, list));
    QCOMPARE(list, siblings);
    list = {99};
    QVERIFY(group->replies(article, list));
    QCOMPARE(list, replies);

    // Without references only the relations stored in the index decide.
    QCOMPARE(group->hasThreadRelatives(article, {}), relatives);
    // A message that names others in its references always has relatives
    // to look for; article 0 (no stored message) never does.
    const QStringList references{QStringLiteral("<parent@example.org>")};
    QVERIFY(group->hasThreadRelatives(article, references));
    QVERIFY(!group->hasThreadRelatives(0, references));
}

void TestIndexQueries::unloadableIndexAnswersFailure()
{
    Group *group = newGroup({});
    QVERIFY(group);
    // The queries below must go back to the file, so the index is flushed before its path is
    // replaced. Answered from a table still in memory, they would succeed.
    QVERIFY(group->flushIndex(true));
    // A directory in place of the index file cannot be read.
    QFile::remove(group->indexPath());
    QVERIFY(QDir().mkpath(group->indexPath()));

    int first = -1, last = -1, count = -1, unread = -1, flagged = -1;
    QVERIFY(!group->countEntries(first, last, count, unread, flagged));
    // A failed count sets all five results to 0 instead of leaving the -1 in place.
    QCOMPARE((QList<int>{first, last, count, unread, flagged}), (QList<int>{0, 0, 0, 0, 0}));
    // An empty index does match three zeros, so this false comes from the failed load alone.
    QVERIFY(!group->indexMatches(0, 0, 0));
    QCOMPARE(group->nthArticle(1), 0);
    QVERIFY(group->allArticles().isEmpty());
    QList<int> list{1};
    // On failure the caller's list is emptied too, so old numbers cannot pass for a result.
    QVERIFY(!group->articlesByBin(0, true, list));
    QVERIFY(list.isEmpty());
    QMap<int, int> map{{1, 1}};
    QVERIFY(!group->articleSet(0, map, true));
    QVERIFY(map.isEmpty());
    // Tells a failure from an empty bin, which sums to 0.
    QCOMPARE(group->binBytes(1, false), 0xFFFFFFFFu);
    QCOMPARE(group->binOriginalBytes(1), 0xFFFFFFFFu);
    list = {1};
    QVERIFY(!group->ancestors(1, list));
    QVERIFY(list.isEmpty());
    QVERIFY(!group->siblings(1, list));
    QVERIFY(!group->replies(1, list));
    QVERIFY(QDir().rmdir(group->indexPath()));
}

QUILLOMAR_TEST_MAIN(TestIndexQueries)
#include "tst_IndexQueries.moc"
