/*
 * Fills the import dialog through addCard() and checks the name shown, the first check mark, the
 * sort order and the contacts made from checked rows. Buttons are clicked by their text, so a test
 * goes the same way as a user. The contact list and the sort setting are shared by the whole
 * program, so init() resets both before each test.
 */
#include "addressbook/AddressBookImporter.h"

#include "contacts/Contact.h"
#include "addressbook/ContactTreeView.h"
#include "app/Config.h"
#include "widgets/kQTreeWidget.h"

#include "support/TestEnvironment.h"

#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Fills just the four fields these tests need; the rest of the card keeps its defaults.
ContactCard card(const QString &name, const QString &surname, const QString &org,
                 const QString &address)
{
    ContactCard made;
    made.name = name;
    made.surname = surname;
    made.org = org;
    made.address = address;
    return made;
}

// Reads the rows from top to bottom as they stand now, so a call after sortItems() gives the
// sorted order.
QStringList order(kQTreeWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.append(list->topLevelItem(i)->text(0));
    return names;
}

// The text must match exactly, with its ampersand. When no button matches, QFAIL marks the test as
// failed but leaves only this helper, so the calling test runs on.
void clickButton(AddressBookImporter *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(text));
}

} // namespace

class TestAddressBookImporter : public QObject
{
    Q_OBJECT

private slots:
    // Loaded once before init() runs, so the sort setting made there is not overwritten by the
    // load.
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        Contact::clearAll();
        setConfigBool(Cfg::SortByFirstName, false);
    }

    void nameColumn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both") << u"Ann"_s << u"Lee"_s << u"Org"_s << u"Ann Lee"_s;
        QTest::newRow("surname only") << QString() << u"Lee"_s << u"Org"_s << u"Lee"_s;
        // A name is followed by a space even when the surname is empty, hence "Ann " here, while a
        // lone surname gets no leading space. The organisation is shown only when both are empty.
        QTest::newRow("name only") << u"Ann"_s << QString() << u"Org"_s << u"Ann "_s;
        QTest::newRow("organisation") << QString() << QString() << u"Org"_s << u"Org"_s;
        QTest::newRow("nothing") << QString() << QString() << QString() << QString();
    }
    void nameColumn()
    {
        QFETCH(QString, name);
        QFETCH(QString, surname);
        QFETCH(QString, org);
        QFETCH(QString, shown);
        AddressBookImporter dialog(nullptr);
        ABListViewItem *row = dialog.addCard(card(name, surname, org, u"a@example.org"_s));
        QCOMPARE(row->text(0), shown);
        QCOMPARE(row->text(1), u"a@example.org"_s);
    }

    void checkStatesFromTheLookUp()
    {
        addContact(u"Known One"_s, u"Known@Example.org"_s, QString());
        AddressBookImporter dialog(nullptr);
        // The stored address and the card's differ in case and still match, so the row starts
        // unchecked. A card with no address matches no entry and starts checked, like one with a
        // new address.
        QVERIFY(!dialog.addCard(card(u"K"_s, u"O"_s, {}, u"known@EXAMPLE.org"_s))->isChecked());
        QVERIFY(dialog.addCard(card(u"N"_s, u"A"_s, {}, QString()))->isChecked());
        QVERIFY(dialog.addCard(card(u"N"_s, u"B"_s, {}, u"new@example.org"_s))->isChecked());
    }

    void sortKeys_data()
    {
        QTest::addColumn<bool>("byFirstName");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("expected");
        // The organisation row has no surname and sorts by its shown text: Mid Org, Young, Zed. By
        // first name the keys are Ann, Bob, Mid Org.
        QTest::newRow("by surname") << false << 0
                                    << QStringList{u"Mid Org"_s, u"Bob Young"_s, u"Ann Zed"_s};
        QTest::newRow("by first name") << true << 0
                                       << QStringList{u"Ann Zed"_s, u"Bob Young"_s, u"Mid Org"_s};
        // Sorted by address, a@, m@ and z@ would give Ann, Bob, Mid Org. The expected order is the
        // reverse, so a sort on column 1 still compares names.
        QTest::newRow("address column sorts by name") << false << 1
                                    << QStringList{u"Mid Org"_s, u"Bob Young"_s, u"Ann Zed"_s};
    }
    void sortKeys()
    {
        QFETCH(bool, byFirstName);
        QFETCH(int, column);
        QFETCH(QStringList, expected);
        // Set before the dialog exists, so its rows are made and sorted under the same setting.
        setConfigBool(Cfg::SortByFirstName, byFirstName);
        AddressBookImporter dialog(nullptr);
        dialog.addCard(card(u"Ann"_s, u"Zed"_s, {}, u"a@example.org"_s));
        dialog.addCard(card(QString(), QString(), u"Mid Org"_s, u"z@example.org"_s));
        dialog.addCard(card(u"Bob"_s, u"Young"_s, {}, u"m@example.org"_s));
        dialog.list()->sortItems(column, Qt::AscendingOrder);
        QCOMPARE(order(dialog.list()), expected);
    }

    void importSelectedTwice()
    {
        // Opened before the import, so finding the new entry in it below shows that an open tree
        // learns of added contacts.
        ContactTreeView tree(nullptr, false);
        auto *dialog = new AddressBookImporter(nullptr);
        ABListViewItem *ann = dialog->addCard(card(u"Ann"_s, u"Lee"_s, {}, u"ann@example.org"_s));
        ABListViewItem *bo = dialog->addCard(card(u"Bo"_s, u"Bar"_s, {}, u"bo@example.org"_s));
        bo->setChecked(false);
        clickButton(dialog, u"&Import Selected"_s);
        QCOMPARE(Contact::all().size(), 1);
        Contact *made = Contact::all().first();
        QCOMPARE(made->displayName(false), u"Ann Lee"_s);
        // Parent 0 is the top level, which the tree shows under its "your contacts" item.
        QCOMPARE(made->parent(), 0u);
        QCOMPARE(tree.findItem(made)->parent(), tree.yourContactsItem());
        // Importing a row unchecks it, which is why the second press below adds nothing and the
        // count stays at 1.
        QVERIFY(!ann->isChecked());

        clickButton(dialog, u"&Import Selected"_s);
        QCOMPARE(Contact::all().size(), 1);

        // Checked again, the same row makes a second entry.
        clickButton(dialog, u"&Select All"_s);
        clickButton(dialog, u"&Import Selected"_s);
        // Select All checks both rows, so a second Ann and a first Bo join the one entry there: 1
        // + 2 = 3. The import does not look for an address already in the book; only the first
        // check mark depends on that.
        QCOMPARE(Contact::all().size(), 3);
        clickButton(dialog, u"&Unselect All"_s);
        clickButton(dialog, u"&Import Selected"_s);
        QCOMPARE(Contact::all().size(), 3);
        dialog->close();
    }
};

QUILLOMAR_TEST_MAIN(TestAddressBookImporter)
#include "tst_AddressBookImporter.moc"
