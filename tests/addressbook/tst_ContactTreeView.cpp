/*
 * Exercises the contact tree in its two forms, the managing window and the picker, against a
 * global book of contacts. A test fills the book, opens trees on it and compares rows, parents and
 * texts with what the book holds. Entries made while a tree is open reach it through notices, and
 * entries made earlier are read when it opens, so the order of these two steps decides which path
 * is tested. Drops, moves and copies start from the selected rows. The book and the sort setting
 * outlive a test, so both are reset before the next one.
 */
#include "addressbook/ContactTreeView.h"

#include "accounts/MailingList.h"
#include "contacts/Contact.h"
#include "app/Config.h"
#include "app/OwnMimeData.h"

#include "support/TestEnvironment.h"

#include <QHeaderView>
#include <QMimeData>
#include <QtTest>

#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The rows of a tree as indented "text|address" lines in tree order, roots
// included, so a test reads the whole shape at once.
QStringList shape(const ContactTreeView &tree)
{
    // The walk is a std::function because a lambda held in auto could not call itself by name.
    // Each level adds two spaces, so an entry in a folder under a root starts with four.
    QStringList lines;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *row, int depth) {
        QString line = QString(depth * 2, u' ') + row->text(0);
        // A row without second-column text gets no separator, so a root reads as just its name.
        if (!row->text(1).isEmpty())
            line += u'|' + row->text(1);
        lines.append(line);
        for (int i = 0; i < row->childCount(); ++i)
            walk(row->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), 0);
    return lines;
}

// The rows of a tree under one root, by first-column text.
QStringList under(ContactManagerListItem *row)
{
    // Only direct children are listed. What lies inside a folder below this row does not show up
    // here.
    QStringList texts;
    for (int i = 0; i < row->childCount(); ++i)
        texts.append(row->child(i)->text(0));
    return texts;
}

// The new entry enters the global book by being constructed, so callers may ignore the returned
// pointer. Nothing here deletes it; init() empties the book. With a folder given, the entry is
// made first and moved afterwards, so a tree that is already open has to follow the move too.
Contact *person(const QString &name, const QString &address, Contact *folder = nullptr,
                bool automatic = false)
{
    auto *entry = new Contact(name, address, QString(), automatic);
    if (folder)
        entry->setParent(folder, false);
    return entry;
}

// The constructor taking only a name makes a folder, while the one taking a quint32 id makes a
// shared entry that shows the entry with that id.
Contact *folder(const QString &name, Contact *into = nullptr)
{
    auto *entry = new Contact(name);
    if (into)
        entry->setParent(into, false);
    return entry;
}

// An entry with its fields as stored: names apart, no alias.
Contact *entry(const QString &name, const QString &surname, const QString &org,
               quint32 flags = 0, Contact *into = nullptr)
{
    return new Contact(0, QString(), name, surname, u"%1@example.org"_s.arg(name + surname), org,
                       QString(), flags, QString(), {}, {}, QString(), QString(), QString(),
                       into ? into->id() : 0, QDate(), QString());
}

// FoldersAndShares contains the ten people of PeopleAtTheRoot as well, so its rows mix plain
// people with everything else.
enum Book { PeopleAtTheRoot, FoldersAndShares };

