/*
 * Drives the account transfer logic with ControlledFetcher engines, which the test itself
 * completes, fails or aborts. A case makes accounts with add(), calls transfer() or one of the
 * static commands that cover several accounts, then compares how many engines were made, still run
 * or were started. The engine records, transfer queue, configuration, dialogs and window hooks are
 * shared by the whole process, so init() and cleanup() put them back between cases. Engines are
 * deleted later and not on the spot, so a case has to call settle() before it checks that one is
 * gone.
 */
#include "accounts/Account.h"
#include "accounts/AccountObserver.h"
#include "accounts/AccountDialogs.h"
#include "accounts/TransferWindows.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/QuitState.h"
#include "app/Warnings.h"
#include "support/ControlledFetcher.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
// The engines of one account that still run.
QList<ControlledFetcher *> enginesOf(const Account *account)
{
    QList<ControlledFetcher *> engines;
    for (ControlledFetcher *engine : ControlledFetcher::live()) {
        if (engine->account() == account)
            engines.append(engine);
    }
    return engines;
}

// Transfers (not lasting engines) started for the account so far, ended
// ones included.
int startedCount(const Account *account)
{
    // Counts the entries with this account's id, so the figure outlives the engines and grows
    // until cleanup() clears the record. A second start therefore shows as 2 even when the first
    // engine is long deleted.
    return int(ControlledFetcher::startedTransfers.count(account->id()));
}

