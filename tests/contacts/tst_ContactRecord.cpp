/*
 * Checks how entries of the address book get their ids, split names, are shared, copied, sorted
 * and deleted, and what open trees and the calendar are told about it. The book, the last id and
 * the changed mark are shared by the whole process, so init resets them before every test and data
 * row, and tests may leave entries behind. Notices are checked through trees that write into one
 * common log, which shows both what was told and in which order.
 */
#include "accounts/MailingList.h"
#include "contacts/CalendarRefreshBatch.h"
#include "contacts/Contact.h"
#include "contacts/ContactListView.h"
#include "app/Config.h"
#include "support/TestEnvironment.h"

#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A tree that writes down what it was told.
class RecordingTree : public ContactListView
{
public:
    // The log belongs to the test and must outlive the tree. Several trees write to the same one,
    // so the name tells their lines apart.
    explicit RecordingTree(QStringList *log, const QString &name) : m_log(log), m_name(name) { }
    // Runs inside the notice, after the line is logged, so a test can close another tree while the
    // notice is still being passed round.
    std::function<void()> onAdded;

protected:
    void onContactAdded(Contact *c) override
    {
        m_log->append(m_name + u" added "_s + c->address());
        if (onAdded)
            onAdded();
    }
    void onContactRemoved(Contact *c) override
    {
        m_log->append(m_name + u" removed "_s + c->address());
    }
    // A null folder means the top level of the book and is logged as "root".
    void onContactMoved(Contact *c, Contact *folder) override
    {
        m_log->append(m_name + u" moved "_s + c->address() + u" to "_s
                      + (folder ? folder->name() : u"root"_s));
    }

    void onMailingListAdded(MailingList *list) override
    {
        m_log->append(m_name + u" list added "_s + list->name());
    }
    void onMailingListRemoved(MailingList *list) override
    {
        m_log->append(m_name + u" list removed "_s + list->name());
    }

private:
    QStringList *m_log;
    QString m_name;
};

Contact *person(const QString &address, quint32 flags = 0)
{
    return new Contact(0, QString(), QString(), address.section(u'@', 0, 0), address, QString(),
                       QString(), flags, QString(), {}, {}, QString(), QString(), QString(), 0,
                       QDate(), QString());
}

} // namespace