// Books for comparing the two ways a tree is built: names in and out of
// ASCII and of letter case, without surname (the last word of the name or
// of the organisation stands in), equal keys, folders in folders, entries
// filed in them, automatic and shared entries. The picker's mailing lists
// come back to be kept alive.
std::vector<std::unique_ptr<MailingList>> makeBook(Book book)
{
    // Three people share the surname adams in different letter case, so their order has to come
    // from the first name and then from the rule for ties.
    entry(u"Zoe"_s, u"adams"_s, QString());
    entry(u"amy"_s, u"Adams"_s, QString());
    entry(u"Amy"_s, u"adams"_s, u"Twin"_s); // the same keys as the one before
    entry(u"Mary Ann"_s, QString(), QString());
    entry(QString(), QString(), u"Example Ltd"_s);
    entry(u"Émile"_s, u"Zola"_s, QString());
    entry(u"Åsa"_s, u"Berg"_s, QString());
    entry(u"Ÿves"_s, QString(), QString());
    entry(u"Bob"_s, u"Ärlig"_s, QString());
    entry(u"Cher"_s, QString(), QString())->setAlias(u"c"_s);
    std::vector<std::unique_ptr<MailingList>> lists;
    if (book == PeopleAtTheRoot)
        return lists;

    // Folder names also vary in letter case, and one equals a surname used above, so folders and
    // people with like names meet under the same root.
    Contact *friends = entry(u"Friends"_s, QString(), QString(), Contact::Folder);
    Contact *close = entry(u"close"_s, QString(), QString(), Contact::Folder, friends);
    Contact *work = entry(u"Adams"_s, QString(), QString(), Contact::Folder);
    Contact *kim = entry(u"Kim"_s, u"Lee"_s, QString(), 0, friends);
    // These two have equal names apart from letter case and sit two folders deep, which tests ties
    // below the top level as well.
    entry(u"al"_s, u"Lee"_s, QString(), 0, close);
    entry(u"Al"_s, u"lee"_s, u"Twin"_s, 0, close);
    // An automatic entry without a folder belongs under the automatic root. The next one is
    // automatic too but is filed in a folder, and there the folder decides.
    entry(u"Pat"_s, u"Ng"_s, QString(), Contact::Automatic);
    entry(u"Ann"_s, u"Auto"_s, QString(), Contact::Automatic, work);
    Contact *shown = entry(u"Sue"_s, u"Shared"_s, QString(), 0, work);
    // Two shared entries of one original give two rows that show the same person, so only the tie
    // rule can order them.
    new Contact(shown->id());
    new Contact(shown->id());
    new Contact(kim->id());
    new Contact(quint32(987654)); // shows an entry that is gone
    // The list named Silent has no address and must get no row in the picker. The others mix
    // letter case and a non-ASCII first letter to test the order.
    for (const auto &[name, address] :
         {std::pair{u"Zeta"_s, u"zeta@lists.example.org"_s}, {u"Dev"_s, u"dev@lists.example.org"_s},
          {u"Ökonomie"_s, u"oek@lists.example.org"_s}, {u"Silent"_s, QString()},
          {u"announce"_s, u"news@lists.example.org"_s}}) {
        lists.push_back(std::make_unique<MailingList>(0, name, address, QString(), QString(),
                                                      nullptr, 0, 0, QString()));
    }
    return lists;
}

// The rows are copied one by one because a QList of a derived pointer type does not convert to a
// QList of the base pointer type. The caller owns the data that mimeData returns, hence the
// unique_ptr.
std::unique_ptr<QMimeData> dragOf(ContactTreeView &tree)
{
    QList<QTreeWidgetItem *> rows;
    for (ContactManagerListItem *row : tree.selectedRows())
        rows.append(row);
    return std::unique_ptr<QMimeData>(tree.mimeData(rows));
}

// Clearing first makes the selection exactly the given entries. Each of them must already have a
// row in the tree, as the result of findItem is used directly.
void select(ContactTreeView &tree, const QList<Contact *> &entries)
{
    tree.clearSelection();
    for (Contact *entry : entries)
        tree.findItem(entry)->setSelected(true);
}

} // namespace

