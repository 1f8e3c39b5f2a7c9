/*
 * Checks what a Group works out from its name, type, parent and account: display names, place in
 * the tree, ancestry, default columns and sort letter, icon, and the parent an IMAP path gives it.
 * Groups are found again through a program-wide registry without being handed to it by the tests,
 * so every test starts from an empty store. Tests on server folders first give the account a
 * hierarchy delimiter, then create the folders, then call the free function reparentImapFolders(),
 * which sets the parent links that the later checks read.
 */
#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupNaming.h"
#include "store/GroupRegistry.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/IconRegistry.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps the order of the groups, so comparing the result also checks sorting. Groups of the same
// name look alike here and need a comparison by pointer.
QStringList names(const QList<Group *> &groups)
{
    QStringList list;
    for (const Group *group : groups)
        list.append(group->name());
    return list;
}

} // namespace

// Group types are passed as bare numbers; the row names in defaultColumnsAndSort_data() tell which
// kind most of them are.
class TestGroupNaming : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row, so the groups of one
    // row are not met by the next.
    void init() { startEmptyStore(); }
    // init() clears only ahead of a test, so what the last one leaves is cleared here.
    void cleanupTestCase() { startEmptyStore(); }

    // The first flag of displayName() asks for the short name, the second puts the parent's name
    // in front. With false and true, the folder's own part keeps its whole path, which gives
    // "Lists / Lists.work".
    void imapDisplayNames()
    {
        Account account(1, Account::OnlineImap);
        account.setHierarchyDelimiter(QStringLiteral("."));
        Group *inbox = Group::findOrCreate(QStringLiteral("INBOX"), 81, &account, true, false);
        Group *lists = Group::findOrCreate(QStringLiteral("Lists"), 81, &account, true, false);
        // The dot makes this a child of Lists, but only once reparentImapFolders() has run; the
        // parent id and the " / " names below depend on that link.
        Group *work = Group::findOrCreate(QStringLiteral("Lists.work"), 81, &account, true, false);
        ::reparentImapFolders(false);

        QCOMPARE(inbox->displayName(true, false), QStringLiteral("Inbox"));
        QCOMPARE(inbox->displayName(false, false), QStringLiteral("INBOX"));
        QCOMPARE(work->displayName(true, false), QStringLiteral("work"));
        QCOMPARE(work->displayName(false, false), QStringLiteral("Lists.work"));
        QCOMPARE(work->parentId(), lists->id());
        QCOMPARE(work->displayName(true, true), QStringLiteral("Lists / work"));
        QCOMPARE(work->displayName(false, true), QStringLiteral("Lists / Lists.work"));

        // Before the server named a delimiter, the path is the name.
        account.setHierarchyDelimiter(QString());
        // The delimiter is read from the account at each call, so a change shows at once without
        // reparenting.
        QCOMPARE(work->displayName(true, false), QStringLiteral("Lists.work"));
        // The delimiter search is case-sensitive and takes the last one.
        account.setHierarchyDelimiter(QStringLiteral("X"));
        // Capital X stands at positions 1 and 4. Cutting after the last leaves "c"; cutting after
        // the first would leave "bxXc".
        work->setName(QStringLiteral("aXbxXc"));
        QCOMPARE(work->displayName(true, false), QStringLiteral("c"));
    }

    // The list is never handed to the folder: constructing it with the folder's id is enough for
    // the short name to become the list's. The plain name stays the folder's own.
    void mailingListDisplayName()
    {
        Group *folder = new Group(QStringLiteral("announce-list"), 65, nullptr);
        MailingList list(QStringLiteral("Announcements"), folder->id());
        QCOMPARE(folder->displayName(true, false), QStringLiteral("Announcements"));
        QCOMPARE(folder->displayName(false, false), QStringLiteral("announce-list"));
    }

    // The groups are created out of order on purpose, with two named Alpha that differ in type and
    // children that sort differently by case.
    void treeOrder()
    {
        Group *charlie = new Group(QStringLiteral("Charlie"), 65, nullptr);
        Group *alphaFolder = new Group(QStringLiteral("Alpha"), 65, nullptr);
        Group *alphaMailbox = new Group(QStringLiteral("Alpha"), 2, nullptr);
        Group *inbox = new Group(QStringLiteral("Inbox"), 1, nullptr);
        Group *childB = new Group(QStringLiteral("b child"), 65, alphaFolder);
        Group *childA = new Group(QStringLiteral("A child"), 65, alphaFolder);
        Group *grandchild = new Group(QStringLiteral("deep"), 65, childB);
        Group *beta = new Group(QStringLiteral("beta"), 65, nullptr);

        // Inbox and mailbox come before the folders, whatever their names. Each folder is followed
        // by its whole subtree, and siblings ignore case: "beta" precedes "Charlie", though a
        // capital C has the lower character code.
        QCOMPARE(names(allGroups(true)),
                 QStringList({QStringLiteral("Inbox"), QStringLiteral("Alpha"),
                              QStringLiteral("Alpha"), QStringLiteral("A child"),
                              QStringLiteral("b child"), QStringLiteral("deep"),
                              QStringLiteral("beta"), QStringLiteral("Charlie")}));
        // The name list cannot tell the two Alphas apart; the pointers show that the mailbox comes
        // first.
        QCOMPARE(Group::registry().at(1), alphaMailbox);
        QCOMPARE(Group::registry().at(2), alphaFolder);

        // Own names would put "deep" after "beta". The result is negative because the top-level
        // ancestors decide, and Alpha comes before beta.
        QVERIFY(Group::compareInTree(grandchild, beta) < 0);
        QVERIFY(Group::compareInTree(beta, grandchild) > 0);
        QVERIFY(Group::compareInTree(alphaFolder, grandchild) < 0);
        QVERIFY(Group::compareInTree(grandchild, alphaFolder) > 0);
        QVERIFY(Group::compareInTree(childA, grandchild) < 0);
        QCOMPARE(Group::compareInTree(charlie, charlie), 0);
        QVERIFY(groupLessThan(inbox, charlie));

        QVERIFY(alphaMailbox->compare(alphaFolder, true) < 0);
        QVERIFY(alphaFolder->compare(beta, true) < 0);
        QVERIFY(charlie->compare(beta, true) > 0); // lower-cased names
        QCOMPARE(alphaFolder->compare(alphaFolder, false), 0);
    }

    // isDescendantOf() is strict, so a group is not its own descendant, while isInWasteBasket()
    // also holds for the basket itself and at any depth shown here.
    void ancestry()
    {
        Group *waste = new Group(QStringLiteral("Waste basket"), 33, nullptr);
        Group *deleted = new Group(QStringLiteral("Deleted"), 65, waste);
        Group *below = new Group(QStringLiteral("Below"), 65, deleted);
        Group *other = new Group(QStringLiteral("Other"), 65, nullptr);
        QVERIFY(below->isDescendantOf(waste));
        QVERIFY(below->isDescendantOf(deleted));
        QVERIFY(!waste->isDescendantOf(below));
        QVERIFY(!below->isDescendantOf(below));
        QVERIFY(below->isInWasteBasket());
        QVERIFY(waste->isInWasteBasket());
        QVERIFY(!other->isInWasteBasket());
    }

    // In each row the sort letter is the lower case of a letter in the columns;
    // sortLetterNeedsItsColumn() shows what happens without that column.
    void defaultColumnsAndSort_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("sort");
        QTest::newRow("inbox") << 1 << QStringLiteral("SFR") << QStringLiteral("r");
        QTest::newRow("mailbox") << 2 << QStringLiteral("SFR") << QStringLiteral("r");
        QTest::newRow("junk") << 74 << QStringLiteral("SFR") << QStringLiteral("r");
        QTest::newRow("IMAP mailbox") << 80 << QStringLiteral("SFR") << QStringLiteral("r");
        QTest::newRow("outbox") << 17 << QStringLiteral("S150TDA") << QStringLiteral("d");
        QTest::newRow("sent mail") << 25 << QStringLiteral("STD") << QStringLiteral("d");
        QTest::newRow("drafts") << 49 << QStringLiteral("STD") << QStringLiteral("d");
        QTest::newRow("sent news") << 26 << QStringLiteral("SND") << QStringLiteral("d");
        QTest::newRow("feed") << 113 << QStringLiteral("SD") << QStringLiteral("d");
        QTest::newRow("folder") << 65 << QStringLiteral("SFD") << QStringLiteral("d");
        QTest::newRow("newsgroup") << 97 << QStringLiteral("SFD") << QStringLiteral("d");
        QTest::newRow("waste basket") << 33 << QStringLiteral("SFD") << QStringLiteral("d");
    }

    void defaultColumnsAndSort()
    {
        QFETCH(int, type);
        QFETCH(QString, columns);
        QFETCH(QString, sort);
        // Nothing is set on this group, so columns() and sortOrder() must fall back to the
        // defaults.
        Group *group = new Group(QStringLiteral("G"), type, nullptr);
        QCOMPARE(group->defaultColumns(), columns);
        QCOMPARE(group->columns(), columns);
        QCOMPARE(group->defaultSortLetter(), sort);
        QCOMPARE(group->sortOrder(), sort);
    }

    void sortLetterNeedsItsColumn()
    {
        Group *inbox = new Group(QStringLiteral("Inbox"), 1, nullptr);
        QSignalSpy changed(inbox, &Group::groupColumnsChanged);
        inbox->setColumns(QStringLiteral("SFD"));
        QCOMPARE(changed.size(), 1);
        // An inbox sorts by "r", which needs the R column. Without it the letter is empty and does
        // not fall back to "d"; it returns once R is back.
        QCOMPARE(inbox->defaultSortLetter(), QString());
        QCOMPARE(inbox->sortOrder(), QString());
        inbox->setColumns(QStringLiteral("SFR"));
        QCOMPARE(inbox->defaultSortLetter(), QStringLiteral("r"));
        inbox->setSortOrder(QStringLiteral("S"));
        QCOMPARE(inbox->sortOrder(), QStringLiteral("S"));
        // Two setColumns() calls and one setSortOrder() make three: a new sort order is announced
        // by the same signal.
        QCOMPARE(changed.size(), 3);
    }

    void icons()
    {
        const QSize size(16, 16);
        QCOMPARE(groupTypePixmap(88, size), namedPixmap(QStringLiteral("list"), size));
        QCOMPARE(groupTypePixmap(1, size), namedPixmap(QStringLiteral("mbox"), size));
        QCOMPARE(groupTypePixmap(74, size), namedPixmap(QStringLiteral("folder"), size));
        QCOMPARE(groupTypePixmap(113, size), namedPixmap(QStringLiteral("rss"), size));
        // A type without an icon gives a null pointer, and a null QIcon from groupTypeIcon().
        QCOMPARE(groupTypePixmap(3, size), nullptr);
        QVERIFY(groupTypeIcon(3, false).isNull());

        Group *folder = new Group(QStringLiteral("list-folder"), 65, nullptr);
        MailingList list(QStringLiteral("List"), folder->id());
        // With false the mailing list tied to the folder's id decides the icon; with true only the
        // folder's type counts.
        QCOMPARE(folder->pixmap(false, size), namedPixmap(QStringLiteral("list"), size));
        QCOMPARE(folder->pixmap(true, size), namedPixmap(QStringLiteral("folder"), size));
    }

    void reparentImapFolders_data()
    {
        QTest::addColumn<bool>("emitSignals");
        QTest::newRow("quiet") << false;
        QTest::newRow("with signals") << true;
    }

    // This slot hides the free function of the same name, so calls inside the class need the
    // leading "::".
    void reparentImapFolders()
    {
        QFETCH(bool, emitSignals);
        Account account(1, Account::OnlineImap);
        Account otherAccount(2, Account::OnlineImap);
        account.setHierarchyDelimiter(QStringLiteral("/"));
        otherAccount.setHierarchyDelimiter(QStringLiteral("/"));
        Group *top = Group::findOrCreate(QStringLiteral("a"), 81, &account, true, false);
        // There is no "a/b", so the nearest existing ancestor, "a", must become the parent.
        Group *deep = Group::findOrCreate(QStringLiteral("a/b/c"), 81, &account, true, false);
        // Its parent path "x" exists only in the other account, which must not count, so the
        // parent id stays 0.
        Group *foreign = Group::findOrCreate(QStringLiteral("x/y"), 81, &account, true, false);
        Group::findOrCreate(QStringLiteral("x"), 81, &otherAccount, true, false);
        // Local folders named like server paths: the parent given at construction must survive.
        Group *local = new Group(QStringLiteral("a"), 65, nullptr);
        Group *localChild = new Group(QStringLiteral("a/z"), 65, local);
        QSignalSpy deepMoved(deep, &Group::groupReparented);
        // Cleared after all groups exist, so that a dirty flag seen later comes from the
        // reparenting alone.
        Group::setCatalogueDirty(false);

        ::reparentImapFolders(emitSignals);
        QCOMPARE(deep->parentId(), top->id());
        QCOMPARE(foreign->parentId(), 0);
        QCOMPARE(localChild->parentId(), local->id());
        QVERIFY(Group::isCatalogueDirty());
        // The link and the dirty flag are the same in both rows; only the signal depends on the
        // argument.
        QCOMPARE(deepMoved.size(), emitSignals ? 1 : 0);

        // Unchanged links stay quiet and clean.
        Group::setCatalogueDirty(false);
        ::reparentImapFolders(true);
        QVERIFY(!Group::isCatalogueDirty());
        // In the quiet row the count stays 0 although signals are now allowed, since the link was
        // already right.
        QCOMPARE(deepMoved.size(), emitSignals ? 1 : 0);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it.
QUILLOMAR_TEST_MAIN(TestGroupNaming)
#include "tst_GroupNaming.moc"
