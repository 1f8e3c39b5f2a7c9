/*
 * Drives a group's message setters and checks that the counters the group keeps, the index entries
 * behind them, the emitted signals and the catalogue mark still agree. Qt Test calls init() before
 * a test function or data row, giving it a fresh store with one folder, and cleanup() afterwards,
 * which fails it if message boxes are left over. Tests fill the folder through store() and compare
 * with verifyCounts(), which recounts from the index. For IMAP folders a RecordingConnection
 * stands in for the server, so a test can see whether a change became a request or was made to the
 * entry itself.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/Overview.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "support/MessageBoxRecorder.h"
#include "support/FolderConnectionStub.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// The state of stored messages: read, replied, flagged, junk, junk-trained
// and marked for deletion, with the group's counts, the catalogue mark and
// the signals kept in step; the server path of IMAP folders; marking a whole
// group read (also at 100,000 messages); telling the views about deletions;
// expunging.

namespace {

// The id is given without angle brackets, which are added here; look-ups by Message-ID have to
// include them. summaryByMessageId() relies on the sender Ann and the subject "state".
QByteArray simpleMessage(const QByteArray &id)
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: state\n"
           "Date: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <"
            + id + ">\n\nHello.\n";
}

// A folder connection that records what it was asked and answers as told.
class RecordingConnection : public FolderConnectionStub
{
public:
    // One line per request, as name, article and 0 or 1: setSeen() for article 1 with true gives
    // "seen 1 1". The group is not recorded, so one log cannot tell two folders apart.
    QStringList calls;
    // The answer given to the requests. With false a request is still logged, but the caller is
    // told that the server refused it.
    bool accept = true;

    bool setSeen(Group *, int article, bool on) override { return record("seen", article, on); }
    bool setAnswered(Group *, int article, bool on) override
    {
        return record("answered", article, on);
    }
    bool setFlagged(Group *, int article, bool on) override
    {
        return record("flagged", article, on);
    }
    bool setDeleted(Group *, int article, bool on) override
    {
        return record("deleted", article, on);
    }
    bool setJunk(Group *, int article, bool on) override { return record("junk", article, on); }
    // An expunge concerns no single article, so 0 and true fill the places and the logged line is
    // "expunge 0 1".
    bool expunge(Group *) override { return record("expunge", 0, true); }

private:
    bool record(const char *what, int article, bool on)
    {
        calls.append(
                QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(article).arg(on ? 1 : 0));
        return accept;
    }
};

// The live counts as the index has them.
struct Counted
{
    int count = 0;
    int unread = 0;
    int flagged = 0;
};

// Asks the index rather than the group's own counters. The first and last article numbers are
// filled in only because countEntries() takes them; they are dropped here.
Counted countIndex(Group *group)
{
    int first = 0;
    int last = 0;
    Counted c;
    group->countEntries(first, last, c.count, c.unread, c.flagged);
    return c;
}

} // namespace

// Qt Test runs the private slots as tests; the helpers stay in the plain private section so that
// they are not run as tests themselves.
class tst_MessageState : public QObject
{
    Q_OBJECT

private:
    Group *m_folder = nullptr;
    // A test that expects a message box must look at it here and then clear the recorder before
    // cleanup() runs.
    MessageBoxRecorder m_boxes;
    // Not reset between tests, so store() never repeats a Message-ID within a run.
    int m_nextId = 0;

    // A failed QVERIFY returns from this helper only. That is enough because it is the last step
    // of init(), and Qt Test skips the test function when init() has failed.
    void freshStore()
    {
        m_folder = startFreshStoreWithFolder();
        QVERIFY(m_folder);
    }

    // Returns the new article number. The parameters run read, flagged, replied, so store(group,
    // false, true) makes an unread, flagged message. The initialiser below has another order
    // because designated initialisers must follow the order of the struct's fields.
    int store(Group *group, bool read = false, bool flagged = false, bool replied = false)
    {
        const QByteArray id = QByteArray::number(++m_nextId) + "@state.example";
        return group->storeRawMessage(simpleMessage(id), false, nullptr, 0, 0,
                                      {.read = read, .replied = replied, .flagged = flagged});
    }

    // The group's counts must equal what its index holds.
    static void verifyCounts(Group *group, int count, int unread, int flagged)
    {
        // A failing QCOMPARE leaves this helper but not the calling test, which carries on with
        // its next line.
        QCOMPARE(group->messageCount(), count);
        QCOMPARE(group->unreadCount(), unread);
        QCOMPARE(group->flaggedCount(), flagged);
        // The second count comes from the entries, so a setter that changes an entry without the
        // counter, or the counter without the entry, is caught.
        const Counted indexed = countIndex(group);
        QCOMPARE(indexed.count, count);
        QCOMPARE(indexed.unread, unread);
        QCOMPARE(indexed.flagged, flagged);
    }

    // Only the account's id is handed to the group. A null account gives id 0, the folder without
    // an account that expungeImap() needs. Messages stored in the new folder are numbered from 1,
    // which the expected request lines depend on.
    Group *imapFolder(Account *account)
    {
        auto *group = new Group(QStringLiteral("INBOX/Work"), Group::ImapFolderType, nullptr);
        group->setAccountId(account ? account->id() : 0);
        return group;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setIndexCacheClock(nullptr);
    }

    void init()
    {
        // Cleared before the store starts, so that a box raised during the start still counts
        // against this test.
        m_boxes.clear();
        freshStore();
    }

    void cleanup() { QVERIFY(m_boxes.noneAsked()); }

    // Each row: a sequence of operations on message 1 of three (one read,
    // one flagged), and the counts after it.
    void countsFollowTheFlags_data()
    {
        // The expected figures start from 2 unread and 1 flagged among three messages. Reading
        // message 1 gives 1 unread; flagging it gives 2 flagged.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("flagged");
        QTest::newRow("read") << QStringList{QStringLiteral("read")} << 1 << 1;
        // Guards against counting twice: unread goes from 2 to 1 and stays there, instead of
        // falling to 0 at the second call.
        QTest::newRow("read twice")
                << QStringList{QStringLiteral("read"), QStringLiteral("read")} << 1 << 1;
        QTest::newRow("read, unread")
                << QStringList{QStringLiteral("read"), QStringLiteral("unread")} << 2 << 1;
        QTest::newRow("flag") << QStringList{QStringLiteral("flag")} << 2 << 2;
        // Flagged goes 1, 2, 1, 1. The second unflag finds nothing to clear and must not take away
        // the count of the third message.
        QTest::newRow("flag, unflag, unflag")
                << QStringList{QStringLiteral("flag"), QStringLiteral("unflag"),
                               QStringLiteral("unflag")}
                << 2 << 1;
        QTest::newRow("replied and junk leave counts")
                << QStringList{QStringLiteral("replied"), QStringLiteral("junk")} << 2 << 1;
        // Both steps must return true although the message stays unread: setRead() leaves a
        // message locked as unread alone and does not report that as a failure.
        QTest::newRow("keep unread refuses read")
                << QStringList{QStringLiteral("lockUnread"), QStringLiteral("read")} << 2 << 1;
    }

    void countsFollowTheFlags()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, unread);
        QFETCH(int, flagged);
        const int article = store(m_folder);
        store(m_folder, true);
        store(m_folder, false, true);
        // Settles the starting point, so that a mismatch after the loop can only come from the
        // steps.
        verifyCounts(m_folder, 3, 2, 1);
        for (const QString &step : std::as_const(steps)) {
            // A step name that matches no branch leaves this false, so a misspelt row fails with
            // its name instead of passing unnoticed.
            bool ok = false;
            if (step == QLatin1String("read"))
                ok = m_folder->setRead(article, true);
            else if (step == QLatin1String("unread"))
                ok = m_folder->setRead(article, false);
            else if (step == QLatin1String("flag"))
                ok = m_folder->setFlagged(article, true);
            else if (step == QLatin1String("unflag"))
                ok = m_folder->setFlagged(article, false);
            else if (step == QLatin1String("replied"))
                ok = m_folder->setReplied(article, true);
            else if (step == QLatin1String("junk"))
                ok = m_folder->setJunk(article, true);
            else if (step == QLatin1String("lockUnread"))
                ok = m_folder->lockUnread(article);
            QVERIFY2(ok, qPrintable(step));
        }
        verifyCounts(m_folder, 3, unread, flagged);
        // Local groups never carry the mark for the server.
        QVERIFY(!m_folder->isPending(article));
    }

    void changesAreAnnouncedOnce()
    {
        const int article = store(m_folder);
        // Reset after storing, and the spy is attached only then, so that nothing the store
        // operation marked or signalled is counted below.
        Group::setCatalogueDirty(false);
        QSignalSpy updated(m_folder, &Group::groupUpdated);
        QVERIFY(m_folder->setRead(article, true));
        QCOMPARE(updated.count(), 1);
        // The signal's second argument is the article that changed; markAllRead() sends 0 there
        // for the whole group.
        QCOMPARE(updated.at(0).at(1).toInt(), article);
        QVERIFY(Group::isCatalogueDirty());

        // Already so: nothing changes and nothing is said.
        updated.clear();
        // The first setRead() marked the catalogue, so the mark has to be taken off again before
        // its absence can prove anything.
        Group::setCatalogueDirty(false);
        // The setters return true when the message is already in the wanted state: the result says
        // that the state holds, not that something was changed.
        QVERIFY(m_folder->setRead(article, true));
        QVERIFY(m_folder->setFlagged(article, false));
        QVERIFY(m_folder->setJunkTrained(article, false));
        QCOMPARE(updated.count(), 0);
        QVERIFY(!Group::isCatalogueDirty());

        // No count changes: the view is told, the catalogue is not marked.
        QVERIFY(m_folder->setReplied(article, true));
        QVERIFY(m_folder->setJunkTrained(article, true));
        QCOMPARE(updated.count(), 2);
        QVERIFY(!Group::isCatalogueDirty());
        QVERIFY(m_folder->isReplied(article));
        QVERIFY(m_folder->isJunkTrained(article));
    }

    void missingMessagesChangeNothing()
    {
        const int article = store(m_folder);
        QVERIFY(m_folder->deleteMessage(article, false, false, true));
        // Two kinds of missing message: one that existed and was deleted, and a number that was
        // never given out.
        for (const int missing : {article, 99}) {
            QVERIFY(!m_folder->setRead(missing, true));
            QVERIFY(!m_folder->setFlagged(missing, true));
            QVERIFY(!m_folder->setReplied(missing, true));
            QVERIFY(!m_folder->setJunk(missing, true));
            QVERIFY(!m_folder->setJunkTrained(missing, true));
            // A fresh message is not marked, so on a live one this would be a successful call
            // without effect. On a missing one it must fail all the same.
            QVERIFY(!m_folder->setMarkedDeleted(missing, false));
        }
        verifyCounts(m_folder, 0, 0, 0);
    }

    void markedForDeletion()
    {
        const int article = store(m_folder);
        QSignalSpy updated(m_folder, &Group::groupUpdated);
        QVERIFY(m_folder->setMarkedDeleted(article, true));
        // With false as the second argument a mark alone counts as deleted; with true a message
        // that is marked but still stored does not.
        QVERIFY(m_folder->isDeleted(article, false));
        QVERIFY(!m_folder->isDeleted(article, true));
        QCOMPARE(updated.count(), 1);
        QVERIFY(m_folder->setMarkedDeleted(article, false));
        QVERIFY(!m_folder->isDeleted(article, false));

        // Locked: refused on every path, nothing changes.
        QVERIFY(m_folder->setLocked(article, true));
        QVERIFY(!m_folder->setMarkedDeleted(article, true));
        QVERIFY(!m_folder->setMarkedDeleted(article, true, true));
        QVERIFY(!m_folder->isDeleted(article, false));

        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *imap = imapFolder(&account);
        const int imapArticle = store(imap);
        // The lock is tested before the server is asked: the call below returns false and the log
        // stays empty, so no request went out that the server might have carried out.
        QVERIFY(imap->setEntryLocked(imapArticle, true));
        QVERIFY(!imap->setMarkedDeleted(imapArticle, true));
        QVERIFY(connection.calls.isEmpty());
    }

    void checkNotLockedExplains()
    {
        const int article = store(m_folder);
        QVERIFY(m_folder->checkNotLocked(article));
        QVERIFY(m_boxes.texts().isEmpty());
        QVERIFY(m_folder->setLocked(article, true));
        QVERIFY(!m_folder->checkNotLocked(article));
        // Comparing the whole list also proves that the box appeared exactly once, and that the
        // earlier check on the unlocked message added none.
        QCOMPARE(m_boxes.texts(),
                 QStringList{QStringLiteral(
                         "This operation may not be performed on a locked message")});
        QCOMPARE(m_boxes.requests().at(0).icon, BoxIcon::Information);
        m_boxes.clear();
    }

    // An IMAP folder of a usable account asks the server and leaves the
    // entry alone; without a connection nothing happens at all.
    void serverPath()
    {
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *imap = imapFolder(&account);
        const int article = store(imap);
        // Stored as junk from the start and numbered 2, so that the setJunk() call below asks for
        // a state the entry already has.
        const int junk
                = imap->storeRawMessage(simpleMessage("j@x"), false, nullptr, 0, 0, {.junk = true});

        // On this path true means that the server accepted the request. The entry keeps its old
        // state, as the counts further down show.
        QVERIFY(imap->setRead(article, true));
        QVERIFY(imap->setFlagged(article, true));
        QVERIFY(imap->setReplied(article, true));
        QVERIFY(imap->setMarkedDeleted(article, true));
        // Sent even though the entry already says junk.
        QVERIFY(imap->setJunk(junk, true));
        // Already unread: no request.
        QVERIFY(imap->setRead(article, false));
        // Six calls but five requests, in calling order; setReplied() arrives at the connection as
        // "answered".
        QCOMPARE(connection.calls,
                 (QStringList{QStringLiteral("seen 1 1"), QStringLiteral("flagged 1 1"),
                              QStringLiteral("answered 1 1"), QStringLiteral("deleted 1 1"),
                              QStringLiteral("junk 2 1")}));
        // Both messages are still unread and neither is flagged, although requests for both
        // changes were accepted.
        verifyCounts(imap, 2, 2, 0);
        QVERIFY(!imap->isRead(article));

        // A refused request is a failure.
        connection.accept = false;
        QVERIFY(!imap->setRead(article, true));

        // localOnly changes the entry, with the mark for the server.
        QVERIFY(imap->setRead(article, true, true));
        QVERIFY(imap->isRead(article));
        QVERIFY(imap->isPending(article));
        // Only this local change moves the counter, from 2 unread to 1.
        verifyCounts(imap, 2, 1, 0);

        // No connection (offline): false, nothing changed.
        FolderConnectionStub::install(nullptr);
        QVERIFY(!imap->setFlagged(article, true));
        QVERIFY(!imap->isFlagged(article));
        verifyCounts(imap, 2, 1, 0);
    }

    void disabledAccountChangesLocallyWithMark()
    {
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        // The connection stays installed, so the empty log at the end shows that the disabled
        // account, not a lack of connection, kept the changes local.
        account.setFlags(Account::Disabled);
        Group *imap = imapFolder(&account);
        const int article = store(imap);
        QVERIFY(imap->setFlagged(article, true));
        QVERIFY(imap->isFlagged(article));
        QVERIFY(imap->isPending(article));
        verifyCounts(imap, 1, 1, 1);
        // Junk-trained is local only and an IMAP folder ignores it.
        QVERIFY(imap->setJunkTrained(article, true));
        QVERIFY(!imap->isJunkTrained(article));
        QVERIFY(connection.calls.isEmpty());
    }

    void markAllRead_data()
    {
        QTest::addColumn<bool>("alsoUnflag");
        QTest::addColumn<int>("flaggedAfter");
        QTest::newRow("read only") << false << 2;
        QTest::newRow("also unflag") << true << 0;
    }

    void markAllRead()
    {
        QFETCH(bool, alsoUnflag);
        QFETCH(int, flaggedAfter);
        // Articles 1 and 3 are plain, 2 is flagged, 4 is read and flagged, 5 is locked as unread
        // and 6 is deleted. That leaves 5 messages, of which 1, 2, 3 and 5 are unread, and 2 and 4
        // flagged.
        store(m_folder);
        store(m_folder, false, true);
        store(m_folder);
        store(m_folder, true, true);
        const int held = store(m_folder);
        QVERIFY(m_folder->lockUnread(held));
        const int gone = store(m_folder);
        QVERIFY(m_folder->deleteMessage(gone, false, false, true));
        verifyCounts(m_folder, 5, 4, 2);

        QSignalSpy updated(m_folder, &Group::groupUpdated);
        QVERIFY(m_folder->markAllRead(alsoUnflag));
        // One notice for the whole group.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.at(0).at(1).toInt(), 0);
        // The message locked as unread stays unread.
        verifyCounts(m_folder, 5, 1, flaggedAfter);
        QVERIFY(!m_folder->isRead(held));

        // Survives the flush.
        QVERIFY(flushAllGroups(true));
        verifyCounts(m_folder, 5, 1, flaggedAfter);

        updated.clear();
        // Nothing is left to change, since the one unread message is locked that way. The call
        // still succeeds but must stay silent.
        QVERIFY(m_folder->markAllRead(alsoUnflag));
        QCOMPARE(updated.count(), 0);
    }

    void markAllReadThroughTheServer()
    {
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *imap = imapFolder(&account);
        // Article 1 needs only the read request, article 2 only the unflag, and article 3 nothing,
        // so two requests are expected and not six.
        store(imap);
        store(imap, true, true);
        store(imap, true);
        QVERIFY(imap->markAllRead(true));
        QCOMPARE(connection.calls,
                 (QStringList{QStringLiteral("seen 1 1"), QStringLiteral("flagged 2 0")}));
        verifyCounts(imap, 3, 1, 1);

        FolderConnectionStub::install(nullptr);
        // Article 1 is still unread in the index because the server path left it alone, so there
        // is work to do and the missing connection makes the call fail.
        QVERIFY(!imap->markAllRead(false));
    }

    // 100,000 messages: one pass over the in-memory index and one signal.
    void markAllReadIsOnePass()
    {
        constexpr int total = 100000;
        {
            // The index is built directly as bytes, one fixed-size entry after another, instead of
            // storing 100,000 messages. The cast makes the product a qsizetype rather than an int.
            QByteArray bytes(qsizetype(total) * IndexEntry::Size, '\0');
            for (int i = 0; i < total; ++i) {
                IndexEntry entry;
                entry.articleNumber = i + 1;
                // Flags i = 0, 10, 20 up to 99,990, which makes 10,000 messages, the total / 10
                // given to setCounts() below.
                entry.flags = (i % 10 == 0) ? quint32(IndexEntry::Flagged) : 0u;
                // Spreads the entries over bins 1 to 31: i % 31 runs from 0 to 30, and adding 1
                // leaves bin 0 out.
                entry.bin = 1 + i % 31;
                entry.storedTime = 1700000000u + quint32(i);
                entry.toBytes(bytes.data() + qsizetype(i) * IndexEntry::Size);
            }
            // The file object ends with this block, which closes the file and writes out its
            // buffer before indexSlot() reads it.
            QFile index(m_folder->indexPath());
            QVERIFY(index.open(QIODevice::WriteOnly));
            QCOMPARE(index.write(bytes), bytes.size());
        }
        // Loads the index before the timer starts, so that reading the file is not part of the
        // measured pass.
        QVERIFY(m_folder->indexSlot());
        // The entries did not come in through storeRawMessage(), so the group's counters must be
        // set by hand. No entry has the read flag, hence all are unread.
        m_folder->setCounts(total, total, total / 10);

        QSignalSpy updated(m_folder, &Group::groupUpdated);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(m_folder->markAllRead(true));
        const qint64 elapsed = timer.elapsed();
        qInfo() << "marking" << total << "messages read took" << elapsed << "ms";
        // The figure that counts comes from bench/store_bench; this bound only
        // catches a pass that stopped being one pass.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(m_folder->unreadCount(), 0);
        QCOMPARE(m_folder->flaggedCount(), 0);

        IndexCacheSlot *slot = m_folder->indexSlot();
        QVERIFY(slot->isChanged());
        // Looks at the last entry, to show that the pass reached the end of the index.
        QVERIFY(slot->entryAt(total - 1).hasFlag(IndexEntry::Read | IndexEntry::Modified));
        QVERIFY(slot->writeIndexFile());
        // The bins this test never wrote must not be touched by the flush.
        slot->clear();
        // The slot was emptied, so the recount no longer rests on the entries changed in memory
        // but on the index file just written.
        verifyCounts(m_folder, total, 0, 0);
    }

    void notifyMessageDeleted()
    {
        const int article = store(m_folder, false, true);
        store(m_folder);
        // A copy, so that the notification does not work on a pointer into the index.
        const IndexEntry entry = *m_folder->findEntry(article);
        QSignalSpy pre(m_folder, &Group::messagePreDeleted);
        QSignalSpy deleted(m_folder, &Group::messageDeleted);
        m_folder->notifyMessageDeleted(&entry);
        // Only the group's counters are compared: the call does the bookkeeping for a deletion
        // without removing the message, so the index still holds both and verifyCounts() would
        // fail.
        QCOMPARE(m_folder->messageCount(), 1);
        QCOMPARE(m_folder->unreadCount(), 1);
        QCOMPARE(m_folder->flaggedCount(), 0);
        QCOMPARE(pre.count(), 1);
        QCOMPARE(deleted.at(0).at(1).toInt(), article);

        // Without an entry the views are still told, with article 0, but there is nothing to
        // subtract and the counters stay as they are.
        m_folder->notifyMessageDeleted(nullptr);
        QCOMPARE(pre.count(), 2);
        QCOMPARE(deleted.at(1).at(1).toInt(), 0);
        QCOMPARE(m_folder->messageCount(), 1);
    }

    void expungeLocal()
    {
        const int a = store(m_folder);
        const int b = store(m_folder, true, true);
        const int c = store(m_folder);
        const int held = store(m_folder);
        QVERIFY(m_folder->setMarkedDeleted(a, true));
        QVERIFY(m_folder->setMarkedDeleted(b, true));
        QVERIFY(m_folder->setMarkedDeleted(held, true));
        // Locked after marking: the lock wins.
        QVERIFY(m_folder->setLocked(held, true));
        QSignalSpy deleted(m_folder, &Group::messageDeleted);
        QVERIFY(m_folder->expunge(false));
        QVERIFY(!m_folder->hasMessage(a));
        QVERIFY(!m_folder->hasMessage(b));
        QVERIFY(m_folder->hasMessage(c));
        QVERIFY(m_folder->hasMessage(held));
        // One signal each for the two removed messages and a closing one with article 0 for the
        // folder as a whole.
        QCOMPARE(deleted.count(), 3);
        QCOMPARE(deleted.last().at(1).toInt(), 0);
        // The unmarked message and the locked one remain, both unread. The empty waste basket
        // below shows that false removes the messages for good.
        verifyCounts(m_folder, 2, 2, 0);
        verifyCounts(Group::wasteBasket(), 0, 0, 0);
    }

    void expungeIntoTheWasteBasket()
    {
        // With this setting on, the message could arrive as read; switched off, it must keep its
        // unread and flagged state, hence 1, 1, 1 in the waste basket. The setting is put back at
        // the end for later tests.
        setConfigBool(Cfg::MarkWasteAsRead, false);
        const int a = store(m_folder, false, true);
        QVERIFY(m_folder->setMarkedDeleted(a, true));
        QVERIFY(m_folder->expungeLocal(true));
        verifyCounts(m_folder, 0, 0, 0);
        verifyCounts(Group::wasteBasket(), 1, 1, 1);
        // The mark does not travel.
        const int moved = Group::wasteBasket()->nthArticle(1);
        QVERIFY(!Group::wasteBasket()->isDeleted(moved, false));
        setConfigBool(Cfg::MarkWasteAsRead, true);
    }

    void expungeImap()
    {
        Account account(7, Account::OfflineImap);
        RecordingConnection connection;
        FolderConnectionStub::install(&connection);
        Group *imap = imapFolder(&account);
        QVERIFY(imap->expunge(true));
        // An IMAP expunge is a single request for the folder, whatever number of messages is
        // marked; here the folder is empty and it is sent all the same.
        QCOMPARE(connection.calls, QStringList{QStringLiteral("expunge 0 1")});
        FolderConnectionStub::install(nullptr);
        QVERIFY(!imap->expunge(true));
        // A folder without an account has no server to ask, so the expunge fails instead of
        // falling back to a local one.
        Group *orphan = imapFolder(nullptr);
        QVERIFY(!orphan->expunge(true));
    }

    // The read-receipt question: open only for a live message without the
    // mark; the mark reaches the disk with the index and survives a restart.
    void receiptSettledSurvivesAReload()
    {
        const int article = store(m_folder);
        const int other = store(m_folder);
        QVERIFY(!m_folder->isReceiptSettled(article));
        QVERIFY(m_folder->setReceiptSettled(article, true));
        QVERIFY(m_folder->isReceiptSettled(article));
        // The changed entry must carry this flag, as other changed entries do, to be recognised as
        // differing from what is on disk.
        QVERIFY(m_folder->findEntry(article)->hasFlag(IndexEntry::Modified));
        // Asked again when already so: still true, nothing changed.
        QVERIFY(m_folder->setReceiptSettled(article, true));

        // The reload hands back the folder to use from here on, so m_folder is replaced; the
        // article numbers stay valid across it.
        m_folder = reloadStoreKeeping(m_folder);
        QVERIFY(m_folder);
        QVERIFY(m_folder->isReceiptSettled(article));
        QVERIFY(!m_folder->isReceiptSettled(other));
        QCOMPARE(m_folder->findEntry(article)->flags & IndexEntry::ReceiptAnswered,
                 quint32(IndexEntry::ReceiptAnswered));

        // Clearing has to reach the disk as well, otherwise the old mark would come back with the
        // second reload.
        QVERIFY(m_folder->setReceiptSettled(article, false));
        m_folder = reloadStoreKeeping(m_folder);
        QVERIFY(m_folder);
        QVERIFY(!m_folder->isReceiptSettled(article));
    }

    void receiptOfMissingMessageIsSettled()
    {
        const int article = store(m_folder);
        QVERIFY(m_folder->deleteMessage(article, false, false, true));
        for (const int missing : {article, 0, 99}) {
            // A missing message counts as settled, so that no receipt question is opened for it,
            // while setting either value fails because there is no entry to change.
            QVERIFY(m_folder->isReceiptSettled(missing));
            QVERIFY(!m_folder->setReceiptSettled(missing, true));
            QVERIFY(!m_folder->setReceiptSettled(missing, false));
        }
    }

    // The summary of a Message-ID: the first copy still stored; locations
    // that deletions left in the database are passed over.
    void summaryByMessageId()
    {
        auto *second = new Group(QStringLiteral("Second"), Group::FolderType, nullptr);
        const QByteArray id = "shared@state.example";
        const int first = m_folder->storeRawMessage(simpleMessage(id), false, nullptr, 0, 0);
        const int copy = second->storeRawMessage(simpleMessage(id), false, nullptr, 0, 0);
        // A stored message has a positive article number; 0 or less would mean that storing failed
        // and the look-ups below would prove nothing.
        QVERIFY(first > 0 && copy > 0);

        std::unique_ptr<Overview> summary
                = findSummaryById(QStringLiteral("<shared@state.example>"));
        QVERIFY(summary);
        QCOMPARE(summary->group(), m_folder);
        QCOMPARE(summary->article(), first);
        QCOMPARE(summary->subject(), QStringLiteral("state"));
        QVERIFY(summary->from().contains(QStringLiteral("Ann")));

        QVERIFY(m_folder->deleteMessage(first, false, false, true));
        // The database still lists both places after the deletion. findSummaryById() therefore has
        // to check each location against its folder and go on to the second one.
        QCOMPARE(findMessagesById(QStringLiteral("<shared@state.example>")).size(), 2);
        summary = findSummaryById(QStringLiteral("<shared@state.example>"));
        QVERIFY(summary);
        QCOMPARE(summary->group(), second);
        QCOMPARE(summary->article(), copy);

        QVERIFY(second->deleteMessage(copy, false, false, true));
        // Both locations are now stale, which must give null just like an unknown or an empty
        // Message-ID.
        QVERIFY(!findSummaryById(QStringLiteral("<shared@state.example>")));
        QVERIFY(!findSummaryById(QStringLiteral("<nobody@state.example>")));
        QVERIFY(!findSummaryById(QString()));
    }

    void accountOfMessage()
    {
        Account account(12, Account::Pop3);
        const int article
                = m_folder->storeRawMessage(simpleMessage("acc@x"), false, &account, 4, 0);
        const int none = store(m_folder);
        // Compares pointers: the very account object given at storing is expected. A message
        // without an account and a missing message both give null and cannot be told apart by the
        // result.
        QCOMPARE(m_folder->accountOfMessage(article), &account);
        QCOMPARE(m_folder->accountOfMessage(none), nullptr);
        QCOMPARE(m_folder->accountOfMessage(99), nullptr);

        QList<int> list;
        QVERIFY(m_folder->messagesForAccount(&account, list, false));
        QCOMPARE(list, QList<int>{article});
        QVERIFY(m_folder->messagesForAccount(nullptr, list, false));
        QCOMPARE(list.size(), 2);
        QMap<int, int> map;
        QVERIFY(m_folder->articlesOfAccount(&account, map, true));
        // The keys of the map are article numbers; the values are not checked here.
        QCOMPARE(map.keys(), QList<int>{article});
    }
};

// The include that follows is needed because the Q_OBJECT class is defined in a source file, so
// its moc output has to be compiled together with it.
QUILLOMAR_TEST_MAIN(tst_MessageState)
#include "tst_MessageState.moc"
