/*
 * Checks how a GroupList takes drags by calling its mime and drop methods directly instead of
 * moving a mouse. A typical case creates groups in a fresh store, builds a tree over them, asks
 * canDrop about a hand-made QDropEvent, then passes the event to dropped or the tree to
 * dropFolders. Results are read back from the store as parent ids and message counts, or from the
 * renames that RenameRecorder wrote down. init installs a new recorder as connection provider and
 * cleanup takes it out, so recorded renames belong to one data row.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/OwnMimeData.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "store/Group.h"
#include "store/ImapFolderConnection.h"
#include "store/MessageDrag.h"
#include "support/FolderConnectionStub.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/StoredMessages.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tree with its drop answers in reach.
class DropTree : public GroupList
{
public:
    DropTree() : GroupList(nullptr, false, false, nullptr, false) { }
    using GroupList::canDrop;
    using GroupList::dropped;
    using GroupList::mimeData;
};

// The server side of folder renames as the store hands them on: recorded,
// and carried out locally as the engine does once the server agreed.
class RenameRecorder : public FolderConnectionStub
{
public:
    RenameRecorder() { accept = false; }
    // Writes the request down and reports success without touching a Group, so a folder keeps its
    // old name in the store after the drop. imapFolderMoves depends on that when it still expects
    // Lists/Qt at the end.
    bool renameFolder(const QString &oldName, const QString &newName) override
    {
        renames.append(oldName + u" -> "_s + newName);
        return true;
    }
    QStringList renames;
};


} // namespace

class TestGroupListDrops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        QVERIFY(startFreshStore());
        // Folders without unread mail get no row while read groups are hidden, and itemForGroup
        // would then return null.
        setConfigBool(Cfg::HideReadGroups, false);
        m_connection = new RenameRecorder;
        // The account and group arguments are ignored: whichever account a drop concerns, its
        // request lands in the same recorder, so a rename on the wrong account would show up too.
        ImapFolderConnection::setProvider(
                [this](Account *, Group *, bool) -> ImapFolderConnection * { return m_connection; });
    }
    void cleanup()
    {
        // The provider goes first, so that no lookup can return the recorder once it is deleted.
        ImapFolderConnection::setProvider(nullptr);
        delete m_connection;
    }
    void cleanupTestCase() { startEmptyStore(); }

    // Two rows are dragged but one id is expected: a container row such as Local Folders stands
    // for no group and adds nothing to the data.
    void dragCarriesGroupIds()
    {
        auto *a = new Group(u"Alpha"_s, Group::FolderType, nullptr);
        DropTree tree;
        std::unique_ptr<QMimeData> data(tree.mimeData({tree.itemForGroup(a),
                                                       tree.localFoldersRow()}));
        QCOMPARE(data->formats(), QStringList(u"x-tovrel/grouplist"_s));
        QByteArray expected;
        // The payload is the bare id as QDataStream writes a qint32, four bytes with the highest
        // first and no count in front; id 7 would be 00 00 00 07.
        QDataStream(&expected, QIODevice::WriteOnly) << qint32(a->id());
        QCOMPARE(data->data(u"x-tovrel/grouplist"_s), expected);
    }

    void whereDropsAreTaken_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("folders on a container row")
                << u"x-tovrel/grouplist"_s << u"local"_s << true;
        QTest::newRow("messages on a folder") << u"x-tovrel/message-list"_s << u"folder"_s << true;
        QTest::newRow("messages on the outbox")
                << u"x-tovrel/message-list"_s << u"outbox"_s << false;
        QTest::newRow("messages on a container row")
                << u"x-tovrel/message-list"_s << u"local"_s << false;
        QTest::newRow("files on a folder") << u"text/uri-list"_s << u"folder"_s << true;
        QTest::newRow("a message on a folder") << u"message/rfc822"_s << u"folder"_s << true;
        QTest::newRow("plain text on a folder") << u"text/plain"_s << u"folder"_s << false;
    }
    void whereDropsAreTaken()
    {
        QFETCH(QString, format);
        QFETCH(QString, row);
        QFETCH(bool, accepted);
        auto *folder = new Group(u"Work"_s, Group::FolderType, nullptr);
        DropTree tree;
        QTreeWidgetItem *target = row == u"local"_s ? tree.localFoldersRow()
                : row == u"outbox"_s                 ? tree.itemForGroup(Group::outbox())
                                                     : tree.itemForGroup(folder);
        QVERIFY(target);
        QMimeData data;
        // The single byte x is neither an id list nor a message, so canDrop has to decide by
        // format and target row without readable content.
        data.setData(format, "x");
        QDropEvent event(QPointF(1, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(tree.canDrop(&event, target), accepted);
        // A null target, meaning no row, is refused even with a format that the row itself would
        // take.
        QVERIFY(!tree.canDrop(&event, nullptr));
    }

    // The parent column is the name expected after the drop, empty for the top level. Moving
    // starts inside Parent, so the rows that change nothing expect Parent again.
    void localFolderMoves_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("parent");
        QTest::newRow("onto a folder") << u"Other"_s << u"Other"_s;
        QTest::newRow("onto local folders: top level") << u"local"_s << QString();
        QTest::newRow("onto an account row: top level") << u"account"_s << QString();
        QTest::newRow("onto itself: nothing") << u"Moving"_s << u"Parent"_s;
        QTest::newRow("onto its own child: nothing") << u"Child"_s << u"Parent"_s;
        QTest::newRow("onto an IMAP folder: nothing") << u"imap"_s << u"Parent"_s;
    }
    void localFolderMoves()
    {
        QFETCH(QString, target);
        QFETCH(QString, parent);
        Account account(4, Account::OnlineImap);
        auto *imap = new Group(u"Remote"_s, Group::ImapFolderType, nullptr);
        imap->setAccountId(account.id());
        auto *parentGroup = new Group(u"Parent"_s, Group::FolderType, nullptr);
        auto *moving = new Group(u"Moving"_s, Group::FolderType, parentGroup);
        new Group(u"Child"_s, Group::FolderType, moving);
        new Group(u"Other"_s, Group::FolderType, nullptr);
        DropTree tree;
        QTreeWidgetItem *row = target == u"local"_s ? tree.localFoldersRow()
                : target == u"account"_s            ? tree.itemForAccount(&account)
                : target == u"imap"_s               ? tree.itemForGroup(imap)
                                      : tree.itemForGroup(Group::find(target, Group::FolderType));
        // dropFolders receives the source tree but neither the event nor its data, so what to move
        // must be readable from the tree; the selection marks it.
        tree.itemForGroup(moving)->setSelected(true);
        std::unique_ptr<QMimeData> data(tree.mimeData({tree.itemForGroup(moving)}));
        QDropEvent event(QPointF(1, 1), Qt::MoveAction, data.get(), Qt::LeftButton,
                         Qt::NoModifier);
        // canDrop agrees for the rows that move nothing as well. Dropping a folder on itself, its
        // child or an IMAP folder is turned down later, in dropFolders.
        QVERIFY(tree.canDrop(&event, row));
        // The drag came from this tree.
        tree.dropFolders(&tree, row);
        // A top level folder has no parent group, so byId gives null and the name compares as
        // empty.
        const Group *now = Group::byId(moving->parentId());
        QCOMPARE(now ? now->name() : QString(), parent);
        // The tree must follow the store. After a drop on the account row there is no parent group
        // either, so the row is expected under Local Folders and not under the account.
        QCOMPARE(tree.itemForGroup(moving)->parent(),
                 now ? static_cast<QTreeWidgetItem *>(tree.itemForGroup(now))
                     : tree.localFoldersRow());
        QVERIFY(m_connection->renames.isEmpty());
    }

    // The renames column lists what the server must be asked for; an empty list means the drop was
    // refused. IMAP names are whole paths, so a move is a rename that swaps the part before the
    // last delimiter: Lists/Qt becomes Projects/Qt under Projects and plain Qt at the top.
    void imapFolderMoves_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("renames");
        QTest::newRow("onto its own account's row: to the top")
                << u"own account"_s << QStringList(u"Lists/Qt -> Qt"_s);
        QTest::newRow("onto a folder of its account")
                << u"Projects"_s << QStringList(u"Lists/Qt -> Projects/Qt"_s);
        QTest::newRow("onto local folders: refused") << u"local"_s << QStringList();
        QTest::newRow("onto another account's row: refused") << u"other account"_s
                                                             << QStringList();
        QTest::newRow("onto the IMAP inbox: refused") << u"INBOX"_s << QStringList();
        QTest::newRow("onto another account's folder: refused") << u"Foreign"_s
                                                                << QStringList();
        QTest::newRow("onto a local folder: refused") << u"Local"_s << QStringList();
    }
    void imapFolderMoves()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, renames);
        Account own(4, Account::OnlineImap);
        own.setHierarchyDelimiter(u"/"_s);
        Account other(5, Account::OnlineImap);
        other.setHierarchyDelimiter(u"/"_s);
        auto imapGroup = [](const QString &name, int type, Account &account, Group *parent) {
            auto *group = new Group(name, type, parent);
            group->setAccountId(account.id());
            return group;
        };
        Group *lists = imapGroup(u"Lists"_s, Group::ImapFolderType, own, nullptr);
        Group *moving = imapGroup(u"Lists/Qt"_s, Group::ImapFolderType, own, lists);
        imapGroup(u"Projects"_s, Group::ImapFolderType, own, nullptr);
        imapGroup(u"INBOX"_s, Group::ImapMailboxType, own, nullptr);
        imapGroup(u"Foreign"_s, Group::ImapFolderType, other, nullptr);
        new Group(u"Local"_s, Group::FolderType, nullptr);
        DropTree tree;
        QTreeWidgetItem *row = nullptr;
        // Keywords name the account and container rows; other targets are group names. Group::find
        // wants the type as well, so INBOX is looked up as a mailbox, Local as a local folder and
        // the rest as IMAP folders.
        if (target == u"own account"_s)
            row = tree.itemForAccount(&own);
        else if (target == u"other account"_s)
            row = tree.itemForAccount(&other);
        else if (target == u"local"_s)
            row = tree.localFoldersRow();
        else
            row = tree.itemForGroup(Group::find(target, target == u"INBOX"_s
                                                        ? Group::ImapMailboxType
                                                        : target == u"Local"_s
                                                        ? Group::FolderType
                                                        : Group::ImapFolderType));
        QVERIFY(row);
        tree.itemForGroup(moving)->setSelected(true);
        std::unique_ptr<QMimeData> data(tree.mimeData({tree.itemForGroup(moving)}));
        QDropEvent event(QPointF(1, 1), Qt::MoveAction, data.get(), Qt::LeftButton,
                         Qt::NoModifier);
        QVERIFY(tree.canDrop(&event, row));
        tree.dropFolders(&tree, row);
        QCOMPARE(m_connection->renames, renames);
        QCOMPARE(moving->name(), u"Lists/Qt"_s); // renamed once the server agrees
    }

    // The event is built by hand with no drag running, so its source is null, as for a drag from
    // another program. dropped must then leave the store alone although the id is valid.
    void foreignFolderDragDoesNothing()
    {
        auto *folder = new Group(u"Work"_s, Group::FolderType, nullptr);
        auto *other = new Group(u"Other"_s, Group::FolderType, nullptr);
        DropTree tree;
        // Selected so that a tree which fell back on its own selection would move Work into Other
        // and fail the test.
        tree.itemForGroup(folder)->setSelected(true);
        QMimeData data;
        QByteArray ids;
        QDataStream(&ids, QIODevice::WriteOnly) << qint32(folder->id());
        data.setData(u"x-tovrel/grouplist"_s, ids);
        QDropEvent event(QPointF(1, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(tree.canDrop(&event, tree.itemForGroup(other)));
        tree.dropped(&event, tree.itemForGroup(other));
        QCOMPARE(folder->parentId(), 0);
    }

    // Both messages start in Source. Copying ends with 2 and 2, moving with 0 and 2. One locked
    // message blocks the whole move, leaving 2 and 0 rather than 1 and 1.
    void messageDrops_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("leftInSource");
        QTest::addColumn<int>("inTarget");
        QTest::newRow("copy") << false << false << 2 << 2;
        QTest::newRow("move") << true << false << 0 << 2;
        QTest::newRow("copy with a locked message") << false << true << 2 << 2;
        QTest::newRow("move with a locked message: refused") << true << true << 2 << 0;
    }
    void messageDrops()
    {
        QFETCH(bool, move);
        QFETCH(bool, locked);
        QFETCH(int, leftInSource);
        QFETCH(int, inTarget);
        auto *source = new Group(u"Source"_s, Group::FolderType, nullptr);
        auto *target = new Group(u"Target"_s, Group::FolderType, nullptr);
        const int first = storeTestMessage(source, "one");
        const int second = storeTestMessage(source, "two");
        if (locked)
            QVERIFY(source->setLocked(second, true));
        DropTree tree;
        MessageBoxRecorder boxes;
        MessageDrag data({MessageRef(source, first), MessageRef(source, second)});
        QDropEvent event(QPointF(1, 1), move ? Qt::MoveAction : Qt::CopyAction, &data,
                         Qt::LeftButton, Qt::NoModifier);
        QVERIFY(tree.canDrop(&event, tree.itemForGroup(target)));
        tree.dropped(&event, tree.itemForGroup(target));
        QCOMPARE(source->messageCount(), leftInSource);
        QCOMPARE(target->messageCount(), inTarget);
        // The refused move tells the user once; a copy leaves the locked message in place and
        // needs no box.
        QCOMPARE(boxes.texts().size(), (move && locked) ? 1 : 0);
    }

    // The data holds raw message bytes, not references to stored messages, so the drop has to turn
    // them into one new message in the target folder.
    void droppedMessageBytes()
    {
        auto *target = new Group(u"Target"_s, Group::FolderType, nullptr);
        DropTree tree;
        QMimeData data;
        data.setData(u"message/rfc822"_s, "From: x@example.org\r\nSubject: dropped\r\n\r\nHi\r\n");
        QDropEvent event(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        tree.dropped(&event, tree.itemForGroup(target));
        QCOMPARE(target->messageCount(), 1);
    }

private:
    RenameRecorder *m_connection = nullptr;
    WindowStoreObserver m_observer;
};

QUILLOMAR_TEST_MAIN(TestGroupListDrops)
#include "tst_GroupListDrops.moc"
