/*
 * Drives the transfer status window and the error list through accounts whose engines the test
 * itself steers. A test adds accounts, starts transfers, takes the engines from
 * ControlledFetcher::live() and tells them to complete, fail or abort, then checks the rows and
 * items that follow. One status window, made before the first test, is shared by the whole run, so
 * cleanup() has to take away the accounts, errors and engines a test left. Objects released by
 * deferred deletion are gone only after settle(), which is why it stands between the end of an
 * engine and the checks on it.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "program/Tovrel.h"
#include "transferui/FetcherControl.h"
#include "transferui/FetcherErrorList.h"
#include "transferui/FetcherErrorListItem.h"
#include "transferui/FetcherStatus.h"
#include "support/Pictures.h"
#include "support/ControlledFetcher.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/kQTreeWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
// Carries out pending deleteLater() calls at once. A test function does not return to the event
// loop between its steps, so without this an ended engine or a closed window could still exist
// when the next check looks for it.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The rows of the window, top to bottom.
QList<FetcherStatus *> rows()
{
    // Scans the grid from row 2, where the first transfer row sits, and skips gaps, so the index
    // in the result is not the grid row: with rows 2 and 4 taken, at(1) is the one in row 4. A row
    // at 40 or below would not be found.
    QList<FetcherStatus *> found;
    FetcherControl *window = FetcherControl::instance();
    for (int row = 2; row < 40; ++row) {
        if (FetcherStatus *status = window->rowAt(row))
            found.append(status);
    }
    return found;
}

} // namespace

// Qt Test runs initTestCase() once, but init() and cleanup() around every test function and every
// data row. The three rows of automaticOpening() therefore each start with a hidden window and no
// accounts.
class TestTransferWindows : public QObject
{
    Q_OBJECT

private slots:
    // Sets up what the whole run shares: an empty store, controlled engines for the two account
    // types used here, and a probe that reports a connection whatever the state of the machine.
    // The window must start hidden, because automaticOpening() tests that a transfer opens it.
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        installControlledEngines({Account::Pop3, Account::Smtp});
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferWindows();
        FetcherControl::create();
        QVERIFY(FetcherControl::instance());
        QVERIFY(FetcherControl::instance()->isHidden());
    }

    // Goes back to default settings before each test, so the OpenStatusOnFetch set by
    // automaticOpening() does not reach later ones, and then puts the program online for the
    // transfers.
    void init()
    {
        resetConfigDefaults();
        setConfigBool(Cfg::Online, true);
    }

    // Takes a test down from the engines upwards: they are aborted and their deletion carried out
    // while their accounts still exist. Only then do the errors, the error list and the accounts
    // go. Deleting a null list is harmless, so tests that opened none need no special case. The
    // status window is closed rather than deleted, since the next test uses the same object.
    void cleanup()
    {
        for (ControlledFetcher *engine : ControlledFetcher::live())
            engine->abort();
        settle();
        ControlledFetcher::made.clear();
        Account::clearAllErrors();
        delete FetcherErrorList::instance();
        m_accounts.clear();
        Account::clearAll();
        FetcherControl::instance()->accept();
    }

    // The acceptance picture: a transfer runs, fails, and both windows show
    // what happened.
    void failedTransferShowsRowsAndErrors()
    {
        Account *home = add(Account::Pop3, u"Home"_s);
        FetcherControl::showWindow(false);
        FetcherControl *window = FetcherControl::instance();
        home->transfer(true, true);
        // value(0) gives null on an empty list where at(0) would assert, so a transfer that did
        // not start fails at the QVERIFY below instead of crashing.
        ControlledFetcher *engine = ControlledFetcher::live().value(0);
        QVERIFY(engine);
        engine->setStatus(u"Connecting to mail.example.org..."_s);

        QCOMPARE(rows().size(), 1);
        FetcherStatus *row = rows().constFirst();
        QCOMPARE(row->gridRow(), 2);
        QCOMPARE(row->nameLabel()->text(), u"Home"_s);
        QCOMPARE(row->typeLabel()->text(), u"Mail (POP3)"_s);
        QCOMPARE(row->status(), u"Connecting to mail.example.org..."_s);
        QVERIFY(row->stopButton()->isEnabled());
        QVERIFY(row->stopButton()->isVisible());
        QVERIFY(keepPicture(window, u"transfer-status-running"_s));

        // The failure ends the engine and its row. After settle() one row is left for the account,
        // now without an engine, with "Errors" as its status and nothing to stop.
        engine->fail(FetchConnectFailed, u"Connection refused"_s, true);
        settle();
        QCOMPARE(rows().size(), 1);
        FetcherStatus *errors = rows().constFirst();
        QVERIFY(!errors->engine());
        QCOMPARE(errors->nameLabel()->text(), u"Home"_s);
        QCOMPARE(errors->status(), u"Errors"_s);
        QVERIFY(!errors->stopButton()->isEnabled());
        QVERIFY(keepPicture(window, u"transfer-status-failed"_s));

        window->slotShowErrors();
        FetcherErrorList *list = FetcherErrorList::instance();
        QVERIFY(list);
        QVERIFY(list->isVisible());
        QCOMPARE(list->windowTitle(), u"Transfer Errors"_s);
        QCOMPARE(list->tree()->topLevelItemCount(), 1);
        QTreeWidgetItem *item = list->tree()->topLevelItem(0);
        QCOMPARE(item->text(0), u"Home"_s);
        QCOMPARE(item->text(2), u"Unable to connect to account 'Home': Connection refused"_s);
        // Column 1 holds the time of the error. Its value changes from run to run, so the check
        // covers the format alone: fromString() gives an invalid date when the text does not match
        // the pattern.
        QVERIFY(QDateTime::fromString(item->text(1), u"yyyy-MM-dd hh:mm:ss"_s).isValid());
        QVERIFY(keepPicture(list, u"transfer-errors"_s));

        // A second failure while the list is open joins it at once.
        home->transfer(true, true);
        ControlledFetcher::live().value(0)->fail(FetchTimedOut, QString(), true);
        settle();
        QCOMPARE(list->tree()->topLevelItemCount(), 2);
        QCOMPARE(rows().size(), 1); // one "Errors" row per account
    }

    // The window may close itself only if the transfer opened it and left no error behind; either
    // of the other two conditions alone is enough to keep it open.
    void automaticOpening_data()
    {
        QTest::addColumn<bool>("openedByHand");
        QTest::addColumn<bool>("withError");
        QTest::addColumn<bool>("openAfterwards");
        QTest::newRow("opens for the transfer and closes after it") << false << false << false;
        QTest::newRow("opened by hand stays open") << true << false << true;
        QTest::newRow("an error row keeps it open") << false << true << true;
    }

    void automaticOpening()
    {
        QFETCH(bool, openedByHand);
        QFETCH(bool, withError);
        QFETCH(bool, openAfterwards);
        setConfigBool(Cfg::OpenStatusOnFetch, true);
        FetcherControl *window = FetcherControl::instance();
        QVERIFY(window->isHidden());
        // Has to come before the transfer: the window then is already open when the transfer
        // starts, and must not be taken for one that opened by itself.
        if (openedByHand)
            FetcherControl::showWindow(false);
        Account *account = add(Account::Smtp, u"Out"_s);
        account->transfer(true, true);
        QVERIFY(window->isVisible());
        ControlledFetcher *engine = ControlledFetcher::live().value(0);
        if (withError)
            engine->fail(FetchServiceUnavailable, u"421 busy"_s, true);
        else
            engine->complete();
        settle();
        QCOMPARE(window->isVisible(), openAfterwards);
    }

    // Rows take the first free grid row.
    void rowsReuseTheFirstFreeGridRow()
    {
        QList<Account *> accounts;
        for (int i = 0; i < 3; ++i) {
            accounts.append(add(Account::Smtp, u"Out %1"_s.arg(i)));
            accounts.constLast()->transfer(true, true);
        }
        // A copy of the list, so index 1 still means the second engine after others have ended.
        // The three transfers hold grid rows 2, 3 and 4; completing the second frees row 3, and
        // the fourth account must land there and not in row 5.
        const QList<ControlledFetcher *> engines = ControlledFetcher::live();
        QCOMPARE(engines.size(), 3);
        QCOMPARE(rows().size(), 3);
        QCOMPARE(rows().at(1)->gridRow(), 3);
        engines.at(1)->complete();
        settle();
        QCOMPARE(FetcherControl::instance()->rowAt(3), nullptr);
        Account *fourth = add(Account::Smtp, u"Out 3"_s);
        fourth->transfer(true, true);
        QCOMPARE(FetcherControl::instance()->rowAt(3)->nameLabel()->text(), u"Out 3"_s);
    }

    void stopAbortsThatEngineOnly()
    {
        Account *a = add(Account::Smtp, u"A"_s);
        Account *b = add(Account::Smtp, u"B"_s);
        a->transfer(true, true);
        b->transfer(true, true);
        // Guarded pointers turn null when the engine is deleted, so they can be tested after the
        // click, when a plain pointer to the first engine would dangle.
        QPointer<ControlledFetcher> first = ControlledFetcher::live().value(0);
        QPointer<ControlledFetcher> second = ControlledFetcher::live().value(1);
        // Grid row 2 belongs to the transfer started first, so this presses the stop button of
        // account A. B must keep its running engine.
        QTest::mouseClick(FetcherControl::instance()->rowAt(2)->stopButton(), Qt::LeftButton);
        settle();
        QVERIFY(first.isNull());
        QVERIFY(!second.isNull());
        QCOMPARE(a->runningCount(), 0);
        QCOMPARE(b->runningCount(), 1);
        // An abort is no error.
        QVERIFY(!Account::hasErrors());
    }

    void copyAllGivesOneLinePerErrorInAccountOrder()
    {
        Account *first = add(Account::Pop3, u"First"_s);
        Account *second = add(Account::Smtp, u"Second"_s);
        // The errors are reported in the opposite order to the accounts' creation, so the lines
        // can come out as First, Second only if they follow the accounts and not the time of the
        // error.
        second->reportError(FetchLoginRefused, u"535 no"_s);
        first->reportError(FetchConnectionClosed, QString());
        auto *list = new FetcherErrorList(FetcherControl::instance());
        list->slotCopy();
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(u"First\t"_s));
        QVERIFY(lines.at(0).endsWith(u"\tAccount 'First' closed connection unexpectedly"_s));
        QVERIFY(lines.at(1).startsWith(u"Second\t"_s));
        QVERIFY(lines.at(1).endsWith(u"\tUnable to login to account 'Second': 535 no"_s));
        // Two tabs make three fields: account, time and sentence. The sentence ends without a
        // colon when the error came with no detail, as for First, and with ": " and the detail
        // otherwise, as in ": 535 no".
        for (const QString &line : lines)
            QCOMPARE(line.count(u'\t'), 2);
    }

    // A reason longer than the "Error" column (a refused certificate says
    // much) wraps onto more lines of its row instead of ending in "...":
    // the window is where the whole of it is read.
    void wholeReasonShowsInTheErrorsWindow_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("a short reason") << u"Connection refused"_s;
        QTest::newRow("a refused certificate")
                << u"The host name did not match any of the valid hosts for this certificate; "
                   "the certificate was issued for imap.elsewhere.example and is not trusted "
                   "for mail.example.org"_s;
    }

    // Works out on its own how tall the wrapped sentence is in the "Error" column and requires the
    // row to have at least that height. The window must be exposed first, so that the column width
    // measured is the one really laid out.
    void wholeReasonShowsInTheErrorsWindow()
    {
        QFETCH(QString, reason);
        Account *home = add(Account::Pop3, u"Home"_s);
        home->reportError(FetchConnectFailed, reason);
        FetcherControl::instance()->slotShowErrors();
        FetcherErrorList *list = FetcherErrorList::instance();
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        kQTreeWidget *tree = list->tree();
        QTreeWidgetItem *item = tree->topLevelItem(0);
        const QString sentence = u"Unable to connect to account 'Home': "_s + reason;
        QCOMPARE(item->text(2), sentence);

        // The row is tall enough for every line the text needs in its
        // column, and the text is drawn from the top of the row down.
        const QFontMetrics metrics(tree->font());
        const QRect cell = tree->visualRect(tree->model()->index(0, 2));
        // The style keeps this margin on either side of a cell's text.
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        // The text gets the cell's width less the margin on both sides; a cell of 300 pixels with
        // a margin of 3 leaves 294. The height of 10000 is just room enough for the wrapped lines
        // to run down.
        const QRect needed = metrics.boundingRect(QRect(0, 0, cell.width() - 2 * margin, 10000),
                                                  Qt::TextWordWrap, sentence);
        QVERIFY2(cell.height() >= needed.height(),
                 qPrintable(u"row %1 px, text %2 px"_s.arg(cell.height()).arg(needed.height())));
        // Height alone does not prove that the text is whole: a tall row could still show one line
        // ending in dots. Wrapping must be on and eliding off as well.
        QVERIFY(tree->wordWrap());
        QCOMPARE(tree->textElideMode(), Qt::ElideNone);
        QVERIFY(keepPicture(list, u"transfer-errors-long"_s));
    }

    // An error reported without any transfer also gets its row. Clearing must remove the errors
    // from the accounts, the row from the status window and the list window itself, whose deletion
    // is seen through the QPointer after settle().
    void clearAllForgetsEverythingAndCloses()
    {
        Account *first = add(Account::Pop3, u"First"_s);
        first->reportError(FetchConnectFailed, u"x"_s);
        QCOMPARE(rows().size(), 1);
        FetcherControl::instance()->slotShowErrors();
        QPointer<FetcherErrorList> list = FetcherErrorList::instance();
        list->slotClear();
        settle();
        QVERIFY(list.isNull());
        QVERIFY(!Account::hasErrors());
        QCOMPARE(rows().size(), 0);
    }

    void itemsFollowTheirAccount()
    {
        Account *first = add(Account::Pop3, u"First"_s);
        first->reportError(FetchConnectFailed, u"x"_s);
        auto *list = new FetcherErrorList(FetcherControl::instance());
        QTreeWidgetItem *item = list->tree()->topLevelItem(0);
        QVERIFY(first->setName(u"Renamed"_s));
        // The test sends the signal itself after the renaming; the list is expected to take the
        // new name into the existing item rather than make another.
        emit first->accountUpdated(first);
        QCOMPARE(item->text(0), u"Renamed"_s);
        // Destroys the account while both windows still show it. No settle() follows, so they have
        // to drop its item and row during the destruction. The item pointer must not be used from
        // here on.
        m_accounts.clear();
        QCOMPARE(list->tree()->topLevelItemCount(), 0);
        QCOMPARE(rows().size(), 0);
    }

private:
    // Makes an account that can start a transfer without asking anything. m_accounts owns it; the
    // returned pointer is good until that vector is cleared, by the test or by cleanup().
    Account *add(int type, const QString &name)
    {
        m_accounts.push_back(std::make_unique<Account>(0, type));
        Account *account = m_accounts.back().get();
        account->setName(name);
        // Without one a POP3 account asks for it before it starts.
        account->setPassword(u"secret"_s);
        return account;
    }

    // Declared before m_accounts and so destroyed after it: the password store outlives the
    // accounts.
    MemoryPasswordStore m_keyring;
    std::vector<std::unique_ptr<Account>> m_accounts;
};

QUILLOMAR_TEST_MAIN(TestTransferWindows)
#include "tst_TransferWindows.moc"
