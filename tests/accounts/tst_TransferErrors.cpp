/*
 * Checks what becomes of a failed transfer: errorSentence() turns a reason code into the user's
 * sentence, and reportError() spreads it over the log, the queued warnings, the account's own
 * error list and the windows. Instead of real windows, a RowRecorder installs callbacks that note
 * each row and text asked for. The callbacks, configuration, queued warnings and accounts are
 * shared by the whole process, so init() and cleanup() reset what a test may leave behind. A test
 * that looks at rows has to create its recorder before it reports an error.
 */
#include "accounts/Account.h"
#include "accounts/AccountObserver.h"
#include "accounts/TransferWindows.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// The rows the reports ask the windows for, as plain objects.
class RowRecorder : public AccountObserver
{
public:
    // Both callbacks capture this, so the recorder must stay in place for as long as they are
    // installed; the destructor takes them out again.
    RowRecorder()
    {
        TransferWindows windows;
        // The caller gets a plain pointer while the recorder keeps a QPointer, which turns null
        // when the row is deleted elsewhere. That is how a test sees that a row went away.
        windows.createErrorRow = [this](Account *account, const QString &text) -> QObject * {
            auto *row = new QObject;
            row->setObjectName(account->name() + u": "_s + text);
            rows.append(row);
            return row;
        };
        windows.addError = [this](const TransferError &error) { added.append(error.text); };
        setTransferWindows(windows);
    }
    // The callbacks go first, so that no later report reaches a destroyed recorder. Rows already
    // deleted are null here, and deleting null does nothing.
    ~RowRecorder()
    {
        setTransferWindows({});
        for (const QPointer<QObject> &row : std::as_const(rows))
            delete row.data();
    }
    // Counts the rows that still exist, whereas rows.size() counts every row ever created.
    int liveRows() const
    {
        return int(std::count_if(rows.cbegin(), rows.cend(),
                                 [](const QPointer<QObject> &row) { return !row.isNull(); }));
    }

    QList<QPointer<QObject>> rows;
    QStringList added;
    QList<int> counts;
    void transferCountsChanged(int running, int) override { counts.append(running); }
};

