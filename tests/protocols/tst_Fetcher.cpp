// What every protocol engine shares: numbering, the live list, the abort
// path, status rows and log lines, and dot-stuffing.

#include "accounts/Account.h"
#include "app/Config.h"
#include "protocols/Fetcher.h"
#include "protocols/pop3/POPFetcher.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {
class RecordingRow : public FetcherStatusRow
{
public:
    // The list is held by reference and used again in the destructor, so it must outlive the rows.
    explicit RecordingRow(QList<RecordingRow *> &rows) : m_rows(rows) { m_rows.append(this); }
    ~RecordingRow() override { m_rows.removeAll(this); }
    // The parameter hides the member of the same name, hence this->.
    void setStatusText(const QString &text) override { this->text = text; }
    QString text;

private:
    QList<RecordingRow *> &m_rows;
};
} // namespace

class TestFetcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
    }

    // Runs after each test, including a failed one, and clears the accounts that makeAccount()
    // leaves behind. Engines are locals of the tests and are gone by then.
    void cleanup() { Account::clearAll(); }

    // Runs first: no engine existed before in this process.
    void numbersCountFromOneAndAreNeverReused()
    {
        Account *account = makeAccount(QStringLiteral("numbers"), Account::LogAll);
        // Held by pointer so it can be destroyed before the second engine is made. The second then
        // getting 2 shows that the number does not come from the count of living engines.
        auto first = std::make_unique<POPFetcher>(account, nullptr);
        QCOMPARE(first->id(), 1);
        first->log(QStringLiteral("hello"));
        first.reset();
        POPFetcher second(account, nullptr);
        QCOMPARE(second.id(), 2);
        // The log is closed before it is read, so its lines are in the file. The engine's number
        // stands in parentheses before the text.
        account->closeLog();
        QFile log(account->logFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(" (1) hello\n"));
    }

    void liveListAndActiveCount()
    {
        Account *account = makeAccount(QStringLiteral("count"), 0);
        // Engines of earlier tests must have left the list when they were destroyed.
        QCOMPARE(Fetcher::liveFetchers().size(), 0);
        auto a = std::make_unique<POPFetcher>(account, nullptr);
        auto b = std::make_unique<POPFetcher>(account, nullptr);
        // The list keeps the order of creation, which this comparison depends on.
        QCOMPARE(Fetcher::liveFetchers(), (QList<Fetcher *>{a.get(), b.get()}));
        // Engines that are not idle count as running transfers.
        QCOMPARE(Fetcher::activeCount(), 2);
        a.reset();
        QCOMPARE(Fetcher::liveFetchers(), QList<Fetcher *>{b.get()});
        QCOMPARE(Fetcher::activeCount(), 1);
    }

    // One emission of an account's abortFetch() ends every engine of that
    // account, once each, and no engine of another account.
    void abortReachesOnlyTheAccountsEngines()
    {
        Account *mine = makeAccount(QStringLiteral("mine"), 0);
        Account *other = makeAccount(QStringLiteral("other"), 0);
        POPFetcher a(mine, nullptr);
        POPFetcher b(mine, nullptr);
        POPFetcher c(other, nullptr);
        // The recorders must be attached before the signal is emitted, because the reports are
        // checked straight afterwards without waiting.
        FetcherRecorder ra(&a), rb(&b), rc(&c);
        emit mine->abortFetch();
        QCOMPARE(ra.reports().size(), 1);
        QCOMPARE(ra.fatalReason(), FetchAborted);
        QCOMPARE(rb.fatalReason(), FetchAborted);
        QCOMPARE(rc.reports().size(), 0);
    }

    void statusRows()
    {
        QList<RecordingRow *> rows;
        // The factory is shared by all engines and captures the local list by reference, so it has
        // to be taken out again before the list goes out of scope.
        Fetcher::setStatusRowFactory(
                [&rows](Fetcher *, Account *) -> FetcherStatusRow * { return new RecordingRow(rows); });
        Account *account = makeAccount(QStringLiteral("rows"), Account::LogAll);
        {
            POPFetcher engine(account, nullptr);
            QCOMPARE(rows.size(), 1);
            engine.setStatus(QStringLiteral("Shown and logged"));
            // The second argument keeps this text out of the log while the row still shows it; the
            // checks at the end look for both halves.
            engine.setStatus(QStringLiteral("Shown only"), false);
            QCOMPARE(rows.first()->text, QStringLiteral("Shown only"));
        }
        // The row goes with its engine.
        QCOMPARE(rows.size(), 0);
        // Without a factory an engine gets no row, and setStatus() must cope with that null and
        // still write to the log.
        Fetcher::setStatusRowFactory(nullptr);
        POPFetcher withoutWindow(account, nullptr);
        QCOMPARE(withoutWindow.statusRow(), nullptr);
        withoutWindow.setStatus(QStringLiteral("Logged without a row"));
        account->closeLog();
        QFile log(account->logFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("Shown and logged"));
        QVERIFY(!text.contains("Shown only"));
        QVERIFY(text.contains("Logged without a row"));
    }

    void refusedConnectionIsReportedOnce()
    {
        // Listening on port 0 lets the system pick a free port. Closing the server again leaves a
        // port where nobody listens, so the connection is refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        Account *account = makeAccount(QStringLiteral("refused"), 0);
        account->setPort(port);
        POPFetcher engine(account, nullptr);
        FetcherRecorder recorder(&engine);
        // start() succeeds although the connection will fail; the failure arrives later through
        // the recorder.
        QVERIFY(engine.start());
        QVERIFY(recorder.waitForEnd());
        // Leaves time for a second report, which the count below would show.
        QTest::qWait(50);
        QCOMPARE(recorder.reports().size(), 1);
        QCOMPARE(recorder.fatalReason(), FetchConnectFailed);
        QVERIFY(!recorder.fatalText().isEmpty());
    }

    void dotStuffing_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("empty message") << QByteArray() << QByteArray("\r\n.\r\n");
        // Line ends become CRLF, ".b" becomes "..b", the two empty lines at the end go, and a line
        // with a single dot closes the message.
        QTest::newRow("dot line and trailing empty lines")
                << QByteArray("a\n.b\n\n\n") << QByteArray("a\r\n..b\r\n.\r\n");
        QTest::newRow("leading empty line vanishes")
                << QByteArray("\nx\n") << QByteArray("x\r\n.\r\n");
        // The missing line end after "y" is supplied, so the closing dot stands on a line of its
        // own.
        QTest::newRow("inner empty lines stay")
                << QByteArray("x\n\ny") << QByteArray("x\r\n\r\ny\r\n.\r\n");
        QTest::newRow("a lone dot is doubled") << QByteArray(".\n") << QByteArray("..\r\n.\r\n");
    }

    void dotStuffing()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, wire);
        QCOMPARE(Fetcher::dotStuffMessage(stored), wire);
    }

private:
    // Kept out of the slots so that the test runner does not take it for a test. The caller does
    // not delete the account; cleanup() clears it. Port 1 is a filler that a connecting test
    // replaces with setPort().
    Account *makeAccount(const QString &name, quint32 flags)
    {
        AccountSettings settings;
        settings.name = name;
        settings.type = Account::Pop3;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = 1;
        settings.user = QStringLiteral("u");
        settings.flags = flags;
        return new Account(settings);
    }

    // A member of the test object, so the store lasts through all tests and not just one.
    MemoryPasswordStore m_keyring;
};

QUILLOMAR_TEST_MAIN(TestFetcher)
#include "tst_Fetcher.moc"