// The entries of the book: ids, names, copies and shares, deletion and
// folders, the tree's order and the notices to open trees.
class TestContactRecord : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and every data row. The id and the mark are set after clearing, so
    // they have known values whatever clearing does to them, and the first new entry gets id 1.
    void init()
    {
        Contact::clearAll();
        setLastContactId(0);
        setContactsDirty(false);
    }

    void cleanupTestCase() { Contact::clearAll(); }

    // An entry given its own id counts as loaded: it leaves the last id and the changed mark
    // alone. One given id 0 takes the last id plus one, here 42, and marks the book as changed.
    void ids()
    {
        setLastContactId(41);
        Contact *stored = new Contact(17, QString(), u"Stored"_s, QString(), QString(), QString(),
                                      QString(), 0, QString(), {}, {}, QString(), QString(),
                                      QString(), 0, QDate(), QString());
        QCOMPARE(stored->id(), 17u);
        QCOMPARE(lastContactId(), 41u);
        QVERIFY(!contactsDirty());
        Contact *fresh = person(u"new@example.org"_s);
        QCOMPARE(fresh->id(), 42u);
        QVERIFY(contactsDirty());
        QCOMPARE(findContactById(17), stored);
        QCOMPARE(findContactById(42), fresh);
        QCOMPARE(findContactById(43), nullptr);
    }

    // The display name is split at its last blank. A single word becomes the surname, and with a
    // blank at the end the surname stays empty.
    void displayNameSplit_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("surname");
        QTest::newRow("three words") << u"Ann Marie Smith"_s << u"Ann Marie"_s << u"Smith"_s;
        QTest::newRow("one word") << u"Smith"_s << QString() << u"Smith"_s;
        QTest::newRow("ending in a blank") << u"Ann "_s << u"Ann"_s << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void displayNameSplit()
    {
        QFETCH(QString, display);
        QFETCH(QString, name);
        QFETCH(QString, surname);
        const Contact *c = new Contact(display, u"a@example.org"_s, QString(), false);
        QCOMPARE(c->name(), name);
        QCOMPARE(c->surname(), surname);
    }

    void copyAndShare()
    {
        Contact *original = person(u"ann@example.org"_s, Contact::Sign | Contact::Automatic);
        original->setAlias(u"annie"_s);
        original->setBirthdate(QDate(1970, 5, 1));
        // Constructing from an id makes a share. It starts with the Shared flag alone and reaches
        // the fields of the original through resolved().
        Contact *share = new Contact(original->id());
        QCOMPARE(share->flags(), quint32(Contact::Shared));
        QCOMPARE(share->resolved(), original);
        QCOMPARE(original->sharingEntry(), share);

        // A copy takes over flags, alias and birthday, but not the identity: it gets an id of its
        // own, sits at the top level and isn't pointed to by the original's share.
        Contact *copy = new Contact(share->resolved());
        QCOMPARE(copy->flags(), original->flags());
        QCOMPARE(copy->alias(), u"annie"_s);
        QCOMPARE(copy->birthdate(), QDate(1970, 5, 1));
        QCOMPARE(copy->parent(), 0u);
        QVERIFY(copy->id() != original->id());
        QVERIFY(!copy->hasSharingEntry());

        // A copy of a shared entry is never itself shared.
        Contact *copyOfShare = new Contact(share);
        QVERIFY(!copyOfShare->isShared());
        // An all-digit address of an ordinary entry never counts as a share.
        Contact *digits = person(QString::number(original->id()));
        const QString digitsBefore = digits->address();
        QCOMPARE(original->sharingEntry(), share);
        // Deleting the original looks for shares to hand over to. The real share receives the
        // address, and the entry that merely looks like one must stay untouched.
        deleteContact(original);
        QCOMPARE(digits->address(), digitsBefore);
        QCOMPARE(share->address(), u"ann@example.org"_s);
    }

    // The first of two shared entries takes over a deleted entry's fields
    // and the second is pointed at it.
    void deletionHandsOverToTheFirstShare()
    {
        Contact *original = person(u"cy@example.org"_s, Contact::Encrypt);
        original->setName(u"Cy"_s);
        Contact *first = new Contact(original->id());
        Contact *second = new Contact(original->id());
        // Noted before the deletion, because the share must keep its own id while it takes over
        // the other fields.
        const quint32 firstId = first->id();
        deleteContact(original);
        QCOMPARE(findContactById(firstId), first);
        QCOMPARE(first->address(), u"cy@example.org"_s);
        QCOMPARE(first->name(), u"Cy"_s);
        // The Shared flag is gone and the flags of the original have taken its place, so the entry
        // now stands on its own.
        QCOMPARE(first->flags(), quint32(Contact::Encrypt));
        QCOMPARE(findContactByAddress(u"cy@example.org"_s), first);
        // If the first share has id 2, the second one's address changes from "1" to "2". Left as
        // it was, it would point at a deleted entry.
        QCOMPARE(second->address(), QString::number(firstId));
        QCOMPARE(second->resolved(), first);
    }

    // Children go to the parent of the deleted folder, not straight to the top: first from Inner
    // to Outer, and then from Outer to the top level.
    void childrenOfADeletedFolderMoveUp()
    {
        Contact *outer = new Contact(u"Outer"_s);
        Contact *inner = new Contact(u"Inner"_s);
        QVERIFY(inner->setParent(outer, false));
        Contact *mine = person(u"mine@example.org"_s);
        Contact *made = person(u"made@example.org"_s, Contact::Automatic);
        QVERIFY(mine->setParent(inner, false));
        QVERIFY(made->setParent(inner, false));
        deleteContact(inner);
        QCOMPARE(mine->parent(), outer->id());
        deleteContact(outer);
        QCOMPARE(mine->parent(), 0u);
        QCOMPARE(made->parent(), 0u);
        // Moving up must not change who made an entry: the automatic one keeps its flag and the
        // other doesn't gain it.
        QVERIFY(!mine->isAutomatic());
        QVERIFY(made->isAutomatic());
        QCOMPARE(Contact::all().size(), 2);
    }

    // With C inside B inside A, putting A into itself, B or C would close a loop, and walking up
    // the parents would never end. Such a move returns false and leaves the parent as it was.
    void foldersNeverLoop()
    {
        Contact *a = new Contact(u"A"_s);
        Contact *b = new Contact(u"B"_s);
        Contact *c = new Contact(u"C"_s);
        QVERIFY(b->setParent(a, false));
        QVERIFY(c->setParent(b, false));
        QVERIFY(!a->setParent(a, false));
        QVERIFY(!a->setParent(c, false));
        QVERIFY(!a->setParent(b, false));
        QCOMPARE(a->parent(), 0u);
        // Moving C from B up to A is allowed, since A isn't below C.
        QVERIFY(c->setParent(a, false));
    }

    void compareContacts_data()
    {
        QTest::addColumn<bool>("byFirstName");
        QTest::addColumn<QString>("before"); // "name|surname|org"
        QTest::addColumn<QString>("after");
        // Letter case is ignored: by character code "Z" comes before "a", which would put Zed
        // first. The first names would also give the opposite order.
        QTest::newRow("surname decides") << false << u"Zoe|adams|"_s << u"Al|Zed|"_s;
        QTest::newRow("then the first name") << false << u"Al|Smith|"_s << u"bo|smith|"_s;
        // With no name and surname, the organisation decides the order.
        QTest::newRow("organisation cut at its last blank")
                << false << u"||Acme Widgets"_s << u"||Beta Zulu"_s;
        // The surnames would put Adams first, so this row passes only if the setting is obeyed.
        QTest::newRow("first names only") << true << u"Al|Zed|"_s << u"zoe|Adams|"_s;
    }

    void compareContacts()
    {
        QFETCH(bool, byFirstName);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // The setting is shared by the whole process, so the old value is kept and put back at the
        // end.
        const bool old = configBool(Cfg::SortByFirstName);
        setConfigBool(Cfg::SortByFirstName, byFirstName);
        auto make = [](const QString &fields) {
            // Splitting keeps empty parts, so "Zoe|adams|" still gives three fields and the third
            // index is valid.
            const QStringList p = fields.split(u'|');
            Contact *c = person(u"x@example.org"_s);
            c->setName(p[0]);
            c->setSurname(p[1]);
            c->setOrg(p[2]);
            return c;
        };
        Contact *a = make(before);
        Contact *b = make(after);
        QVERIFY(::compareContacts(a, b) < 0);
        // Sorting needs both directions to agree, and an entry must compare equal to itself.
        QVERIFY(::compareContacts(b, a) > 0);
        QCOMPARE(::compareContacts(a, a), 0);
        // A share whose original doesn't exist: ids start again at 1 for each row, so 9999 isn't
        // in use. The comparison must cope with that and puts the share first.
        Contact *dangling = new Contact(9999u);
        QCOMPARE(::compareContacts(dangling, a), -1);
        setConfigBool(Cfg::SortByFirstName, old);
    }

    void splitAddressLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        // Line breaks in the first field spread over the three fields, and the empty line is
        // dropped. Four lines remain for three places, so the last two are joined as "North,
        // East".
        QTest::newRow("four lines with an empty one")
                << QStringList{u"1 Road\r\nFlat 2\r\n\r\nNorth\r\nEast"_s, QString(), QString()}
                << QStringList{u"1 Road"_s, u"Flat 2"_s, u"North, East"_s};
        // Filled lines move up, so a lone third line ends in the first field.
        QTest::newRow("only the third line") << QStringList{QString(), QString(), u"Lone"_s}
                                             << QStringList{u"Lone"_s, QString(), QString()};
        QTest::newRow("untrimmed") << QStringList{u" a "_s, u" b"_s, QString()}
                                   << QStringList{u" a "_s, u" b"_s, QString()};
    }

    void splitAddressLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        ContactCard card;
        card.work.address = lines[0];
        card.work.address2 = lines[1];
        card.work.address3 = lines[2];
        card.splitAddressLines();
        QCOMPARE((QStringList{card.work.address, card.work.address2, card.work.address3}),
                 expected);
        // The test fills only the work address, so the home details must still equal freshly made
        // ones.
        QCOMPARE(card.home, ContactDetails());
    }

    // Birthdays in the calendar go with their entries, but a book cleared
    // or thinned in one go redraws the calendar once, not once per entry.
    void calendarRedrawnOncePerBatch_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("batches"); // nested around the deletions; 0: none
        QTest::addColumn<bool>("clearAll"); // else each entry deleted on its own
        QTest::addColumn<int>("redraws");
        QTest::newRow("one deleted") << 1 << 0 << false << 1;
        QTest::newRow("three deleted one by one") << 3 << 0 << false << 3;
        QTest::newRow("three deleted in a batch") << 3 << 1 << false << 1;
        QTest::newRow("three deleted in nested batches") << 3 << 2 << false << 1;
        QTest::newRow("the book cleared") << 500 << 0 << true << 1;
        QTest::newRow("an empty book cleared") << 0 << 0 << true << 0;
        QTest::newRow("a batch deleting nothing") << 0 << 1 << false << 0;
    }

    void calendarRedrawnOncePerBatch()
    {
        QFETCH(int, entries);
        QFETCH(int, batches);
        QFETCH(bool, clearAll);
        QFETCH(int, redraws);
        // The entries are made before the refresher is set, so only their deletion can be counted.
        // They have no birthday, yet deleting one still causes a redraw.
        for (int i = 0; i < entries; ++i)
            person(u"p%1@example.org"_s.arg(i));
        int drawn = 0;
        AddressBookHooks::setCalendarRefresher([&drawn] { ++drawn; });
        // The refresher refers to a local variable, so it must be taken away on every way out,
        // including the early return of a failed check.
        const auto restore = qScopeGuard([] { AddressBookHooks::setCalendarRefresher(nullptr); });
        {
            // The number of batches differs by row, so they are kept on the heap in a vector.
            // Leaving the block ends them all, and the redraw held back until then takes place.
            std::vector<std::unique_ptr<AddressBookHooks::CalendarRefreshBatch>> held;
            for (int i = 0; i < batches; ++i)
                held.push_back(std::make_unique<AddressBookHooks::CalendarRefreshBatch>());
            if (clearAll) {
                Contact::clearAll();
            } else {
                // Each deletion changes the list, so the loop takes the first entry afresh instead
                // of iterating.
                while (!Contact::all().isEmpty())
                    deleteContact(Contact::all().constFirst());
            }
            // While a batch is open nothing may be drawn yet. Without one, every redraw has
            // already happened here.
            QCOMPARE(drawn, batches > 0 ? 0 : redraws);
        }
        QCOMPARE(drawn, redraws);
        QVERIFY(Contact::all().isEmpty());
    }

    // Open trees hear of every change in the order they were opened; a
    // closed one no longer does, also when it closes inside a notice.
    void noticesReachOpenTrees()
    {
        QStringList log;
        person(u"quiet@example.org"_s); // no tree: nothing to tell
        auto *window = new RecordingTree(&log, u"window"_s);
        auto *picker = new RecordingTree(&log, u"picker"_s);
        auto *second = new RecordingTree(&log, u"second"_s);
        Contact *ann = person(u"ann@example.org"_s);
        QCOMPARE(log,
                 (QStringList{u"window added ann@example.org"_s, u"picker added ann@example.org"_s,
                              u"second added ann@example.org"_s}));
        log.clear();
        // Closes a tree that is still waiting for the notice being passed round. The log below
        // must show no line from it, and the deleted tree must not be called.
        picker->onAdded = [&] {
            delete second;
            second = nullptr;
        };
        person(u"bo@example.org"_s);
        QCOMPARE(log,
                 (QStringList{u"window added bo@example.org"_s, u"picker added bo@example.org"_s}));
        log.clear();
        // The hook goes away with its tree, so the folder made next can't run it again.
        delete picker;
        Contact *folder = new Contact(u"Friends"_s);
        ann->setParent(folder, false);
        deleteContact(ann);
        // A folder has no address, so its line ends after "added ". Only the window is left to
        // hear of the folder, the move and the deletion.
        QCOMPARE(log,
                 (QStringList{u"window added "_s, u"window moved ann@example.org to Friends"_s,
                              u"window removed ann@example.org"_s}));
        delete window;
    }

    // New mailing lists reach every tree (also one without a posting
    // address, which the trees then leave out); loaded ones do not.
    void mailingListsReachTrees()
    {
        // Has to come before the lists are made, since the notice is expected as soon as one is
        // constructed.
        installContactTreeMailingListNotices();
        QStringList log;
        auto *window = new RecordingTree(&log, u"window"_s);
        auto *picker = new RecordingTree(&log, u"picker"_s);
        // As with entries, id 0 stands for a new list and is announced, while the one with id 9000
        // below counts as loaded and stays silent.
        auto *made = new MailingList(0, u"Dev"_s, QString(), QString(), QString(), nullptr, 0, 0,
                                     QString());
        auto *loaded = new MailingList(9000, u"Old"_s, u"old@example.org"_s, QString(), QString(),
                                       nullptr, 0, 0, QString());
        QCOMPARE(log, (QStringList{u"window list added Dev"_s, u"picker list added Dev"_s}));
        log.clear();
        delete picker;
        delete made;
        delete loaded;
        // Deletion is told for both lists, also for the loaded one whose arrival wasn't. The
        // picker was closed before and adds no lines.
        QCOMPARE(log, (QStringList{u"window list removed Dev"_s, u"window list removed Old"_s}));
        delete window;
    }
};

QUILLOMAR_TEST_MAIN(TestContactRecord)
#include "tst_ContactRecord.moc"