class TestTransferErrors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
    }

    void init()
    {
        Account::clearAll();
        pendingWarnings.clear();
        // distribution() changes the silent setting, which would otherwise carry over into the
        // next test.
        resetConfigDefaults();
        m_account = std::make_unique<Account>(1, Account::Pop3);
        QVERIFY(m_account->setName(u"Home"_s));
        // distribution() counts the lines in this file, so an earlier test's entries must not
        // remain.
        QFile::remove(m_account->logFile());
    }

    // Qt Test runs this after a failed test too, so a check that returns early still leaves
    // nothing for the next one.
    void cleanup()
    {
        Account::clearAllErrors();
        m_account.reset();
        Account::clearAll();
        pendingWarnings.clear();
    }

    // Reasons are plain integers here so that 13, a code without a sentence of its own, can be
    // passed as well. An empty sentence means there is nothing to tell the user.
    void sentences_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("aborted") << 1 << QString();
        QTest::newRow("local failure already reported") << 2 << QString();
        QTest::newRow("connection failed")
                << 3 << u"Unable to connect to account 'Home':\n\nConnection refused"_s;
        QTest::newRow("service unavailable")
                << 4 << u"Service unavailable for account 'Home':\n\nConnection refused"_s;
        for (int reason : {5, 8, 9}) {
            QTest::addRow("unexpected response %d", reason)
                    << reason
                    << u"Unexpected response received from account 'Home':\n\nConnection refused"_s;
        }
        QTest::newRow("completed with errors")
                << 6 << u"Account 'Home' completed transfer with errors:\n\nConnection refused"_s;
        QTest::newRow("login failed")
                << 7 << u"Unable to login to account 'Home':\n\nConnection refused"_s;
        QTest::newRow("timed out, text unused") << 10 << u"Account 'Home' has timed out"_s;
        QTest::newRow("server error")
                << 11 << u"Error received from account 'Home':\n\nConnection refused"_s;
        QTest::newRow("closed, text unused")
                << 12 << u"Account 'Home' closed connection unexpectedly"_s;
        QTest::newRow("unknown code counts as none") << 13 << QString();
    }

    void sentences()
    {
        QFETCH(int, reason);
        QFETCH(QString, sentence);
        QCOMPARE(Account::errorSentence(reason, u"Home"_s, u"Connection refused"_s), sentence);
    }

    // A "%2" in the account's name stays as typed: the server's text fills
    // only the sentence's own place.
    void accountNameIsNotFilledAgain()
    {
        // With two chained arg() calls the second would also fill the place inside the name and
        // give 'Work refused'.
        QCOMPARE(Account::errorSentence(3, u"Work %2"_s, u"refused"_s),
                 u"Unable to connect to account 'Work %2':\n\nrefused"_s);
    }

    void distribution_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("boxQueued");
        QTest::addColumn<bool>("remembered");

        QTest::newRow("aborted leaves no trace") << 1 << false << false << false << false;
        QTest::newRow("refused connection, silent") << 3 << true << true << false << true;
        QTest::newRow("refused connection, not silent") << 3 << false << true << true << true;
        // The silent setting holds back the box for codes 3 and 10, but not for 11, whose box is
        // queued even with silent on.
        QTest::newRow("server error is shown, not remembered")
                << 11 << true << true << true << false;
        QTest::newRow("timeout, silent") << 10 << true << true << false << true;
    }

    void distribution()
    {
        QFETCH(int, reason);
        QFETCH(bool, silent);
        QFETCH(bool, logged);
        QFETCH(bool, boxQueued);
        QFETCH(bool, remembered);

        RowRecorder windows;
        setConfigBool(Cfg::SilentTransferErrors, silent);
        m_account->setFlag(Account::LogAll, true);
        m_account->reportError(AccountFetchReason(reason), u"Connection refused"_s);
        // The log is closed before it is read back, so the checks see the finished file.
        m_account->closeLog();

        const QByteArray log = readFileBytes(m_account->logFile());
        QCOMPARE(log.contains("'Home'"), logged);
        QCOMPARE(pendingWarnings.size(), boxQueued ? 1 : 0);
        QCOMPARE(m_account->transferErrors().size(), remembered ? 1 : 0);
        QCOMPARE(windows.liveRows(), remembered ? 1 : 0);
        QCOMPARE(windows.added.size(), remembered ? 1 : 0);
        QCOMPARE(Account::hasErrors(), remembered);
        // The sentence for code 3 holds two line breaks; written unchanged, it would make the
        // count 3.
        if (logged) // one line: the sentence's line breaks became blanks
            QCOMPARE(log.count('\n'), 1);
    }

    void rememberedTextIsOneLine()
    {
        m_account->reportError(FetchConnectFailed, u"Connection refused"_s);
        QCOMPARE(m_account->transferErrors().size(), 1);
        const TransferError &error = m_account->transferErrors().constFirst();
        // The two line breaks after the colon shrink to a single blank.
        QCOMPARE(error.text, u"Unable to connect to account 'Home': Connection refused"_s);
        QCOMPARE(error.account.data(), m_account.get());
        // The time is taken inside reportError(), so a minute's tolerance allows for a slow
        // machine.
        QVERIFY(qAbs(error.time.secsTo(QDateTime::currentDateTime())) < 60);
    }

    void twoErrorsMakeTwoRecordsAndOneRow()
    {
        RowRecorder windows;
        m_account->reportError(FetchConnectFailed, u"first"_s);
        m_account->reportError(FetchTimedOut, QString());
        QCOMPARE(m_account->transferErrors().size(), 2);
        // Uses rows.size() rather than liveRows(), so a row deleted and created anew for the
        // second error would show as 2.
        QCOMPARE(windows.rows.size(), 1);
        QCOMPARE(windows.rows.constFirst()->objectName(), u"Home: Errors"_s);
        QCOMPARE(windows.added,
                 (QStringList{u"Unable to connect to account 'Home': first"_s,
                              u"Account 'Home' has timed out"_s}));
        // The indicator was told each time, so it can show that errors exist.
        QCOMPARE(windows.counts.size(), 2);
    }

    // The second account reports first but comes last in the list: errors are grouped by account,
    // not sorted by time. Three errors from two accounts make two rows.
    void allErrorsFollowTheAccountOrderAndClearAllForgetsThem()
    {
        RowRecorder windows;
        // Declared after the recorder, so it is destroyed while the callbacks are still installed.
        Account second(2, Account::Smtp);
        QVERIFY(second.setName(u"Out"_s));
        second.reportError(FetchLoginRefused, u"535 no"_s);
        m_account->reportError(FetchConnectionClosed, QString());
        m_account->reportError(FetchConnectFailed, u"x"_s);

        const QList<TransferError> all = Account::allErrors();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).account.data(), m_account.get());
        QCOMPARE(all.at(1).account.data(), m_account.get());
        QCOMPARE(all.at(2).account.data(), &second);
        QCOMPARE(windows.liveRows(), 2);

        Account::clearAllErrors();
        QVERIFY(!Account::hasErrors());
        QVERIFY(Account::allErrors().isEmpty());
        QCOMPARE(windows.liveRows(), 0);
    }

    // A refused login makes the next transfer ask for the details, also for
    // an account that does not ask each run.
    void loginRefusalForgetsTheLogin()
    {
        // Checked beforehand so that the result below can only come from the refusal.
        QVERIFY(m_account->loginKnown());
        m_account->reportError(FetchLoginRefused, u"-ERR wrong"_s);
        QVERIFY(!m_account->loginKnown());
    }

    void removedAccountTakesItsRowAlong()
    {
        RowRecorder windows;
        // Created on the heap so that it can be deleted while the recorder is still watching. The
        // account from init() lives on without errors, so hasErrors() must turn false.
        auto *gone = new Account(5, Account::Pop3);
        gone->reportError(FetchConnectFailed, u"x"_s);
        QCOMPARE(windows.liveRows(), 1);
        delete gone;
        QCOMPARE(windows.liveRows(), 0);
        QVERIFY(!Account::hasErrors());
    }

private:
    // Declared before the account, so it is destroyed after it.
    MemoryPasswordStore m_keyring;
    std::unique_ptr<Account> m_account;
};

QUILLOMAR_TEST_MAIN(TestTransferErrors)
#include "tst_TransferErrors.moc"
