/*
 * Runs deletion, renaming and the lost-group scan on a real store on disk, with RecordingFetcher
 * standing in for the IMAP connection. init() builds a fresh store, the fetcher and account 5; a
 * test then nests folders, stores messages, makes its call and looks at registry, signals,
 * directories and queued commands. Many tests drop the registry and load it again, because only
 * that shows what the next start would find; ids are noted beforehand, as the old Group pointers
 * are of no use afterwards. Message boxes gather in m_boxes, and cleanup() fails a test that
 * leaves one there, so a test that expects a box reads it and then clears it.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupDeletion.h"
#include "store/IndexCache.h"
#include "store/MessageIdDatabase.h"
#include "store/Overview.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/FolderConnectionStub.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

// Deleting groups (into the waste basket, for good, on the IMAP server),
// the special folders that must survive a deletion, renaming with the
// taken-name rule and IMAP subfolders, the lost-group scan and the look-up
// of a summary by Message-ID.

namespace {

// The account's folder connection, recording the folder commands it is
// asked to queue.
class RecordingFetcher : public FolderConnectionStub
{
public:
    // The return value says only whether the command was taken into the queue. The folder is not
    // gone yet, so the caller must leave its local group alone until the server has answered.
    bool deleteFolder(const QString &name) override
    {
        commands.append(QStringLiteral("DELETE ") + name);
        return answer;
    }
    bool renameFolder(const QString &oldName, const QString &newName) override
    {
        commands.append(QStringLiteral("RENAME ") + oldName + QLatin1Char(' ') + newName);
        return answer;
    }

    QStringList commands;
    // Set to false, it plays a connection that does not take the command; the command is recorded
    // all the same.
    bool answer = true;
};

QByteArray message(const QByteArray &id, const QByteArray &body = "Hello.\n")
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: " + id
            + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <" + id + "@example.org>\n\n"
            + body;
}

// Returns the article number. The tests take a number above 0 as success and use it to fetch the
// same message again later.
int store(Group *group, const QByteArray &text, bool read = false, bool flagged = false)
{
    return group->storeRawMessage(text, false, nullptr, 0, 0, {.read = read, .flagged = flagged});
}

// Copies the files of a flat directory into another, made when missing.
bool copyDirectory(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    // Takes files only, so a directory inside the source would be left out without an error.
    const QStringList names = QDir(from).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // QFile::copy() does not replace an existing file, so the copy fails when the target
        // already holds one of the names.
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

// Has no slash at the end, so that a test can add ".removed" for the directory set aside or
// "/Deleted" for the marker file.
QString groupDirectory(int id)
{
    return configDirectory() + QStringLiteral("/Groups/") + QString::number(id);
}

// The special folder of a slot, by its position in this list.
Group *specialFolder(int slot)
{
    // The positions must match the list of names in
    // specialFolderInsideADeletedFolderSurvives_data(), where slot 4, the waste basket, is treated
    // apart. The folder is fetched from Group on each call, so after a reload the answer is the
    // new object.
    switch (slot) {
    case 0:
        return Group::inbox();
    case 1:
        return Group::outbox();
    case 2:
        return Group::sentMail();
    case 3:
        return Group::sentNews();
    case 4:
        return Group::wasteBasket();
    case 5:
        return Group::drafts();
    default:
        return Group::junkFolder();
    }
}

} // namespace

class tst_GroupDeletion : public QObject
{
    Q_OBJECT

private:
    // A member rather than a local object, so that it also records boxes shown during init() and
    // cleanup().
    MessageBoxRecorder m_boxes;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<RecordingFetcher> m_fetcher;

    // QVERIFY needs a function that returns void. On failure it marks the test as failed but
    // leaves only this helper.
    void freshStore() { QVERIFY(startFreshStore()); }

    Group *folder(const QString &name, Group *parent = nullptr, int type = Group::FolderType)
    {
        return new Group(name, type, parent);
    }

    // An IMAP group of m_account (or of account).
    Group *imapGroup(const QString &name, int type = Group::ImapFolderType,
                     Account *account = nullptr)
    {
        // Id 0 asks for a new number, as the short constructor does, and the parent is 0 as well:
        // a slash in the name does not put the group below another one. A test that wants nesting
        // calls setParentGroup() itself.
        return new Group(name, type, 0, 0, 0, 0, account ? account : m_account.get(), 0, 0, 0, 0, 0,
                         nullptr, 0, QString(), QString(), QString(), QString(), QString(), 0,
                         QString());
    }

    bool directoryExists(int id) const { return QDir(groupDirectory(id)).exists(); }

private slots:
    void initTestCase()
    {
        // The options must be loaded before init() sets them, as loading later could replace the
        // values a test depends on.
        QVERIFY(loadConfig(false));
        setIndexCacheClock(nullptr);
    }

    // Sets the three waste basket options each time, because some tests change them and they would
    // carry over to the next test.
    void init()
    {
        m_boxes.clear();
        setConfigBool(Cfg::UseWasteBasket, true);
        setConfigBool(Cfg::UseWasteBasketForNews, false);
        setConfigBool(Cfg::MarkWasteAsRead, true);
        freshStore();
        m_fetcher = std::make_unique<RecordingFetcher>();
        m_account = std::make_unique<Account>(5, Account::OnlineImap);
        m_account->setHierarchyDelimiter(QStringLiteral("/"));
        FolderConnectionStub::install(m_fetcher.get());
    }

    void cleanup()
    {
        m_account.reset();
        m_fetcher.reset();
        // A box that a test did not expect, or did not clear, fails it here, even when all its own
        // checks passed.
        QVERIFY(m_boxes.noneAsked());
        // No deletion may leave a loop of parents behind.
        QVERIFY(!Group::cutParentLoops());
    }

    // ---- the waste basket ----

    void wasteBasketChoiceFollowsTheOptions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("useWasteBasket");
        QTest::addColumn<bool>("useWasteBasketForNews");
        QTest::addColumn<bool>("intoWasteBasket");
        QTest::newRow("folder") << int(Group::FolderType) << true << false << true;
        QTest::newRow("folder, waste basket off")
                << int(Group::FolderType) << false << false << false;
        QTest::newRow("newsgroup, defaults") << int(Group::NewsgroupType) << true << false << false;
        QTest::newRow("newsgroup, news option on")
                << int(Group::NewsgroupType) << true << true << true;
        // The news option alone has no effect: it refines the general waste basket option, and
        // with that off the newsgroup is deleted for good.
        QTest::newRow("newsgroup, only the news option")
                << int(Group::NewsgroupType) << false << true << false;
    }

    // Both outcomes take the subfolder along: it stays below its parent in the waste basket, or it
    // goes with its parent for good.
    void wasteBasketChoiceFollowsTheOptions()
    {
        QFETCH(int, type);
        QFETCH(bool, useWasteBasket);
        QFETCH(bool, useWasteBasketForNews);
        QFETCH(bool, intoWasteBasket);
        setConfigBool(Cfg::UseWasteBasket, useWasteBasket);
        setConfigBool(Cfg::UseWasteBasketForNews, useWasteBasketForNews);

        Group *group = folder(QStringLiteral("doomed"), nullptr, type);
        Group *child = folder(QStringLiteral("child"), group);
        // Noted now because in the rows that delete for good both groups are gone by the time of
        // the checks.
        const int groupId = group->id();
        const int childId = child->id();
        QVERIFY(store(group, message("m1")) > 0);
        QSignalSpy reparented(group, &Group::groupReparented);
        QSignalSpy deleted(group, &Group::groupDeleted);

        // The first flag allows the waste basket, and the second says that the server has already
        // deleted the folder. The first is a permission only: the options and the type of the
        // group decide whether it is used.
        QVERIFY(Group::deleteGroup(group, true, false));
        if (intoWasteBasket) {
            QCOMPARE(Group::byId(groupId), group);
            QCOMPARE(group->parentId(), Group::wasteBasket()->id());
            QCOMPARE(child->parentId(), groupId); // the subfolder goes along
            QCOMPARE(reparented.size(), 1);
            // The second argument of the signal is the new parent; the top level is given as a
            // null pointer in the tests below.
            QCOMPARE(reparented.at(0).at(1).value<Group *>(), Group::wasteBasket());
            QCOMPARE(group->messageCount(), 1);
            QVERIFY(directoryExists(groupId));
        } else {
            QCOMPARE(deleted.size(), 1);
            QVERIFY(!Group::byId(groupId));
            QVERIFY(!Group::byId(childId));
            QVERIFY(!directoryExists(groupId));
            QVERIFY(!directoryExists(childId));
        }
    }

    // Moving into the waste basket marks the messages as read, an option init() switches on, and
    // takes their flags off, so both counts fall to 0. A second deletion finds the folder already
    // there and reports success without another signal.
    void inTheWasteBasketMessagesAreReadAndDeletingAgainChangesNothing()
    {
        Group *group = folder(QStringLiteral("doomed"));
        const int unread = store(group, message("unread"));
        const int flagged = store(group, message("flagged"), true, true);
        QVERIFY(unread > 0 && flagged > 0);

        QVERIFY(group->deleteGroup(true, false));
        QVERIFY(group->isRead(unread));
        QVERIFY(!group->isFlagged(flagged));
        QCOMPARE(group->unreadCount(), 0);
        QCOMPARE(group->flaggedCount(), 0);

        QSignalSpy reparented(group, &Group::groupReparented);
        QVERIFY(group->deleteGroup(true, false));
        QCOMPARE(reparented.size(), 0);
        QCOMPARE(group->parentId(), Group::wasteBasket()->id());
    }

    // Deleting the waste basket itself means emptying it. Its own messages and the folders below
    // it go for good, while the group, its id and its slot stay.
    void emptyingTheWasteBasketKeepsItEmpty()
    {
        Group *waste = Group::wasteBasket();
        const int ownArticle = store(waste, message("own"));
        Group *group = folder(QStringLiteral("doomed"));
        Group *child = folder(QStringLiteral("child"), group);
        QVERIFY(store(child, message("inside")) > 0);
        const int groupId = group->id();
        const int childId = child->id();
        QVERIFY(group->deleteGroup(true, false));

        QVERIFY(waste->deleteGroup(false, false));
        QCOMPARE(Group::wasteBasket(), waste);
        QCOMPARE(Group::byId(waste->id()), waste);
        QCOMPARE(waste->messageCount(), 0);
        QVERIFY(!waste->hasMessage(ownArticle));
        QVERIFY(!Group::byId(groupId));
        QVERIFY(!Group::byId(childId));
        QVERIFY(!directoryExists(groupId));
        QVERIFY(!directoryExists(childId));
        // It still takes deleted folders.
        Group *next = folder(QStringLiteral("next"));
        // A stale slot after the emptying would show here, as the next deletion has to find the
        // waste basket again.
        QVERIFY(next->deleteGroup(true, false));
        QCOMPARE(next->parentId(), waste->id());
    }

    void wasteBasketBelowTheDeletedFolderComesOutFirst_data()
    {
        QTest::addColumn<bool>("deeper");
        QTest::newRow("child") << false;
        QTest::newRow("grandchild") << true;
    }

    // With the waste basket somewhere below the folder, moving the folder into it would close a
    // loop: outer below the waste basket and the waste basket below outer. It therefore has to go
    // to the top level first.
    void wasteBasketBelowTheDeletedFolderComesOutFirst()
    {
        QFETCH(bool, deeper);
        Group *waste = Group::wasteBasket();
        Group *group = folder(QStringLiteral("outer"));
        // In the "child" row middle is the deleted folder itself; in the other row one more folder
        // lies between, so a look at direct children alone would miss the waste basket.
        Group *middle = deeper ? folder(QStringLiteral("middle"), group) : group;
        QVERIFY(waste->setParentGroup(middle));

        QVERIFY(group->deleteGroup(true, false));
        QCOMPARE(waste->parentId(), 0);
        QCOMPARE(group->parentId(), waste->id());
        QVERIFY(group->isDescendantOf(waste));
        QVERIFY(!waste->isDescendantOf(group));
        QCOMPARE(Group::wasteBasket(), waste);
    }

    // ---- deleting for good ----

    void specialFolderInsideADeletedFolderSurvives_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("viaWasteBasket");
        const char *names[]
                = {"inbox", "outbox", "sent mail", "sent news", "waste basket", "drafts", "junk"};
        for (int slot = 0; slot < 7; ++slot) {
            QTest::addRow("%s, deleted for good", names[slot]) << slot << false;
            // The waste basket gets no such row: it cannot lie inside a folder that is itself in
            // the waste basket. That leaves 7 + 6 = 13 rows.
            if (slot != 4)
                QTest::addRow("%s, waste basket emptied", names[slot]) << slot << true;
        }
    }

    // Whichever way the folders around it go, a special folder must come out at the top level as
    // the same object, with its id, slot and messages.
    void specialFolderInsideADeletedFolderSurvives()
    {
        QFETCH(int, slot);
        QFETCH(bool, viaWasteBasket);
        Group *special = specialFolder(slot);
        QVERIFY(special);
        const int specialId = special->id();
        const QByteArray text = message("kept");
        const int article = store(special, text);
        QVERIFY(article > 0);

        // Nested two levels down, with a plain sibling that does go.
        Group *outer = folder(QStringLiteral("outer"));
        Group *inner = folder(QStringLiteral("inner"), outer);
        Group *sibling = folder(QStringLiteral("sibling"), inner);
        QVERIFY(special->setParentGroup(inner));
        const QList<int> goneIds = {outer->id(), inner->id(), sibling->id()};
        // The spies are set up after the nesting, so the move made by the test itself is not among
        // the signals.
        QSignalSpy reparented(special, &Group::groupReparented);
        QSignalSpy deleted(special, &Group::groupDeleted);

        if (viaWasteBasket) {
            // The special folder first travels into the waste basket inside outer; only the
            // emptying deletes outer and has to bring it out.
            QVERIFY(outer->deleteGroup(true, false));
            QVERIFY(Group::wasteBasket()->deleteGroup(false, false));
        } else {
            QVERIFY(Group::deleteGroup(outer, false, false));
        }

        QCOMPARE(specialFolder(slot), special);
        QCOMPARE(Group::byId(specialId), special);
        QCOMPARE(special->parentId(), 0);
        QCOMPARE(deleted.size(), 0);
        QVERIFY(!reparented.isEmpty());
        // Looks at the last signal only, because what counts is where the folder ends up. The null
        // pointer stands for the top level.
        QCOMPARE(reparented.last().at(1).value<Group *>(), nullptr);
        QCOMPARE(special->messageData(article, true), text);
        QCOMPARE(special->messageCount(), 1);
        for (const int id : goneIds) {
            QVERIFY(!Group::byId(id));
            QVERIFY(!directoryExists(id));
        }
        // The rescued folder is in the catalogue as it is now.
        QVERIFY(flushAllGroups(true));
        QVERIFY(writeGroupsIndex());
        Group::clearRegistry();
        QVERIFY(readGroupsIndex(false));
        // From here on the old pointers belong to the dropped registry, so the folder is looked up
        // by its id. A rescue made in memory only would show the old parent again.
        QCOMPARE(Group::byId(specialId)->parentId(), 0);
        QCOMPARE(specialFolder(slot), Group::byId(specialId));
        QVERIFY(!Group::byId(goneIds.first()));
    }

    // Deleting a local folder must not reach the server. The IMAP group below it is therefore
    // moved to the top level and no command is queued, while the plain subfolder is deleted with
    // its parent.
    void imapChildGoesToTheTopLevel()
    {
        Group *local = folder(QStringLiteral("local"));
        Group *localChild = folder(QStringLiteral("local child"), local);
        Group *imap = imapGroup(QStringLiteral("Work"));
        QVERIFY(imap->setParentGroup(local));
        const int localChildId = localChild->id();
        QSignalSpy reparented(imap, &Group::groupReparented);

        QVERIFY(local->deleteGroup(false, false));
        QCOMPARE(imap->parentId(), 0);
        QCOMPARE(reparented.size(), 1);
        QCOMPARE(reparented.at(0).at(1).value<Group *>(), nullptr);
        QVERIFY(!Group::byId(localChildId));
        QVERIFY(m_fetcher->commands.isEmpty());
    }

    // Local and remote deletion are two steps. The first call only queues the command, and the
    // call that reports the server's deletion removes the local group. When the command cannot be
    // queued, the call fails and the group stays.
    void imapGroupIsDeletedOnTheServerFirst()
    {
        Group *imap = imapGroup(QStringLiteral("INBOX/Work"));
        const int id = imap->id();
        QVERIFY(store(imap, message("remote")) > 0);

        // Never into the waste basket: the server is asked, the local group
        // waits for its answer.
        QVERIFY(imap->deleteGroup(true, false));
        QCOMPARE(m_fetcher->commands, QStringList{QStringLiteral("DELETE INBOX/Work")});
        QCOMPARE(Group::byId(id), imap);
        QCOMPARE(imap->parentId(), 0);

        // Four cases follow in which the server cannot be asked: the connection refuses, there is
        // none, the account is disabled, and the account does not exist.
        m_fetcher->answer = false;
        QVERIFY(!imap->deleteGroup(false, false));
        FolderConnectionStub::install(nullptr);
        QVERIFY(!imap->deleteGroup(false, false));
        // The connection is put back right after this, so that the disabled account is the only
        // reason left for the failure.
        m_account->setFlags(Account::Disabled);
        FolderConnectionStub::install(m_fetcher.get());
        QVERIFY(!imap->deleteGroup(false, false));
        // No account has the id 99, so this group has no server to ask. It must not be deleted
        // locally instead.
        Group *orphan = imapGroup(QStringLiteral("orphan"));
        orphan->setAccountId(99);
        QVERIFY(!orphan->deleteGroup(false, false));
        QCOMPARE(Group::byId(id), imap);

        // The server has deleted it.
        QVERIFY(imap->deleteGroup(false, true));
        // With the second flag set the local group and its directory go at once, although the
        // account is still disabled at this point.
        QVERIFY(!Group::byId(id));
        QVERIFY(!directoryExists(id));
    }

    // ---- a deletion is all or nothing ----

    // The catalogue written without the folder is what deletes it: when it
    // cannot be written, the folder and everything below it stay whole.
    void deletionThatCannotBeRecordedLeavesTheFolderWhole()
    {
        Group *group = folder(QStringLiteral("stubborn"));
        Group *child = folder(QStringLiteral("child"), group);
        Group *inbox = Group::inbox();
        // The Inbox would be moved to the top level by a successful deletion. Here that move must
        // not remain, which the check of its parent shows below.
        QVERIFY(inbox->setParentGroup(child));
        const QByteArray text = message("m1");
        const int article = store(child, text);
        QVERIFY(article > 0);
        const int groupId = group->id();
        const int childId = child->id();
        // Puts messages and indexes on disk before failures begin, so that the reload at the end
        // has the complete folders to find.
        QVERIFY(flushAllGroups(true));

        // The rename is the last step in writing the catalogue, so everything before it has been
        // done and has to be taken back.
        FailingFileOperations failing(FailingFileOperations::Rename, EIO);
        failing.setPathFilter("Groups/Index");
        FileOperations::setCurrent(&failing);
        const bool deleted = group->deleteGroup(false, false);
        FileOperations::setCurrent(nullptr);
        QVERIFY(!deleted);
        // Exactly one box: the failed catalogue rename shows none of its own, and the deletion
        // reports for the whole operation.
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Unable to delete group 'stubborn'")});
        m_boxes.clear();
        QCOMPARE(Group::byId(groupId), group);
        QCOMPARE(Group::byId(childId), child);
        QCOMPARE(child->parentId(), groupId);
        QCOMPARE(inbox->parentId(), childId);
        QCOMPARE(child->messageData(article, true), text);
        // A marker left behind would stand for a deletion that never took place, in a folder that
        // is still in use.
        for (const int id : {groupId, childId})
            QVERIFY(!QFile::exists(groupDirectory(id) + QStringLiteral("/Deleted")));

        // The state on disk has to be whole too, not only the groups in memory.
        QVERIFY(reloadStoreFromDisk());
        QVERIFY(Group::byId(groupId));
        QCOMPARE(Group::byId(childId)->messageData(article, true), text);
        QCOMPARE(Group::inbox()->parentId(), childId);
    }

    // Once recorded, the deletion stands: a file that cannot be removed is
    // shown and left, with its directory, to the next start.
    void fileThatCannotBeRemovedIsLeftToTheNextStart()
    {
        Group *group = folder(QStringLiteral("stubborn"));
        Group *child = folder(QStringLiteral("child"), group);
        QVERIFY(store(group, message("m1")) > 0);
        const int groupId = group->id();
        const int childId = child->id();
        // The flush comes before the obstacle is set up, so the directory in the way is the only
        // thing odd about the folder.
        QVERIFY(flushAllGroups(true));
        // A bin name taken by a directory with something in it cannot be
        // deleted as a file, and the directory cannot be set aside whole.
        QVERIFY(writeFileBytes(groupDirectory(groupId) + QStringLiteral("/Bin7/keep"), "x",
                               MissingDirectories::Create));
        // Directories are set aside by renaming them to ".removed". With that blocked, the files
        // are removed one by one, and there the "Bin7" directory stands in the way. The child has
        // nothing of the kind, so its directory goes completely.
        FailingFileOperations failing(FailingFileOperations::Rename, EIO);
        failing.setPathFilter(".removed");
        FileOperations::setCurrent(&failing);
        const bool deleted = group->deleteGroup(false, false);
        FileOperations::setCurrent(nullptr);

        // True, although files are left: the catalogue without the two folders has been written,
        // and that decides.
        QVERIFY(deleted);
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().constFirst().startsWith(QStringLiteral("Unable to delete file ")));
        m_boxes.clear();
        QVERIFY(!Group::byId(groupId));
        QVERIFY(!Group::byId(childId));
        QVERIFY(directoryExists(groupId));
        QVERIFY(!directoryExists(childId));

        // The failing operations are gone by now, so the start can finish what was left over. The
        // folder must not come back as a group.
        QVERIFY(reloadStoreFromDisk());
        QVERIFY(!Group::byId(groupId));
        QVERIFY(!directoryExists(groupId));
    }

    // What a kill leaves part-way through deleting a folder with a plain
    // subfolder and, below that, a special folder: before the catalogue is
    // written the next start finds all three as they were; after it, the
    // two folders are gone with their files and the special folder lies at
    // the top level, in its slot, with its messages.
    void deletionCutShortIsUndoneOrFinished_data()
    {
        QTest::addColumn<int>("cut");
        QTest::newRow("folders marked, catalogue not yet written") << 0;
        QTest::newRow("catalogue written, no file removed yet") << 1;
        QTest::newRow("catalogue written, files set aside") << 2;
    }

    // No process is killed. Row 0 only puts the markers in place. Rows 1 and 2 save the files, run
    // a real deletion, which writes the catalogue, and then put the files back where an
    // interrupted one would have left them.
    void deletionCutShortIsUndoneOrFinished()
    {
        QFETCH(int, cut);
        Group *doomed = folder(QStringLiteral("doomed"));
        Group *sub = folder(QStringLiteral("sub"), doomed);
        Group *drafts = Group::drafts();
        QVERIFY(drafts->setParentGroup(sub));
        const int doomedArticle = store(doomed, message("d1"));
        const int subArticle = store(sub, message("s1"));
        const int draftsArticle = store(drafts, message("kept"));
        QVERIFY(doomedArticle > 0 && subArticle > 0 && draftsArticle > 0);
        const QList<int> doomedIds = {doomed->id(), sub->id()};
        const int draftsId = drafts->id();
        QVERIFY(flushAllGroups(true));

        if (cut == 0) {
            for (const int id : doomedIds)
                QVERIFY(writeFileBytes(groupDirectory(id) + QStringLiteral("/Deleted"), ""));
        } else {
            // The files as they were before the deletion, put back where the
            // kill would have left them.
            QTemporaryDir saved;
            for (const int id : doomedIds)
                QVERIFY(copyDirectory(groupDirectory(id), saved.filePath(QString::number(id))));
            QVERIFY(Group::deleteGroup(doomed, false, false));
            for (const int id : doomedIds) {
                // Row 1 has the files still in place, with the marker beside them; row 2 has them
                // in the directory already renamed to ".removed", where no marker is added.
                const QString left = cut == 1 ? groupDirectory(id)
                                              : groupDirectory(id) + QStringLiteral(".removed");
                QVERIFY(copyDirectory(saved.filePath(QString::number(id)), left));
                if (cut == 1)
                    QVERIFY(writeFileBytes(left + QStringLiteral("/Deleted"), ""));
            }
        }
        QVERIFY(reloadStoreFromDisk());

        drafts = Group::byId(draftsId);
        QVERIFY(drafts);
        QCOMPARE(Group::drafts(), drafts);
        QCOMPARE(drafts->messageData(draftsArticle, true), message("kept"));
        QStringList left = QDir(configDirectory() + QStringLiteral("/Groups"))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Whatever the row, a start must leave no directory that was set aside.
        QVERIFY2(left.filter(QStringLiteral(".removed")).isEmpty(), qPrintable(left.join(u' ')));
        if (cut == 0) {
            // The catalogue still names the folders, so it wins over the markers: drafts stays
            // below sub, the messages stay, and the markers are removed.
            QCOMPARE(drafts->parentId(), doomedIds.at(1));
            QCOMPARE(Group::byId(doomedIds.at(0))->messageData(doomedArticle, true),
                     message("d1"));
            QCOMPARE(Group::byId(doomedIds.at(1))->messageData(subArticle, true), message("s1"));
            for (const int id : doomedIds)
                QVERIFY(!QFile::exists(groupDirectory(id) + QStringLiteral("/Deleted")));
        } else {
            // The catalogue no longer names the two folders, so what is left of them is removed,
            // and drafts keeps the place that the deletion gave it.
            QCOMPARE(drafts->parentId(), 0);
            for (const int id : doomedIds) {
                QVERIFY(!Group::byId(id));
                QVERIFY(!directoryExists(id));
            }
        }
        // A folder made afterwards starts empty, whatever number it gets.
        Group *next = folder(QStringLiteral("next"));
        // The new folder may get a number that has been used before. Files left under that number
        // would appear here as its messages.
        QCOMPARE(next->messageCount(), 0);
        QVERIFY(next->allArticles().isEmpty());
    }

    // A folder made and filled but killed before the catalogue named it
    // leaves its directory behind, a lost group; a folder made after the
    // restart gets a number of its own instead of that group's records.
    void newFolderDoesNotTakeOverALostGroupsFiles()
    {
        QVERIFY(flushAllGroups(true));
        Group *lost = folder(QStringLiteral("lost"));
        QVERIFY(store(lost, message("l1")) > 0);
        QVERIFY(lost->flushIndex(true));
        const int lostId = lost->id();
        // The catalogue on disk predates the folder.
        Group::setCatalogueDirty(false);
        // With the mark taken off, the new folder is not written to the catalogue. Closing its
        // files leaves only what is on disk, as after a kill, before the registry is dropped.
        lost->closeCachedBin();
        lost->closeOverviewFile();
        Group::clearRegistry();
        Group::setRegistryLoaded(false);
        resetStoreSession();
        QVERIFY(readGroupsIndex(false));
        QVERIFY(!Group::byId(lostId));
        QVERIFY(directoryExists(lostId));

        Group *next = folder(QStringLiteral("next"));
        // The catalogue knows nothing of the lost folder, so counting on from its highest id would
        // reach the same number again. The directory that exists has to be taken into account too.
        QVERIFY(next->id() != lostId);
        QVERIFY(next->allArticles().isEmpty());
        // The lost group keeps its recovery file, from which scanForLostGroups() can still offer
        // it.
        QVERIFY(QFile::exists(groupDirectory(lostId) + QStringLiteral("/Group")));
    }

    void deleteGroupsOfAccountDeletesOnlyItsGroups()
    {
        Group *top = imapGroup(QStringLiteral("Lists"));
        Group *below = imapGroup(QStringLiteral("Lists/Qt"));
        QVERIFY(below->setParentGroup(top));
        // Belongs to no account but lies below one of the account's groups, and so goes with it.
        Group *localBelow = folder(QStringLiteral("local below"), top);
        Account other(6, Account::OnlineImap);
        // The same name under another account: the choice has to go by account, not by name.
        Group *foreign = imapGroup(QStringLiteral("Lists"), Group::ImapFolderType, &other);
        Group *plain = folder(QStringLiteral("plain"));
        const QList<int> goneIds = {top->id(), below->id(), localBelow->id()};

        deleteGroupsOfAccount(m_account.get());
        for (const int id : goneIds)
            QVERIFY(!Group::byId(id));
        QCOMPARE(Group::byId(foreign->id()), foreign);
        QCOMPARE(Group::byId(plain->id()), plain);
        // Locally only: the server keeps its folders.
        QVERIFY(m_fetcher->commands.isEmpty());
    }

    // ---- renaming ----

    void renameRefusesATakenName_data()
    {
        QTest::addColumn<int>("ownType");
        QTest::addColumn<int>("otherType");
        QTest::addColumn<bool>("otherAccount");
        QTest::addColumn<bool>("refused");
        QTest::newRow("folder, folder")
                << int(Group::FolderType) << int(Group::FolderType) << false << true;
        QTest::newRow("folder, mailbox")
                << int(Group::FolderType) << int(Group::MailboxType) << false << false;
        // Between the two IMAP types the rule depends on the direction: a folder may not take a
        // mailbox's name, while the next row lets a mailbox take a folder's name. Local folders
        // and mailboxes do not get in each other's way.
        QTest::newRow("IMAP folder, IMAP mailbox")
                << int(Group::ImapFolderType) << int(Group::ImapMailboxType) << false << true;
        QTest::newRow("IMAP mailbox, IMAP folder")
                << int(Group::ImapMailboxType) << int(Group::ImapFolderType) << false << false;
        QTest::newRow("IMAP folder of another account")
                << int(Group::ImapFolderType) << int(Group::ImapFolderType) << true << false;
    }

    void renameRefusesATakenName()
    {
        QFETCH(int, ownType);
        QFETCH(int, otherType);
        QFETCH(bool, otherAccount);
        QFETCH(bool, refused);
        const bool imap = ownType == Group::ImapFolderType || ownType == Group::ImapMailboxType;
        Account another(6, Account::OnlineImap);
        // The group to be renamed and the holder of the name are both at the top level, so type
        // and account alone make the difference between the rows.
        Group *group = imap ? imapGroup(QStringLiteral("Old"), ownType)
                            : folder(QStringLiteral("Old"), nullptr, ownType);
        (void)(imap ? imapGroup(QStringLiteral("Taken"), otherType,
                                otherAccount ? &another : nullptr)
                    : folder(QStringLiteral("Taken"), nullptr, otherType));

        const bool renamed = group->rename(QStringLiteral("Taken"));
        QCOMPARE(renamed, !refused);
        if (imap) {
            // The local name changes only when the server has renamed it.
            QCOMPARE(group->name(), QStringLiteral("Old"));
            // A refusal comes before the server is asked, so no command is queued in that case.
            QCOMPARE(m_fetcher->commands,
                     refused ? QStringList() : QStringList{QStringLiteral("RENAME Old Taken")});
        } else {
            QCOMPARE(group->name(), refused ? QStringLiteral("Old") : QStringLiteral("Taken"));
        }
        // Its own name counts as taken too.
        QVERIFY(!group->rename(group->name()));
    }

    void renamedNameReachesCatalogueAndGroupFileUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Projects 2024");
        QTest::newRow("tab") << QStringLiteral("with\ttab");
        QTest::newRow("line feed") << QStringLiteral("two\nlines");
        // Holds a backslash followed by "t" and by "n". Reading the name as escaped text would
        // turn these into a TAB and a line feed.
        QTest::newRow("backslashes") << QStringLiteral("back\\slash \\t \\n");
        QTest::newRow("non-ASCII") << QStringLiteral("Entw\u00fcrfe \u2013 alt");
    }

    void renamedNameReachesCatalogueAndGroupFileUnchanged()
    {
        QFETCH(QString, name);
        Group *group = folder(QStringLiteral("before"));
        const int id = group->id();
        QSignalSpy updated(group, &Group::groupUpdated);
        // Takes the mark off that making the folder has set, so that the check below sees the one
        // set by the rename.
        Group::setCatalogueDirty(false);

        QVERIFY(group->rename(name));
        QCOMPARE(group->name(), name);
        QVERIFY(Group::isCatalogueDirty());
        QVERIFY(!updated.isEmpty());
        QCOMPARE(updated.last().at(1).toInt(), 0);

        // The Group file keeps its three lines whatever the name holds.
        const QList<QByteArray> lines
                = readFileBytes(groupDirectory(id) + QStringLiteral("/Group")).split('\n');
        // Splitting "a\nb\nc\n" gives three parts and an empty one after the last line feed. The
        // line feed in "two\nlines" would make it five if it went into this file as it is; the
        // catalogue, by contrast, must give back the exact name.
        QCOMPARE(lines.size(), 4); // three lines and the end
        QCOMPARE(lines.at(1), QByteArray::number(Group::FolderType));

        QVERIFY(flushAllGroups(true));
        QVERIFY(writeGroupsIndex());
        Group::clearRegistry();
        QVERIFY(readGroupsIndex(false));
        QVERIFY(Group::byId(id));
        QCOMPARE(Group::byId(id)->name(), name);
    }

    // A rename whose Group file cannot be written fails as a whole: the
    // catalogue saved afterwards must not carry the new name after all. An
    // IMAP folder the server has renamed keeps the server's name.
    void failedGroupFileWriteKeepsTheLocalName_data()
    {
        QTest::addColumn<bool>("imap");
        QTest::newRow("local folder") << false;
        QTest::newRow("IMAP folder renamed by the server") << true;
    }

    // The group file is what fails; the catalogue can still be written. That is how a wrong name
    // left in memory would reach the disk, which the reload at the end checks.
    void failedGroupFileWriteKeepsTheLocalName()
    {
        QFETCH(bool, imap);
        Group *group = imap ? imapGroup(QStringLiteral("Old")) : folder(QStringLiteral("Old"));
        const int id = group->id();
        m_boxes.clear();
        FailingFileOperations failing(FailingFileOperations::Open | FailingFileOperations::Rename,
                                      EIO);
        // Names the directory of this one group, so only its recovery file is affected.
        failing.setPathFilter(QStringLiteral("/%1/Group").arg(id).toUtf8());
        FileOperations::setCurrent(&failing);
        // For the IMAP row both flags are set: the server has already renamed the folder, and the
        // subfolders are to follow. The local row passes false for both.
        const bool renamed = group->rename(QStringLiteral("New"), imap, imap);
        FileOperations::setCurrent(nullptr);

        QVERIFY(!renamed);
        QVERIFY(failing.failures() > 0);
        QCOMPARE(m_boxes.texts(),
                 QStringList(QStringLiteral("Unable to write group details to group")));
        m_boxes.clear();
        // Both rows report failure but differ in the name: the local folder goes back to "Old",
        // while going back for IMAP would leave a name that the server no longer has.
        const QString expected = imap ? QStringLiteral("New") : QStringLiteral("Old");
        QCOMPARE(group->name(), expected);
        QVERIFY(writeGroupsIndex());
        Group::clearRegistry();
        QVERIFY(readGroupsIndex(false));
        QVERIFY(Group::byId(id));
        QCOMPARE(Group::byId(id)->name(), expected);
    }

    // Subfolders are found by account and by the start of their name up to the delimiter, not by
    // parent, as all of these groups lie at the top level. Renaming "A" to "Z" turns "A/B/C" into
    // "Z/B/C".
    void imapRenameCarriesItsSubfolders()
    {
        Group *top = imapGroup(QStringLiteral("A"));
        Group *child = imapGroup(QStringLiteral("A/B"));
        Group *grandchild = imapGroup(QStringLiteral("A/B/C"));
        // Starts with "A" but not with "A/", so it is no subfolder; the next one has "A/" only in
        // the middle of its name.
        Group *lookalike = imapGroup(QStringLiteral("AB/C"));
        Group *elsewhere = imapGroup(QStringLiteral("X/A/B"));
        Account other(6, Account::OnlineImap);
        other.setHierarchyDelimiter(QStringLiteral("/"));
        Group *foreign = imapGroup(QStringLiteral("A/B"), Group::ImapFolderType, &other);

        // What the engine does once the server has renamed "A".
        QVERIFY(top->rename(QStringLiteral("Z"), true, true));
        QCOMPARE(top->name(), QStringLiteral("Z"));
        QCOMPARE(child->name(), QStringLiteral("Z/B"));
        QCOMPARE(grandchild->name(), QStringLiteral("Z/B/C"));
        QCOMPARE(lookalike->name(), QStringLiteral("AB/C"));
        QCOMPARE(elsewhere->name(), QStringLiteral("X/A/B"));
        QCOMPARE(foreign->name(), QStringLiteral("A/B"));
        // The recovery files of the subfolders have to follow too, or a lost group would come back
        // under its old name.
        QVERIFY(readFileBytes(groupDirectory(grandchild->id()) + QStringLiteral("/Group"))
                        .startsWith("Z/B/C\n"));
        QVERIFY(m_fetcher->commands.isEmpty());

        // Without subfolders only the group itself.
        QVERIFY(top->rename(QStringLiteral("Y"), true, false));
        // With the last flag false the subfolders are left as they were, although top is called
        // "Y" by now.
        QCOMPARE(child->name(), QStringLiteral("Z/B"));
    }

    // ---- lost groups ----

    void lostGroupsAreAddedSkippedOrDeleted()
    {
        // Makes account 9 known, so that group 40 can come back as an IMAP group. Account 77 of
        // group 41 exists nowhere.
        Account known(9, Account::OfflineImap);
        const QString groups = configDirectory() + QStringLiteral("/Groups/");
        QVERIFY(writeFileBytes(groups + QStringLiteral("40/Group"), "Remote\n81\n9\n",
                               MissingDirectories::Create));
        // An account that no longer exists: offered as a plain folder.
        QVERIFY(writeFileBytes(groups + QStringLiteral("41/Group"), "Gone\n2\n77\n",
                               MissingDirectories::Create));
        QVERIFY(QDir().mkpath(groups + QStringLiteral("42"))); // no Group file
        QVERIFY(writeFileBytes(groups + QStringLiteral("43/Bin0"), "junk",
                               MissingDirectories::Create));
        // Neither this name nor "0" can be the id of a group, so the scan must pass over both
        // without asking; only four boxes are expected.
        QVERIFY(QDir().mkpath(groups + QStringLiteral("4x"))); // not a number
        QVERIFY(QDir().mkpath(groups + QStringLiteral("0")));
        Group *existing = folder(QStringLiteral("existing"));

        // The answers are used up in the order of the questions, so they rely on the scan going
        // through the directories by rising number.
        m_boxes.queueAnswer(1); // 40: add
        m_boxes.queueAnswer(1); // 41: add
        m_boxes.queueAnswer(0); // 42: closed with Escape: skip
        m_boxes.queueAnswer(3); // 43: delete
        QVERIFY(scanForLostGroups());
        const QStringList asked = m_boxes.texts();
        m_boxes.clear();
        QCOMPARE(asked.size(), 4);
        QVERIFY(asked.at(0).contains(QStringLiteral("has found the group 'Remote'\nDo you wish")));
        QVERIFY(asked.at(1).contains(QStringLiteral("'Gone'")));
        // Without a group file there is no name to show, so 42 and 43 are both offered as
        // 'Untitled'.
        QVERIFY(asked.at(2).contains(QStringLiteral("'Untitled'")));
        QVERIFY(asked.at(3).contains(QStringLiteral("'Untitled'")));
        QVERIFY(!asked.join(QString()).contains(existing->name()));

        Group *remote = Group::byId(40);
        QVERIFY(remote);
        QCOMPARE(remote->name(), QStringLiteral("Remote"));
        QCOMPARE(remote->type(), int(Group::ImapFolderType));
        QCOMPARE(remote->accountId(), 9);
        QCOMPARE(remote->messageCount(), 0);
        Group *gone = Group::byId(41);
        QVERIFY(gone);
        // The file says type 2, but without its account the group becomes a plain folder with
        // account 0.
        QCOMPARE(gone->type(), int(Group::FolderType));
        QCOMPARE(gone->accountId(), 0);
        QVERIFY(!Group::byId(42));
        // Skipping leaves the directory alone, so the group can be offered again at the next scan.
        QVERIFY(QDir(groups + QStringLiteral("42")).exists());
        QVERIFY(!Group::byId(43));
        QVERIFY(!QDir(groups + QStringLiteral("43")).exists());
        // The ids taken over count towards the highest id, so that a new group does not get 40 or
        // 41 again.
        QVERIFY(Group::highestGroupId() >= 41);

        // Asked again for the skipped one only; then nothing is lost.
        m_boxes.queueAnswer(3);
        QVERIFY(scanForLostGroups());
        QCOMPARE(m_boxes.texts().size(), 1);
        m_boxes.clear();
        // With 42 deleted as well, the scan finds nothing and says so, instead of ending without a
        // word.
        QVERIFY(scanForLostGroups());
        QCOMPARE(m_boxes.texts(),
                 QStringList{QStringLiteral("There are no lost groups in the database")});
        m_boxes.clear();
    }

    // ---- finding a message by its Message-ID ----

    void summaryComesFromAGroupThatStillExists()
    {
        // Both folders hold a message with the same Message-ID. Once the first folder is deleted,
        // the look-up must not stop at its copy but go on to the one in the second.
        Group *first = folder(QStringLiteral("first"));
        Group *second = folder(QStringLiteral("second"));
        QVERIFY(store(first, message("same")) > 0);
        const int article = store(second, message("same"));
        QVERIFY(article > 0);
        QVERIFY(first->deleteGroup(false, false));

        // The summary returned belongs to the caller, so a unique_ptr takes it at once. An unknown
        // Message-ID gives a null pointer, as the last check shows.
        std::unique_ptr<Overview> summary(
                findOverviewByMessageId(QStringLiteral("<same@example.org>"), false));
        QVERIFY(summary);
        QCOMPARE(summary->group(), second);
        QCOMPARE(summary->article(), article);
        QVERIFY(!findOverviewByMessageId(QStringLiteral("<unknown@example.org>"), false));
    }
};

QUILLOMAR_TEST_MAIN(tst_GroupDeletion)
#include "tst_GroupDeletion.moc"
