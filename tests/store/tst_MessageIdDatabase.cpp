/*
 * Checks the message-ID database from the outside: IDs go in through addMessageId, and the results
 * are read back through look-ups and through the bytes of two files in the configuration
 * directory. MsgIDs is a text journal with a line for each written-through location, and
 * MsgIDIndex is a binary snapshot of the whole table. Loading prefers the snapshot and falls back
 * on rebuilding from the journal, so many tests write one or both files by hand, load, and see
 * which one was believed. The database, the group registry and the index cache are global to the
 * process, which is why each test starts from emptied state and simulates a new program start with
 * restart().
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "store/Group.h"
#include "store/IndexCache.h"
#include "store/MessageIdDatabase.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>

// QtTest runs the private slots as tests, with init() before and cleanup() after each one, or each
// data row. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestMessageIdDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysAndJournalLines();
    void lookupOfEmptyAndUnknownIds();
    void duplicateTest_data();
    void duplicateTest();
    void onlySameAccountHeaderOnlyCopiesAreReplaced();

    void snapshotGoldenBytes();
    void startUpReadsSnapshotAndLeavesJournalUnread();
    void startUpWithoutSnapshotRebuildsFromJournal_data();
    void startUpWithoutSnapshotRebuildsFromJournal();
    void damagedSnapshotIsRebuiltFromJournal_data();
    void damagedSnapshotIsRebuiltFromJournal();
    void damagedSnapshotWithoutJournalLoadsWhatItCan();

    void rebuildTakesLiveLocationsOnly();
    void counterContinuesAfterRebuild();
    void expiryKeepsLiveLinesUnchanged();
    void unforcedWriteWaitsForQuietMoment();
    void failedSnapshotWriteWarnsAndRetries_data();
    void failedSnapshotWriteWarnsAndRetries();
    void appendAfterTornJournalLineStartsANewLine();
    void clearingDeletesBothFilesAndKeepsCounter();

private:
    Group *makeGroup(int type = Group::MailboxType);
    static IndexEntry entry(int article, quint32 flags = 0, int account = 0);
    static QString path(const QString &name) { return configDirectory() + QLatin1Char('/') + name; }
    // Reads the file anew on each call, so a comparison sees what has reached the disk and not
    // what is held in memory.
    static QByteArray journal() { return readFileBytes(path(QStringLiteral("MsgIDs"))); }
    // Forgets the in-memory database, as a fresh start of the program does.
    static void restart()
    {
        // Files and the group registry stay as they are, so a load after this can find only what
        // was really written.
        resetMessageIdDatabase();
        for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
            indexCacheSlot(i)->clear();
    }

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    int m_groupCount = 0;
};

namespace {
// Time is set by hand here. It lives outside the class because the clock hook is given a plain
// function, which has no object to read it from.
quint32 s_now = 0;
quint32 testClock()
{
    return s_now;
}

QList<int> articles(const QList<MessageRef> &refs)
{
    QList<int> list;
    for (const MessageRef &ref : refs)
        list.append(ref.articleNumber);
    return list;
}
} // namespace

void TestMessageIdDatabase::initTestCase()
{
    resetConfigDefaults();
}

void TestMessageIdDatabase::init()
{
    // The in-memory state goes first, before the registry of the groups that its references point
    // to is cleared.
    restart();
    Group::clearRegistry();
    m_groupCount = 0;
    // Group names start again at "Group 1" in each test, so the stored tree is removed to keep a
    // new group from meeting the data of an earlier one with the same name.
    QVERIFY(removeDirectoryTree(configDirectory() + QStringLiteral("/Groups")));
    QVERIFY(createStoreDirectories());
    // A leftover snapshot, crash file or journal would change which source the next load uses, so
    // all five names are removed. Remove's result is ignored because the files are often absent.
    for (const char *name : {"MsgIDs", "MsgIDs~", "MsgIDIndex", "MsgIDIndex~", "MsgIDIndex.crash"})
        QFile::remove(path(QString::fromLatin1(name)));
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void TestMessageIdDatabase::cleanup()
{
    // A failed QVERIFY returns from the test at once, which can skip the test's own reset. The
    // failing operations object is a local of that test, so the global pointer to it must be
    // dropped here.
    FileOperations::setCurrent(nullptr);
    setIndexCacheClock(nullptr);
    restart();
    Group::clearRegistry();
    m_boxes.reset();
}

// The hand-written journal lines and snapshots rely on creation order: with the registry cleared
// in init(), the first group made is number 1 in "(1,5)" and the second is number 2.
Group *TestMessageIdDatabase::makeGroup(int type)
{
    return new Group(QStringLiteral("Group %1").arg(++m_groupCount), type, nullptr);
}

IndexEntry TestMessageIdDatabase::entry(int article, quint32 flags, int account)
{
    IndexEntry e;
    e.articleNumber = article;
    e.flags = flags;
    e.bin = 1;
    e.account = account;
    return e;
}

// The key is the text between the angle brackets, and what follows the closing one is dropped:
// "<a@x> (comment)" and "a@x" share the key a@x. Without a closing bracket the opening one stays
// part of the key, so "<open@x" is found only in that form.
void TestMessageIdDatabase::keysAndJournalLines()
{
    Group *a = makeGroup();
    Group *b = makeGroup();
    QVERIFY(addMessageId(QStringLiteral("<a@x> (comment)"), a, 5, true));
    QVERIFY(addMessageId(QStringLiteral("a@x"), b, 8, true));
    QVERIFY(addMessageId(QStringLiteral("<open@x"), b, 9, true));
    QVERIFY(addMessageId(QString(), b, 10, true));
    // The counter rises once per new key, not per location: a@x takes 1, its second location takes
    // none, and "<open@x" takes 2. The empty ID is accepted with true but takes no number and
    // leaves no journal line.
    QCOMPARE(messageIdCounter(), 2u);

    QList<MessageRef> refs;
    QVERIFY(lookupMessageId(QStringLiteral("<a@x>"), refs));
    QCOMPARE(refs, (QList<MessageRef>{MessageRef(a, 5), MessageRef(b, 8)}));
    QVERIFY(lookupMessageId(QStringLiteral("<open@x"), refs));
    QVERIFY(!lookupMessageId(QStringLiteral("open@x"), refs));
    QCOMPARE(journal(), QByteArray("a@x (1,5)\na@x (2,8)\n<open@x (2,9)\n"));

    // Without writeThrough the journal is left alone.
    QVERIFY(addMessageId(QStringLiteral("<c@x>"), a, 11, false));
    QCOMPARE(articles(findMessagesById(QStringLiteral("<c@x>"))), QList<int>{11});
    QCOMPARE(journal().count('\n'), 3);
}

void TestMessageIdDatabase::lookupOfEmptyAndUnknownIds()
{
    // Starts out filled to show that a look-up empties the list and does not append to old
    // results.
    QList<MessageRef> refs{MessageRef(nullptr, 3)};
    // An empty ID reports true with no locations, so true alone does not promise that the list has
    // an entry.
    QVERIFY(lookupMessageId(QString(), refs));
    QVERIFY(refs.isEmpty());
    QVERIFY(!lookupMessageId(QStringLiteral("<nobody@x>"), refs));
    QVERIFY(findMessagesById(QStringLiteral("<nobody@x>")).isEmpty());
}

void TestMessageIdDatabase::duplicateTest_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("countHeaderOnly");
    QTest::addColumn<bool>("newsOnly");
    QTest::addColumn<bool>("duplicate");
    // An empty ID counts as a duplicate even though no copy is stored.
    QTest::newRow("empty id") << QString() << false << false << true;
    QTest::newRow("unknown id") << QStringLiteral("<who@x>") << false << false << false;
    QTest::newRow("live copy") << QStringLiteral("<live@x>") << false << false << true;
    QTest::newRow("blank and more text") << QStringLiteral("<live@x> x") << false << false << true;
    // The same ID as the live row, but its one copy is in a mailbox, and with newsOnly just copies
    // in newsgroups count.
    QTest::newRow("live copy outside news") << QStringLiteral("<live@x>") << false << true << false;
    QTest::newRow("removed or group gone") << QStringLiteral("<gone@x>") << true << false << false;
    QTest::newRow("header-only copy, full message")
            << QStringLiteral("<ho@x>") << false << false << false;
    QTest::newRow("header-only copy, header-only message")
            << QStringLiteral("<ho@x>") << true << false << true;
    QTest::newRow("in a newsgroup") << QStringLiteral("<news@x>") << false << true << true;
}

void TestMessageIdDatabase::duplicateTest()
{
    QFETCH(QString, id);
    QFETCH(bool, countHeaderOnly);
    QFETCH(bool, newsOnly);
    QFETCH(bool, duplicate);

    // One set of groups serves all rows. An ID alone never makes a duplicate here: the entry it
    // points to must still exist and fit the flags.
    Group *mail = makeGroup();
    Group *news = makeGroup(Group::NewsgroupType);
    Group *doomed = makeGroup();
    QVERIFY(mail->appendEntry(entry(1)));
    QVERIFY(mail->appendEntry(entry(2, IndexEntry::Removed)));
    QVERIFY(mail->appendEntry(entry(3, IndexEntry::HeadersOnly)));
    QVERIFY(news->appendEntry(entry(4)));
    QVERIFY(doomed->appendEntry(entry(1)));
    QVERIFY(addMessageId(QStringLiteral("<live@x>"), mail, 1, false));
    // Three dead locations for one ID: article 2 is flagged as removed, 99 was never appended, and
    // the third loses its group below.
    QVERIFY(addMessageId(QStringLiteral("<gone@x>"), mail, 2, false));
    QVERIFY(addMessageId(QStringLiteral("<gone@x>"), mail, 99, false));
    QVERIFY(addMessageId(QStringLiteral("<gone@x>"), doomed, 1, false));
    QVERIFY(addMessageId(QStringLiteral("<ho@x>"), mail, 3, false));
    QVERIFY(addMessageId(QStringLiteral("<news@x>"), mail, 1, false));
    QVERIFY(addMessageId(QStringLiteral("<news@x>"), news, 4, false));
    // Deleted only after its ID was added. Its article 1 is otherwise live, so the missing group
    // is the sole reason that location does not count.
    delete doomed;

    QCOMPARE(isDuplicateMessage(id, countHeaderOnly, newsOnly), duplicate);
}

// Of the five locations of one ID, account 5 gets only article 1: 2 belongs to account 6, 3 is a
// full message, 4 is already removed, and the last has the right flag and account but sits in an
// IMAP folder. Accounts 7 and 0 match no entry.
void TestMessageIdDatabase::onlySameAccountHeaderOnlyCopiesAreReplaced()
{
    Group *mail = makeGroup();
    Group *imap = makeGroup(Group::ImapFolderType);
    QVERIFY(mail->appendEntry(entry(1, IndexEntry::HeadersOnly, 5)));
    QVERIFY(mail->appendEntry(entry(2, IndexEntry::HeadersOnly, 6)));
    QVERIFY(mail->appendEntry(entry(3, 0, 5)));
    QVERIFY(mail->appendEntry(entry(4, IndexEntry::HeadersOnly | IndexEntry::Removed, 5)));
    QVERIFY(imap->appendEntry(entry(1, IndexEntry::HeadersOnly, 5)));
    for (int article : {1, 2, 3, 4})
        QVERIFY(addMessageId(QStringLiteral("<x@y>"), mail, article, false));
    QVERIFY(addMessageId(QStringLiteral("<x@y>"), imap, 1, false));

    QCOMPARE(replaceableHeaderOnlyCopies(QStringLiteral("<x@y>"), 5),
             QList<MessageRef>{MessageRef(mail, 1)});
    QCOMPARE(replaceableHeaderOnlyCopies(QStringLiteral("<x@y>"), 6),
             QList<MessageRef>{MessageRef(mail, 2)});
    QVERIFY(replaceableHeaderOnlyCopies(QStringLiteral("<x@y>"), 7).isEmpty());
    QVERIFY(replaceableHeaderOnlyCopies(QStringLiteral("<x@y>"), 0).isEmpty());
    QVERIFY(replaceableHeaderOnlyCopies(QString(), 5).isEmpty());
}

namespace {
// The snapshot of: a@x at (1,5) and (2,8), b@x at (2,7); written from the
// layout: big-endian counter, ID table in descending key order, record table
// in descending number order.
QByteArray goldenSnapshot()
{
    // A key is stored as its length in bytes and then UTF-16 text, so "b@x" is 6 followed by 0062
    // 0040 0078, and then its number. A record is the number, the count of locations, a group and
    // article pair for each, and two zero words. That makes 96 bytes, with the ID count at byte 4
    // and the first string length at byte 8; the damage tests patch these offsets.
    return QByteArray::fromHex("00000002" // counter
                               "00000002" // ID table entries
                               "00000006"
                               "006200400078"
                               "00000002" // "b@x" -> 2
                               "00000006"
                               "006100400078"
                               "00000001" // "a@x" -> 1
                               "00000002" // records
                               "00000002"
                               "00000001"
                               "00000002"
                               "00000007" // 2: (2,7)
                               "00000000"
                               "00000000" // reserved, empty list
                               "00000001"
                               "00000002"
                               "00000001"
                               "00000005" // 1: (1,5)
                               "00000002"
                               "00000008" // (2,8)
                               "00000000"
                               "00000000");
}
} // namespace

// The IDs are added in the order a, b, a, so a@x becomes 1 and b@x becomes 2, while the file lists
// both tables from the highest down. A change in byte order, sorting or field layout shows up here
// and would make existing snapshots unreadable.
void TestMessageIdDatabase::snapshotGoldenBytes()
{
    Group *a = makeGroup();
    Group *b = makeGroup();
    QVERIFY(addMessageId(QStringLiteral("<a@x>"), a, 5, true));
    QVERIFY(addMessageId(QStringLiteral("<b@x>"), b, 7, true));
    QVERIFY(addMessageId(QStringLiteral("<a@x>"), b, 8, true));
    QVERIFY(isMessageIdIndexChanged());
    QVERIFY(writeMessageIdIndex(true));
    QVERIFY(!isMessageIdIndexChanged());
    QCOMPARE(readFileBytes(path(QStringLiteral("MsgIDIndex"))).toHex(), goldenSnapshot().toHex());
    // The temporary file must not outlive a successful write.
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDIndex~"))));
    QVERIFY(writeMessageIdIndex(false)); // unchanged: nothing to do
}

void TestMessageIdDatabase::startUpReadsSnapshotAndLeavesJournalUnread()
{
    Group *a = makeGroup();
    Group *b = makeGroup();
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDIndex")), goldenSnapshot()));
    // The journal deliberately disagrees with the snapshot: j@x is only in the journal, so failing
    // to find it shows that the journal was not read.
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDs")), "j@x (1,5)\n"));

    QVERIFY(loadMessageIdDatabase());
    QCOMPARE(findMessagesById(QStringLiteral("<a@x>")),
             (QList<MessageRef>{MessageRef(a, 5), MessageRef(b, 8)}));
    QCOMPARE(findMessagesById(QStringLiteral("b@x")), QList<MessageRef>{MessageRef(b, 7)});
    QVERIFY(findMessagesById(QStringLiteral("j@x")).isEmpty());
    QCOMPARE(messageIdCounter(), 2u);
    QVERIFY(!isMessageIdIndexChanged());
    QVERIFY(QFile::exists(path(QStringLiteral("MsgIDIndex"))));
    // The crash file must be gone after a completed read, since a load that finds one rebuilds
    // from the journal.
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDIndex.crash"))));

    // A reference to a group that no longer exists reads as none.
    delete b;
    // Forces the next load to resolve group number 2 again, now that no such group exists.
    restart();
    QVERIFY(loadMessageIdDatabase());
    // The location is kept with a null group and its article number, so users of the result have
    // to check the group before using it.
    QCOMPARE(findMessagesById(QStringLiteral("b@x")), QList<MessageRef>{MessageRef(nullptr, 7)});
}

void TestMessageIdDatabase::startUpWithoutSnapshotRebuildsFromJournal_data()
{
    QTest::addColumn<bool>("crashFile");
    QTest::addColumn<bool>("emptySnapshot");
    // In this row the snapshot exists only under its .crash name, as if a program start had ended
    // while reading it.
    QTest::newRow("crash during the last read") << true << false;
    QTest::newRow("no snapshot") << false << false;
    QTest::newRow("empty snapshot") << false << true;
}

void TestMessageIdDatabase::startUpWithoutSnapshotRebuildsFromJournal()
{
    QFETCH(bool, crashFile);
    QFETCH(bool, emptySnapshot);
    Group *a = makeGroup();
    // A rebuild takes over only locations whose article exists, so the entry must be there before
    // the load.
    QVERIFY(a->appendEntry(entry(5)));
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDs")), "a@x (1,5)\n"));
    if (crashFile)
        QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDIndex.crash")), goldenSnapshot().left(9)));
    if (emptySnapshot)
        QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDIndex")), QByteArray()));

    QVERIFY(loadMessageIdDatabase());
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDIndex.crash"))));
    QCOMPARE(findMessagesById(QStringLiteral("<a@x>")), QList<MessageRef>{MessageRef(a, 5)});
    // The load also writes a new snapshot after rebuilding, so the next start need not go through
    // the journal again.
    QVERIFY(readFileBytes(path(QStringLiteral("MsgIDIndex"))).size() > 0);
}

void TestMessageIdDatabase::damagedSnapshotIsRebuiltFromJournal_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    const QByteArray good = goldenSnapshot();
    // The cuts fall in different fields of the 96 bytes: 1 and 3 inside the counter, 4 right after
    // it, 7 in the ID count, 11 in the first string length, 20 in that key's number, 30 inside the
    // second key's text, 45 in a location count, 60 between the two zero words, and 95 just short
    // of the end. A cut to 0 is the empty snapshot tested above.
    for (int cut : {1, 3, 4, 7, 8, 11, 20, 30, 45, 60, int(good.size()) - 1})
        QTest::addRow("cut to %d bytes", cut) << good.left(cut);
    QByteArray hugeCount = good;
    // Claims over four billion IDs. The reader must notice that the data runs out and not trust
    // the count, for example when reserving memory.
    hugeCount.replace(4, 4, QByteArray::fromHex("fffffff0"));
    QTest::newRow("absurd ID count") << hugeCount;
    QByteArray oddString = good;
    // UTF-16 text takes two bytes per unit, so a length of 7 cannot be valid.
    oddString.replace(8, 4, QByteArray::fromHex("00000007"));
    QTest::newRow("odd string length") << oddString;
    QByteArray hugeString = good;
    // An even length, so it passes a check for odd ones and has to be caught by comparing it with
    // the bytes left.
    hugeString.replace(8, 4, QByteArray::fromHex("7ffffffe"));
    QTest::newRow("string longer than the file") << hugeString;
    // All fields read correctly here; only the surplus after the last record gives the damage
    // away.
    QTest::newRow("trailing junk") << good + "junk";
}

void TestMessageIdDatabase::damagedSnapshotIsRebuiltFromJournal()
{
    QFETCH(QByteArray, snapshot);
    Group *a = makeGroup();
    Group *b = makeGroup();
    QVERIFY(a->appendEntry(entry(5)));
    QVERIFY(b->appendEntry(entry(7)));
    // Article 70 was never appended, so the rebuild must drop it. The snapshot in turn lists a@x
    // at (2,8) as well, so finding a@x at (1,5) alone shows that nothing read from the damaged
    // file was kept.
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDs")), "a@x (1,5)\nb@x (2,7)\nb@x (2,70)\n"));
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDIndex")), snapshot));

    // Has to be set up before the load. QtTest fails the test if the message does not appear, so
    // this also checks that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("MsgIDIndex is damaged")));
    QVERIFY(loadMessageIdDatabase());
    QCOMPARE(findMessagesById(QStringLiteral("a@x")), QList<MessageRef>{MessageRef(a, 5)});
    QCOMPARE(findMessagesById(QStringLiteral("b@x")), QList<MessageRef>{MessageRef(b, 7)});
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDIndex.crash"))));
    // The rebuilt snapshot reads back whole.
    restart();
    QVERIFY(loadMessageIdDatabase());
    QCOMPARE(findMessagesById(QStringLiteral("b@x")), QList<MessageRef>{MessageRef(b, 7)});
}

void TestMessageIdDatabase::damagedSnapshotWithoutJournalLoadsWhatItCan()
{
    // These are groups 1 and 2, which the snapshot refers to. They hold no articles.
    makeGroup();
    makeGroup();
    const QByteArray good = goldenSnapshot();
    // Tries every shortened length from 1 to 95 bytes. With no journal to rebuild from, the load
    // still warns and reports success.
    for (qsizetype cut = 1; cut < good.size(); ++cut) {
        restart();
        QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDIndex")), good.left(cut)));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("MsgIDIndex is damaged")));
        QVERIFY(loadMessageIdDatabase());
        // Whatever was read, every look-up answers without crashing.
        findMessagesById(QStringLiteral("a@x"));
        // However much was read, b@x can at most point to (2,7), which has no entry, so it is no
        // duplicate even when header-only copies count.
        QVERIFY(!isDuplicateMessage(QStringLiteral("<b@x>"), true, false));
    }
}

void TestMessageIdDatabase::rebuildTakesLiveLocationsOnly()
{
    Group *g = makeGroup();
    for (int article : {5, 6, 7})
        QVERIFY(g->appendEntry(entry(article)));
    QVERIFY(g->setEntryMarkedDeleted(6, true));
    // Each line tests one rule: article 0 is skipped while (1,5) on the same line counts; article
    // 6 is marked as deleted; group 99 does not exist; a line without a blank has no location;
    // text between locations is passed over; and an unfinished location at the end of the file is
    // ignored.
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDs")),
                           "two@x (1,0) (1,5)\n"
                           "marked@x (1,6)\n"
                           "nogroup@x (99,7)\n"
                           "noblank\n"
                           "<br@x> (1,7) junk (1,5)\n"
                           "torn@x (1,"));
    QVERIFY(rebuildMessageIdIndex());
    QCOMPARE(findMessagesById(QStringLiteral("two@x")), QList<MessageRef>{MessageRef(g, 5)});
    QVERIFY(findMessagesById(QStringLiteral("marked@x")).isEmpty());
    QVERIFY(findMessagesById(QStringLiteral("nogroup@x")).isEmpty());
    // The brackets are stripped from journal keys too, and the locations keep the order of the
    // line, not of the article numbers.
    QCOMPARE(articles(findMessagesById(QStringLiteral("<br@x>"))), (QList<int>{7, 5}));
    QVERIFY(findMessagesById(QStringLiteral("torn@x")).isEmpty());
    // Only two@x and br@x took a number. IDs left without a live location take none.
    QCOMPARE(messageIdCounter(), 2u);
    QVERIFY(QFile::exists(path(QStringLiteral("MsgIDIndex"))));
}

void TestMessageIdDatabase::counterContinuesAfterRebuild()
{
    Group *g = makeGroup();
    QVERIFY(g->appendEntry(entry(1)));
    QVERIFY(addMessageId(QStringLiteral("<a@x>"), g, 1, true));
    QVERIFY(addMessageId(QStringLiteral("<b@x>"), g, 1, true));
    QCOMPARE(messageIdCounter(), 2u);
    QVERIFY(rebuildMessageIdIndex());
    // A rebuild does not start again at 1: the two IDs had 1 and 2, get 3 and 4, and the next new
    // ID gets 5.
    QCOMPARE(messageIdCounter(), 4u);
    QVERIFY(addMessageId(QStringLiteral("<c@x>"), g, 1, false));
    QCOMPARE(messageIdCounter(), 5u);
}

void TestMessageIdDatabase::expiryKeepsLiveLinesUnchanged()
{
    Group *g = makeGroup();
    for (int article : {5, 6, 7, 8})
        QVERIFY(g->appendEntry(entry(article)));
    QVERIFY(g->markRemoved(7));
    QVERIFY(g->setEntryMarkedDeleted(8, true));
    // Article 4 now lies below the group's lowest article, which is what makes the first journal
    // line expire.
    g->setLowestArticle(5);
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDs")),
                           "below@x (1,4)\n"
                           "live@x (1,5)\n"
                           "nogroup@x (99,5)\n"
                           "removed@x (1,7)\n"
                           "marked@x (1,8)\n"
                           "two words (1,9) (1,6)\n"
                           "garbage line\n"));

    // With false, removed and marked articles keep their lines; what goes is the line below the
    // lowest article, the one with an unknown group and the one without a location.
    QVERIFY(expireMessageIds(false));
    QCOMPARE(journal(),
             QByteArray("live@x (1,5)\nremoved@x (1,7)\nmarked@x (1,8)\n"
                        "two words (1,9) (1,6)\n"));
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDs~"))));

    // With true the entries themselves are consulted, so the removed article 7 and the marked
    // article 8 go as well. The last line stays whole, dead (1,9) included, because (1,6) on it is
    // live: lines are kept or dropped, never edited.
    QVERIFY(expireMessageIds(true));
    QCOMPARE(journal(), QByteArray("live@x (1,5)\ntwo words (1,9) (1,6)\n"));
    QCOMPARE(findMessagesById(QStringLiteral("live@x")), QList<MessageRef>{MessageRef(g, 5)});
    // The key ends at the first blank, so this line belongs to "two". In memory the dead location
    // (1,9) is left out, although the journal still shows it.
    QCOMPARE(findMessagesById(QStringLiteral("two")), QList<MessageRef>{MessageRef(g, 6)});
    QVERIFY(findMessagesById(QStringLiteral("marked@x")).isEmpty());
}

void TestMessageIdDatabase::unforcedWriteWaitsForQuietMoment()
{
    setIndexCacheClock(testClock);
    s_now = 1000;
    Group *g = makeGroup();
    QVERIFY(addMessageId(QStringLiteral("<a@x>"), g, 1, true));
    s_now = 1005;
    // This look-up counts as use and restarts the wait. Measured from the add at 1000, the write
    // at 1014 would already be due.
    findMessagesById(QStringLiteral("<a@x>"));
    s_now = 1014;
    // Only 9 have passed since the look-up at 1005, so nothing is written and the change stays
    // pending. Postponing is no failure and returns true; at 1015 the full 10 have passed and the
    // file appears.
    QVERIFY(writeMessageIdIndex(false));
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDIndex"))));
    QVERIFY(isMessageIdIndexChanged());
    s_now = 1015;
    QVERIFY(writeMessageIdIndex(false));
    QVERIFY(QFile::exists(path(QStringLiteral("MsgIDIndex"))));
    QVERIFY(!isMessageIdIndexChanged());

    QVERIFY(addMessageId(QStringLiteral("<b@x>"), g, 2, true));
    // The clock still stands at 1015, the moment of the add, so only the force flag can get this
    // written.
    QVERIFY(writeMessageIdIndex(true));
    QVERIFY(!isMessageIdIndexChanged());
}

void TestMessageIdDatabase::failedSnapshotWriteWarnsAndRetries_data()
{
    QTest::addColumn<FailingFileOperations::Operation>("operation");
    // The rows are the successive stages of replacing a file; a failure in any of them must leave
    // the old snapshot usable.
    QTest::newRow("create") << FailingFileOperations::Open;
    QTest::newRow("write") << FailingFileOperations::Write;
    QTest::newRow("sync") << FailingFileOperations::Sync;
    QTest::newRow("rename") << FailingFileOperations::Rename;
}

void TestMessageIdDatabase::failedSnapshotWriteWarnsAndRetries()
{
    QFETCH(FailingFileOperations::Operation, operation);
    Group *g = makeGroup();
    QVERIFY(addMessageId(QStringLiteral("<a@x>"), g, 1, true));
    QVERIFY(writeMessageIdIndex(true));
    // Holds the snapshot with only a@x, to prove later that the failed write did not touch it.
    const QByteArray before = readFileBytes(path(QStringLiteral("MsgIDIndex")));
    QVERIFY(addMessageId(QStringLiteral("<b@x>"), g, 2, true));

    FailingFileOperations failing(operation, EIO);
    // Narrows the failures to the snapshot, the only file this test wants to fail.
    failing.setPathFilter("MsgIDIndex");
    FileOperations::setCurrent(&failing);
    QVERIFY(!writeMessageIdIndex(true));
    FileOperations::setCurrent(nullptr);
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Unable to write ID hash table")});
    // The change flag must survive the failure; otherwise later writes would see nothing to do and
    // b@x would be missing from the snapshot.
    QVERIFY(isMessageIdIndexChanged());
    QCOMPARE(readFileBytes(path(QStringLiteral("MsgIDIndex"))), before);

    QVERIFY(writeMessageIdIndex(true));
    QVERIFY(!isMessageIdIndexChanged());
    // Reading back from disk shows that the retry wrote the new ID and did not merely clear the
    // flag.
    restart();
    QVERIFY(loadMessageIdDatabase());
    QCOMPARE(articles(findMessagesById(QStringLiteral("b@x"))), QList<int>{2});
}

void TestMessageIdDatabase::appendAfterTornJournalLineStartsANewLine()
{
    Group *g = makeGroup();
    // The journal ends in the middle of a line, without a newline. Appending directly would give
    // "half@x (1b@x (1,6)" and lose b@x, so the first add ends the torn line first. The second add
    // finds a complete line and inserts nothing extra.
    QVERIFY(writeFileBytes(path(QStringLiteral("MsgIDs")), "a@x (1,5)\nhalf@x (1"));
    QVERIFY(addMessageId(QStringLiteral("<b@x>"), g, 6, true));
    QVERIFY(addMessageId(QStringLiteral("<c@x>"), g, 7, true));
    QCOMPARE(journal(), QByteArray("a@x (1,5)\nhalf@x (1\nb@x (1,6)\nc@x (1,7)\n"));
}

void TestMessageIdDatabase::clearingDeletesBothFilesAndKeepsCounter()
{
    Group *g = makeGroup();
    QVERIFY(addMessageId(QStringLiteral("<a@x>"), g, 1, true));
    QVERIFY(writeMessageIdIndex(true));
    QVERIFY(clearMessageIdDatabase());
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDs"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("MsgIDIndex"))));
    QVERIFY(findMessagesById(QStringLiteral("a@x")).isEmpty());
    // The emptied table counts as unchanged, so an ordinary write does not bring back a snapshot
    // just after clearing.
    QVERIFY(!isMessageIdIndexChanged());
    QVERIFY(addMessageId(QStringLiteral("<b@x>"), g, 2, true));
    // a@x had number 1, and the first ID after clearing gets 2: numbers are not handed out again.
    // The add also creates the journal anew.
    QCOMPARE(messageIdCounter(), 2u);
    QCOMPARE(journal(), QByteArray("b@x (1,2)\n"));
}

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included at
// the end, after the declaration.
QUILLOMAR_TEST_MAIN(TestMessageIdDatabase)
#include "tst_MessageIdDatabase.moc"
