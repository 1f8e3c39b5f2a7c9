// The primary window's status line while transfers run: the store's note
// for each stored message never covers the indicators, a running transfer
// says how far it is (how many of how many) a few times a second, and a
// failed transfer names its account and the reason until transfers start
// again, however long the reason.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/Warnings.h"
#include "mainwindow/IconTextButton.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/StatusLine.h"
#include "program/WindowAccountObserver.h"
#include "program/WindowStoreObserver.h"
#include "store/StoreObserver.h"
#include "support/ControlledFetcher.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The indicators and the progress bar are where the window put them, whole
// and inside the status bar.
void verifyIndicatorsInPlace(MainWindow *window)
{
    QStatusBar *bar = window->statusBar();
    QVERIFY2(bar->currentMessage().isEmpty(), qPrintable(bar->currentMessage()));
    // As the event loop lays the bar out again after a text changed.
    QCoreApplication::sendPostedEvents();
    bar->layout()->activate();
    const QList<QWidget *> indicators{window->onlineButton(), window->outboxButton(),
                                      window->unreadButton(), window->progressBar()};
    for (QWidget *indicator : indicators) {
        QVERIFY(indicator->isVisible());
        const QRect place(indicator->mapTo(bar, QPoint(0, 0)), indicator->size());
        QVERIFY2(bar->rect().contains(place),
                 qPrintable(u"%1 at %2,%3 %4x%5 outside the bar"_s
                                    .arg(QString::fromLatin1(indicator->metaObject()->className()))
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(place.width())
                                    .arg(place.height())));
        QVERIFY(indicator->width() >= indicator->minimumSizeHint().width());
    }
}
} // namespace

class TestMainWindowStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        installControlledEngines({Account::Pop3, Account::Smtp});
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
    }

    void init()
    {
        resetConfigDefaults();
        setConfigBool(Cfg::Online, true);
        mainWindow = new MainWindow;
        mainWindow->resize(900, 600);
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow.data()));
    }

    void cleanup()
    {
        for (ControlledFetcher *engine : ControlledFetcher::live())
            engine->abort();
        settle();
        delete mainWindow.data();
        mainWindow = nullptr;
        Account::clearAllErrors();
        pendingWarnings.clear();
        m_accounts.clear();
        Account::clearAll();
    }

    // The store tells of every message it stores; the note goes to the
    // line, never over the online, outbox and inbox indicators, and while
    // a transfer reports its own progress the note does not replace it.
    void storeNotesNeverCoverTheIndicators()
    {
        MainWindow *window = mainWindow.data();
        StoreObserver::notifyStatus(u"Stored Inbox:81"_s, true);
        QCOMPARE(window->statusText(), u"Stored Inbox:81"_s);
        verifyIndicatorsInPlace(window);

        Account *home = add(Account::Pop3, u"Home"_s);
        home->transfer(false, true);
        ControlledFetcher *engine = ControlledFetcher::live().value(0);
        QVERIFY(engine);
        engine->setStatus(u"Fetching message 82 of 2000..."_s);
        StoreObserver::notifyStatus(u"Stored Inbox:82"_s, true);
        QCOMPARE(window->statusText(), u"Home: Fetching message 82 of 2000..."_s);
        verifyIndicatorsInPlace(window);
    }

    // What the engines report reaches the line with its account's name:
    // how many of how many, not a bare running number.
    void progressSaysHowManyOfHowMany_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("POP3 or IMAP fetching") << u"Fetching message 81 of 2000..."_s;
        QTest::newRow("headers only") << u"Fetching header 3 of 40..."_s;
        QTest::newRow("news") << u"Fetching messages from comp.test (3/10)..."_s;
        QTest::newRow("sending") << u"Sending message 1 of 2..."_s;
    }

    void progressSaysHowManyOfHowMany()
    {
        QFETCH(QString, report);
        MainWindow *window = mainWindow.data();
        Account *account = add(Account::Pop3, u"Office"_s);
        account->transfer(false, true);
        ControlledFetcher *engine = ControlledFetcher::live().value(0);
        QVERIFY(engine);
        QCOMPARE(window->transferCount(), 1);
        engine->setStatus(report);
        QCOMPARE(window->statusText(), u"Office: "_s + report);
        // The timer's call every second does not take it away while the
        // transfer runs.
        window->setStatus(QString());
        QCOMPARE(window->statusText(), u"Office: "_s + report);

        // When the round ends its last word stays a moment.
        QTest::qWait(300);
        engine->setStatus(u"Transfer complete"_s);
        engine->complete();
        settle();
        QTRY_COMPARE(window->transferCount(), 0);
        QCOMPARE(window->statusText(), u"Office: Transfer complete"_s);
        QVERIFY(window->transferFailure().isEmpty());
    }

    // Engines report up to five texts a second; the line follows at most
    // four times a second but always ends on the latest.
    void progressIsThrottledNotWithheld()
    {
        MainWindow *window = mainWindow.data();
        Account *home = add(Account::Pop3, u"Home"_s);
        home->transfer(false, true);
        ControlledFetcher *engine = ControlledFetcher::live().value(0);
        QVERIFY(engine);
        QStringList shown;
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 40; ++i) {
            engine->setStatus(u"Fetching message %1 of 40..."_s.arg(i));
            if (shown.isEmpty() || shown.constLast() != window->statusText())
                shown.append(window->statusText());
            QTest::qWait(10);
        }
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(shown.constFirst(), u"Home: Fetching message 1 of 40..."_s);
        QVERIFY2(shown.size() >= 2, qPrintable(shown.join(u" | "_s)));
        QVERIFY2(shown.size() <= elapsed / 250 + 2, qPrintable(shown.join(u" | "_s)));
        QTRY_COMPARE(window->statusText(), u"Home: Fetching message 40 of 40..."_s);
    }

    // A failed transfer is named in the line with its account and reason,
    // stays there after the round while the message list and the timer
    // change the base text, and goes when transfers start again or the
    // errors are cleared.
    void failureNamesAccountAndReason_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused certificate")
                << int(FetchConnectFailed)
                << u"The host name did not match any of the valid hosts for this certificate"_s
                << u"Unable to connect to account 'Home': The host name did not match any of "
                   "the valid hosts for this certificate"_s;
        QTest::newRow("refused login") << int(FetchLoginRefused) << u"-ERR [AUTH] no"_s
                                       << u"Unable to login to account 'Home': -ERR [AUTH] no"_s;
        QTest::newRow("timed out") << int(FetchTimedOut) << QString()
                                   << u"Account 'Home' has timed out"_s;
        QTest::newRow("the server's own words")
                << int(FetchServerError) << u"-ERR mailbox\nlocked"_s
                << u"Error received from account 'Home': -ERR mailbox locked"_s;
    }

    void failureNamesAccountAndReason()
    {
        QFETCH(int, reason);
        QFETCH(QString, text);
        QFETCH(QString, line);
        MainWindow *window = mainWindow.data();
        Account *home = add(Account::Pop3, u"Home"_s);
        home->transfer(false, true);
        ControlledFetcher *engine = ControlledFetcher::live().value(0);
        QVERIFY(engine);
        engine->setStatus(u"Negotiating SSL..."_s);
        engine->fail(AccountFetchReason(reason), text, true);
        settle();
        QTRY_COMPARE(window->transferCount(), 0);
        QCOMPARE(window->statusText(), line);
        QCOMPARE(window->transferFailure(), line);
        QVERIFY(window->statusText() != u"Ready"_s);

        // The message list's counts and the timer's ticks leave it.
        window->setStatus(u"12 messages, 3 unread"_s, false, true);
        QCOMPARE(window->statusText(), line);
        window->setStatus(QString());
        QCOMPARE(window->statusText(), line);
        verifyIndicatorsInPlace(window);

        // The next round has a line of its own.
        add(Account::Pop3, u"Work"_s)->transfer(false, true);
        QCOMPARE(window->transferCount(), 1);
        QVERIFY(window->transferFailure().isEmpty());
        QCOMPARE(window->statusText(), u"12 messages, 3 unread"_s);
    }

    void clearingTheErrorsClearsTheLine()
    {
        MainWindow *window = mainWindow.data();
        Account *home = add(Account::Pop3, u"Home"_s);
        home->transfer(false, true);
        ControlledFetcher::live().value(0)->fail(FetchConnectFailed, u"Connection refused"_s);
        settle();
        QTRY_COMPARE(window->transferCount(), 0);
        QVERIFY(window->showsTransferErrors());
        QCOMPARE(window->statusText(),
                 u"Unable to connect to account 'Home': Connection refused"_s);
        Account::clearAllErrors();
        QVERIFY(!window->showsTransferErrors());
        QVERIFY(window->transferFailure().isEmpty());
        QCOMPARE(window->statusText(), u"Ready"_s);
    }

    // However long the reason, it stays on one line that never widens the
    // window or pushes the indicators out; the line holds it whole.
    void longReasonsKeepTheIndicatorsInPlace()
    {
        MainWindow *window = mainWindow.data();
        const int width = window->width();
        QString reason;
        for (int i = 0; i < 12; ++i)
            reason += u"the certificate chain was refused at depth %1; "_s.arg(i);
        Account *home = add(Account::Pop3, u"Home"_s);
        home->reportError(FetchConnectFailed, reason);
        const QString line = u"Unable to connect to account 'Home': "_s + reason.trimmed();
        QCOMPARE(window->statusText(), line);
        QCoreApplication::sendPostedEvents();
        window->statusBar()->layout()->activate();
        QCOMPARE(window->width(), width);
        auto *statusLine = window->statusBar()->findChild<StatusLine *>();
        QVERIFY(statusLine);
        QVERIFY(statusLine->isElided());
        QCOMPARE(statusLine->toolTip(), line);
        QVERIFY(statusLine->text().startsWith(u"Unable to connect to account 'Home'"_s));
        verifyIndicatorsInPlace(window);
        QCOMPARE(window->onlineButton()->toolTip(), line);
    }

private:
    Account *add(int type, const QString &name)
    {
        m_accounts.push_back(std::make_unique<Account>(0, type));
        Account *account = m_accounts.back().get();
        account->setName(name);
        // One with no password known would ask for it before connecting.
        account->setPassword(u"secret"_s);
        return account;
    }

    MemoryPasswordStore m_keyring;
    WindowAccountObserver m_accountObserver;
    WindowStoreObserver m_storeObserver;
    std::vector<std::unique_ptr<Account>> m_accounts;
};

QUILLOMAR_TEST_MAIN(TestMainWindowStatus)
#include "tst_MainWindowStatus.moc"
