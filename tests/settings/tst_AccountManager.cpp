/*
 * Opens the accounts window over a few freshly made accounts and checks its three tabs, its
 * buttons, its right-click menu, the editors it opens and the wizard behind "&Add". A test makes
 * accounts, calls showAccountManager and then reads the window through accountManagerWindow and
 * the helpers names and rowNamed. Whatever is modal has to be prepared first: whenModal, whenPopup
 * and Boxes are set up before the click that needs them, as they answer while that click is still
 * running. The window, the accounts, the filters and the disabled confirmations are shared program
 * state, which cleanup resets after each test row.
 */
#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/accounts/AccountManager.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "widgets/TovrelListView.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The bit of Cfg::DisabledConfirmations that removeWalksTheSelectedAccounts expects to be set
// after a ticked answer and clear after the others.
constexpr int NoRemoveAccountQuestion = 0x20;

// Reads column 0 of the top-level rows in list order, so a comparison with the result checks the
// sorting as well as the contents.
QStringList names(QTreeWidget *list)
{
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        cells << list->topLevelItem(i)->text(0);
    return cells;
}

// The first top-level row with this name, or null. The tests use the result at once, so the name
// has to be in the list at that moment.
QTreeWidgetItem *rowNamed(QTreeWidget *list, const QString &name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == name)
            return list->topLevelItem(i);
    }
    return nullptr;
}

// The new account needs no further registering: the window and Account::accounts find it. The test
// does not own it; cleanup clears the accounts that are left.
Account *makeAccount(const QString &name, int type, int id)
{
    auto *account = new Account(id, type);
    account->setName(name);
    return account;
}

// Answers every question of the walk with the button, ticked or not, and
// records the texts of all boxes.
struct Boxes
{
    QStringList texts;
    // The handler keeps a pointer to this object, so it has to stay where it is while boxes may
    // open; the destructor takes the handler out again.
    explicit Boxes(int button, bool ticked = false)
    {
        setMessageBoxHandler([this, button, ticked](const MessageBoxRequest &request) {
            texts.append(request.text);
            // The number of buttons tells the boxes apart: the walk's question has three and gets
            // the chosen answer, while a plain notice, such as the one about a filter reference,
            // is closed with its button 1.
            return request.buttons.size() == 3 ? MessageBoxAnswer{button, ticked}
                                               : MessageBoxAnswer{1, false};
        });
    }
    ~Boxes() { setMessageBoxHandler({}); }
};

} // namespace

class TestAccountManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig());
        installAccountDialogs();
    }

    // Runs after each row, also when a check has failed and left the test early. Pending actions
    // go first, so that an unused one cannot meet a later test's dialog, and the window goes
    // before the accounts its rows read. With no window open the delete does nothing.
    void cleanup()
    {
        dropPendingModalActions();
        setMessageBoxHandler({});
        delete accountManagerWindow();
        deleteAllFilters();
        Account::clearAll();
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void accountsSitOnTheTabOfTheirKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("tab"); // -1: no tab
        QTest::addColumn<QString>("typeText");
        // Tab -1 matches none of the indexes 0 to 2, so for this row the test expects three empty
        // lists.
        QTest::newRow("none") << int(Account::NoType) << -1 << QString();
        QTest::newRow("offline IMAP") << int(Account::OfflineImap) << 0 << u"Mail (Offline IMAP)"_s;
        QTest::newRow("POP3") << int(Account::Pop3) << 0 << u"Mail (POP3)"_s;
        QTest::newRow("news") << int(Account::Nntp) << 2 << u"News (NNTP)"_s;
        QTest::newRow("online IMAP") << int(Account::OnlineImap) << 0 << u"Mail (Online IMAP)"_s;
        QTest::newRow("SMTP") << int(Account::Smtp) << 1 << u"Outgoing mail (SMTP)"_s;
        QTest::newRow("batch file") << int(Account::BatchFile) << 0 << u"Mail (Batch File)"_s;
    }

    // Accounts present at opening and accounts made while it is open land
    // on the same tab.
    void accountsSitOnTheTabOfTheirKind()
    {
        QFETCH(int, type);
        QFETCH(int, tab);
        makeAccount(u"Before"_s, type, 1);
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        QCOMPARE(window->windowTitle(), u"Accounts"_s);
        QCOMPARE(window->tabs()->count(), 3);
        QCOMPARE(window->tabs()->tabText(0), u"Incoming mail"_s);
        QCOMPARE(window->tabs()->tabText(1), u"Outgoing mail"_s);
        QCOMPARE(window->tabs()->tabText(2), u"News"_s);
        makeAccount(u"After"_s, type, 2);
        for (int i = 0; i < 3; ++i) {
            // "After" comes first although it was made second: the lists are sorted by name, not
            // by age.
            const QStringList expected = i == tab ? QStringList{u"After"_s, u"Before"_s}
                                                  : QStringList();
            QCOMPARE(names(window->list(i)), expected);
        }
        // Row 0 is "After", so the type text is checked on the row that was added while the window
        // was open. Without a tab there is no list to ask.
        if (tab >= 0)
            QTEST(window->list(tab)->topLevelItem(0)->text(1), "typeText");
    }

    // A row reads its account when drawn: a new name or type shows, and a
    // row whose account changed kind stays where it is until the account
    // goes, and then leaves that list.
    void rowsReadTheirAccount()
    {
        Account *account = makeAccount(u"Home"_s, Account::Pop3, 1);
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        account->setName(u"Home mail"_s);
        account->setType(Account::Smtp);
        QCOMPARE(names(window->list(0)), QStringList{u"Home mail"_s});
        QCOMPARE(window->list(0)->topLevelItem(0)->text(1), u"Outgoing mail (SMTP)"_s);
        // The account is an SMTP account by now but its row is still on tab 0, so the row has to
        // be found by its account; a search of the tab for the current type would miss it.
        delete account;
        QCOMPARE(window->list(0)->topLevelItemCount(), 0);
    }

    void buttonsFollowTheSelectionOfTheShownTab()
    {
        makeAccount(u"A"_s, Account::Pop3, 1);
        makeAccount(u"B"_s, Account::Pop3, 2);
        makeAccount(u"Out"_s, Account::Smtp, 3);
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        QPushButton *remove = window->removeButton();
        QPushButton *properties = window->propertiesButton();
        QVERIFY(!remove->isEnabled() && !properties->isEnabled());
        rowNamed(window->list(0), u"A"_s)->setSelected(true);
        QVERIFY(remove->isEnabled() && properties->isEnabled());
        // Adds to the selection: A and B are now both selected, which still allows removing but
        // not properties.
        rowNamed(window->list(0), u"B"_s)->setSelected(true);
        QVERIFY(remove->isEnabled() && !properties->isEnabled());
        // Nothing is selected on tab 1, so both buttons go off; the two rows on tab 0 stay
        // selected and count again on the way back.
        window->tabs()->setCurrentIndex(1);
        QVERIFY(!remove->isEnabled() && !properties->isEnabled());
        window->tabs()->setCurrentIndex(0);
        QVERIFY(remove->isEnabled());
    }

    // The walk itself is tested once (tests/widgets); here what the account
    // manager gives it: its question, its bit, the filter check, and the
    // accounts of the shown tab only.
    void removeWalksTheSelectedAccounts_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("referenced"); // a filter names "B"
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("bitAfter");

        const QString askA = u"Please confirm that you wish to remove the account 'A'."_s;
        const QString askB = u"Please confirm that you wish to remove the account 'B'."_s;
        const QString askC = u"Please confirm that you wish to remove the account 'C'."_s;
        QTest::newRow("each removed")
                << 1 << false << false << QStringList{u"Out"_s}
                << QStringList{askA, askB, askC} << false;
        // A is asked about and removed, B is refused, and the walk ends there: C is neither asked
        // about nor removed.
        QTest::newRow("a filter reference stops at the second of three")
                << 1 << false << true << QStringList{u"B"_s, u"C"_s, u"Out"_s}
                << QStringList{askA,
                               u"Account 'B' is referenced by filter 'Keep B' and cannot be "
                               "deleted"_s}
                << false;
        // Button 3 spares A, whose question it answers, and the tick silences the rest: B and C go
        // without a question, so one text is recorded and A and "Out" are left.
        QTest::newRow("don't ask with don't remove")
                << 3 << true << false << QStringList{u"A"_s, u"Out"_s} << QStringList{askA}
                << true;
    }

    void removeWalksTheSelectedAccounts()
    {
        QFETCH(int, button);
        QFETCH(bool, ticked);
        QFETCH(bool, referenced);
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s})
            makeAccount(name, Account::Pop3, 0);
        makeAccount(u"Out"_s, Account::Smtp, 0);
        if (referenced) {
            // The filter names its account by the id written as text, so the id is read back from
            // the second account made, which is B.
            const int b = Account::accounts(false).at(1)->id();
            new Filter(1, u"Keep B"_s, 0, 0, 0, 0, 0, 0,
                       {FilterClause{1, u"account"_s, 5, QString::number(b)}}, {}, {}, 0,
                       QString());
        }
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        window->list(0)->selectAll(true);
        window->list(1)->selectAll(true); // another tab's selection is not walked
        Boxes boxes(button, ticked);
        window->removeButton()->click();
        QTEST(boxes.texts, "boxes");
        QStringList left;
        for (const Account *account : Account::accounts(true))
            left << account->name();
        QTEST(left, "left");
        // "Out" is last in both lists, as tab 1 is read after tab 0; the rows shown must be
        // exactly the accounts that still exist.
        QStringList rows = names(window->list(0)) + names(window->list(1));
        QCOMPARE(rows, left);
        QTEST((configInt(Cfg::DisabledConfirmations) & NoRemoveAccountQuestion) != 0,
              "bitAfter");
    }

    // A right-click selects its row alone; "&Enabled" switches the account
    // off and on again; "&Remove" acts on that row only.
    void contextMenu()
    {
        makeAccount(u"A"_s, Account::Pop3, 1);
        Account *b = makeAccount(u"B"_s, Account::Pop3, 2);
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        TovrelListView *list = window->list(0);
        rowNamed(list, u"A"_s)->setSelected(true);

        QStringList seen;
        // Has to be set before slotShowMenu, which runs the menu. It picks the named entry and
        // notes the entries in seen, a ticked one with "[x]".
        whenPopup(u"&Enabled"_s, &seen);
        window->slotShowMenu(rowNamed(list, u"B"_s));
        QCOMPARE(seen, (QStringList{u"&Enabled [x]"_s, u"&Remove"_s, u"&Properties"_s}));
        // A was selected before the right-click, so finding B alone shows that the selection was
        // replaced and not extended.
        QCOMPARE(list->selectedItemsInOrder(), QList<QTreeWidgetItem *>{rowNamed(list, u"B"_s)});
        QVERIFY(b->isDisabled());
        // Emptied so that value(0) below is the first entry of the second menu and not a leftover
        // of the first.
        seen.clear();
        whenPopup(u"&Enabled"_s, &seen);
        window->slotShowMenu(rowNamed(list, u"B"_s));
        QCOMPARE(seen.value(0), u"&Enabled"_s);
        QVERIFY(!b->isDisabled());

        // Beside the rows: no menu, the selection stays.
        window->slotShowMenu(nullptr);
        QCOMPARE(list->selectedItemsInOrder(), QList<QTreeWidgetItem *>{rowNamed(list, u"B"_s)});

        // Selects A beside B once more: if the right-click kept both, two questions would be
        // recorded and A would be gone too.
        rowNamed(list, u"A"_s)->setSelected(true);
        Boxes boxes(1);
        whenPopup(u"&Remove"_s);
        window->slotShowMenu(rowNamed(list, u"B"_s));
        QCOMPARE(names(list), QStringList{u"A"_s});
        QCOMPARE(boxes.texts,
                 QStringList{u"Please confirm that you wish to remove the account 'B'."_s});
    }

    // Properties and a double click open one editor per selected row,
    // children of the window, not modal.
    void propertiesOpenEditors()
    {
        makeAccount(u"A"_s, Account::Pop3, 1);
        makeAccount(u"B"_s, Account::Pop3, 2);
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        TovrelListView *list = window->list(0);
        // Searches anew at each call. Only visible dialogs that are windows of their own count, so
        // neither a closed editor nor a dialog embedded in the window is taken for an open one.
        auto editors = [window] {
            QList<QDialog *> found;
            for (QDialog *dialog : window->findChildren<QDialog *>()) {
                if (dialog->isWindow() && dialog->isVisible())
                    found.append(dialog);
            }
            return found;
        };
        rowNamed(list, u"A"_s)->setSelected(true);
        window->propertiesButton()->click();
        QCOMPARE(editors().size(), 1);
        QVERIFY(!editors().first()->isModal());
        // The signal stands in for the mouse. A second editor opens for the same account: the
        // first is not reused.
        emit list->itemDoubleClicked(rowNamed(list, u"A"_s), 0);
        QCOMPARE(editors().size(), 2);
        // Closing the window closes its editors without applying.
        QPointer<QDialog> editor = editors().first();
        window->close();
        // The editor is gone only after the event loop has run, so the pointer is polled; QPointer
        // turns null when the dialog is deleted.
        QTRY_VERIFY(!editor);
        QTRY_VERIFY(!accountManagerWindow());
    }

    void addRunsTheWizard()
    {
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        bool seen = false;
        // Set before the click, because the wizard is modal and the click returns only after it
        // has closed.
        whenModal([&seen](QWidget *dialog) {
            seen = true;
            static_cast<QDialog *>(dialog)->reject();
        });
        // The button is looked up by its text, ampersand included. If none matched, nothing would
        // be clicked and the check of seen would fail.
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->text() == u"&Add"_s)
                button->click();
        }
        QVERIFY(seen);
        // Cancelled: nothing made.
        QVERIFY(Account::accounts(false).isEmpty());
    }

    void screenshot()
    {
        makeAccount(u"Home (POP3)"_s, Account::Pop3, 1);
        makeAccount(u"Work IMAP"_s, Account::OnlineImap, 2);
        // Disabled, so that the picture shows such a row beside two enabled ones.
        makeAccount(u"Old mail"_s, Account::OfflineImap, 3)->setFlag(Account::Disabled, true);
        showAccountManager();
        AccountManager *window = accountManagerWindow();
        window->list(0)->topLevelItem(0)->setSelected(true);
        QVERIFY(keepPicture(window, u"account-manager"_s));
    }
};

QUILLOMAR_TEST_MAIN(TestAccountManager)
#include "tst_AccountManager.moc"
