/*
 * Drives Group's copy, delete and lock calls on a store built afresh for each test, then compares
 * texts, flags and counts. init() calls freshStore(), which sets m_folder and m_other; the tests
 * fill groups mainly through store() and check them through verifyCounts(). Where a test needs a
 * server, it installs a RecordingConnection, which notes the requests as lines of text and answers
 * with a fixed result. The server's later answer is a signal the test emits itself, so the request
 * and the reaction to the answer can be checked apart.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/OnlineState.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "support/MessageBoxRecorder.h"
#include "support/FolderConnectionStub.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QGuiApplication>
#include <QDate>
#include <QSignalSpy>
#include <QTest>

// Copying and moving messages between groups, deleting them into the waste
// basket or for good, and locking: the text and flags a copy keeps, the
// counts of both groups, the lock that nothing gets past, and the IMAP
// paths through the folder connection.

namespace {

// 8-bit bytes that are not UTF-8 and a line without a final LF: the copy
// must carry the text byte for byte.
QByteArray rawMessage(const QByteArray &id)
{
    // The bytes \xe9, \xff and \xef are followed by characters that are not hex digits. A hex
    // escape takes in as many digits as follow it, so a letter from a to f put right after one
    // would change the byte.
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: caf\xe9 \xff\n"
           "Date: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <"
            + id + ">\nContent-Type: text/plain; charset=iso-8859-1\n\nna\xefve\n\n-- \nend";
}

// Long enough, and repetitive enough, that the store keeps it compressed.
QByteArray longMessage(const QByteArray &id)
{
    // Each repeated piece is 33 bytes long, so 200 of them add 6600 bytes to the short message.
    return rawMessage(id) + QByteArray("\n> a quoted line of a long reply\n").repeated(200);
}

// One character for each flag, so that the append line can write three of them without a gap, as
// in "101".
QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Carries out nothing and emits nothing by itself. Local messages therefore change only through
// what Group does on its own or in answer to a signal the test emits.
class RecordingConnection : public FolderConnectionStub
{
public:
    // Requests in the order they came. Tests compare whole lines, so a change to one of the
    // formats below must be made in the expected strings too.
    QStringList calls;
    // The result of all four overrides. False plays a connection that refuses the request; the
    // request is still written to calls.
    bool accept = true;

    // Deleting message 3 of INBOX on the server gives "deleted INBOX 3 1"; the last figure is the
    // new state of the mark.
    bool setDeleted(Group *group, int article, bool on) override
    {
        calls.append(
                QStringLiteral("deleted %1 %2 %3").arg(group->name()).arg(article).arg(bit(on)));
        return accept;
    }
    bool copyMessage(Group *source, int article, Group *target, bool move) override
    {
        calls.append(QStringLiteral("copy %1 %2 %3 %4")
                             .arg(source->name())
                             .arg(article)
                             .arg(target->name())
                             .arg(bit(move)));
        return accept;
    }
    // The three digits are seen, answered and flagged, in that order: a read and flagged message
    // that was not replied to gives "101". Text and time are kept apart from the line, as the raw
    // bytes of the text would not survive being turned into a QString.
    bool appendMessage(Group *target, const QByteArray &text, bool seen, bool answered,
                       bool flagged, quint32 time, Group *source, int article, bool move) override
    {
        appended = text;
        appendedTime = time;
        calls.append(QStringLiteral("append %1 %2%3%4 %5 %6 %7")
                             .arg(target->name())
                             .arg(bit(seen))
                             .arg(bit(answered))
                             .arg(bit(flagged))
                             .arg(source->name())
                             .arg(article)
                             .arg(bit(move)));
        return accept;
    }
    // The server's UID comes before the local article number in the line. "body INBOX 31 1" asks
    // for UID 31 to be stored as article 1.
    bool fetchBody(Group *receiver, quint32 uid, int article) override
    {
        calls.append(QStringLiteral("body %1 %2 %3").arg(receiver->name()).arg(uid).arg(article));
        return accept;
    }

    // Text of the latest append only; the next one overwrites it, and the time below with it.
    QByteArray appended;
    quint32 appendedTime = 0;
};

// Receives the numbers countEntries() hands back through references.
struct Counted
{
    int count = 0;
    int unread = 0;
    int flagged = 0;
};

} // namespace

// The tests rely on three kinds of result from copyMessage(): a positive value is the article
// number of the finished copy, 0 means that nothing was copied or queued, and -1 means that the
// request was passed on and completes only after a later signal. On -1 the target must still be
// unchanged.
class tst_CopyMove : public QObject
{
    Q_OBJECT

private:
    // Points into the store of the running test. A reload makes the pointer stale, so a test that
    // reloads has to fetch the group again before using it.
    Group *m_folder = nullptr;
    Group *m_other = nullptr;
    MessageBoxRecorder m_boxes;
    int m_nextId = 0;

    // Sets the waste basket options each time because tests change them: wasteBasketRoundTrip
    // turns MarkWasteAsRead off and one row of deletedForGood turns UseWasteBasket off. The
    // compression threshold and AutoFetchBodies are not set here, so a test that depends on them
    // sets them itself.
    void freshStore()
    {
        m_folder = startFreshStoreWithFolder();
        QVERIFY(m_folder);
        m_other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
        m_nextId = 0;
        setConfigBool(Cfg::UseWasteBasket, true);
        setConfigBool(Cfg::UseWasteBasketForNews, false);
        setConfigBool(Cfg::MarkWasteAsRead, true);
    }

    // Returns the new article number. The parameters run read, flagged, replied, while the
    // initializer below runs read, replied, flagged, since designated initializers must follow the
    // order of the members. Check the order when passing bare booleans: store(group, true, true)
    // is read and flagged, not replied.
    int store(Group *group, bool read = false, bool flagged = false, bool replied = false,
              Account *account = nullptr, bool headersOnly = false, quint32 remoteId = 0)
    {
        // Counting up before use gives each message its own Message-ID, so a group that refuses
        // duplicates does not take two stored messages for the same one.
        const QByteArray id = QByteArray::number(++m_nextId) + "@copy.example";
        return group->storeRawMessage(rawMessage(id), headersOnly, account, remoteId, 0,
                                      {.read = read, .replied = replied, .flagged = flagged});
    }

    // Holds the group's own counters and the figures of countEntries() against the same expected
    // numbers, so a counter that was not updated together with the index is caught. A failed
    // QCOMPARE returns from this helper only: the calling test is marked as failed but runs on.
    static void verifyCounts(Group *group, int count, int unread, int flagged)
    {
        QCOMPARE(group->messageCount(), count);
        QCOMPARE(group->unreadCount(), unread);
        QCOMPARE(group->flaggedCount(), flagged);
        int first = 0;
        int last = 0;
        Counted indexed;
        // The call also fills in first and last, which are not compared here.
        QVERIFY(group->countEntries(first, last, indexed.count, indexed.unread, indexed.flagged));
        QCOMPARE(indexed.count, count);
        QCOMPARE(indexed.unread, unread);
        QCOMPARE(indexed.flagged, flagged);
    }

    // The flags a copy must keep.
    static quint32 keptFlags(Group *group, int article)
    {
        // Junk, MarkedDeleted and Compressed are not in the mask: the first two must not reach a
        // copy, and the third depends on how the target stores its records. A missing entry gives
        // all bits set, which does not match the flags of an entry that exists.
        const auto entry = group->findEntry(article);
        return entry ? entry->flags
                        & (IndexEntry::Read | IndexEntry::Replied | IndexEntry::Flagged
                           | IndexEntry::Locked | IndexEntry::JunkTrained | IndexEntry::HeadersOnly
                           | IndexEntry::Attachments)
                     : 0xffffffffu;
    }

    // Folders made with the same account share its id, which is what lets a copy between them be
    // left to the server. Without an account the id is 0.
    Group *imapFolder(const QString &name, Account *account)
    {
        auto *group = new Group(name, Group::ImapFolderType, nullptr);
        group->setAccountId(account ? account->id() : 0);
        return group;
    }

    // The headers of a message whose body is still on the server (UID 31).
    static int storeHeaderOnly(Group *imap, Account *account, bool flagged)
    {
        // Cuts just behind the LF that ends the last header line, so the stored text has neither
        // the blank line nor any of the body. The UID given below, 31, is the one the fetch
        // requests are expected to name.
        const QByteArray text = rawMessage("ho@x");
        return imap->storeRawMessage(text.left(text.indexOf("\n\n") + 1), true, account, 31, 0,
                                     {.flagged = flagged});
    }

private slots:
    // Runs once before the first init(), so the configuration is loaded before freshStore() sets
    // options in it.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setIndexCacheClock(nullptr);
    }

    void init()
    {
        // Cleared before the store is built, so that a message box shown during the set-up is
        // still on record when cleanup() looks.
        m_boxes.clear();
        freshStore();
    }

    void cleanup()
    {
        // Some rows of headerOnlyCopyAsksForTheBodyItself go offline. The state is global, and
        // this runs after failed tests as well, so the next test starts online in either case.
        setOnline(true);
        QVERIFY(m_boxes.noneAsked());
    }

    // The last row sets all flags and reloads the store between the two moves, so flags and
    // original group must come from the files and not from memory.
    void wasteBasketRoundTrip_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<bool>("replied");
        QTest::addColumn<bool>("junkTrained");
        QTest::addColumn<bool>("reload");
        QTest::newRow("unread") << false << false << false << false << false;
        QTest::newRow("read replied") << true << false << true << false << false;
        QTest::newRow("unread flagged trained") << false << true << false << true << false;
        QTest::newRow("across a reload") << true << true << true << true << true;
    }

    void wasteBasketRoundTrip()
    {
        QFETCH(bool, read);
        QFETCH(bool, flagged);
        QFETCH(bool, replied);
        QFETCH(bool, junkTrained);
        QFETCH(bool, reload);
        // With the option on, the deletion would mark the message read and remove its flag, and
        // the comparison of flags would fail for the unread and flagged rows.
        setConfigBool(Cfg::MarkWasteAsRead, false);
        Group *waste = Group::wasteBasket();
        QVERIFY(waste);
        // An unread message that stays behind. It keeps the folder from becoming empty, so the
        // counts after the deletion must be 1, 1, 0 and not merely zero.
        store(m_folder);
        const int article = store(m_folder, read, flagged, replied);
        if (junkTrained)
            QVERIFY(m_folder->setJunkTrained(article, true));
        // Text and flags are taken before the deletion, as the article cannot be read from this
        // folder afterwards.
        const QByteArray text = m_folder->messageData(article, true);
        QCOMPARE(text, rawMessage("2@copy.example"));
        const quint32 flags = keptFlags(m_folder, article);

        QVERIFY(m_folder->deleteMessage(article, true));
        QVERIFY(!m_folder->hasMessage(article));
        verifyCounts(m_folder, 1, 1, 0);
        // nthArticle() counts from 1. The basket was empty, so its first article is the one just
        // deleted.
        const int inWaste = waste->nthArticle(1);
        QVERIFY(inWaste > 0);
        verifyCounts(waste, 1, read ? 0 : 1, flagged ? 1 : 0);
        QCOMPARE(waste->messageData(inWaste, true), text);
        QCOMPARE(keptFlags(waste, inWaste), flags);
        QCOMPARE(waste->originalGroup(inWaste), m_folder);

        if (reload) {
            // The groups are new objects after a reload, so both pointers are replaced. The
            // article number inWaste stays valid because it is stored with the message.
            m_folder = reloadStoreKeeping(m_folder);
            waste = Group::wasteBasket();
            QVERIFY(m_folder && waste);
        }

        // The move home gives the message a new number above its old one; the old number is not
        // used again.
        const int back = waste->copyMessage(inWaste, waste->originalGroup(inWaste), true);
        QVERIFY(back > article);
        QCOMPARE(m_folder->messageData(back, true), text);
        QCOMPARE(keptFlags(m_folder, back), flags);
        // Back home, it has no original group of its own.
        QCOMPARE(m_folder->originalGroup(back), nullptr);
        verifyCounts(waste, 0, 0, 0);
        // The message left behind is unread and counts 1. A returning read message adds nothing,
        // giving 1 unread; an unread one gives 2.
        verifyCounts(m_folder, 2, read ? 1 : 2, flagged ? 1 : 0);
        QVERIFY(flushAllGroups(true));
        QCOMPARE(m_folder->messageData(back, true), text);
    }

    void wasteMarkedRead()
    {
        // Stored unread and flagged, the opposite of what the waste basket must show, so both
        // changes are visible. MarkWasteAsRead is on from freshStore().
        const int article = store(m_folder, false, true);
        QVERIFY(m_folder->deleteMessage(article, true));
        Group *waste = Group::wasteBasket();
        const int inWaste = waste->nthArticle(1);
        QVERIFY(waste->isRead(inWaste));
        QVERIFY(!waste->isFlagged(inWaste));
        QCOMPARE(waste->originalGroup(inWaste), m_folder);
        verifyCounts(waste, 1, 0, 0);
        verifyCounts(m_folder, 0, 0, 0);
    }

    // Where a deletion goes for good.
    void deletedForGood_data()
    {
        // "useWasteBasket" is the argument of the call and "option" the user's setting. Each row
        // has a different obstacle: the argument, the setting, the news setting that freshStore()
        // leaves off, or a message that already lies in the waste basket.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("useWasteBasket");
        QTest::addColumn<bool>("option");
        QTest::newRow("asked not to") << int(Group::FolderType) << false << true;
        QTest::newRow("option off") << int(Group::FolderType) << true << false;
        QTest::newRow("newsgroup by default") << int(Group::NewsgroupType) << true << true;
        QTest::newRow("from the waste basket") << int(Group::WasteBasketType) << true << true;
    }

    void deletedForGood()
    {
        QFETCH(int, type);
        QFETCH(bool, useWasteBasket);
        QFETCH(bool, option);
        setConfigBool(Cfg::UseWasteBasket, option);
        Group *group = type == Group::WasteBasketType
                ? Group::wasteBasket()
                : new Group(QStringLiteral("g"), type, nullptr);
        // The first message is flagged and the second is not, so the flagged count must fall from
        // 1 to 0. Deleting the wrong one would leave it at 1.
        const int article = store(group, false, true);
        store(group);
        QSignalSpy deleted(group, &Group::messageDeleted);
        QVERIFY(group->deleteMessage(article, useWasteBasket));
        QVERIFY(!group->hasMessage(article));
        QCOMPARE(deleted.count(), 1);
        // The second argument of the signal is the article number.
        QCOMPARE(deleted.at(0).at(1).toInt(), article);
        verifyCounts(group, 1, 1, 0);
        // When the group is the waste basket itself, the count of 1 is the second message stored
        // above, not the deleted one come back.
        verifyCounts(Group::wasteBasket(), type == Group::WasteBasketType ? 1 : 0,
                     type == Group::WasteBasketType ? 1 : 0, 0);
        // The flush drops it from the index file too.
        QVERIFY(flushAllGroups(true));
        verifyCounts(group, 1, 1, 0);
    }

    void missingMessages()
    {
        // The last argument keeps the failure silent. Without it, as in the second call, the same
        // failure shows a message box; the result is false both times.
        QVERIFY(!m_folder->deleteMessage(42, false, false, true));
        QVERIFY(m_boxes.texts().isEmpty());
        QVERIFY(!m_folder->deleteMessage(42, true));
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Message not found")});
        m_boxes.clear();
        QCOMPARE(m_folder->copyMessage(42, m_other, false), 0);
        verifyCounts(m_other, 0, 0, 0);
    }

    void copyCounts()
    {
        // a is unread and flagged, b is read. Copying a, moving b and then moving a leaves the
        // folder empty and m_other with two copies of a and one of b: 3 messages, 2 unread, 2
        // flagged. A folder, unlike a newsgroup, accepts the same message twice.
        const int a = store(m_folder, false, true);
        const int b = store(m_folder, true);
        QVERIFY(m_folder->copyMessage(a, m_other, false) > 0);
        verifyCounts(m_folder, 2, 1, 1);
        verifyCounts(m_other, 1, 1, 1);
        QVERIFY(m_folder->copyMessage(b, m_other, true) > 0);
        verifyCounts(m_folder, 1, 1, 1);
        verifyCounts(m_other, 2, 1, 1);
        QVERIFY(m_folder->copyMessage(a, m_other, true) > 0);
        verifyCounts(m_folder, 0, 0, 0);
        verifyCounts(m_other, 3, 2, 2);
        QVERIFY(flushAllGroups(true));
        verifyCounts(m_other, 3, 2, 2);
    }

    // A copy is a new message: no junk, no mark, no keep-unread, no
    // original group; its own number and bin.
    void copyLeavesStateBehind()
    {
        const int article = m_folder->storeRawMessage(
                rawMessage("j@x"), false, nullptr, 0, 0,
                {.read = true, .score = 5, .identityId = 3, .junk = true});
        QVERIFY(m_folder->setMarkedDeleted(article, true));
        // The original group is set to a real group so that a value wrongly carried over would
        // differ from the 0 expected below.
        QVERIFY(m_folder->setOriginalGroup(article, m_other));
        const int copied = m_folder->copyMessage(article, m_other, false);
        QVERIFY(copied > 0);
        const auto entry = m_other->findEntry(copied);
        QVERIFY(entry);
        QVERIFY(!entry->hasFlag(IndexEntry::Junk));
        QVERIFY(!entry->hasFlag(IndexEntry::MarkedDeleted));
        QVERIFY(entry->hasFlag(IndexEntry::Read));
        QCOMPARE(entry->originalGroup, 0);
        // Score and identity belong to what a copy does keep, along with the read flag.
        QCOMPARE(entry->score, 5);
        QCOMPARE(entry->identity, 3);
        // The bin is the day of the month on which the copy was made. Days start at 1, which
        // leaves 0 free for locked messages.
        QCOMPARE(entry->bin, QDate::currentDate().day());
    }

    void sameOrMissingTargetFails()
    {
        const int article = store(m_folder, false, true);
        QSignalSpy deleted(m_folder, &Group::messageDeleted);
        QCOMPARE(m_folder->copyMessage(article, m_folder, false), 0);
        QCOMPARE(m_folder->copyMessage(article, m_folder, true), 0);
        QCOMPARE(m_folder->copyMessage(article, nullptr, true), 0);
        auto *gone = new Group(QStringLiteral("Gone"), Group::FolderType, nullptr);
        delete gone;
        // The pointer refers to a group that no longer exists. copyMessage() has to recognise that
        // without reading through it, and must refuse before it touches the source, since a move
        // is asked for.
        QCOMPARE(m_folder->copyMessage(article, gone, true), 0);
        QCOMPARE(deleted.count(), 0);
        QVERIFY(m_folder->hasMessage(article));
        // No number was used up either: a refused copy leaves the highest article number where it
        // was.
        QCOMPARE(m_folder->highestArticle(), article);
        verifyCounts(m_folder, 1, 1, 1);
    }

    // A newsgroup refuses an article it already holds; the move must not
    // then delete the only other copy.
    void moveIntoANewsgroupThatHoldsIt()
    {
        auto *news = new Group(QStringLiteral("comp.test"), Group::NewsgroupType, nullptr);
        const int article = store(m_folder);
        QVERIFY(m_folder->copyMessage(article, news, false) > 0);
        // The result 0 has to stop the move before its deleting half. The earlier plain copy
        // succeeded, so only the duplicate makes the difference here.
        QCOMPARE(m_folder->copyMessage(article, news, true), 0);
        QVERIFY(m_folder->hasMessage(article));
        verifyCounts(m_folder, 1, 1, 0);
        verifyCounts(news, 1, 1, 0);
    }

    void lockedMessageStays()
    {
        // With this option a deletion changes flags on the way to the basket. If the lock were
        // checked only after that step, the counts below would read 1, 0, 0 and not 1, 1, 1.
        setConfigBool(Cfg::MarkWasteAsRead, true);
        const int article = store(m_folder, false, true);
        QVERIFY(m_folder->setLocked(article, true));
        QCOMPARE(m_folder->binOf(article), 0);
        QSignalSpy deleted(m_folder, &Group::messageDeleted);

        // Each way of removing a message is tried in turn: into the basket, for good, locally
        // only, by moving, by marking, by expunging and by dropping the record.
        QVERIFY(!m_folder->deleteMessage(article, true));
        QVERIFY(!m_folder->deleteMessage(article, false));
        QVERIFY(!m_folder->deleteMessage(article, false, true, true));
        QCOMPARE(m_folder->copyMessage(article, m_other, true), 0);
        QVERIFY(!m_folder->setMarkedDeleted(article, true));
        // Expunging succeeds as a whole even though it passes over the locked message, so its
        // result does not tell whether anything was removed.
        QVERIFY(m_folder->expungeLocal(true));
        QVERIFY(!m_folder->markRemoved(article));

        QVERIFY(m_folder->hasMessage(article));
        // Not even marked read and unflagged on the way to the waste basket.
        verifyCounts(m_folder, 1, 1, 1);
        verifyCounts(m_other, 0, 0, 0);
        verifyCounts(Group::wasteBasket(), 0, 0, 0);
        QCOMPARE(deleted.count(), 1); // expunge's "several went" notice only
        QCOMPARE(deleted.at(0).at(1).toInt(), 0);
        QVERIFY(flushAllGroups(true));
        QVERIFY(m_folder->hasMessage(article));
    }

    // The lock itself is copied in both rows. Only its place differs: a folder keeps locked
    // messages in bin 0, the outbox does not.
    void copyOfALockedMessage_data()
    {
        QTest::addColumn<int>("targetType");
        QTest::addColumn<bool>("inBinZero");
        QTest::newRow("folder") << int(Group::FolderType) << true;
        QTest::newRow("outbox") << int(Group::OutboxType) << false;
    }

    void copyOfALockedMessage()
    {
        QFETCH(int, targetType);
        QFETCH(bool, inBinZero);
        Group *target = targetType == Group::OutboxType ? Group::outbox() : m_other;
        const int article = store(m_folder);
        QVERIFY(m_folder->setLocked(article, true));
        const int copied = m_folder->copyMessage(article, target, false);
        QVERIFY(copied > 0);
        QVERIFY(target->isLocked(copied));
        QCOMPARE(target->binOf(copied) == 0, inBinZero);
        QCOMPARE(target->messageData(copied, true), m_folder->messageData(article, true));
    }

    // A copy carries the text byte for byte whatever form its record has,
    // and its record takes the form the target stores: compressed records
    // stay compressed where the target compresses, and messages of an IMAP
    // folder, kept plain there, are compressed in a local folder.
    void copiesKeepTheText_data()
    {
        // The threshold in each row applies only while the copy is made; the source is stored with
        // 50 before that. A threshold of 0 turns compression off, so the fourth row meets a
        // compressed record with a target that stores plain text.
        QTest::addColumn<bool>("fromImap");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("thresholdAtCopy");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("sourceCompressed");
        QTest::addColumn<bool>("targetCompressed");
        QTest::newRow("compressed, copied") << false << true << 50 << false << false << true << true;
        QTest::newRow("compressed, moved") << false << true << 50 << false << true << true << true;
        QTest::newRow("too short to compress") << false << false << 50 << false << true << false
                                               << false;
        QTest::newRow("compressed into a store set to plain")
                << false << true << 0 << false << false << true << false;
        QTest::newRow("compressed and locked") << false << true << 50 << true << false << true
                                               << true;
        QTest::newRow("online IMAP to local, copied")
                << true << true << 50 << false << false << false << true;
        QTest::newRow("online IMAP to local, moved")
                << true << true << 50 << false << true << false << true;
    }

    void copiesKeepTheText()
    {
        QFETCH(bool, fromImap);
        QFETCH(bool, large);
        QFETCH(int, thresholdAtCopy);
        QFETCH(bool, locked);
        QFETCH(bool, move);
        QFETCH(bool, sourceCompressed);
        QFETCH(bool, targetCompressed);
        Account account(7, Account::OnlineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *source = fromImap ? imapFolder(QStringLiteral("INBOX"), &account) : m_folder;
        const QByteArray text = large ? longMessage("long@x") : rawMessage("short@x");
        // Fixed for the storing step, so that the form of the source record depends on the message
        // and its group alone.
        setConfigInt(Cfg::CompressionThreshold, 50);
        const int article = source->storeRawMessage(text, false, fromImap ? &account : nullptr, 9,
                                                    0, {.read = true, .flagged = true});
        QVERIFY(article > 0);
        QCOMPARE(source->findEntry(article)->hasFlag(IndexEntry::Compressed), sourceCompressed);
        if (locked)
            QVERIFY(source->setLocked(article, true));
        setConfigInt(Cfg::CompressionThreshold, thresholdAtCopy);

        const int copied = source->copyMessage(article, m_other, move);
        // Threshold and connection are put back before the result is checked, because a failed
        // check returns at once and would leave them set for the next test.
        setConfigInt(Cfg::CompressionThreshold, 50);
        FolderConnectionStub::install(nullptr);
        QVERIFY(copied > 0);
        const auto entry = m_other->findEntry(copied);
        QVERIFY(entry);
        QCOMPARE(entry->hasFlag(IndexEntry::Compressed), targetCompressed);
        // A compressed record must really be smaller than its text, and a plain one must not be.
        // This catches a flag that does not fit the data.
        QCOMPARE(entry->storedSize < entry->originalSize, targetCompressed);
        QCOMPARE(entry->originalSize, quint32(text.size()));
        QCOMPARE(entry->hasFlag(IndexEntry::Locked), locked);
        QCOMPARE(entry->bin == 0, locked);
        QCOMPARE(m_other->messageData(copied, true), text);
        verifyCounts(m_other, 1, 0, 1);
        // Moving out of an IMAP folder finishes the local copy at once but only asks the server to
        // delete the source. value(0) gives an empty string when no request was made, so the
        // comparison fails without an out-of-range access.
        if (move && fromImap) {
            // The server deletes the source; the local copy waits for it.
            QCOMPARE(connection.calls.value(0),
                     QStringLiteral("deleted INBOX %1 1").arg(article));
        } else {
            QCOMPARE(source->hasMessage(article), !move);
            if (!move)
                QCOMPARE(source->messageData(article, true), text);
        }

        // What was written reads back the same from the files.
        const int otherId = m_other->id();
        QVERIFY(flushAllGroups(true));
        QVERIFY(reloadStoreFromDisk());
        m_other = Group::byId(otherId);
        QVERIFY(m_other);
        QCOMPARE(m_other->messageData(copied, true), text);
        verifyCounts(m_other, 1, 0, 1);
    }

    void lockAsUnread()
    {
        const int article = store(m_folder, true);
        // Remembered to compare with after unlocking: locking moves the record to bin 0, and the
        // day must be found again from elsewhere.
        const int day = m_folder->binOf(article);
        QVERIFY(day > 0);
        verifyCounts(m_folder, 1, 0, 0);
        QVERIFY(m_folder->lockUnread(article));
        QVERIFY(m_folder->isLocked(article));
        QVERIFY(m_folder->isKeepUnread(article));
        QVERIFY(!m_folder->isRead(article));
        QCOMPARE(m_folder->binOf(article), 0);
        verifyCounts(m_folder, 1, 1, 0);
        // Locking a second time succeeds and must not count the message as unread twice.
        QVERIFY(m_folder->lockUnread(article));
        verifyCounts(m_folder, 1, 1, 0);

        // Taking the lock away ends the keep-unread state too, and the message is read again as it
        // was before lockUnread(). The unread count falls from 1 back to 0.
        QVERIFY(m_folder->setLocked(article, false));
        QVERIFY(!m_folder->isLocked(article));
        QVERIFY(!m_folder->isKeepUnread(article));
        QVERIFY(m_folder->isRead(article));
        // Bin 0 holds locked messages only: the record went back to the bin
        // of the day it was stored on.
        QCOMPARE(m_folder->binOf(article), day);
        verifyCounts(m_folder, 1, 0, 0);
        // The record moved intact.
        QCOMPARE(m_folder->messageData(article, true), rawMessage("1@copy.example"));
        QVERIFY(flushAllGroups(true));
        QCOMPARE(m_folder->messageData(article, true), rawMessage("1@copy.example"));
    }

    void imapGroupsIgnoreLocks()
    {
        Account account(7, Account::OfflineImap);
        Group *imap = imapFolder(QStringLiteral("INBOX"), &account);
        const int article = store(imap);
        // Both calls report success although nothing is locked, so a caller must ask isLocked()
        // and not rely on the result.
        QVERIFY(imap->setLocked(article, true));
        QVERIFY(imap->lockUnread(article));
        QVERIFY(!imap->isLocked(article));
        QVERIFY(!imap->isKeepUnread(article));
    }

    // Both folders on one server: the server copies; the source goes when
    // the server confirms this group's copy.
    void serverSideMove()
    {
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *source = imapFolder(QStringLiteral("INBOX"), &account);
        Group *target = imapFolder(QStringLiteral("INBOX/Archive"), &account);
        const int article = store(source, false, false, false, &account, false, 55);
        // -1 because the copy is now the server's task. The request carries the move flag, but
        // nothing is deleted yet: the server could still fail to copy.
        QCOMPARE(source->copyMessage(article, target, true), -1);
        QCOMPARE(connection.calls,
                 QStringList{QStringLiteral("copy INBOX %1 INBOX/Archive 1").arg(article)});
        connection.calls.clear();

        // Another group's confirmation, or a plain copy's, changes nothing.
        emit connection.messageCopied(target, article, source, true);
        // The first signal names the wrong source group and the second has the move flag off.
        // Acting on either would delete a message whose move was not confirmed.
        emit connection.messageCopied(source, article, target, false);
        QVERIFY(connection.calls.isEmpty());
        // Only source group, article and move flag together lead to the deletion, and that again
        // is a request to the server.
        emit connection.messageCopied(source, article, target, true);
        QCOMPARE(connection.calls, QStringList{QStringLiteral("deleted INBOX %1 1").arg(article)});
        // The local copy changes when the server answers.
        QVERIFY(source->hasMessage(article));

        // A refusal and a missing connection both give 0, so a caller is not left waiting for an
        // answer that cannot come.
        connection.accept = false;
        QCOMPARE(source->copyMessage(article, target, false), 0);
        FolderConnectionStub::install(nullptr);
        QCOMPARE(source->copyMessage(article, target, false), 0);
    }

    void imapDeleteWithoutLiveAccount()
    {
        Account account(7, Account::OfflineImap);
        // With the account disabled there is no one to pass the deletion to. It is noted on the
        // local message as deleted and pending, and the message stays in the folder.
        account.setFlags(Account::Disabled);
        Group *imap = imapFolder(QStringLiteral("INBOX"), &account);
        const int article = store(imap);
        QSignalSpy updated(imap, &Group::groupUpdated);
        QVERIFY(imap->deleteMessage(article, true));
        QVERIFY(imap->isDeleted(article, false));
        QVERIFY(imap->isPending(article));
        QCOMPARE(updated.count(), 1);
        // The waste basket is never used for IMAP folders.
        verifyCounts(Group::wasteBasket(), 0, 0, 0);
        // Deleting again succeeds but changes nothing, so no second groupUpdated follows and the
        // count stays at 1.
        QVERIFY(imap->deleteMessage(article, true));
        QCOMPARE(updated.count(), 1);
        // Local only removes it.
        QVERIFY(imap->deleteMessage(article, true, true));
        QVERIFY(!imap->hasMessage(article));
        verifyCounts(imap, 0, 0, 0);
    }

    // A local message into an IMAP folder is appended there with its state.
    void appendToImap()
    {
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *imap = imapFolder(QStringLiteral("INBOX"), &account);
        // Read and flagged but not replied to, hence the "101" in the expected line.
        const int article = store(m_folder, true, true);
        QCOMPARE(m_folder->copyMessage(article, imap, true), -1);
        QCOMPARE(connection.calls,
                 QStringList{QStringLiteral("append INBOX 101 Folder %1 1").arg(article)});
        QCOMPARE(connection.appended, rawMessage("1@copy.example"));
        // The time the message was stored goes along with the append; it is not set to the time of
        // the copy.
        QCOMPARE(connection.appendedTime, m_folder->storedTime(article));
        QVERIFY(m_folder->hasMessage(article));
        // Only this confirmation, with its move flag set, removes the local message. Before it the
        // source must still exist, or a failed append would lose the text.
        emit connection.messageAppended(m_folder, article, imap, true);
        QVERIFY(!m_folder->hasMessage(article));
        verifyCounts(m_folder, 0, 0, 0);
    }

    // A header-only message of an IMAP folder waits for its body.
    void headerOnlyMoveWaitsForTheBody()
    {
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *imap = imapFolder(QStringLiteral("INBOX"), &account);
        const int article = storeHeaderOnly(imap, &account, true);
        setConfigBool(Cfg::AutoFetchBodies, true);
        setOnline(true);
        QCOMPARE(imap->copyMessage(article, m_folder, true), -1);
        QCOMPARE(connection.calls, QStringList{QStringLiteral("body INBOX 31 %1").arg(article)});
        // The wish to copy is queued at the source folder until the body arrives.
        QCOMPARE(imap->pendingCopyCount(), 1);
        verifyCounts(m_folder, 0, 0, 0);

        // Still header-only: nothing to copy yet.
        imap->runPendingCopies(article);
        // Running the queue too early must not drop the entry, or the copy would never be made
        // once the body is there.
        QCOMPARE(imap->pendingCopyCount(), 1);

        QByteArray body = rawMessage("ho@x");
        emit connection.messageFetched(imap, article, body);
        if (imap->pendingCopyCount() == 1) {
            // The fetched-body slot has not taken up waiting copies (yet):
            // carry them out as it would.
            QVERIFY(!imap->isHeaderOnly(article));
            imap->runPendingCopies(article);
        }
        QCOMPARE(imap->pendingCopyCount(), 0);
        // Unread and flagged, as the header-only record was: the state comes from the source's
        // entry, the text from the fetched body.
        verifyCounts(m_folder, 1, 1, 1);
        const int copied = m_folder->nthArticle(1);
        QCOMPARE(m_folder->messageData(copied, true), body);
        QVERIFY(!m_folder->isHeaderOnly(copied));
        // The move asks the server to delete the source.
        QCOMPARE(connection.calls.last(), QStringLiteral("deleted INBOX %1 1").arg(article));
    }

    // A copy is the user's own request: the body is fetched for it even
    // where bodies are not fetched automatically. Offline no fetch can
    // start, and the copy fails instead of waiting for good.
    void headerOnlyCopyAsksForTheBodyItself_data()
    {
        // "expected" is the result of copyMessage(), and the rest follows from it: -1 goes with
        // one queued copy and one fetch, 0 with neither. Its value depends on "online" alone, not
        // on "autoFetch".
        QTest::addColumn<bool>("autoFetch");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("expected");
        QTest::newRow("automatic fetching off, online") << false << true << -1;
        QTest::newRow("automatic fetching on, online") << true << true << -1;
        QTest::newRow("automatic fetching off, offline") << false << false << 0;
        QTest::newRow("automatic fetching on, offline") << true << false << 0;
    }

    void headerOnlyCopyAsksForTheBodyItself()
    {
        QFETCH(bool, autoFetch);
        QFETCH(bool, online);
        QFETCH(int, expected);
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *imap = imapFolder(QStringLiteral("INBOX"), &account);
        const int article = storeHeaderOnly(imap, &account, false);
        setConfigBool(Cfg::AutoFetchBodies, autoFetch);
        setOnline(online);
        QCOMPARE(imap->copyMessage(article, m_folder, false), expected);
        // A copy that failed must not stay in the queue, or it would be carried out later although
        // the caller was told 0.
        QCOMPARE(imap->pendingCopyCount(), expected == -1 ? 1 : 0);
        const QStringList fetches = expected == -1
                ? QStringList{QStringLiteral("body INBOX 31 %1").arg(article)}
                : QStringList{};
        QCOMPARE(connection.calls, fetches);
        verifyCounts(m_folder, 0, 0, 0);
    }

    // Being online is not enough. With no connection installed the fetch cannot be started, so the
    // copy fails at once and nothing is queued.
    void noFetchNoQueue()
    {
        Account account(7, Account::OfflineImap);
        Group *imap = imapFolder(QStringLiteral("INBOX"), &account);
        const int article = storeHeaderOnly(imap, &account, false);
        setOnline(true);
        // No folder connection: the body can never come.
        QCOMPARE(imap->copyMessage(article, m_folder, false), 0);
        QCOMPARE(imap->pendingCopyCount(), 0);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it; without
// that the meta-object behind Q_OBJECT, which QTest uses to find the slots, would be undefined.
QUILLOMAR_TEST_MAIN(tst_CopyMove)
#include "tst_CopyMove.moc"
