/*
 * Follows entries from the contact tree into the picker's chosen list and on to the text that OK
 * sends out. Rows come from the initial text, addRow() or slotAdd(), and okText() reads the result
 * from the selectionChanged signal. Slots are called by name through invokeMethod, so renaming one
 * breaks these tests at run time and not at compile time. Pickers are made with new because they
 * delete themselves on close, and cleanup() runs the pending deletions so that no window lives on
 * into the next test.
 */
#include "addressbook/AddressPicker.h"

#include "accounts/MailingList.h"
#include "addressbook/AddressBookHooks.h"
#include "addressbook/AddressBookWindow.h"
#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "addressbook/ContactManager.h"
#include "addressbook/ContactTreeView.h"
#include "app/Config.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQTreeWidget.h"

#include "support/Pictures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Column 0 of the chosen list from top to bottom, which is also the order in which OK joins the
// rows.
QStringList rows(const AddressPicker &picker)
{
    QStringList texts;
    for (int i = 0; i < picker.chosenList()->topLevelItemCount(); ++i)
        texts.append(picker.chosenList()->topLevelItem(i)->text(0));
    return texts;
}

// Looks at visible editors only, because a closed one can stay among the top-level widgets until
// its deferred deletion runs.
QList<ContactEditor *> openEditors()
{
    QList<ContactEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ContactEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

// What OK hands back.
QString okText(AddressPicker *picker)
{
    QSignalSpy spy(picker, &AddressPicker::selectionChanged);
    QMetaObject::invokeMethod(picker, "slotOKClicked");
    return spy.size() == 1 ? spy.first().first().toString() : u"<none>"_s;
}

} // namespace

class TestAddressPicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installContactTreeMailingListNotices();
    }
    void init() { Contact::clearAll(); }
    void cleanup()
    {
        // openEditors() returns its own list, so closing editors does not disturb the loop.
        for (ContactEditor *editor : openEditors())
            editor->close();
        // The runner set in editContactMenu() refers to local variables of that test, so it must
        // not be called after the test has ended.
        AddressBookHooks::setMenuRunner(nullptr);
        // Deferred deletions wait for an event loop that the tests do not run, so they are carried
        // out here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void layout()
    {
        auto *picker = new AddressPicker(u"To"_s, QString(), nullptr);
        QCOMPARE(picker->windowTitle(), u"Select Contacts"_s);
        QCOMPARE(picker->chosenList()->headerItem()->text(0), u"To"_s);
        QVERIFY(picker->tree()->isPickerMode());
        // Because of this attribute a picker must not be created on the stack, where it would be
        // deleted twice.
        QVERIFY(picker->testAttribute(Qt::WA_DeleteOnClose));
        QStringList buttons;
        for (QPushButton *button : picker->findChildren<QPushButton *>())
            buttons.append(button->text());
        // Checks only that these buttons exist; others may be added without breaking the test.
        for (const QString &text : {u"&Add ->"_s, u"&Remove"_s, u"&Open Address Book"_s,
                                    u"OK"_s, u"Cancel"_s})
            QVERIFY2(buttons.contains(text), qPrintable(text));
        picker->close();
    }

    void initialTextAndOk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("ok");
        QTest::newRow("empty") << QString() << QStringList() << QString();
        // The input has no space after the comma, but OK joins the rows with ", ".
        QTest::newRow("two bare addresses")
                << u"a@example.org,b@example.org"_s
                << QStringList{u"a@example.org"_s, u"b@example.org"_s}
                << u"a@example.org, b@example.org"_s;
        // A comma inside quotes does not split the text. The blanks around each piece are trimmed
        // and the empty piece between two commas is dropped, so this text gives two rows.
        QTest::newRow("a quoted comma stays in its row")
                << u"\"Lee, Ann\" <ann@example.org> ,  , x@example.org"_s
                << QStringList{u"\"Lee, Ann\" <ann@example.org>"_s, u"x@example.org"_s}
                << u"\"Lee, Ann\" <ann@example.org>, x@example.org"_s;
    }
    void initialTextAndOk()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QFETCH(QString, ok);
        auto *picker = new AddressPicker(u"To"_s, text, nullptr);
        // The leading :: is needed because the fetched variable rows hides the function of the
        // same name.
        QCOMPARE(::rows(*picker), rows);
        QCOMPARE(okText(picker), ok);
    }

    void addingRows()
    {
        // A Contact made from a name is a folder here, and one made from an id is a shared entry
        // that shows the contact with that id. The orphan below names an id that no contact has.
        auto *folder = new Contact(u"Folder"_s);
        Contact *ann = addContact(u"Ann Lee"_s, u"ann@example.org"_s, QString());
        Contact *bo = addContact(u"Bo Bar"_s, u"bo@example.org"_s, QString());
        bo->setAlias(u"bo"_s);
        Contact *team = addContact(u"Team"_s, u"bo, cy@example.org"_s, QString());
        auto *shared = new Contact(ann->id());
        auto *orphan = new Contact(quint32(424242));
        MailingList list(0, u"Dev"_s, u"dev@lists.example.org"_s, QString(), QString(), nullptr,
                         0, 0, QString());

        auto *picker = new AddressPicker(u"To"_s, QString(), nullptr);
        ContactTreeView *tree = picker->tree();
        // A folder, a root and a shared entry without its target have no address to give, so
        // addRow() adds nothing for them.
        picker->addRow(tree->findItem(folder));
        picker->addRow(tree->yourContactsItem());
        picker->addRow(tree->findItem(orphan));
        QCOMPARE(rows(*picker), QStringList());

        // The shared entry yields the text of the contact it refers to, so Ann is listed twice;
        // rows are not checked for duplicates. A mailing list gives just its address.
        picker->addRow(tree->findItem(ann));
        picker->addRow(tree->findItem(shared));
        picker->addRow(tree->findItem(team));
        picker->addRow(tree->findItem(&list));
        QCOMPARE(rows(*picker), (QStringList{u"Ann Lee <ann@example.org>"_s,
                                             u"Ann Lee <ann@example.org>"_s,
                                             u"Team <bo, cy@example.org>"_s,
                                             u"dev@lists.example.org"_s}));
        QCOMPARE(okText(picker),
                 u"Ann Lee <ann@example.org>, Ann Lee <ann@example.org>, "
                 "Bo Bar <bo@example.org>, cy@example.org, dev@lists.example.org"_s);
    }

    void addButtonTakesTheSelectionInTreeOrder()
    {
        Contact *ann = addContact(u"Ann Lee"_s, u"ann@example.org"_s, QString());
        Contact *zed = addContact(u"Zed Able"_s, u"zed@example.org"_s, QString());
        auto *picker = new AddressPicker(u"To"_s, u"first@example.org"_s, nullptr);
        // Ann is created and selected first, yet Zed Able is added before her, since the tree
        // sorts by surname and slotAdd() follows the tree. The row from the initial text stays on
        // top.
        picker->tree()->findItem(ann)->setSelected(true);
        picker->tree()->findItem(zed)->setSelected(true);
        QMetaObject::invokeMethod(picker, "slotAdd");
        QCOMPARE(rows(*picker), (QStringList{u"first@example.org"_s, u"Zed Able <zed@example.org>"_s,
                                             u"Ann Lee <ann@example.org>"_s}));
        // slotRemove() works on the selection in the chosen list, not in the tree, and leaves two
        // of the three rows.
        picker->chosenList()->topLevelItem(0)->setSelected(true);
        QMetaObject::invokeMethod(picker, "slotRemove");
        QCOMPARE(rows(*picker).size(), 2);
        picker->close();
    }

    void bareAddressGivesOneAddress()
    {
        auto *picker = new AddressPicker(u"Reply To"_s,
                                         u"Ann Lee <ann@example.org>, bo@example.org"_s, nullptr);
        // Set after the picker was built, so it has to be read when OK is pressed. Of the two rows
        // only the first is returned, without its display name.
        picker->bareAddress = true;
        QCOMPARE(okText(picker), u"ann@example.org"_s);
    }

    // A row keeps the entry by id: once the entry is gone, OK uses the
    // row's own text instead of the deleted entry.
    void entryDeletedWhileItsRowWaits()
    {
        Contact *team = addContact(u"Team"_s, u"a@example.org, b@example.org"_s, QString());
        auto *picker = new AddressPicker(u"To"_s, QString(), nullptr);
        picker->addRow(picker->tree()->findItem(team));
        // Copied while the entry is alive; the pointer must not be used after deleteContact().
        const quint32 teamId = team->id();
        deleteContact(team);
        QVERIFY(!picker->tree()->findItem(teamId));
        QCOMPARE(okText(picker), u"Team <a@example.org, b@example.org>"_s);
    }

    void editContactMenu_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("edited");
        // The first column is a key that the test turns into a tree item; an empty key gives a
        // null item, as a click beside the rows does. The last column is the key of the contact
        // whose editor should open.
        QTest::newRow("a person") << u"ann"_s << true << u"ann"_s;
        QTest::newRow("a shared entry edits the entry it shows") << u"shared"_s << true
                                                                  << u"ann"_s;
        QTest::newRow("a folder") << u"folder"_s << false << QString();
        QTest::newRow("a root") << u"root"_s << false << QString();
        QTest::newRow("a mailing list") << u"list"_s << false << QString();
        QTest::newRow("empty space") << QString() << false << QString();
    }
    void editContactMenu()
    {
        QFETCH(QString, row);
        QFETCH(bool, enabled);
        QFETCH(QString, edited);
        QMap<QString, Contact *> named;
        named[u"ann"_s] = addContact(u"Ann Lee"_s, u"ann@example.org"_s, QString());
        named[u"shared"_s] = new Contact(named[u"ann"_s]->id());
        named[u"folder"_s] = new Contact(u"Folder"_s);
        MailingList list(0, u"Dev"_s, u"dev@lists.example.org"_s, QString(), QString(), nullptr,
                         0, 0, QString());
        auto *picker = new AddressPicker(u"To"_s, QString(), nullptr);
        ContactTreeView *tree = picker->tree();
        // The root and the mailing list are not contacts, so they are looked up in the tree itself
        // and not in the map.
        QTreeWidgetItem *item = row == u"root"_s ? tree->yourContactsItem()
                : row == u"list"_s               ? tree->findItem(&list)
                : row.isEmpty()                  ? nullptr
                                                 : tree->findItem(named[row]);
        bool offered = false;
        QString entry;
        // Takes the place of showing the menu, which would wait for a user. It notes the state of
        // the entry with id 1 and returns that id to choose it, or -1 to choose nothing. It has to
        // be set before the signal below, because the menu runs inside that emit.
        AddressBookHooks::setMenuRunner([&](kQPopupMenu &menu, const QPoint &) {
            offered = menu.actionForId(1)->isEnabled();
            entry = menu.actionForId(1)->text();
            return offered ? 1 : -1;
        });
        emit tree->contextMenuRequested(item, QPoint());
        QCOMPARE(entry, u"&Edit Contact..."_s);
        QCOMPARE(offered, enabled);
        const QList<ContactEditor *> editors = openEditors();
        QCOMPARE(editors.size(), edited.isEmpty() ? 0 : 1);
        if (!edited.isEmpty()) {
            // For the shared row this is Ann's own entry and not the shared one, so an edit
            // changes what both show.
            QCOMPARE(editors.first()->contact(), named[edited]);
            QCOMPARE(editors.first()->firstName(), u"Ann"_s);
        }
        picker->close();
    }

    void picture()
    {
        auto *friends = new Contact(u"Friends"_s);
        // Numbers divisible by 3 go into the folder, which makes 14 of the 40 people (0, 3 up to
        // 39); the other 26 have no folder. The picture then shows an open folder as well as
        // entries outside it.
        for (int i = 0; i < 40; ++i)
            addContact(u"Person %1 Example"_s.arg(i), u"p%1@example.org"_s.arg(i), QString())
                    ->setParent(i % 3 ? nullptr : friends, false);
        MailingList list(0, u"Developers"_s, u"dev@lists.example.org"_s, QString(), QString(),
                         nullptr, 0, 0, QString());
        auto *picker = new AddressPicker(u"To"_s,
                                         u"Ann Lee <ann@example.org>, bo@example.org"_s, nullptr);
        picker->tree()->findItem(friends)->setExpanded(true);
        picker->show();
        QVERIFY(keepPicture(picker, u"address-picker"_s));
        picker->close();
    }

    void openAddressBookBelongsToThePicker()
    {
        auto *picker = new AddressPicker(u"To"_s, QString(), nullptr);
        picker->show();
        QMetaObject::invokeMethod(picker, "slotOpenAddressBook");
        QVERIFY(addressBookWindow());
        // With the picker as its parent, the address book window is destroyed together with it.
        QCOMPARE(addressBookWindow()->parentWidget(), picker);
        picker->close();
        // close() only schedules the picker's deletion. Until that has run, the address book
        // window still exists and the check below would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!addressBookWindow());
    }
};

QUILLOMAR_TEST_MAIN(TestAddressPicker)
#include "tst_AddressPicker.moc"
