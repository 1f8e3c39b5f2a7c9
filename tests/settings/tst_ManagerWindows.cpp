/*
 * Drives the program's manager windows through the functions that open them and the accessors that
 * return them. One data-driven test checks that a second show command reuses and restores an open
 * window and that closing destroys it. The remaining tests open a window first, then create or
 * delete accounts, identities or addresses behind its back and read the rows that result. Those
 * registries are shared by the whole process, so cleanup() removes windows and entries between
 * tests.
 */
#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "addressbook/AddressBookWindow.h"
#include "contacts/Contact.h"
#include "addressbook/ContactManager.h"
#include "addressbook/ContactTreeView.h"
#include "app/Config.h"
#include "composer/TemplateManager.h"
#include "composer/Templates.h"
#include "filterui/FilterManager.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/ListManager.h"
#include "settings/accounts/AccountManager.h"
#include "settings/identities/IdentityManager.h"
#include "support/TestEnvironment.h"
#include "widgets/ManagerWindow.h"
#include "widgets/TovrelListView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads column 0 of the top-level rows in display order, without descending into children. An
// empty list gives an empty result, which the tests use to check that a row has gone.
QStringList firstCells(QTreeWidget *list)
{
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        cells << list->topLevelItem(i)->text(0);
    return cells;
}

QPushButton *buttonNamed(ManagerWindow *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Every manager window is a dialog; the template manager is not a
// ManagerWindow (it selects several rows at once).
using Show = std::function<QDialog *()>;

} // namespace

// Needed so that a Show can travel through a test data column as a QVariant. The macro specialises
// a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Show)

class TestManagerWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig());
        installAccountDialogs();
    }

    void cleanup()
    {
        // Windows go before the registries are emptied, so none of those deleted here is still
        // open to follow the clearing.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<ManagerWindow *>(window) || qobject_cast<TemplateManager *>(window)
                || qobject_cast<AccountManager *>(window) || qobject_cast<IdentityManager *>(window)
                || qobject_cast<ListManager *>(window))
                delete window;
        }
        Account::clearAll();
        Identity::clearAll();
        MailingList::deleteAll();
        Contact::clearAll();
    }

    void openingTwiceShowsTheSameWindow_data()
    {
        QTest::addColumn<Show>("show");
        QTest::newRow("accounts") << Show([] {
            showAccountManager();
            return accountManagerWindow();
        });
        QTest::newRow("identities") << Show([] {
            showIdentityManager(nullptr);
            return identityManagerWindow();
        });
        QTest::newRow("mailing lists") << Show([] {
            showListManager(nullptr);
            return listManagerWindow();
        });
        QTest::newRow("address book") << Show([] {
            showAddressBook(nullptr);
            return addressBookWindow();
        });
        QTest::newRow("templates") << Show([] {
            showTemplateManager(nullptr);
            return templateManagerWindow();
        });
        QTest::newRow("filters") << Show([] {
            showFilterManager(nullptr);
            return filterManagerWindow();
        });
    }

    void openingTwiceShowsTheSameWindow()
    {
        QFETCH(Show, show);
        QDialog *first = show();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        // Minimising first makes the second show() prove two things: the same pointer comes back,
        // and the window is restored instead of left in the task bar.
        first->showMinimized();
        QCOMPARE(show(), first);
        QVERIFY(!first->isMinimized());
        // Closing deletes it; the next command makes a new one.
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        // The guard turns null when the dialog is destroyed. Qt deletes a WA_DeleteOnClose widget
        // later, from the event loop, so the check has to wait and retry.
        QPointer<QDialog> guard(first);
        first->close();
        QTRY_VERIFY(!guard);
        // Tested for non-null alone: a new dialog may be allocated at the old address, so
        // comparing it with the first pointer would prove nothing.
        QVERIFY(show());
    }

    // Accounts made and deleted elsewhere (the wizard, the folder tree)
    // appear and go while the window is open, on the tab of their kind; the
    // buttons that act on an account are off while none is selected.
    void accountsFollowTheRegistry()
    {
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        QTreeWidget *incoming = window->list(0);
        QVERIFY(firstCells(incoming).isEmpty());
        QPushButton *properties = window->propertiesButton();
        QVERIFY(!properties->isEnabled());

        auto *pop = new Account(7, Account::Pop3);
        // The name is set after construction, so the row must show the later name too. The angle
        // brackets must appear literally.
        pop->setName(u"Home <mail>"_s);
        auto *news = new Account(8, Account::Nntp);
        news->setName(u"News"_s);
        QCOMPARE(firstCells(incoming), QStringList{u"Home <mail>"_s});
        QCOMPARE(firstCells(window->list(2)), QStringList{u"News"_s});

        // The tab is made current before its row is selected, because the button is expected to
        // follow the selection on the tab in front.
        window->tabs()->setCurrentIndex(2);
        window->list(2)->topLevelItem(0)->setSelected(true);
        QVERIFY(properties->isEnabled());
        delete news;
        QVERIFY(firstCells(window->list(2)).isEmpty());
        // The row went with the account: nothing stale stays selected.
        QVERIFY(!properties->isEnabled());
        delete pop;
        QVERIFY(firstCells(incoming).isEmpty());
    }

    void identitiesFollowTheRegistry()
    {
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        auto *identity = new Identity(u"Ann Example"_s, u"ann@example.org"_s, {}, {}, {}, 0, 0, 0,
                                      {}, {}, 0);
        QCOMPARE(firstCells(window->list()), QStringList{u"Ann Example"_s});
        QCOMPARE(window->list()->topLevelItem(0)->text(1), u"ann@example.org"_s);
        delete identity;
        QVERIFY(firstCells(window->list()).isEmpty());
    }

    void addressBookFollowsAddedAddresses()
    {
        showAddressBook(nullptr);
        ContactTreeView *tree = addressBookWindow()->tree();
        QVERIFY(addAddressesToAddressBook(u"Bo Bar <bo@example.org>, eve@example.org"_s));
        QTreeWidgetItem *automatic = tree->automaticItem();
        QStringList rows;
        for (int i = 0; i < automatic->childCount(); ++i)
            rows << automatic->child(i)->text(0) + u'|' + automatic->child(i)->text(1);
        // Sorting makes the check independent of the order of the children. "Bo Bar|..." sorts
        // before "|eve..." because B (0x42) is below the bar (0x7C); an address without a name
        // leaves the part before the bar empty.
        rows.sort();
        QCOMPARE(rows, (QStringList{u"Bo Bar|bo@example.org"_s, u"|eve@example.org"_s}));
    }
};

QUILLOMAR_TEST_MAIN(TestManagerWindows)
#include "tst_ManagerWindows.moc"
