/*
 * Stores generated messages in a real folder, sets their stored times by hand and checks what
 * tidying leaves behind. A fake clock, reset before each test, decides what counts as now, so ages
 * are exact however late the test runs. Messages are made from a number, so a test can build the
 * expected bytes again and compare them with what the store returns. Tests work on one shared
 * folder pointer, which a reload replaces, while article numbers are used across the reload.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupTidy.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

// Tidying: which messages age out (the rules, the cut-off, unsigned stored
// times past 2038), where they go (deleted, moved, the waste basket's own
// rules), compaction of the bins, the once-a-day run and the pruning of
// empty folders inside the waste basket.

namespace {

constexpr qint64 Day = 86400;
// Seconds since the epoch as the tidy code sees them. A test moves time on by assigning here,
// since the clock function reads it at each call.
qint64 fakeNow = 0;
qint64 fakeClock()
{
    return fakeNow;
}

// The same number gives the same bytes, so message(3) serves both as input and as the expected
// result. The number also goes into the Message-ID, which keeps two messages of one test distinct.
QByteArray message(int n)
{
    QByteArray text = "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: message "
            + QByteArray::number(n) + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <t"
            + QByteArray::number(n) + "@example.org>\n\n";
    // Twenty body lines give each message some weight, so dropping one shows in the size of the
    // bins.
    for (int i = 0; i < 20; ++i)
        text += "Line " + QByteArray::number(i) + " of message " + QByteArray::number(n) + ".\n";
    return text;
}

// Packs the local date into one integer, the form in which the last tidy is recorded: 4 June 2024
// becomes 20240604.
int dayNumber(qint64 seconds)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
    return date.year() * 10000 + date.month() * 100 + date.day();
}

} // namespace

class tst_Tidy : public QObject
{
    Q_OBJECT

private:
    Group *m_folder = nullptr;
    MessageBoxRecorder m_boxes;

    void freshStore()
    {
        m_folder = startFreshStoreWithFolder();
        QVERIFY(m_folder);
    }

    // The folder to use afterwards is the one handed back, so m_folder must be assigned again.
    // Checks made after this call show what reached the disk rather than what was held in memory.
    void reloadStore()
    {
        m_folder = reloadStoreKeeping(m_folder);
        QVERIFY(m_folder);
    }

    // Returns the new article number, which the tests need for dating, moving and looking up the
    // message.
    int store(Group *group, int n, bool read = false, bool flagged = false)
    {
        return group->storeRawMessage(message(n), false, nullptr, 0, 0,
                                      {.read = read, .flagged = flagged});
    }

    // Stored times are set by hand; the store itself stamps the real time.
    void setStoredTime(Group *group, int article, quint32 time)
    {
        IndexCacheSlot *slot = group->indexSlot();
        QVERIFY(slot);
        const qsizetype position = slot->find(article);
        QVERIFY(position >= 0);
        IndexEntry entry = slot->entryAt(position);
        entry.storedTime = time;
        // The entry is a copy, so the new time counts only once it is put back. The Modified flag
        // marks it as changed by hand.
        entry.flags |= IndexEntry::Modified;
        slot->replaceEntry(position, entry);
    }

    // Sums the sizes on disk of bins 0 to 31. A bin without a file counts as nothing, so a bin
    // removed by compaction lowers the total too.
    qint64 binBytes(Group *group)
    {
        qint64 total = 0;
        for (int bin = 0; bin < 32; ++bin) {
            const QFileInfo info(group->binPath(bin));
            if (info.exists())
                total += info.size();
        }
        return total;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setIndexCacheClock(nullptr);
    }

    void init()
    {
        m_boxes.clear();
        // Noon keeps the local date at 4 June in most time zones, and leaves hours on both sides
        // before the day number changes.
        fakeNow = QDateTime(QDate(2024, 6, 4), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        setTidyClock(fakeClock);
        // No date packs to 0, so the daily tidy is due at the start of each test.
        setConfigInt(Cfg::LastTidy, 0);
        freshStore();
    }

    // Takes the fake clock out again so that it does not outlast the test that used it.
    void cleanup() { setTidyClock(nullptr); }

    void tidyMessagesFollowsTheRules_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<bool>("locked");
        // With the cut-off at 1700000000, an offset of -Day stores the message at 1699913600. The
        // rows with 0 and 1 pin the limit: a time equal to the cut-off is tidied, one second later
        // is not.
        QTest::addColumn<qint64>("offset"); // stored time minus cut-off
        QTest::addColumn<bool>("onlyRead");
        QTest::addColumn<bool>("tidied");
        QTest::newRow("old unread") << false << false << false << -Day << false << true;
        QTest::newRow("stored exactly at the cut-off")
                << false << false << false << 0ll << false << true;
        QTest::newRow("one second after the cut-off")
                << false << false << false << 1ll << false << false;
        // Read and a day too old, so the lock alone keeps it. The flagged row isolates its flag in
        // the same way.
        QTest::newRow("locked") << true << false << true << -Day << false << false;
        QTest::newRow("flagged") << true << true << false << -Day << false << false;
        QTest::newRow("only read: unread stays")
                << false << false << false << -Day << true << false;
        QTest::newRow("only read: read goes") << true << false << false << -Day << true << true;
    }

    void tidyMessagesFollowsTheRules()
    {
        QFETCH(bool, read);
        QFETCH(bool, flagged);
        QFETCH(bool, locked);
        QFETCH(qint64, offset);
        QFETCH(bool, onlyRead);
        QFETCH(bool, tidied);
        const qint64 cutoff = 1700000000;
        // The keeper is a day newer than the cut-off and must survive in each row, which catches a
        // tidy that removes too much.
        const int keeper = store(m_folder, 1);
        const int article = store(m_folder, 2, read, flagged);
        if (locked)
            QVERIFY(m_folder->setEntryLocked(article, true));
        setStoredTime(m_folder, keeper, quint32(cutoff + Day));
        setStoredTime(m_folder, article, quint32(cutoff + offset));

        QVERIFY(m_folder->tidyMessages(cutoff, onlyRead, nullptr));
        QCOMPARE(m_folder->hasMessage(article), !tidied);
        QCOMPARE(m_folder->messageCount(), tidied ? 1 : 2);
        QVERIFY(m_folder->hasMessage(keeper));
        // The outcome is checked again from the reloaded store, and the keeper's text shows that
        // compaction left its entry pointing at the right bytes.
        reloadStore();
        QCOMPARE(m_folder->hasMessage(article), !tidied);
        QCOMPARE(m_folder->messageData(keeper, true), message(1));
    }

    // Stored times are unsigned 32-bit values: past 2038 they must still
    // compare as times, not as negative numbers.
    void storedTimesAfter2038()
    {
        const qint64 y2038 = qint64(1) << 31;
        // Now is 100 days past 2^31 seconds and the limit is 30 days, so the cut-off falls 70 days
        // past it. The messages lie at -1, +10 and +95 days: two go and one stays. Read as signed,
        // +95 days would be negative and the recent message would look ancient.
        fakeNow = y2038 + 100 * Day;
        m_folder->setTidyDays(30);
        const int before2038 = store(m_folder, 1);
        const int old = store(m_folder, 2);
        const int recent = store(m_folder, 3);
        setStoredTime(m_folder, before2038, quint32(y2038 - Day));
        setStoredTime(m_folder, old, quint32(y2038 + 10 * Day));
        setStoredTime(m_folder, recent, quint32(y2038 + 95 * Day));

        QVERIFY(m_folder->tidy());
        QVERIFY(!m_folder->hasMessage(before2038));
        QVERIFY(!m_folder->hasMessage(old));
        QVERIFY(m_folder->hasMessage(recent));
        QCOMPARE(m_folder->messageData(recent, true), message(3));
    }

    // The daily tidy's acceptance case: old messages go, the bins shrink
    // (a bin left without live records disappears) and every kept message
    // still reads back, also after a reload.
    void tidyCompactsTheBins()
    {
        m_folder->setTidyDays(7);
        QList<int> kept;
        QList<int> aged;
        for (int n = 1; n <= 6; ++n) {
            // Odd numbers are aged and even ones kept: aged holds messages 1, 3 and 5, kept holds
            // 2, 4 and 6. Only message 4 is stored as read.
            const int article = store(m_folder, n, n == 4);
            (n % 2 ? aged : kept).append(article);
        }
        // Two of the old ones live alone in another bin.
        const int today = m_folder->binOf(aged[0]);
        // Gives a bin from 1 to 31 that differs from today's: 4 leads to 5, and 31 wraps round to
        // 1.
        const int otherBin = today % 31 + 1;
        QVERIFY(m_folder->moveToBin(aged[1], otherBin));
        QVERIFY(m_folder->moveToBin(aged[2], otherBin));
        for (const int article : std::as_const(aged))
            setStoredTime(m_folder, article, quint32(fakeNow - 30 * Day));
        for (const int article : std::as_const(kept))
            setStoredTime(m_folder, article, quint32(fakeNow - Day));
        // The sizes come from the files, so the groups are flushed before the first measurement.
        QVERIFY(flushAllGroups(true));
        const qint64 before = binBytes(m_folder);

        QVERIFY(m_folder->tidy());
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
        QVERIFY(binBytes(m_folder) < before);
        // Messages 3 and 5 were alone in this bin and both aged out, so its file must be gone.
        QVERIFY(!QFileInfo::exists(m_folder->binPath(otherBin)));
        QCOMPARE(m_folder->messageCount(), 3);
        for (const int article : std::as_const(aged))
            QVERIFY(!m_folder->hasMessage(article));
        reloadStore();
        QStringList lines;
        QVERIFY(m_folder->readOverviewLines(lines));
        QCOMPARE(lines.size(), 3);
        // Index 0, 1 and 2 stand for messages 2, 4 and 6. The read mark of kept[1], message 4,
        // must have survived as well.
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(m_folder->messageData(kept[i], true), message(2 * (i + 1)));
        QVERIFY(m_folder->isRead(kept[1]));
    }

    void tidyWithAgeZeroOnlyCompacts()
    {
        m_folder->setTidyDays(0);
        const int a = store(m_folder, 1);
        const int b = store(m_folder, 2);
        // One second after the epoch is older than any real limit, so this message survives only
        // if age 0 turns ageing off. The space won back comes from the message marked as removed.
        setStoredTime(m_folder, a, 1);
        QVERIFY(m_folder->markRemoved(b));
        QVERIFY(flushAllGroups(true));
        const qint64 before = binBytes(m_folder);
        QVERIFY(m_folder->tidy());
        QVERIFY(binBytes(m_folder) < before);
        QCOMPARE(m_folder->messageData(a, true), message(1));
    }

    void tidyMovesToTheTarget()
    {
        Group *archive = new Group(QStringLiteral("Archive"), Group::FolderType, nullptr);
        m_folder->setTidyDays(10);
        m_folder->setTidyTarget(archive);
        m_folder->setFlag(Group::TidyOnlyRead, true);
        // Both messages are 20 days old against a limit of 10, so only the read mark separates
        // them.
        const int read = store(m_folder, 1, true);
        const int unread = store(m_folder, 2);
        setStoredTime(m_folder, read, quint32(fakeNow - 20 * Day));
        setStoredTime(m_folder, unread, quint32(fakeNow - 20 * Day));

        QVERIFY(m_folder->tidy());
        QVERIFY(!m_folder->hasMessage(read));
        QVERIFY(m_folder->hasMessage(unread));
        QCOMPARE(archive->messageCount(), 1);
        // Fetched by position, so the test does not depend on the article number given in the
        // target folder.
        QCOMPARE(archive->messageData(archive->nthArticle(1), true), message(1));
    }

    // Inside the waste basket the waste basket's age applies, messages are
    // deleted rather than moved, unread ones too, and no tidy filters run.
    void groupInsideTheWasteBasketFollowsItsRules()
    {
        Group *waste = Group::wasteBasket();
        QVERIFY(waste);
        waste->setTidyDays(10);
        Group *sub = new Group(QStringLiteral("Old"), Group::FolderType, waste);
        Group *inner = new Group(QStringLiteral("Inner"), Group::FolderType, sub);
        // The folder's own settings would each give another result: age 0 would keep both
        // messages, the target would receive the old one, and the read-only rule would spare it as
        // unread. The basket's 10 days lie between the ages of 11 and 9 days.
        inner->setTidyDays(0);
        inner->setTidyTarget(m_folder);
        inner->setFlag(Group::TidyOnlyRead | Group::ApplyTidyFilters, true);
        const int old = store(inner, 1);
        const int recent = store(inner, 2);
        setStoredTime(inner, old, quint32(fakeNow - 11 * Day));
        setStoredTime(inner, recent, quint32(fakeNow - 9 * Day));

        QVERIFY(inner->tidy());
        QVERIFY(!inner->hasMessage(old));
        QVERIFY(inner->hasMessage(recent));
        QCOMPARE(m_folder->messageCount(), 0);
    }

    void imapGroupsAreNotTidied()
    {
        Group *imap = new Group(QStringLiteral("INBOX"), Group::ImapMailboxType, nullptr);
        imap->setTidyDays(1);
        const int article = store(imap, 1);
        setStoredTime(imap, article, 1);
        // Tidying such a group still reports success; it just leaves the message alone, however
        // old.
        QVERIFY(imap->tidy());
        QVERIFY(imap->hasMessage(article));
    }

    void dailyTidyRunsOncePerDay()
    {
        m_folder->setTidyDays(1);
        const int first = store(m_folder, 1);
        setStoredTime(m_folder, first, 1);
        QVERIFY(runDailyTidy(false));
        QVERIFY(!m_folder->hasMessage(first));
        QCOMPARE(configInt(Cfg::LastTidy), dayNumber(fakeNow));

        // The same day again: nothing happens unless forced.
        const int second = store(m_folder, 2);
        setStoredTime(m_folder, second, 1);
        // A skipped run returns true as well, so only the surviving message shows that nothing was
        // done.
        QVERIFY(runDailyTidy(false));
        QVERIFY(m_folder->hasMessage(second));
        QVERIFY(runDailyTidy(true));
        QVERIFY(!m_folder->hasMessage(second));
        QCOMPARE(configInt(Cfg::LastTidy), dayNumber(fakeNow));

        // The next day it runs by itself and records the new day.
        fakeNow += Day;
        const int third = store(m_folder, 3);
        setStoredTime(m_folder, third, 1);
        QVERIFY(runDailyTidy(false));
        QVERIFY(!m_folder->hasMessage(third));
        QCOMPARE(configInt(Cfg::LastTidy), dayNumber(fakeNow));
    }

    // Empty folders inside the waste basket go; a folder holding messages,
    // the folders above it and the waste basket itself stay.
    void dailyTidyPrunesEmptyFoldersInTheWasteBasket()
    {
        Group *waste = Group::wasteBasket();
        QVERIFY(waste);
        // A QPointer turns null when its object is deleted, so the pruned folders can be tested
        // without touching freed memory.
        QPointer<Group> empty = new Group(QStringLiteral("Empty"), Group::FolderType, waste);
        QPointer<Group> parent = new Group(QStringLiteral("Parent"), Group::FolderType, waste);
        QPointer<Group> emptyChild
                = new Group(QStringLiteral("EmptyChild"), Group::FolderType, parent);
        QPointer<Group> full = new Group(QStringLiteral("Full"), Group::FolderType, parent);
        store(full, 1);
        // Read beforehand, because the folder object is gone by the time its directory is checked.
        const QString emptyDirectory = empty->directory();

        QVERIFY(runDailyTidy(true));
        QVERIFY(!empty);
        QVERIFY(!emptyChild);
        QVERIFY(parent);
        QVERIFY(full);
        QCOMPARE(full->messageCount(), 1);
        QCOMPARE(Group::wasteBasket(), waste);
        QVERIFY(!QFileInfo::exists(emptyDirectory));
    }
};

QUILLOMAR_TEST_MAIN(tst_Tidy)

#include "tst_Tidy.moc"
