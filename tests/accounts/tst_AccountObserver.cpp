/*
 * Checks that observers hear of new accounts and of transfer counts. Constructing a Recorder
 * subscribes it and destroying it ends that, so the lifetime of each recorder decides what it is
 * told.
 */
#include "accounts/Account.h"
#include "accounts/AccountObserver.h"
#include "app/Config.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

namespace {

// Records what the accounts tell the windows.
class Recorder : public AccountObserver
{
public:
    QList<Account *> created;
    QList<QPair<int, int>> counts;
    void accountCreated(Account *account) override { created.append(account); }
    void transferCountsChanged(int running, int incomingMail) override
    {
        counts.append({running, incomingMail});
    }
};

} // namespace

class TestAccountObserver : public QObject
{
    Q_OBJECT
private slots:
    void init() { resetConfigDefaults(); }
    void newAccountsAreTold()
    {
        Recorder recorder;
        // The recorder has to exist first: the notice goes out while the account is being
        // constructed.
        auto *account = new Account(41, Account::Pop3);
        QCOMPARE(recorder.created, QList<Account *>({account}));
        delete account;
    }
    void countsReachEveryObserver()
    {
        Recorder first;
        auto second = std::make_unique<Recorder>();
        AccountObserver::notifyTransferCounts(3, 2);
        const QList<QPair<int, int>> expected{{3, 2}};
        QCOMPARE(first.counts, expected);
        QCOMPARE(second->counts, first.counts);
        second.reset(); // unsubscribed: not told, no dangling call
        AccountObserver::notifyTransferCounts(0, 0);
        // The two calls are {3, 2} and {0, 0}. The size of 1 below shows that the destroyed
        // recorder has left the list of observers.
        QCOMPARE(first.counts.size(), 2);
        QCOMPARE(AccountObserver::observers().size(), 1);
    }
};

QUILLOMAR_TEST_MAIN(TestAccountObserver)
#include "tst_AccountObserver.moc"