// Lets the engines' deleteLater run.
void settle()
{
    // The filter delivers only deferred deletions, for objects of any kind. Other posted events
    // stay in the queue, so settle() does not stand in for a run of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// Qt Test calls init() and cleanup() around each data row and not just around each function, so
// the rows of one table do not see each other's engines or settings.
class TestTransferControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        // NoType is left out of this list on purpose of the table in refusals_data(): its last row
        // needs a type that has no engine.
        installControlledEngines({Account::OfflineImap, Account::Pop3, Account::Nntp,
                                  Account::OnlineImap, Account::Smtp});
        // With a fixed answer the results do not depend on the network of the machine that runs
        // the test.
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
    }

    void init()
    {
        // Comes before the Online setting, which it would otherwise overwrite. It also undoes the
        // FetchConcurrency values that single cases set.
        resetConfigDefaults();
        setConfigBool(Cfg::Online, true);
        exitPending = false;
        // failedStartLeavesNothingRunning() turns this static flag off and does not turn it back
        // on, so it is restored here for the cases after it.
        ControlledFetcher::startSucceeds = true;
        pendingWarnings.clear();
    }

    void cleanup()
    {
        // Engines are ended and deleted while their accounts still exist; the records and the
        // accounts go afterwards.
        for (ControlledFetcher *engine : ControlledFetcher::live())
            engine->abort();
        settle();
        ControlledFetcher::made.clear();
        ControlledFetcher::startedTransfers.clear();
        Account::clearTransferQueue();
        Account::clearAllErrors();
        // m_accounts owns what add() made, so these accounts are destroyed here and not left to
        // Account::clearAll().
        m_accounts.clear();
        Account::clearAll();
        // The hooks that cases install capture locals of the test function by reference. They must
        // not stay installed for the next case, when those locals no longer exist.
        setAccountDialogs({});
        setTransferWindows({});
        exitPending = false;
    }

    // Each refusal is silent: no engine, nothing queued, nothing shown.
    void refusals_data()
    {
        // The numbers are the case labels of the switch in refusals(); a new row needs a matching
        // case there.
        QTest::addColumn<int>("situation");
        QTest::newRow("disabled") << 0;
        QTest::newRow("held by a dialog") << 1;
        QTest::newRow("quit pending") << 2;
        QTest::newRow("offline") << 3;
        QTest::newRow("busy with a transfer") << 4;
        QTest::newRow("login cancelled") << 5;
        QTest::newRow("type without an engine") << 6;
    }

    void refusals()
    {
        QFETCH(int, situation);
        Account *account = add(Account::Smtp);
        switch (situation) {
        case 0:
            account->setFlag(Account::Disabled, true);
            break;
        case 1:
            account->hold(true);
            break;
        case 2:
            exitPending = true;
            break;
        case 3:
            setConfigBool(Cfg::Online, false);
            break;
        // Here a second request for the busy account is dropped. In queueAtTheLimit(), where the
        // limit of one is reached, the same request is queued instead.
        case 4:
            account->transfer(true, true);
            QCOMPARE(enginesOf(account).size(), 1);
            break;
        case 5: {
            // An unknown login makes transfer() ask through the dialog hook, and a hook that
            // returns false counts as cancelled.
            account->setLoginKnown(false);
            AccountDialogs dialogs;
            dialogs.askLogin = [](Account *, QString &, QString &, bool &) { return false; };
            setAccountDialogs(dialogs);
            break;
        }
        case 6:
            account->setType(Account::NoType);
            break;
        }
        // Taken after the switch, so the engine that the busy situation starts there is not
        // counted against the refused request.
        const int before = int(ControlledFetcher::made.size());
        account->transfer(true, true);
        QCOMPARE(int(ControlledFetcher::made.size()), before);
        QVERIFY(Account::transferQueue().isEmpty());
        QVERIFY(pendingWarnings.isEmpty());
        if (situation == 1)
            account->hold(false);
    }

    // A refusal while the account reports an engine's error: the window
    // hook runs inside the report.
    void noTransferStartsWhileAnErrorIsReported()
    {
        Account *account = add(Account::Pop3);
        account->transfer(true, true);
        ControlledFetcher *engine = enginesOf(account).value(0);
        QVERIFY(engine);
        // Starts at -1 so that the comparison with 0 also fails when the hook was never called.
        int madeDuringReport = -1;
        TransferWindows windows;
        windows.addError = [&](const TransferError &) {
            const int before = int(ControlledFetcher::made.size());
            account->transfer(true, true);
            madeDuringReport = int(ControlledFetcher::made.size()) - before;
        };
        setTransferWindows(windows);
        // The hook runs inside this call, so madeDuringReport is set when it returns. The last
        // argument marks the error as fatal, which ends the engine.
        engine->fail(FetchConnectFailed, u"refused"_s, true);
        QCOMPARE(madeDuringReport, 0);
        QCOMPARE(account->runningCount(), 0);
        QVERIFY(Account::transferQueue().isEmpty());
    }

    // With a limit of one, A runs and B's three requests leave two records: send with receive, and
    // send only. A's own repeat makes three. When A completes, B's first record starts and two
    // remain; when B completes, its send-only record starts, which brings B to two starts.
    void queueAtTheLimit()
    {
        setConfigInt(Cfg::FetchConcurrency, 1);
        Account *a = add(Account::Pop3);
        Account *b = add(Account::Smtp);
        a->transfer(true, true);
        b->transfer(true, true);
        QCOMPARE(enginesOf(b).size(), 0);
        // An identical request adds nothing; other flags add a record.
        b->transfer(true, true);
        b->transfer(true, false);
        const QList<Account::QueuedTransfer> queue = Account::transferQueue();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.at(0).account.data(), b);
        QVERIFY(queue.at(0).send && queue.at(0).receive);
        QVERIFY(queue.at(1).send && !queue.at(1).receive);
        // A request for the busy account itself is queued, not refused.
        a->transfer(true, true);
        QCOMPARE(Account::transferQueue().size(), 3);

        enginesOf(a).constFirst()->complete();
        settle();
        // B runs; its second record and A's wait for the limit again.
        QCOMPARE(enginesOf(b).size(), 1);
        QCOMPARE(enginesOf(a).size(), 0);
        QCOMPARE(Account::transferQueue().size(), 2);

        enginesOf(b).constFirst()->complete();
        settle();
        // B's second record meets a B that is not running: it starts.
        QCOMPARE(startedCount(b), 2);
    }

    void noLimitNeverQueues()
    {
        // Zero means no limit, so all eight accounts are active side by side.
        setConfigInt(Cfg::FetchConcurrency, 0);
        QList<Account *> all;
        for (int i = 0; i < 8; ++i)
            all.append(add(Account::Smtp));
        for (Account *account : std::as_const(all))
            account->transfer(true, true);
        QCOMPARE(Account::activeAccountCount(), 8);
        QVERIFY(Account::transferQueue().isEmpty());
    }

    // The online IMAP folder connections stay for the whole run; with five
    // of them a POP3 and an SMTP transfer must still start.
    void lastingEnginesDoNotCountTowardTheLimit()
    {
        // The limit equals the number of lasting engines made below. If those counted, it would be
        // reached already and both transfers would end up in the queue.
        setConfigInt(Cfg::FetchConcurrency, 5);
        for (int i = 0; i < 5; ++i)
            add(Account::OnlineImap);
        Account::checkAllFolderPresence();
        // Runs before the POP3 and SMTP accounts are added, since the loop expects a lasting
        // engine of every account there is.
        for (Account *account : Account::accounts())
            QVERIFY(account->lastingFetcher());
        QCOMPARE(Account::activeAccountCount(), 0);

        Account *pop = add(Account::Pop3);
        Account *smtp = add(Account::Smtp);
        pop->transfer(true, true);
        smtp->transfer(true, true);
        QCOMPARE(enginesOf(pop).size(), 1);
        QCOMPARE(enginesOf(smtp).size(), 1);
        QVERIFY(Account::transferQueue().isEmpty());
        QCOMPARE(Account::activeAccountCount(), 2);
    }

    void onlineImapWithOnlyItsLastingEngineStartsATransfer()
    {
        Account *imap = add(Account::OnlineImap);
        imap->checkFolderPresence();
        QVERIFY(imap->lastingFetcher());
        imap->transfer(true, true);
        QCOMPARE(startedCount(imap), 1);
        // runningCount() includes the lasting engine, while startedCount() does not: one lasting
        // engine and one transfer make 2 here and 1 above.
        QCOMPARE(imap->runningCount(), 2);
        // With a transfer already running it refuses.
        imap->transfer(true, true);
        QCOMPARE(startedCount(imap), 1);
    }

    // A POP3 transfer asks an idle body engine to say goodbye first; a busy
    // one keeps the connection and the transfer is refused.
    void pop3LastingEngine_data()
    {
        QTest::addColumn<bool>("idle");
        QTest::newRow("idle body engine finishes") << true;
        QTest::newRow("busy body engine refuses") << false;
    }

    void pop3LastingEngine()
    {
        QFETCH(bool, idle);
        Account *pop = add(Account::Pop3);
        // The cast holds because initTestCase() installed controlled engines for POP3, lasting
        // ones included.
        auto *lasting = static_cast<ControlledFetcher *>(pop->makeLastingFetcher(true));
        QVERIFY(lasting);
        lasting->setIdle(idle);
        pop->transfer(true, true);
        QCOMPARE(lasting->finishAsked(), idle);
        settle();
        QCOMPARE(startedCount(pop), idle ? 1 : 0);
        QCOMPARE(pop->lastingFetcher() == nullptr, idle);
    }

    void chains_data()
    {
        QTest::addColumn<int>("firstType");
        QTest::addColumn<bool>("refuseSecond");
        QTest::addColumn<bool>("secondStarts");
        QTest::addColumn<bool>("thirdStarts");
        QTest::newRow("chain starts at once") << int(Account::Smtp) << false << true << true;
        QTest::newRow("refused link ends the chain") << int(Account::Smtp) << true << false << false;
    }

    void chains()
    {
        QFETCH(int, firstType);
        QFETCH(bool, refuseSecond);
        QFETCH(bool, secondStarts);
        QFETCH(bool, thirdStarts);
        Account *first = add(firstType);
        Account *second = add(Account::Pop3);
        // Not one that "&Send All" picks itself.
        Account *third = add(Account::OfflineImap);
        first->setChainedAccountId(second->id());
        second->setChainedAccountId(third->id());
        // The third account could run, but it is reached only through the second. A refused second
        // account therefore leaves both counts at 0.
        if (refuseSecond)
            second->setFlag(Account::Disabled, true);
        // "&Send All" asks the first for sending only; the chain follows
        // with both, at once, before the first has ended.
        Account::sendAll();
        QCOMPARE(enginesOf(first).size(), 1);
        QCOMPARE(startedCount(second), secondStarts ? 1 : 0);
        QCOMPARE(startedCount(third), thirdStarts ? 1 : 0);
    }

    // A chain that leads back to its start runs each account once.
    void chainLoopStartsEachAccountOnce()
    {
        Account *a = add(Account::Smtp);
        Account *b = add(Account::Smtp);
        a->setChainedAccountId(b->id());
        b->setChainedAccountId(a->id());
        // Each engine ends inside its own start, as an SMTP engine with an
        // empty outbox does.
        ControlledFetcher::startSucceeds = true;
        // A starts and its chain asks B; B starts and its chain leads back to A, which must not
        // start again. The counts include ended engines, so a second round would show as 2.
        a->transfer(true, true);
        QCOMPARE(startedCount(a), 1);
        QCOMPARE(startedCount(b), 1);
    }

    void failedStartLeavesNothingRunning()
    {
        ControlledFetcher::startSucceeds = false;
        // The recorder is handed to nobody: constructing the AccountObserver base is enough to
        // receive the calls, so it has to exist before the transfer.
        struct CountRecorder : AccountObserver
        {
            QList<int> counts;
            void transferCountsChanged(int running, int) override { counts.append(running); }
        } recorder;
        Account *pop = add(Account::Pop3);
        pop->transfer(true, true);
        QCOMPARE(pop->runningCount(), 0);
        // The engine is counted as running before its start is tried, and taken off again when the
        // start fails. Observers see both steps, 1 and then 0.
        QCOMPARE(recorder.counts, (QList<int>{1, 0}));
        // A QPointer becomes null when its object is deleted, which lets the check after settle()
        // prove the deletion without touching a dead engine.
        QPointer<ControlledFetcher> engine = ControlledFetcher::made.constLast();
        settle();
        QVERIFY(engine.isNull());
    }

    void engineEnds_data()
    {
        // The numbers are the case labels in engineEnds(). "started" counts every start, the first
        // included, so an engine that completes and asks again gives 2.
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("stillRunning");
        QTest::addColumn<int>("started");
        QTest::newRow("complete") << 0 << 0 << 1;
        QTest::newRow("complete, asking again") << 1 << 1 << 2;
        QTest::newRow("fatal error") << 2 << 0 << 1;
        QTest::newRow("non-fatal error keeps it running") << 3 << 1 << 1;
        QTest::newRow("aborted by the account") << 4 << 0 << 1;
    }

    void engineEnds()
    {
        QFETCH(int, end);
        QFETCH(int, stillRunning);
        QFETCH(int, started);
        Account *pop = add(Account::Pop3);
        pop->transfer(true, true);
        QPointer<ControlledFetcher> engine = enginesOf(pop).value(0);
        QVERIFY(engine);
        switch (end) {
        case 0:
            engine->complete(false);
            break;
        case 1:
            engine->complete(true);
            break;
        case 2:
            engine->fail(FetchConnectFailed, u"refused"_s, true);
            break;
        case 3:
            engine->fail(FetchCompletedWithErrors, u"one message"_s, false);
            break;
        case 4:
            // Emitted on the account, not called on the engine: the engine has to end through its
            // connection to this signal.
            emit pop->abortFetch();
            break;
        }
        // Never deleted inside its own signal.
        QVERIFY(!engine.isNull());
        settle();
        QCOMPARE(pop->runningCount(), stillRunning);
        QCOMPARE(startedCount(pop), started);
        // Only the non-fatal error keeps this engine. After "asking again" one engine runs too,
        // but it is a new one, and the first is deleted.
        QCOMPARE(engine.isNull(), end != 3);
        // Every failure reported once; an abort leaves no trace.
        QCOMPARE(pop->transferErrors().size(), end == 2 || end == 3 ? 1 : 0);
    }

    void autoTransferWaitsForTheInterval_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("starts");
        // The time since the last transfer must exceed the interval: 61 seconds pass for 60,
        // exactly 60 do not. An interval of 0 turns the timer off for the account, however long
        // ago the last transfer was.
        QTest::newRow("interval passed") << 60 << 61 << true;
        QTest::newRow("exactly the interval") << 60 << 60 << false;
        QTest::newRow("no interval") << 0 << 100000 << false;
    }

    void autoTransferWaitsForTheInterval()
    {
        QFETCH(int, interval);
        QFETCH(int, secondsAgo);
        QFETCH(bool, starts);
        Account *smtp = add(Account::Smtp);
        smtp->setAutoTransferSeconds(interval);
        smtp->setLastTransferTime(QDateTime::currentSecsSinceEpoch() - secondsAgo);
        Account::autoTransfer(false);
        QCOMPARE(startedCount(smtp), starts ? 1 : 0);
        // The menu's "Send and Receive All" starts it whatever the time.
        settle();
        // A transfer that still runs would make the account refuse the next one as busy, so it is
        // ended first.
        for (ControlledFetcher *engine : enginesOf(smtp))
            engine->complete();
        settle();
        Account::autoTransfer(true);
        // One more than before in every row, so the menu command also starts the account whose
        // interval is 0.
        QCOMPARE(startedCount(smtp), starts ? 2 : 1);
    }

    void menuCommandsPickTheirAccounts()
    {
        Account *pop = add(Account::Pop3);
        Account *smtp = add(Account::Smtp);
        Account *news = add(Account::Nntp);
        Account::receiveAll();
        QCOMPARE(startedCount(pop), 1);
        QCOMPARE(startedCount(smtp), 0);
        QCOMPARE(startedCount(news), 1);
    }

    // Receiving with three connections starts three engines, all counted for the one account.
    // Sending alone starts a single engine, whatever the number of connections.
    void newsTransferRunsOneEnginePerConnection()
    {
        Account *news = add(Account::Nntp);
        news->setConnections(3);
        news->transfer(true, true);
        QCOMPARE(startedCount(news), 3);
        QCOMPARE(news->runningCount(), 3);
        Account *sending = add(Account::Nntp);
        sending->setConnections(3);
        sending->transfer(true, false);
        QCOMPARE(startedCount(sending), 1);
    }

    // A login asked for inside a timer step or an engine's socket slot
    // would run the dialog's event loop there: it is asked from the event
    // loop instead, and the transfer then starts.
    void loginIsNeverAskedInsideAnEngineSignal()
    {
        Account *a = add(Account::Pop3);
        Account *b = add(Account::Pop3);
        setConfigInt(Cfg::FetchConcurrency, 1);
        // add() gave B a password, so its login has to be marked unknown for the question to come
        // up.
        b->setLoginKnown(false);
        bool askedUnattended = false;
        int asked = 0;
        AccountDialogs dialogs;
        dialogs.askLogin = [&](Account *, QString &user, QString &, bool &) {
            // Keeps a true value once seen, so a single question asked inside an unattended scope
            // is enough to fail the check below.
            askedUnattended = askedUnattended || UnattendedScope::isActive();
            ++asked;
            user = u"me"_s;
            return true;
        };
        setAccountDialogs(dialogs);
        a->transfer(true, true);
        b->transfer(true, true); // queued
        enginesOf(a).constFirst()->complete(); // the queue runs inside the signal
        QCOMPARE(asked, 0);
        QCOMPARE(startedCount(b), 0);
        // This macro runs the event loop while it waits, and the postponed question is asked
        // there. B's transfer follows from the answer, so its start can be checked without another
        // wait.
        QTRY_COMPARE(asked, 1);
        QVERIFY(!askedUnattended);
        QCOMPARE(startedCount(b), 1);
        QCOMPARE(b->userName(), u"me"_s);
    }

    void removedAccountEndsItsEngines()
    {
        // Not made with add(): the case deletes this account itself, and m_accounts would delete
        // it a second time.
        auto *gone = new Account(0, Account::Pop3);
        gone->setPassword(u"secret"_s);
        gone->transfer(true, true);
        QPointer<ControlledFetcher> engine = ControlledFetcher::live().value(0);
        QVERIFY(engine);
        delete gone;
        settle();
        // Deleting the account ends the engine, but the engine object goes only with its deferred
        // deletion, hence the settle() before this check.
        QVERIFY(engine.isNull());
        QCOMPARE(Account::activeAccountCount(), 0);
    }

private:
    Account *add(int type)
    {
        // Each account is made with 0 and still gets an id of its own, which startedCount() and
        // the chains rely on. The returned pointer stays valid when the vector grows, because only
        // the unique_ptrs move, and lasts until cleanup().
        m_accounts.push_back(std::make_unique<Account>(0, type));
        Account *account = m_accounts.back().get();
        account->setName(u"Account %1"_s.arg(account->id()));
        // Without one a POP3 or IMAP account asks for it before it starts.
        account->setPassword(u"secret"_s);
        return account;
    }

    // Declared before m_accounts and so destroyed after it: the store outlives any account still
    // held there.
    MemoryPasswordStore m_keyring;
    std::vector<std::unique_ptr<Account>> m_accounts;
};

QUILLOMAR_TEST_MAIN(TestTransferControl)
#include "tst_TransferControl.moc"