// Trees live inside a single test, while the book is global. Slots ending in _data fill the table
// for the slot of the same name, which then runs once per row.
class TestContactTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The configuration is loaded once, before any test writes a setting to it.
        QVERIFY(loadConfig(false));
        installContactTreeMailingListNotices();
    }
    void init()
    {
        // Qt Test calls init() before every test and every data row. The sort setting is put back
        // because some rows switch it to first names, and that would otherwise carry over into
        // later tests.
        Contact::clearAll();
        setConfigBool(Cfg::SortByFirstName, false);
    }

    void emptyBookShowsTheRoots()
    {
        // The second constructor argument selects picker mode. A picker has a root for mailing
        // lists, shows one column and takes no part in drag and drop; the manager has two columns
        // and allows it.
        ContactTreeView manager(nullptr, false);
        ContactTreeView picker(nullptr, true);
        QCOMPARE(shape(manager),
                 (QStringList{u"Your contacts"_s, u"Automatically created contacts"_s}));
        QCOMPARE(shape(picker), (QStringList{u"Your contacts"_s, u"Mailing lists"_s,
                                             u"Automatically created contacts"_s}));
        QVERIFY(manager.yourContactsItem()->isExpanded());
        QVERIFY(!manager.automaticItem()->isExpanded());
        QVERIFY(manager.isDragDropEnabled());
        QVERIFY(!picker.isDragDropEnabled());
        QCOMPARE(manager.columnCount(), 2);
        QCOMPARE(picker.columnCount(), 1);
    }

    void buildsFoldersAndRoots()
    {
        Contact *friends = folder(u"Friends"_s);
        person(u"Zoe Able"_s, u"zoe@example.org"_s, friends);
        person(u"Ann Baker"_s, u"ann@example.org"_s);
        // Being automatic and in no folder, this entry goes under the automatic root. The shared
        // entry made from it below is not automatic itself, so the same person also appears under
        // "Your contacts".
        auto *bot = person(u"Bot Auto"_s, u"bot@example.org"_s, nullptr, true);
        // An automatic entry inside a folder stays in the folder.
        person(u"Cy Auto"_s, u"cy@example.org"_s, nullptr, true)->setParent(friends, false);
        new Contact(bot->id()); // shared
        auto *aliased = person(u"Di Dee"_s, u"di@example.org"_s);
        aliased->setAlias(u"dd"_s);
        // Without a name the row shows the organisation, and the entry sorts by the last word of
        // it, here Ltd.
        Contact *orgOnly = person(QString(), u"desk@example.org"_s);
        orgOnly->setOrg(u"Example Ltd"_s);

        ContactTreeView tree(nullptr, false);
        // The folder comes before the people although F sorts after A. The people follow by
        // surname: Auto, Baker, Dee, Ltd. Inside the folder Able comes before Auto. The alias is
        // added in brackets after the name.
        QCOMPARE(shape(tree), (QStringList{
                                      u"Your contacts"_s,
                                      u"  Friends"_s,
                                      u"    Zoe Able|zoe@example.org"_s,
                                      u"    Cy Auto|cy@example.org"_s,
                                      u"  Bot Auto|bot@example.org"_s,
                                      u"  Ann Baker|ann@example.org"_s,
                                      u"  Di Dee (dd)|di@example.org"_s,
                                      u"  Example Ltd|desk@example.org"_s,
                                      u"Automatically created contacts"_s,
                                      u"  Bot Auto|bot@example.org"_s,
                              }));
    }

    // Sorting keeps the roots in their fixed order and people by surname
    // (by first name when asked).
    void sortsRootsAndPeople_data()
    {
        QTest::addColumn<bool>("byFirstName");
        QTest::addColumn<QStringList>("people");
        // The two names are chosen so that each setting gives the opposite order: Adams before
        // Brown by surname, Amy before Zed by first name.
        QTest::newRow("by surname") << false << QStringList{u"Zed Adams"_s, u"Amy Brown"_s};
        QTest::newRow("by first name") << true << QStringList{u"Amy Brown"_s, u"Zed Adams"_s};
    }
    void sortsRootsAndPeople()
    {
        QFETCH(bool, byFirstName);
        QFETCH(QStringList, people);
        // The setting has to be in place before the tree is opened, because the rows are put in
        // order while it is built.
        setConfigBool(Cfg::SortByFirstName, byFirstName);
        person(u"Amy Brown"_s, u"amy@example.org"_s);
        person(u"Zed Adams"_s, u"zed@example.org"_s);
        ContactTreeView tree(nullptr, true);
        // Sorted by text, the automatic root would come first. It must stay last, at index 2 in a
        // picker, where the mailing lists root takes index 1.
        QCOMPARE(tree.topLevelItem(0)->text(0), u"Your contacts"_s);
        QCOMPARE(tree.topLevelItem(2)->text(0), u"Automatically created contacts"_s);
        QCOMPARE(under(tree.yourContactsItem()), people);
    }

    // A tree opened on a book puts each parent's rows in order itself,
    // with keys taken once per entry, instead of leaving it to the view's
    // sort: it must come out as a tree that was open while the book was
    // made, whose rows came one by one through the notices and were sorted
    // by the view, and sorting it again by the view must move nothing.
    void openedTreeMatchesTreeBuiltRowByRow_data()
    {
        // The book travels as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("book");
        QTest::addColumn<bool>("pickerMode");
        QTest::addColumn<bool>("byFirstName");
        QTest::newRow("people at the root") << int(PeopleAtTheRoot) << false << false;
        QTest::newRow("people at the root, by first name")
                << int(PeopleAtTheRoot) << false << true;
        QTest::newRow("folders, automatic and shared entries")
                << int(FoldersAndShares) << false << false;
        QTest::newRow("folders, automatic and shared entries, by first name")
                << int(FoldersAndShares) << false << true;
        QTest::newRow("picker with mailing lists") << int(FoldersAndShares) << true << false;
    }

    void openedTreeMatchesTreeBuiltRowByRow()
    {
        QFETCH(int, book);
        QFETCH(bool, pickerMode);
        QFETCH(bool, byFirstName);
        setConfigBool(Cfg::SortByFirstName, byFirstName);
        // The order of these three steps is the test itself. This tree is open before the book is
        // filled and gets every row by notice; the one named opened finds the book complete.
        ContactTreeView followed(nullptr, pickerMode);
        // The lists are held until the end of the test, since destroying a MailingList takes its
        // row out of the open pickers.
        const auto lists = makeBook(Book(book));
        ContactTreeView opened(nullptr, pickerMode);
        // Every entry has one row, including the shared entry whose original does not exist. Rows
        // of mailing lists are not counted, so the same check holds for the picker.
        QCOMPARE(opened.contactRowCount(), int(Contact::all().size()));
        QCOMPARE(shape(opened), shape(followed));
        // Letter case is ignored, so announce comes before Dev, while Ö sorts after Z. Silent is
        // absent because it has no address.
        if (pickerMode)
            QCOMPARE(under(opened.mailingListsItem()),
                     (QStringList{u"announce"_s, u"Dev"_s, u"Zeta"_s, u"Ökonomie"_s}));

        const QStringList built = shape(opened);
        // Sorting must be switched on in the view, by the first column and ascending, or rows that
        // arrive later would not be placed in order.
        QVERIFY(opened.isSortingEnabled());
        QCOMPARE(opened.header()->sortIndicatorSection(), 0);
        QCOMPARE(opened.header()->sortIndicatorOrder(), Qt::AscendingOrder);
        // Sorting once more must find nothing to do, even among equal keys. A difference would
        // mean that the order made at opening and the view's own comparison disagree.
        opened.sortItems(0, Qt::AscendingOrder);
        QCOMPARE(shape(opened), built);

        // Rows still come in sorted among them.
        person(u"Aaron Aardvark"_s, u"aaron@example.org"_s);
        person(u"Zack Zz"_s, u"zack@example.org"_s);
        QCOMPARE(shape(opened), shape(followed));
        // Without this check the comparison above would also pass if both trees had missed the two
        // new rows.
        QVERIFY(shape(opened) != built);
    }

    // A window and two pickers all follow every notice; a closed tree is
    // left out and the others still follow.
    void noticesReachEveryOpenTree()
    {
        ContactTreeView manager(nullptr, false);
        ContactTreeView picker(nullptr, true);
        // This picker is on the heap so that it can be closed in the middle of the test.
        auto second = std::make_unique<ContactTreeView>(nullptr, true);
        // The list holds plain pointers, and the last one dangles once the second picker is reset.
        // Loops over trees must therefore stay above that point.
        const QList<ContactTreeView *> trees{&manager, &picker, second.get()};

        Contact *outer = folder(u"Outer"_s);
        Contact *inner = folder(u"Inner"_s, outer);
        Contact *ann = person(u"Ann Lee"_s, u"ann@example.org"_s, inner);
        for (ContactTreeView *tree : trees) {
            QCOMPARE(tree->findItem(ann)->parent(), tree->findItem(inner));
            QCOMPARE(tree->findItem(inner)->parent(), tree->findItem(outer));
        }

        // The notice is sent by hand after the setter, and the rows are read only then. The name
        // given as one string had been split, so replacing the surname Lee gives Ann Moss.
        ann->setSurname(u"Moss"_s);
        ContactListView::contactChanged(ann);
        for (ContactTreeView *tree : trees)
            QCOMPARE(tree->findItem(ann)->text(0), u"Ann Moss"_s);

        // Moving a folder takes its whole subtree along.
        Contact *target = folder(u"Target"_s);
        // Only the folder gets a new parent. Ann's stored parent stays the same, yet her row has
        // to travel with the folder's row and leave Outer empty.
        inner->setParent(target, false);
        for (ContactTreeView *tree : trees) {
            QCOMPARE(tree->findItem(inner)->parent(), tree->findItem(target));
            QCOMPARE(tree->findItem(ann)->parent(), tree->findItem(inner));
            QCOMPARE(tree->findItem(outer)->childCount(), 0);
        }

        auto list = std::make_unique<MailingList>(0, u"Dev"_s, u"dev@lists.example.org"_s,
                                                  QString(), QString(), nullptr, 0, 0, QString());
        auto silent = std::make_unique<MailingList>(0, u"Quiet"_s, QString(), QString(),
                                                    QString(), nullptr, 0, 0, QString());
        // The manager has no root for mailing lists, so looking one up there yields null.
        QVERIFY(!manager.findItem(list.get()));
        for (ContactTreeView *tree : {&picker, second.get()}) {
            QCOMPARE(under(tree->mailingListsItem()), QStringList{u"Dev"_s});
            QVERIFY(!tree->findItem(silent.get()));
        }

        second.reset();
        Contact *late = person(u"Late Comer"_s, u"late@example.org"_s);
        QVERIFY(manager.findItem(late));
        QVERIFY(picker.findItem(late));

        // Destroying the list object is enough to take its row away; no separate call is made.
        list.reset();
        QVERIFY(picker.mailingListsItem()->childCount() == 0);

        // The id is copied first, because the entry must not be touched after deleteContact. The
        // lookup by id then shows that the row is gone.
        const quint32 innerId = inner->id();
        deleteContact(inner);
        // The folder's children move up into its own folder.
        QVERIFY(!manager.findItem(innerId));
        QCOMPARE(manager.findItem(ann)->parent(), manager.findItem(target));
        const quint32 annId = ann->id();
        deleteContact(ann);
        QVERIFY(!manager.findItem(annId));
        QVERIFY(!picker.findItem(annId));
        QCOMPARE(manager.findItem(target)->childCount(), 0);
    }

    // A book whose stored parent ids form a loop still opens: the walk up
    // stops, and every entry of the loop gets exactly one row.
    void parentCycleStopsRowBuilding()
    {
        // This uses the constructor for stored entries, which accepts any id and parent id, even a
        // parent that does not exist yet. The loop can be set up only in this way.
        const auto stored = [](quint32 id, const QString &name, quint32 parent) {
            return new Contact(id, QString(), name, QString(), QString(), QString(), QString(),
                               Contact::Folder, QString(), {}, {}, QString(), QString(), QString(),
                               parent, QDate(), QString());
        };
        // The walk up goes 501, 503, 502 and back to 501. The last entry names itself as parent,
        // which is the shortest loop possible.
        Contact *a = stored(501, u"A"_s, 503);
        Contact *b = stored(502, u"B"_s, 501);
        Contact *c = stored(503, u"C"_s, 502);
        Contact *self = stored(504, u"Self"_s, 504);
        ContactTreeView tree(nullptr, false);
        QCOMPARE(tree.contactRowCount(), 4);
        for (Contact *entry : {a, b, c, self})
            QVERIFY(tree.findItem(entry));
        // An entry that is its own parent has no folder to go into, so its row lands directly
        // under "Your contacts".
        QCOMPARE(tree.findItem(self)->parent(), tree.yourContactsItem());
    }

    void sharedEntryWhoseEntryIsGoneShowsEmpty()
    {
        Contact *shown = person(u"Eve Stone"_s, u"eve@example.org"_s);
        auto *shared = new Contact(shown->id());
        // No entry has this id, so there is no original to take a name, address or icon from.
        auto *orphan = new Contact(quint32(987654));
        ContactTreeView tree(nullptr, false);
        QCOMPARE(tree.findItem(shared)->text(0), u"Eve Stone"_s);
        QCOMPARE(tree.findItem(orphan)->text(0), QString());
        QCOMPARE(tree.findItem(orphan)->text(1), QString());
        QVERIFY(tree.findItem(orphan)->icon(0).isNull());

        // A row keeps no entry the book has let go: the shared entry
        // pointed elsewhere shows its new original, and once the original
        // is deleted for good it shows nothing.
        Contact *other = person(u"Ann Other"_s, u"ann@example.org"_s);
        // The row is not rebuilt by the test. It has to show the new original's name and address
        // just because the shared entry now points to another id.
        retargetSharedEntries(shown->id(), other->id());
        QCOMPARE(tree.findItem(shared)->text(0), u"Ann Other"_s);
        QCOMPARE(tree.findItem(shared)->text(1), u"ann@example.org"_s);
        auto *sharedOther = new Contact(other->id());
        QCOMPARE(tree.findItem(sharedOther)->text(0), u"Ann Other"_s);
        deleteContact(other);
        for (Contact *entry : Contact::all()) {
            if (ContactManagerListItem *row = tree.findItem(entry))
                (void)row->text(0); // reads nothing freed (AddressSanitizer)
        }
    }

    void drops_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected"); // shape of "Your contacts" and the automatic root

        // Amy and Sub already lie under this root, so moving them there changes nothing, but the
        // drop still counts as accepted.
        QTest::newRow("move onto Your contacts") << int(Qt::MoveAction) << u"your"_s
                << u"Your contacts|F[]|Sub[]|Amy|Bo||Auto:Cat"_s;
        // Amy turns into an automatic entry, while Sub stays where it was because folders do not
        // go under that root.
        QTest::newRow("move onto the automatic root") << int(Qt::MoveAction) << u"auto"_s
                << u"Your contacts|F[]|Sub[]|Bo||Auto:Amy|Cat"_s;
        QTest::newRow("move onto a folder") << int(Qt::MoveAction) << u"folder"_s
                << u"Your contacts|F[Sub[],Amy]|Bo||Auto:Cat"_s;
        // A person cannot hold rows, so the drop goes to the folder this person is in and gives
        // the same result as the row above.
        QTest::newRow("move onto a person in a folder") << int(Qt::MoveAction) << u"person"_s
                << u"Your contacts|F[Sub[],Amy]|Bo||Auto:Cat"_s;
        QTest::newRow("move onto an automatic person") << int(Qt::MoveAction) << u"autoperson"_s
                << u"Your contacts|F[]|Sub[]|Bo||Auto:Amy|Cat"_s;
        // A copy takes people only. Amy appears in F and also stays at the root, while Sub is
        // neither copied nor moved.
        QTest::newRow("copy onto a folder") << int(Qt::CopyAction) << u"folder"_s
                << u"Your contacts|F[Amy]|Sub[]|Amy|Bo||Auto:Cat"_s;
        QTest::newRow("copy onto the automatic root") << int(Qt::CopyAction) << u"auto"_s
                << u"Your contacts|F[]|Sub[]|Amy|Bo||Auto:Amy|Cat"_s;
        // The original Amy stays and a second row showing her is added, hence the name twice.
        QTest::newRow("link onto Your contacts") << int(Qt::LinkAction) << u"your"_s
                << u"Your contacts|F[]|Sub[]|Amy|Amy|Bo||Auto:Cat"_s;
    }
    // Amy (at the root) and the folder Sub (at the root) are dragged.
    void drops()
    {
        QFETCH(int, action);
        QFETCH(QString, target);
        QFETCH(QString, expected);

        Contact *f = folder(u"F"_s);
        Contact *bo = person(u"Bo"_s, u"bo@example.org"_s, f);
        Contact *amy = person(u"Amy"_s, u"amy@example.org"_s);
        Contact *sub = folder(u"Sub"_s);
        Contact *cat = person(u"Cat"_s, u"cat@example.org"_s, nullptr, true);
        // Bo goes back to the root for the picture below; the person
        // target needs someone inside F.
        bo->setParent(nullptr, false);
        // This entry exists only as a drop target. It is deleted after the drop and before the
        // tree is read, so the expected strings do not mention it.
        Contact *inF = person(u"Hidden"_s, u"hidden@example.org"_s, f);

        ContactTreeView tree(nullptr, false);
        select(tree, {amy, sub});
        // A target that matches none of the four words, which in the table is autoperson, falls
        // through to the automatic person.
        QTreeWidgetItem *row = target == u"your"_s ? tree.yourContactsItem()
                : target == u"auto"_s               ? tree.automaticItem()
                : target == u"folder"_s             ? tree.findItem(f)
                : target == u"person"_s             ? tree.findItem(inF)
                                                    : tree.findItem(cat);
        const auto data = dragOf(tree);
        QVERIFY(tree.dropFrom(&tree, data.get(), Qt::DropAction(action), row));
        deleteContact(inF);

        // Writes the children of a root as text. A person is just the name, and a folder adds its
        // contents in square brackets, nested as needed: F holding Sub and Amy becomes
        // F[Sub[],Amy].
        const auto names = [&](ContactManagerListItem *root) {
            QStringList parts;
            std::function<QString(QTreeWidgetItem *)> text = [&](QTreeWidgetItem *r) -> QString {
                auto *item = static_cast<ContactManagerListItem *>(r);
                if (!item->contact() || !item->contact()->isFolder())
                    return r->text(0);
                QStringList inner;
                for (int i = 0; i < r->childCount(); ++i)
                    inner.append(text(r->child(i)));
                return r->text(0) + u'[' + inner.join(u',') + u']';
            };
            for (int i = 0; i < root->childCount(); ++i)
                parts.append(text(root->child(i)));
            return parts;
        };
        // Sorting before reading makes the result independent of the order in which the drop
        // inserted its rows.
        tree.sortByColumn(0, true);
        // For the first table row this joins "Your contacts|F[]|Sub[]|Amy|Bo" with "||Auto:" and
        // "Cat".
        const QString got = (QStringList{u"Your contacts"_s} + names(tree.yourContactsItem()))
                                    .join(u'|')
                + u"||Auto:"_s + names(tree.automaticItem()).join(u'|');
        QCOMPARE(got, expected);
        Q_UNUSED(bo);
    }

    // A folder may not go inside its own subtree: the whole drop is
    // refused and nothing else in it moves either.
    void dropInsideOwnSubtreeIsRefused_data()
    {
        QTest::addColumn<QString>("onto");
        QTest::newRow("the folder's child folder") << u"child"_s;
        QTest::newRow("a person deep inside") << u"deep"_s;
        QTest::newRow("the folder itself") << u"self"_s;
    }
    void dropInsideOwnSubtreeIsRefused()
    {
        QFETCH(QString, onto);
        Contact *top = folder(u"Top"_s);
        Contact *child = folder(u"Child"_s, top);
        Contact *deep = person(u"Deep One"_s, u"deep@example.org"_s, child);
        // Loose could be moved without trouble. It is dragged along with Top to show that one
        // forbidden folder stops the whole drop.
        Contact *loose = person(u"Loose End"_s, u"loose@example.org"_s);
        ContactTreeView tree(nullptr, false);
        select(tree, {top, loose});
        QTreeWidgetItem *row = onto == u"child"_s ? tree.findItem(child)
                : onto == u"deep"_s               ? tree.findItem(deep)
                                                  : tree.findItem(top);
        const auto data = dragOf(tree);
        QVERIFY(!tree.dropFrom(&tree, data.get(), Qt::MoveAction, row));
        // parent() returns an id, and 0 means no folder. Both the book and the row must be
        // unchanged.
        QCOMPARE(top->parent(), 0u);
        QCOMPARE(loose->parent(), 0u);
        QCOMPARE(child->parent(), top->id());
        QCOMPARE(tree.findItem(top)->parent(), tree.yourContactsItem());
    }

    void foldersNeverGoUnderTheAutomaticRoot()
    {
        Contact *f = folder(u"Folder"_s);
        Contact *amy = person(u"Amy Lee"_s, u"amy@example.org"_s);
        ContactTreeView tree(nullptr, false);
        select(tree, {f, amy});
        const auto data = dragOf(tree);
        // Unlike a drop into the folder's own subtree, this one is accepted: the person moves and
        // becomes automatic, and the folder is left out.
        QVERIFY(tree.dropFrom(&tree, data.get(), Qt::MoveAction, tree.automaticItem()));
        QVERIFY(!f->isAutomatic());
        QCOMPARE(tree.findItem(f)->parent(), tree.yourContactsItem());
        QVERIFY(amy->isAutomatic());
        QCOMPARE(tree.findItem(amy)->parent(), tree.automaticItem());
    }

    // Only a drag this process made from a contact tree is taken.
    void dropsFromElsewhereAreRefused()
    {
        Contact *amy = person(u"Amy Lee"_s, u"amy@example.org"_s);
        Contact *f = folder(u"Folder"_s);
        ContactTreeView tree(nullptr, false);
        ContactTreeView picker(nullptr, true);
        QWidget stranger;
        select(tree, {amy});
        const auto own = dragOf(tree);
        QVERIFY(isOwnMimeData(own.get()));

        // The format name and the single byte match a real drag of one entry, so only the missing
        // mark of this process can tell them apart.
        QMimeData foreign;
        foreign.setData(u"x-tovrel/contactmanager"_s, QByteArray(1, '\1'));
        QVERIFY(!tree.dropFrom(&tree, &foreign, Qt::MoveAction, tree.findItem(f)));
        // Here the data is genuine but the source widget is not a contact tree. The next call has
        // no source at all, which is what Qt reports for a drag from another application.
        QVERIFY(!tree.dropFrom(&stranger, own.get(), Qt::MoveAction, tree.findItem(f)));
        QVERIFY(!tree.dropFrom(nullptr, own.get(), Qt::MoveAction, tree.findItem(f)));
        // A picker takes no drops at all.
        QVERIFY(!picker.dropFrom(&tree, own.get(), Qt::MoveAction, picker.findItem(f)));
        QCOMPARE(amy->parent(), 0u);
        // The same data, source and target are now accepted, which proves that the refusals above
        // were not caused by the target.
        QVERIFY(tree.dropFrom(&tree, own.get(), Qt::MoveAction, tree.findItem(f)));
        QCOMPARE(amy->parent(), f->id());
    }

    void dragDataMarksEntryRows()
    {
        Contact *amy = person(u"Amy Lee"_s, u"amy@example.org"_s);
        ContactTreeView tree(nullptr, false);
        tree.clearSelection();
        tree.yourContactsItem()->setSelected(true);
        tree.findItem(amy)->setSelected(true);
        const auto data = dragOf(tree);
        QCOMPARE(data->formats(), QStringList{u"x-tovrel/contactmanager"_s});
        // There is one byte per dragged row: 0 for the root and 1 for the row of an entry. The
        // length is given because the string starts with a zero byte and would otherwise be read
        // as empty.
        QCOMPARE(data->data(u"x-tovrel/contactmanager"_s), QByteArray("\0\1", 2));
    }

    void copyAndShareResolveSharedEntries()
    {
        Contact *eve = person(u"Eve Stone"_s, u"eve@example.org"_s);
        auto *shared = new Contact(eve->id());
        Contact *f = folder(u"Folder"_s);
        ContactTreeView tree(nullptr, false);

        select(tree, {shared, f});
        // The first argument chooses between a full copy and a shared entry. Both calls start from
        // a row that is itself shared, and both must reach through to Eve.
        tree.copySelected(false, nullptr, false);
        select(tree, {shared});
        tree.copySelected(true, nullptr, false);
        int copies = 0;
        int shares = 0;
        int folders = 0;
        // A shared entry keeps its original's id as text in the address field, so a share of the
        // share would not be counted. The book goes from three entries to five: Eve, her copy, two
        // shares and the folder.
        for (Contact *entry : Contact::all()) {
            if (entry->isFolder())
                ++folders;
            else if (entry->isShared())
                shares += entry->address() == QString::number(eve->id());
            else
                copies += entry->address() == u"eve@example.org"_s;
        }
        QCOMPARE(folders, 1);
        QCOMPARE(copies, 2); // Eve and her full copy
        QCOMPARE(shares, 2);
    }

    void selectedFolderAndChildMoveOnlyTheChild()
    {
        Contact *a = folder(u"A"_s);
        Contact *b = folder(u"B"_s);
        Contact *kid = person(u"Kid Lee"_s, u"kid@example.org"_s, a);
        ContactTreeView tree(nullptr, false);
        select(tree, {a, kid});
        // The folder stays although it is selected too, and only the entry inside it moves, so Kid
        // is not carried along as part of A.
        QVERIFY(tree.moveSelected(b, false));
        QCOMPARE(a->parent(), 0u);
        QCOMPARE(kid->parent(), b->id());
    }

    // Many rows leaving one parent go together; the tree must come out as
    // if they had moved one by one: the rest in order, every row found,
    // nothing left selected. A second tree sees the same.
    void manyRowsMovedTogether_data()
    {
        QTest::addColumn<int>("moved");
        QTest::newRow("a few, one by one") << 5;
        QTest::newRow("many, together") << 45;
    }

    void manyRowsMovedTogether()
    {
        QFETCH(int, moved);
        Contact *target = folder(u"Target"_s);
        QList<Contact *> people;
        // Zero padding keeps text order and number order the same, so P02 comes before P10.
        for (int i = 0; i < 60; ++i)
            people.append(person(u"P%1 Person"_s.arg(i, 2, 10, QChar(u'0')),
                                 u"p%1@example.org"_s.arg(i)));
        ContactTreeView tree(nullptr, false);
        ContactTreeView other(nullptr, false);
        QList<Contact *> moving;
        // 7 and 60 have no common factor, so the steps never hit the same person twice. They go 0,
        // 7, 14 up to 56 and then on to 3, which spreads the moved rows over the whole parent.
        for (int i = 0; i < moved; ++i)
            moving.append(people.at((i * 7) % 60));
        select(tree, moving);
        QVERIFY(tree.moveSelected(target, false));

        QVERIFY(tree.selectedItems().isEmpty());
        for (const ContactTreeView *view : {&tree, &other}) {
            // A tree opened fresh on the changed book serves as the reference, so both trees that
            // followed the move must equal one that never saw it.
            QCOMPARE(shape(*view), shape(ContactTreeView(nullptr, false)));
            for (Contact *entry : people) {
                ContactManagerListItem *row = view->findItem(entry);
                QVERIFY(row);
                QCOMPARE(row->contact(), entry);
                const bool wasMoved = moving.contains(entry);
                QCOMPARE(entry->parent(), wasMoved ? target->id() : 0u);
                QCOMPARE(row->parent(), wasMoved ? view->findItem(target)
                                                 : view->yourContactsItem());
            }
        }
        QCOMPARE(under(tree.findItem(target)).size(), moved);
    }

    void renamingAFolderInPlace()
    {
        Contact *f = folder(u"Old"_s);
        Contact *amy = person(u"Amy Lee"_s, u"amy@example.org"_s);
        ContactTreeView tree(nullptr, false);
        ContactTreeView picker(nullptr, true);
        // Making the entries may have marked the book as changed. Clearing the mark ties the later
        // check to the rename alone.
        setContactsDirty(false);
        QVERIFY(tree.findItem(f)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(tree.findItem(amy)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(picker.findItem(f)->flags() & Qt::ItemIsEditable));
        // An empty name is accepted and stored, and it marks the book as changed.
        tree.findItem(f)->setData(0, Qt::EditRole, u""_s);
        QCOMPARE(f->name(), QString());
        QVERIFY(contactsDirty());
        // The edit is sent to the row directly, past the flag that keeps the view from opening an
        // editor, and the person's name must still not change.
        tree.findItem(amy)->setData(0, Qt::EditRole, u"Nope"_s);
        QCOMPARE(amy->displayName(false), u"Amy Lee"_s);
    }

    // Names come from mail: markup in them is shown as it is.
    void namesAreShownAsPlainText()
    {
        Contact *entry = person(u"<b>Bold</b> Name"_s, u"x@example.org"_s);
        ContactTreeView tree(nullptr, false);
        // A Qt tooltip shows text that looks like HTML as rich text, so the name has to be
        // escaped: its "<" must arrive as "&lt;".
        const QString tip = tree.findItem(entry)->data(0, Qt::ToolTipRole).toString();
        QVERIFY(tip.contains(u"&lt;b&gt;"_s));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// after it.
QUILLOMAR_TEST_MAIN(TestContactTreeView)
#include "tst_ContactTreeView.moc"
