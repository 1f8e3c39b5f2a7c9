/*
 * Checks that the folder tree lists the right rows, in the right place and with the right count
 * text, and that it keeps them right while the store changes underneath it. A test typically
 * builds groups, constructs a GroupList over them, changes a group or an account, and looks the
 * rows up again with itemForGroup() or itemForAccount(). The tree is not told to refresh after a
 * count change, so new texts have to reach it through the store's notices. Settings and store are
 * shared by the whole process, so init() resets both first; tests that store real messages also
 * call startFreshStore().
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "support/StoredMessages.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A local group with the given counts and flags (the defaults of its type
// replaced by exactly these flags).
Group *makeGroup(const QString &name, int type, Group *parent = nullptr, int total = 0,
                 int unread = 0, int flagged = 0, quint32 flags = 0)
{
    auto *group = new Group(name, type, parent);
    // Clears all flags outside StateFlags, which removes the type's defaults, before the requested
    // ones are set. In the other order the clearing would wipe out what the caller asked for.
    group->setFlag(~Group::StateFlags, false);
    group->setFlag(flags, true);
    // Sets the counts directly, without any stored messages behind them, so a test can ask for any
    // combination of numbers.
    group->setCounts(total, unread, flagged);
    return group;
}

QStringList topLevelTexts(const GroupList &tree)
{
    // The texts come in the tree's current order, so comparing them with a list checks the sorting
    // as well as which rows exist.
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts.append(tree.topLevelItem(i)->text(0));
    return texts;
}

QStringList childTexts(QTreeWidgetItem *row)
{
    QStringList texts;
    // A null row gives an empty list, so a container that is missing shows up as a failed
    // comparison and not as a crash.
    for (int i = 0; row && i < row->childCount(); ++i)
        texts.append(row->child(i)->text(0));
    return texts;
}

} // namespace

class TestGroupList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    // Qt Test calls this before each test function and each data row. It undoes settings that
    // earlier tests changed, such as HideReadGroups in unreadGroupsMode() and FadeReadSpecific in
    // fadingOfReadFolders().
    void init()
    {
        startEmptyStore();
        setConfigBool(Cfg::HideReadGroups, false);
        setConfigBool(Cfg::FadeRead, true);
        setConfigBool(Cfg::FadeReadSpecific, false);
        // The fading test depends on this value: the rows it expects to be unfaded are compared
        // with QColor(0, 0, 0).
        setConfigInt(Cfg::WindowTextColour, 0);
    }
    void cleanupTestCase() { startEmptyStore(); }

    // The text is unread/total, then the flagged count in parentheses if it is not zero. Flag 0x8
    // adds the square brackets, and 0x2000 adds the star at the end, so 10 messages with 3 unread
    // and 2 flagged become "[3/10] (2)*" when both are set.
    void countText_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("flagged");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain counts") << 10 << 3 << 0 << 0u << u"3/10"_s;
        QTest::newRow("empty folder") << 0 << 0 << 0 << 0u << u"0/0"_s;
        QTest::newRow("flagged messages") << 10 << 3 << 2 << 0u << u"3/10 (2)"_s;
        QTest::newRow("new arrivals") << 10 << 3 << 0 << 0x8u << u"[3/10]"_s;
        QTest::newRow("all four marks") << 10 << 3 << 2 << 0x2008u << u"[3/10] (2)*"_s;
        // The counts are not zero here, so the empty text can come only from the flag. QCOMPARE
        // treats a null and an empty QString as equal.
        QTest::newRow("not selectable") << 10 << 3 << 2 << 0x40000u << QString();
    }
    void countText()
    {
        QFETCH(int, total);
        QFETCH(int, unread);
        QFETCH(int, flagged);
        QFETCH(uint, flags);
        QFETCH(QString, text);
        Group *group = makeGroup(u"Work"_s, Group::FolderType, nullptr, total, unread, flagged,
                                 flags);
        GroupList tree(nullptr, false, false, nullptr, false);
        QCOMPARE(tree.headerItem()->text(1), u"Messages"_s);
        QCOMPARE(tree.itemForGroup(group)->text(1), text);
    }

    // Parent (4 messages, 1 unread), Alpha (6, 2) and Beta (5, 5) add up to 15 messages and 8
    // unread, and Alpha's one flagged message makes "8/15 (1)*". The sum covers the whole branch,
    // not just direct children. Alpha lacks IncludeChildCounts and so shows its own 2/6 alone.
    void childTotalsFollowChanges()
    {
        Group *parent = makeGroup(u"Projects"_s, Group::FolderType, nullptr, 4, 1, 0,
                                  Group::IncludeChildCounts);
        Group *child = makeGroup(u"Alpha"_s, Group::FolderType, parent, 6, 2, 1);
        Group *grandchild = makeGroup(u"Beta"_s, Group::FolderType, child, 5, 5, 0);
        Group *sibling = makeGroup(u"Other"_s, Group::FolderType, nullptr, 1, 1, 0);
        GroupList tree(nullptr, false, false, nullptr, false);
        QCOMPARE(tree.itemForGroup(parent)->text(1), u"8/15 (1)*"_s);
        QCOMPARE(tree.itemForGroup(child)->text(1), u"2/6 (1)"_s);

        GroupListItem *siblingRow = tree.itemForGroup(sibling);
        GroupListItem *parentRow = tree.itemForGroup(parent);
        // The number of refreshes spent on building the tree is not fixed by this test, so it
        // remembers the values here and later compares differences.
        const int siblingBefore = siblingRow->countRefreshes();
        const int parentBefore = parentRow->countRefreshes();
        // Painting reads what was worked out; it works nothing out again.
        for (int i = 0; i < 100; ++i)
            (void)parentRow->data(1, Qt::DisplayRole);
        QCOMPARE(parentRow->countRefreshes(), parentBefore);

        // A count of -1 leaves that number as it was: only Beta's unread count drops, from 5 to 0,
        // which takes the parent from 8 unread to 3 while total and flagged stay.
        grandchild->setCounts(-1, 0, -1);
        QCOMPARE(tree.itemForGroup(parent)->text(1), u"3/15 (1)*"_s);
        // One change: its own branch once, nothing beside it.
        QCOMPARE(parentRow->countRefreshes(), parentBefore + 1);
        QCOMPARE(siblingRow->countRefreshes(), siblingBefore);
    }

    // Covers which top-level rows exist, how rows are sorted below them, and which container a
    // group lands in. The accounts are declared before the tree, so the tree is destroyed first
    // and does not outlive them.
    void rowsAndContainers()
    {
        Account imap(7, Account::OnlineImap);
        imap.setName(u"Work IMAP"_s);
        Account other(8, Account::OnlineImap);
        other.setName(u"Home"_s);
        // A disabled account still gets its row; the state shows as "(offline)" after the name.
        other.setFlag(Account::Disabled, true);
        Group *inbox = makeGroup(u"Inbox"_s, Group::InboxType);
        makeGroup(u"Zeta"_s, Group::FolderType);
        makeGroup(u"alpha"_s, Group::FolderType);
        makeGroup(u"Waste"_s, Group::WasteBasketType);
        auto *imapParent = new Group(u"Lists"_s, Group::ImapFolderType, nullptr);
        // Parent and child are put in different accounts on purpose: the parent in Home, the child
        // in Work IMAP. A tree that followed the parent pointer alone would show the child below
        // the wrong account.
        imapParent->setAccountId(other.id());
        auto *imapChild = new Group(u"Lists/Qt"_s, Group::ImapFolderType, imapParent);
        imapChild->setAccountId(imap.id());
        // With "/" as the delimiter, the row for "Lists/Qt" shows only its last part, "Qt".
        imap.setHierarchyDelimiter(u"/"_s);

        GroupList tree(nullptr, false, false, nullptr, false);
        QCOMPARE(topLevelTexts(tree),
                 QStringList({u"Local folders"_s, u"Folders on Work IMAP"_s,
                              u"Folders on Home (offline)"_s}));
        // Inbox and Waste come before the ordinary folders whatever their names. The others are
        // sorted without regard to case: by character code "Zeta" would come before "alpha".
        QCOMPARE(childTexts(tree.localFoldersRow()),
                 QStringList({u"Inbox"_s, u"Waste"_s, u"alpha"_s, u"Zeta"_s}));
        // The Newsgroups row does not exist until there is a newsgroup to put in it. The group
        // made further down brings it into the tree that is already built.
        QCOMPARE(tree.newsgroupsRow(), nullptr);
        // Its parent belongs to another account: straight under its own.
        QCOMPARE(tree.itemForGroup(imapChild)->parent(), tree.itemForAccount(&imap));
        QCOMPARE(tree.itemForGroup(imapChild)->text(0), u"Qt"_s);
        QVERIFY(tree.itemForGroup(inbox)->flags() & Qt::ItemIsDragEnabled);
        QVERIFY(!(tree.localFoldersRow()->flags() & Qt::ItemIsDragEnabled));

        makeGroup(u"comp.lang.c"_s, Group::NewsgroupType);
        QVERIFY(tree.newsgroupsRow());
        QCOMPARE(topLevelTexts(tree).last(), u"Newsgroups"_s);
        makeGroup(u"Feed"_s, Group::FeedType);
        // Local folders, two accounts and Newsgroups make four, so the feed has added no top-level
        // row of its own.
        QCOMPARE(tree.topLevelItemCount(), 4);

        // Descending by name reverses the whole order.
        tree.sortItems(0, Qt::DescendingOrder);
        QCOMPARE(topLevelTexts(tree).first(), u"Newsgroups"_s);
    }

    // With a list of types, the tree takes in only groups of those types. The Local folders row
    // stays even though the inbox is filtered out and it has no children, while the account, which
    // has no matching group, gets no row. This tree has a single column and so shows no counts.
    void pickerTypeFilter()
    {
        makeGroup(u"Inbox"_s, Group::InboxType);
        makeGroup(u"comp.lang.c"_s, Group::NewsgroupType);
        Account imap(3, Account::OnlineImap);
        GroupList tree(QList<int>{Group::NewsgroupType}, true, true, nullptr, false);
        QCOMPARE(topLevelTexts(tree), QStringList({u"Local folders"_s, u"Newsgroups"_s}));
        QCOMPARE(tree.localFoldersRow()->childCount(), 0);
        QCOMPARE(childTexts(tree.newsgroupsRow()), QStringList(u"comp.lang.c"_s));
        QCOMPARE(tree.columnCount(), 1);
    }

    // In this mode a row's presence depends on counts, flags, descendants and open message lists.
    // Rows are destroyed and made anew as the counts change, so each check looks the row up again
    // and holds no pointer from before.
    void unreadGroupsMode()
    {
        setConfigBool(Cfg::HideReadGroups, true);
        Group *parent = makeGroup(u"Parent"_s, Group::FolderType, nullptr, 3, 0, 0);
        Group *child = makeGroup(u"Child"_s, Group::FolderType, parent, 3, 1, 0);
        Group *read = makeGroup(u"Read"_s, Group::FolderType, nullptr, 3, 0, 0);
        // ListWhenAllRead alone would keep this folder listed, as it does for "Kept", which has 2
        // read messages. HideWhenEmpty takes precedence here because there are no messages at all.
        Group *empty = makeGroup(u"Empty"_s, Group::FolderType, nullptr, 0, 0, 0,
                                 Group::ListWhenAllRead | Group::HideWhenEmpty);
        Group *kept = makeGroup(u"Kept"_s, Group::FolderType, nullptr, 2, 0, 0,
                                Group::ListWhenAllRead);
        GroupList tree(nullptr, false, false, nullptr, false);
        QCOMPARE(tree.showMode(), int(GroupList::UnreadGroups));
        QVERIFY(tree.itemForGroup(parent)); // shown as its child's ancestor
        QVERIFY(tree.itemForGroup(child));
        QVERIFY(!tree.itemForGroup(read));
        QVERIFY(!tree.itemForGroup(empty));
        QVERIFY(tree.itemForGroup(kept));

        child->setCounts(-1, 0, -1);
        QVERIFY(!tree.itemForGroup(child));
        child->setCounts(-1, 2, -1);
        QVERIFY(tree.itemForGroup(child));
        QCOMPARE(tree.itemForGroup(child)->text(1), u"2/3"_s);

        // While a message list shows it, a folder read to the end stays.
        {
            // The viewer lives only inside this block. While it shows the group, dropping the
            // unread count to zero must not take the row away from under the reader.
            GroupViewer pane(nullptr, false, false, nullptr);
            QVERIFY(pane.setGroup(child, GroupViewer::AllMode, false));
            child->setCounts(-1, 0, -1);
            QVERIFY(tree.itemForGroup(child));
        }
        // Its next change, with no list showing it, takes the row away.
        child->notifyUpdated(0);
        QVERIFY(!tree.itemForGroup(child));

        // Switches the existing tree to showing all groups, which brings back the read and the
        // empty folder without building a new tree.
        tree.toggleAllGroups();
        QVERIFY(tree.itemForGroup(read));
        QVERIFY(tree.itemForGroup(empty));
    }

    // The same with stored messages read, unread again and arriving: the
    // store's own notices take rows away and bring them back, the unread
    // folder's ancestor with them.
    void unreadGroupsModeFollowsReading()
    {
        QVERIFY(startFreshStore());
        setConfigBool(Cfg::HideReadGroups, true);
        Group *parent = makeGroup(u"Parent"_s, Group::FolderType);
        Group *child = makeGroup(u"Child"_s, Group::FolderType, parent);
        Group *quiet = makeGroup(u"Quiet"_s, Group::FolderType);
        const int first = storeTestMessage(child, "first");
        const int second = storeTestMessage(child, "second");
        QVERIFY(first > 0 && second > 0);
        // Storing messages marks the folder as having new arrivals, which would put brackets round
        // the counts. Clearing the flag first lets the texts below be plain "2/2" and "1/2";
        // "Quiet" keeps its flag and so ends as "[1/1]".
        child->setFlag(Group::UnseenArrivals, false);
        GroupList tree(nullptr, false, false, nullptr, false);
        QCOMPARE(tree.itemForGroup(child)->text(1), u"2/2"_s);
        QVERIFY(tree.itemForGroup(parent));
        QVERIFY(!tree.itemForGroup(quiet));

        QVERIFY(child->setRead(first, true));
        QCOMPARE(tree.itemForGroup(child)->text(1), u"1/2"_s);
        QVERIFY(child->setRead(second, true));
        QVERIFY(!tree.itemForGroup(child));
        // The parent has no unread mail of its own and was listed only for its child, so it leaves
        // with it.
        QVERIFY(!tree.itemForGroup(parent));

        // Both rows have to be made again, and the child must end up below its parent and not at
        // the top level.
        QVERIFY(child->setRead(second, false));
        QVERIFY(tree.itemForGroup(child));
        QCOMPARE(tree.itemForGroup(child)->parent(), tree.itemForGroup(parent));
        QCOMPARE(tree.itemForGroup(child)->text(1), u"1/2"_s);

        // A flagged message keeps a read folder listed.
        QVERIFY(child->setRead(second, true));
        QVERIFY(!tree.itemForGroup(child));
        QVERIFY(child->setFlagged(first, true));
        QVERIFY(tree.itemForGroup(child));
        QCOMPARE(tree.itemForGroup(child)->text(1), u"0/2 (1)"_s);

        // New unread mail brings its folder in.
        QVERIFY(storeTestMessage(quiet, "arrived") > 0);
        QVERIFY(tree.itemForGroup(quiet));
        QCOMPARE(tree.itemForGroup(quiet)->text(1), u"[1/1]"_s);
    }

    // A read folder is faded only while it is expanded. Collapsed, it stands for its hidden
    // children too, and one of them has an unread message, so it keeps the normal colour.
    void fadingOfReadFolders()
    {
        Group *parent = makeGroup(u"Parent"_s, Group::FolderType, nullptr, 3, 0, 0);
        Group *child = makeGroup(u"Child"_s, Group::FolderType, parent, 3, 1, 0);
        GroupList tree(nullptr, false, false, nullptr, false);
        GroupListItem *parentRow = tree.itemForGroup(parent);
        parentRow->setExpanded(false);
        QCOMPARE(parentRow->foreground(0).color(), QColor(0, 0, 0));
        parentRow->setExpanded(true);
        QCOMPARE(parentRow->foreground(0).color(), QColor(100, 100, 100));
        QCOMPARE(tree.itemForGroup(child)->foreground(0).color(), QColor(0, 0, 0));

        setConfigBool(Cfg::FadeReadSpecific, true);
        setConfigInt(Cfg::ReadFadeColour, 0x123456);
        // Applies the changed settings to rows that exist already. The colour is given as
        // 0xRRGGBB, so 0x123456 is red 0x12, green 0x34, blue 0x56.
        recolourGroupLists();
        QCOMPARE(parentRow->foreground(1).color(), QColor(0x12, 0x34, 0x56));

        // Built with the picker's arguments, the tree shows the same read folder in the normal
        // colour although fading is switched on.
        GroupList picker(QList<int>(), true, true, nullptr, false);
        QCOMPARE(picker.itemForGroup(parent)->foreground(0).color(), QColor(0, 0, 0));
    }

    void storeChangesMoveRows()
    {
        Group *a = makeGroup(u"A"_s, Group::FolderType, nullptr, 2, 1, 0);
        Group *b = makeGroup(u"B"_s, Group::FolderType, nullptr, 4, 2, 0,
                             Group::IncludeChildCounts);
        Group *c = makeGroup(u"C"_s, Group::FolderType, a, 1, 1, 0);
        GroupList tree(nullptr, false, false, nullptr, false);
        // Moving A takes its child C along. B includes child counts, so it now adds B (4, 2), A
        // (2, 1) and C (1, 1) to 7 messages with 4 unread.
        QVERIFY(a->setParentGroup(b));
        QCOMPARE(tree.itemForGroup(a)->parent(), tree.itemForGroup(b));
        QCOMPARE(tree.itemForGroup(c)->parent(), tree.itemForGroup(a));
        QCOMPARE(tree.itemForGroup(b)->text(1), u"4/7*"_s);

        Group *made = makeGroup(u"Made"_s, Group::FolderType, c);
        QCOMPARE(tree.itemForGroup(made)->parent(), tree.itemForGroup(c));

        // The QPointer turns null when the group is destroyed, which proves that the object itself
        // is gone and not just its row. Afterwards c is no more than an old address, used as a key
        // for the lookup.
        QPointer<Group> gone = c;
        QVERIFY(Group::deleteGroup(c, false, false));
        QVERIFY(!gone);
        QVERIFY(!tree.itemForGroup(c));
        // Neither C nor "Made", which was below it, is left under A. B loses C's single unread
        // message and falls from 4/7 to 3/6.
        QCOMPARE(tree.itemForGroup(a)->childCount(), 0);
        QCOMPARE(tree.itemForGroup(b)->text(1), u"3/6*"_s);
    }

    // The counts follow the store's notices while they happen: a message
    // stored by a transfer, one deleted into the waste basket and one moved
    // into sent mail show in their rows at once, in a tree that shows only
    // folders with unread mail as in one that shows all.
    void countsFollowTheStore_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("hideRead");
        QTest::newRow("stored in the inbox") << u"store"_s << false;
        QTest::newRow("stored in the inbox, unread folders only") << u"store"_s << true;
        QTest::newRow("deleted into the waste basket") << u"delete"_s << false;
        QTest::newRow("moved into sent mail") << u"move"_s << false;
    }

    void countsFollowTheStore()
    {
        QFETCH(QString, change);
        QFETCH(bool, hideRead);
        QVERIFY(startFreshStore());
        setConfigBool(Cfg::HideReadGroups, hideRead);
        Group *inbox = Group::inbox();
        QVERIFY(inbox && Group::wasteBasket() && Group::sentMail());
        WindowStoreObserver windows;
        GroupList tree(nullptr, false, false, nullptr, false);
        const auto counts = [&tree](Group *group) {
            // A missing row is reported as a text of its own, so a failed comparison says what
            // went wrong and nothing reads through a null row.
            GroupListItem *row = tree.itemForGroup(group);
            // Only the numbers: arrival brackets and the child-total star
            // come and go with the group's flags.
            return row ? row->text(1).remove(u'[').remove(u']').remove(u'*') : u"no row"_s;
        };
        // In the data row with hideRead set, this also shows that the inbox keeps its row while it
        // has no messages.
        QCOMPARE(counts(inbox), u"0/0"_s);
        int last = 0;
        for (int i = 1; i <= 5; ++i) {
            last = storeTestMessage(inbox, "count-" + QByteArray::number(i));
            QVERIFY(last > 0);
            // Every %1 is replaced by the same number, so after the third message the expected
            // text is "3/3". The check is inside the loop because the row has to be right after
            // each message and not just at the end.
            QCOMPARE(counts(inbox), u"%1/%1"_s.arg(i));
        }
        if (change == u"delete"_s) {
            QVERIFY(inbox->deleteMessage(last, true));
            QCOMPARE(counts(inbox), u"4/4"_s);
            // A deleted message lies in the waste basket as read.
            QCOMPARE(counts(Group::wasteBasket()), u"0/1"_s);
        } else if (change == u"move"_s) {
            // Read before it is moved, the message leaves 4 unread of 5 behind. The move then
            // takes away only from the total, giving 4/4, and sent mail gets a read message, 0/1.
            QVERIFY(inbox->setRead(last, true));
            QCOMPARE(counts(inbox), u"4/5"_s);
            QVERIFY(inbox->copyMessage(last, Group::sentMail(), true) > 0);
            QCOMPARE(counts(inbox), u"4/4"_s);
            QCOMPARE(counts(Group::sentMail()), u"0/1"_s);
        }
    }

    // A transfer stores message after message: the row's numbers are right
    // after every one, while the view is told to repaint it only a few
    // times a second, the last change included.
    void repaintsAreThrottledNotWithheld()
    {
        QVERIFY(startFreshStore());
        Group *inbox = Group::inbox();
        GroupList tree(nullptr, false, false, nullptr, false);
        GroupListItem *row = tree.itemForGroup(inbox);
        QVERIFY(row);
        // A persistent index keeps pointing at the row's count cell even if rows are inserted or
        // moved while messages arrive.
        const QPersistentModelIndex index = tree.indexFromItem(row, 1);
        int repaints = 0;
        QString told; // the numbers when the view was last told
        connect(tree.model(), &QAbstractItemModel::dataChanged, &tree,
                [&](const QModelIndex &from, const QModelIndex &to) {
                    // A dataChanged signal covers a rectangle of cells. It counts as a repaint of
                    // this row only if it has the same parent and takes in both the row and column
                    // 1.
                    if (from.parent() == index.parent() && from.row() <= index.row()
                        && to.row() >= index.row() && from.column() <= 1 && to.column() >= 1) {
                        ++repaints;
                        told = row->text(1).remove(u'[').remove(u']');
                    }
                });
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 40; ++i) {
            QVERIFY(storeTestMessage(inbox, "burst-" + QByteArray::number(i)) > 0);
            QCOMPARE(row->text(1).remove(u'[').remove(u']'), u"%1/%1"_s.arg(i));
            // Runs the event loop between messages, so that a delayed repaint gets its chance to
            // happen during the burst.
            QTest::qWait(5);
        }
        const qint64 elapsed = clock.elapsed();
        // The limit grows with the time the burst really took, so a slow machine does not fail it.
        // If the interval were 250 ms, a burst of 1000 ms would allow 1000 / 250 + 2 = 6 repaints
        // for 40 messages.
        QVERIFY2(repaints >= 1 && repaints <= elapsed / GroupList::RepaintIntervalMs + 2,
                 qPrintable(u"%1 repaints in %2 ms"_s.arg(repaints).arg(elapsed)));
        // The last change may still be waiting when the loop ends. Once it has been told, no
        // further repaint may follow while nothing changes.
        QTRY_COMPARE_WITH_TIMEOUT(told, u"40/40"_s, 3 * GroupList::RepaintIntervalMs);
        const int settled = repaints;
        QTest::qWait(2 * GroupList::RepaintIntervalMs);
        QCOMPARE(repaints, settled);
    }

    // However narrow the pane, the "Messages" column stays whole beside
    // the names.
    void countsStayInViewInANarrowPane()
    {
        QVERIFY(startFreshStore());
        for (int i = 1; i <= 3; ++i)
            QVERIFY(storeTestMessage(Group::inbox(), "narrow-" + QByteArray::number(i)) > 0);
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.resize(200, 300);
        tree.show();
        // Column widths and cell rectangles mean something only after the window has been laid out
        // and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        GroupListItem *row = tree.itemForGroup(Group::inbox());
        QVERIFY(row);
        // The part of the count cell that lies within the row's own rectangle. If the two do not
        // overlap, the result is invalid and the next check fails.
        const QRect cell = tree.visualItemRect(row).intersected(
                tree.visualRect(tree.indexFromItem(row, 1)));
        QVERIFY(cell.isValid());
        QVERIFY2(cell.right() <= tree.viewport()->width(),
                 qPrintable(u"counts end at %1 of %2"_s.arg(cell.right())
                                    .arg(tree.viewport()->width())));
        QVERIFY(cell.width() >= tree.fontMetrics().horizontalAdvance(row->text(1)));

        // Counts that grow while the tree is shown widen their column.
        Group::inbox()->setCounts(123456, 123456, -1);
        const auto countsFit = [&tree, row] {
            const QRect cell = tree.visualRect(tree.indexFromItem(row, 1));
            return cell.right() <= tree.viewport()->width()
                    && cell.width() >= tree.fontMetrics().horizontalAdvance(row->text(1));
        };
        // The column is allowed to widen a little later than the text changes, so the check is
        // repeated for up to three repaint intervals.
        QTRY_VERIFY_WITH_TIMEOUT(countsFit(), 3 * GroupList::RepaintIntervalMs);
    }

    // Item text is drawn as it is, so the name must not be escaped there. Qt may take a tooltip
    // for rich text, so in the tooltip the same name has to be escaped.
    void namesAreShownAsPlainText()
    {
        Group *group = makeGroup(u"<b>bold</b> & co"_s, Group::FolderType);
        GroupList tree(nullptr, false, false, nullptr, false);
        GroupListItem *row = tree.itemForGroup(group);
        QCOMPARE(row->text(0), u"<b>bold</b> & co"_s);
        const QString tip = row->data(0, Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(u"&lt;b&gt;"_s), qPrintable(tip));
    }

    void inPlaceRename()
    {
        Group *group = makeGroup(u"Old"_s, Group::FolderType);
        Group *other = makeGroup(u"Taken"_s, Group::FolderType);
        GroupList tree(nullptr, false, false, nullptr, false);
        GroupListItem *row = tree.itemForGroup(group);
        QVERIFY(row->flags() & Qt::ItemIsEditable);
        // Writing the edit role is what the tree's editor does when the user finishes typing, so
        // this takes the same way into the store without opening an editor.
        row->setData(0, Qt::EditRole, u"New"_s);
        QCOMPARE(group->name(), u"New"_s);
        QCOMPARE(row->text(0), u"New"_s);
        // Refused by the store: the name stays.
        row->setData(0, Qt::EditRole, other->name());
        QCOMPARE(group->name(), u"New"_s);
    }

    void accountRowsFollowAccounts()
    {
        GroupList tree(nullptr, false, false, nullptr, false);
        auto account = std::make_unique<Account>(5, Account::OnlineImap);
        account->setName(u"Later"_s);
        // The account is made after the tree, and this static call gives it a row in every
        // existing tree. From then on the row follows the account by itself: disabling it changes
        // the text at once.
        GroupList::addAccountToAll(account.get());
        QVERIFY(tree.itemForAccount(account.get()));
        account->setFlag(Account::Disabled, true);
        QCOMPARE(tree.itemForAccount(account.get())->text(0), u"Folders on Later (offline)"_s);
        // The address is kept because the unique_ptr is empty after reset(). It serves only as a
        // key, to show that destroying the account removed its row.
        const Account *key = account.get();
        account.reset();
        QVERIFY(!tree.itemForAccount(key));
    }

private:
    // The windows' side of the store, as the start-up installs it: new
    // groups reach every folder tree through it.
    WindowStoreObserver m_observer;
};

QUILLOMAR_TEST_MAIN(TestGroupList)
#include "tst_GroupList.moc"
