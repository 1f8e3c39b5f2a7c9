/*
 * Tests the update check from both ends: the parsing, version and address helpers are called
 * directly, and whole checks run over HTTPS against local test servers. In a whole check, the
 * registry setting picks the server, the queued reply decides the outcome, and the recorded
 * message boxes, opened addresses and request lists show what happened. The servers and the
 * trusted test authority are set up once and shared, while configuration, server setting,
 * connection probe and default reply are set again before each test. Checks finish asynchronously,
 * so a test has to wait for the active count to fall to zero before it looks at results.
 */
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/ProductInfo.h"
#include "app/Registry.h"
#include "app/UpdateCheck.h"
#include "app/ShellUtils.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpsServer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>

namespace {
const QString TovrelKey = QStringLiteral("Software\\drovantel\\Tovrel");
// Compared in full with the text of the recorded boxes, so a change of wording in the program has
// to be made here too.
const QString NoUpdates = QStringLiteral("There are no new updates available at this time");
const QString Failed = QStringLiteral("The update check has failed");

QString offerText(const QString &version)
{
    // The two-argument form of arg fills both places in one pass, so a percent sign and digit
    // inside the product name would not be expanded again.
    return QStringLiteral("There is a newer version of %1 available, V%2\n"
                          "Would you like to download it?")
            .arg(productName(), version);
}
} // namespace

// QtTest runs the private slots as tests in declared order, feeding each from the slot of the same
// name ending in _data, if there is one. init and cleanup surround each data row, not just each
// function, so no row sees the last known version stored by the row before.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findOffer_data();
    void findOffer();
    void isWorthOffering_data();
    void isWorthOffering();
    void addressesComeFromOneSetting();
    void changesAddressCannotBeExtendedByTheServer();

    void quietCheckOffersANewVersionOnce();
    void offerAnswers_data();
    void offerAnswers();
    void nothingNewIsToldOnlyWhenAsked_data();
    void nothingNewIsToldOnlyWhenAsked();
    void failuresAreToldOnlyWhenAsked_data();
    void failuresAreToldOnlyWhenAsked();
    void offlineDoesNothing();
    void twoChecksRunSideBySide();

private:
    [[nodiscard]] bool setServer(const QUrl &url);
    // Runs one check through the program's entry point and waits for it.
    void check(bool interactive);

    // Declared before the servers and therefore destroyed after them, since members go in reverse
    // order.
    TestCertificates m_certificates;
    TestHttpsServer m_server;
    TestHttpsServer m_wrongHostServer;
    TestHttpsServer m_strangerServer;
};

void TestUpdateCheck::initTestCase()
{
    // The files must exist before the servers start, because each server is given certificate and
    // key paths. A failed step here makes QtTest skip all the tests.
    QVERIFY2(m_certificates.create(TestEnvironment::base() + QStringLiteral("/certs")),
             qPrintable(m_certificates.errorString()));
    QVERIFY2(m_server.start(m_certificates.serverCertificatePath(), m_certificates.serverKeyPath()),
             qPrintable(m_server.errorString()));
    QVERIFY2(m_wrongHostServer.start(m_certificates.wrongHostCertificatePath(),
                                     m_certificates.wrongHostKeyPath()),
             qPrintable(m_wrongHostServer.errorString()));
    QVERIFY2(m_strangerServer.start(m_certificates.strangerCertificatePath(),
                                    m_certificates.strangerKeyPath()),
             qPrintable(m_strangerServer.errorString()));
    // Without an authority to add, the main server would be refused like the stranger, and the
    // tests that expect an answer would fail for a misleading reason.
    QVERIFY(!m_certificates.caCertificates().isEmpty());
    // Trust for the test authority is added; verification itself stays on.
    Update::setExtraCaCertificates(m_certificates.caCertificates());
}

void TestUpdateCheck::init()
{
    // Puts the last known version back to 0.00, which the tests for failures and for nothing new
    // rely on when they check that it did not change.
    resetConfigDefaults();
    setSystemConnectionProbe([] { return SystemConnection::Connected; });
    QVERIFY(setServer(m_server.url()));
    // An empty reply holds no offer, so a test has to set its own reply before a check can find
    // one.
    QVERIFY(m_server.setReply(200, QByteArray()));
}

void TestUpdateCheck::cleanup()
{
    setSystemConnectionProbe({});
    // A check still running here could show its box or send its request during the next test and
    // be counted there.
    QCOMPARE(Update::activeChecks(), 0);
}

bool TestUpdateCheck::setServer(const QUrl &url)
{
    return writeRegistryString(RegistryRoot::LocalMachine, TovrelKey,
                               QStringLiteral("UpdateServer"), url.toString());
}

void TestUpdateCheck::check(bool interactive)
{
    // Only starts the check. The wait below keeps the event loop turning so that the network reply
    // can arrive, and ends as soon as the count is zero; 60 seconds is just the limit. On a
    // timeout the macro returns from this helper alone, and the caller carries on with its next
    // line.
    checkForUpdates(interactive);
    QTRY_COMPARE_WITH_TIMEOUT(Update::activeChecks(), 0, 60000);
}

void TestUpdateCheck::findOffer_data()
{
    // A line counts when its first two fields are 2 and 2 and at least four fields remain; the
    // third is then the version number and the fourth the text shown to the user.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("version");
    QTest::addColumn<QString>("versionText");

    QTest::newRow("one line") << QByteArray("2,2,1.05,1.05\n") << true << 1.05
                              << QStringLiteral("1.05");
    // The scan stops at the first matching line even if a later one is higher: 1.00 is returned
    // here and 9.00 is never considered.
    QTest::newRow("first line for us ends the scan") << QByteArray("2,2,1.00,1.00\n2,2,9.00,9.00\n")
                                                     << true << 1.0 << QStringLiteral("1.00");
    QTest::newRow("other products skipped")
            << QByteArray("1,2,9,9\n2,1,9,9\n3,2,9,9\n2,2,1.5,1.5 beta") << true << 1.5
            << QStringLiteral("1.5 beta");
    // Dropping the empty fields leaves 2, 2, 1.5, 1.5, which is a complete line.
    QTest::newRow("empty fields dropped before counting")
            << QByteArray(",2,,2,1.5,,1.5,") << true << 1.5 << QStringLiteral("1.5");
    // The second line has five fields as written, but only 2, 2, 9 once the empty ones are
    // dropped, so it is too short as well.
    QTest::newRow("short lines skipped")
            << QByteArray("2,2,9\n2,2,,,9\n2,2,1.5,1.5") << true << 1.5 << QStringLiteral("1.5");
    QTest::newRow("further fields ignored")
            << QByteArray("2,2,1.5,1.5,extra,9.9") << true << 1.5 << QStringLiteral("1.5");
    QTest::newRow("CR LF line ends")
            << QByteArray("1,1,0,0\r\n2,2,1.5,1.5\r\n") << true << 1.5 << QStringLiteral("1.5");
    QTest::newRow("empty lines") << QByteArray("\n\n\n2,2,1.5,V\n\n") << true << 1.5
                                 << QStringLiteral("V");
    // Still an offer, but with version 0 it cannot be newer than the running program, so
    // isWorthOffering turns it down later.
    QTest::newRow("unreadable version reads as 0")
            << QByteArray("2,2,new,1.9") << true << 0.0 << QStringLiteral("1.9");
    QTest::newRow("Latin-1 text") << QByteArray("2,2,1.5,1.5 \xe9t\xe9") << true << 1.5
                                  << QStringLiteral("1.5 \u00e9t\u00e9");
    // 2.0 is not accepted as the whole number 2, so neither line matches.
    QTest::newRow("unreadable product numbers")
            << QByteArray("two,2,9,9\n2.0,2,9,9") << false << 0.0 << QString();
    QTest::newRow("HTML error page") << QByteArray("<html><body>Not here, 2, 2, 3</body></html>\n")
                                     << false << 0.0 << QString();
    QTest::newRow("empty") << QByteArray() << false << 0.0 << QString();
    QByteArray binary;
    // 7919 is odd, so each run of 256 bytes contains every byte value exactly once, including line
    // feeds, commas and zero bytes.
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 7919 % 256));
    QTest::newRow("binary noise") << binary << false << 0.0 << QString();
    QTest::newRow("commas only") << QByteArray(",,,,,,,,\n,\n") << false << 0.0 << QString();
}

void TestUpdateCheck::findOffer()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, found);
    QFETCH(double, version);
    QFETCH(QString, versionText);

    const std::optional<Update::Offer> offer = Update::findOffer(reply);
    QCOMPARE(offer.has_value(), found);
    // Rows without an offer carry only filler for version and text; reading the empty optional for
    // them would be undefined.
    if (found) {
        QCOMPARE(offer->version, version);
        QCOMPARE(offer->versionText, versionText);
    }
}

void TestUpdateCheck::isWorthOffering_data()
{
    QTest::addColumn<double>("offered");
    QTest::addColumn<QString>("offeredText");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("lastKnown");
    QTest::addColumn<bool>("expected");

    QTest::newRow("newer, quiet") << 1.5 << QStringLiteral("1.5") << false << QStringLiteral("0.00")
                                  << true;
    // A quiet check is silenced when the offered text equals the last known one; the next row
    // shows that asking overrides this.
    QTest::newRow("newer, quiet, offered before")
            << 1.5 << QStringLiteral("1.5") << false << QStringLiteral("1.5") << false;
    QTest::newRow("newer, asked, offered before")
            << 1.5 << QStringLiteral("1.5") << true << QStringLiteral("1.5") << true;
    QTest::newRow("same version") << 1.04 << QStringLiteral("1.04") << true
                                  << QStringLiteral("0.00") << false;
    QTest::newRow("older version")
            << 1.0 << QStringLiteral("1.00") << true << QStringLiteral("0.00") << false;
    // Every ordered comparison with NaN is false, so the offer must be accepted by testing for
    // newer. Rejecting on older or equal would let NaN through.
    QTest::newRow("not a number") << qQNaN() << QStringLiteral("nan") << true
                                  << QStringLiteral("0.00") << false;
}

void TestUpdateCheck::isWorthOffering()
{
    QFETCH(double, offered);
    QFETCH(QString, offeredText);
    QFETCH(bool, interactive);
    QFETCH(QString, lastKnown);
    QFETCH(bool, expected);

    Update::Offer offer;
    offer.version = offered;
    offer.versionText = offeredText;
    // 1.04 is passed as the running version, which keeps these rows independent of the program's
    // real version number.
    QCOMPARE(Update::isWorthOffering(offer, 1.04, interactive, lastKnown), expected);
}

void TestUpdateCheck::addressesComeFromOneSetting()
{
    // The port and base path must survive, and the trailing slash must not be doubled: /base/
    // becomes /base/update/versions.
    QVERIFY(setServer(QUrl(QStringLiteral("https://updates.example.net:8443/base/"))));
    QCOMPARE(Update::versionsUrl().toString(),
             QStringLiteral("https://updates.example.net:8443/base/update/versions"
                            "?product=quillomar"));
    QCOMPARE(Update::downloadUrl().toString(),
             QStringLiteral("https://updates.example.net:8443/base/download"));

    // With the setting gone, a built-in address has to take over, and it must be https with a
    // host. init writes the setting again before the next test.
    QVERIFY(deleteRegistryTree(RegistryRoot::LocalMachine, TovrelKey));
    QCOMPARE(Update::serverUrl().scheme(), QStringLiteral("https"));
    QVERIFY(!Update::serverUrl().host().isEmpty());
}

void TestUpdateCheck::changesAddressCannotBeExtendedByTheServer()
{
    // The version text comes from the server's reply, so it may contain characters that have a
    // meaning in an address. Here & becomes %26, = becomes %3D, # becomes %23 and the space %20,
    // leaving one version value, no second product and no fragment.
    const QUrl url = Update::changesUrl(QStringLiteral("1.0&product=other#x y"));
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), QStringLiteral("/update/changes"));
    QCOMPARE(url.fragment(), QString());
    QCOMPARE(url.query(QUrl::FullyEncoded),
             QStringLiteral("product=tovrel&version=1.0%26product%3Dother%23x%20y"));
}

void TestUpdateCheck::quietCheckOffersANewVersionOnce()
{
    QVERIFY(m_server.setReply(200, "1,1,5.0,5.0\n2,2,9.99,9.99\n"));
    // The server's request list carries over from earlier tests, so only the entries after this
    // count belong to this one.
    const int requestsBefore = int(m_server.requests().size());
    MessageBoxRecorder boxes;
    boxes.queueAnswer(3); // "&No"

    check(false);
    QCOMPARE(boxes.texts(), QStringList{offerText(QStringLiteral("9.99"))});
    const MessageBoxRequest &box = boxes.requests().constFirst();
    QCOMPARE(box.buttons,
             (QStringList{QStringLiteral("&Download"), QStringLiteral("&View Changes"),
                          QStringLiteral("&No")}));
    QCOMPARE(box.defaultButton, 1);
    // The version is remembered although the answer was No; this is what keeps the next quiet
    // check silent.
    QCOMPARE(configString(Cfg::LastKnownVersion), QStringLiteral("9.99"));
    QCOMPARE(m_server.requests().mid(requestsBefore),
             QStringList{QStringLiteral("/update/versions?product=quillomar")});

    // Offered once: later quiet checks stay silent...
    boxes.clear();
    check(false);
    QVERIFY(boxes.texts().isEmpty());

    // ...while asking offers it again.
    boxes.queueAnswer(3);
    check(true);
    QCOMPARE(boxes.texts(), QStringList{offerText(QStringLiteral("9.99"))});

    // A still newer version is offered quietly once more.
    QVERIFY(m_server.setReply(200, "2,2,10.5,10.5\n"));
    boxes.clear();
    boxes.queueAnswer(3);
    check(false);
    QCOMPARE(boxes.texts(), QStringList{offerText(QStringLiteral("10.5"))});
    QCOMPARE(configString(Cfg::LastKnownVersion), QStringLiteral("10.5"));
}

void TestUpdateCheck::offerAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("opened");

    // Answers are button positions counted from 1, in the order Download, View Changes, No; 0
    // stands for a box closed without a choice.
    QTest::newRow("download") << 1 << QStringLiteral("/download");
    QTest::newRow("view changes") << 2
                                  << QStringLiteral("/update/changes?product=tovrel&version=9.99");
    QTest::newRow("no") << 3 << QString();
    QTest::newRow("closed") << 0 << QString();
}

void TestUpdateCheck::offerAnswers()
{
    QFETCH(int, answer);
    QFETCH(QString, opened);

    QVERIFY(m_server.setReply(200, "2,2,9.99,9.99\n"));
    QStringList openedUrls;
    // Records the address instead of opening it, and returns true to report success.
    setUrlOpener([&openedUrls](const QUrl &url) {
        openedUrls.append(url.toString(QUrl::FullyEncoded));
        return true;
    });
    MessageBoxRecorder boxes;
    boxes.queueAnswer(answer);
    check(true);
    // The opener holds a reference to the local list, so it is removed before the comparisons,
    // which leave the function at once when they fail.
    setUrlOpener({});
    QCOMPARE(boxes.requests().size(), 1);

    if (opened.isEmpty())
        QCOMPARE(openedUrls, QStringList());
    else
        QCOMPARE(openedUrls, QStringList{m_server.url().toString() + opened});
}

void TestUpdateCheck::nothingNewIsToldOnlyWhenAsked_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("interactive");

    // The 1.00 line ends the scan, so the 9.99 line behind it must not lead to an offer.
    const QByteArray older = "2,2,1.00,1.00\n2,2,9.99,9.99\n";
    QTest::newRow("older first, asked") << older << true;
    QTest::newRow("older first, quiet") << older << false;
    // 17 significant digits bring a double back exactly, so the offered version equals the running
    // one. With fewer digits it could round up and look newer.
    const QByteArray running = "2,2," + QByteArray::number(versionNumber(), 'g', 17) + ",1.04\n";
    QTest::newRow("running version, asked") << running << true;
    QTest::newRow("nothing for us, asked") << QByteArray("1,1,99,99\n") << true;
    QByteArray garbage;
    // The number of trailing commas cycles from 0 to 6, which varies the field count from line to
    // line.
    for (int i = 0; i < 2000; ++i)
        garbage += QByteArray::number(i) + ",x,,,\xff\x00," + QByteArray(i % 7, ',') + '\n';
    QTest::newRow("garbage lines, asked") << garbage << true;
}

void TestUpdateCheck::nothingNewIsToldOnlyWhenAsked()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, interactive);

    QVERIFY(m_server.setReply(200, reply));
    MessageBoxRecorder boxes;
    check(interactive);
    QCOMPARE(boxes.texts(), interactive ? QStringList{NoUpdates} : QStringList());
    // value(0) gives a default-constructed request when no box was shown, so quiet rows can be
    // compared without indexing an empty list.
    QCOMPARE(boxes.requests().value(0).icon,
             interactive ? BoxIcon::Information : BoxIcon::NoIcon);
    QCOMPARE(configString(Cfg::LastKnownVersion), QStringLiteral("0.00"));
}

void TestUpdateCheck::failuresAreToldOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("interactive");

    const QStringList failures{
            QStringLiteral("certificate for another host"),
            QStringLiteral("certificate of an unknown authority"),
            QStringLiteral("redirect to http"),
            QStringLiteral("server error page"),
            QStringLiteral("reply too large"),
            QStringLiteral("http setting"),
            QStringLiteral("connection refused"),
    };
    // Each failure is run twice, asked and quiet: seven failures make 14 rows.
    for (const QString &failure : failures) {
        QTest::newRow(qPrintable(failure + QStringLiteral(", asked"))) << failure << true;
        QTest::newRow(qPrintable(failure + QStringLiteral(", quiet"))) << failure << false;
    }
}

void TestUpdateCheck::failuresAreToldOnlyWhenAsked()
{
    QFETCH(QString, failure);
    QFETCH(bool, interactive);

    // Every failing server would offer a newer version if it got through.
    const QByteArray offer = "2,2,9.99,9.99\n";
    QVERIFY(m_server.setReply(200, offer));
    QVERIFY(m_wrongHostServer.setReply(200, offer));
    QVERIFY(m_strangerServer.setReply(200, offer));

    if (failure == QLatin1String("certificate for another host")) {
        QVERIFY(setServer(m_wrongHostServer.url()));
    } else if (failure == QLatin1String("certificate of an unknown authority")) {
        QVERIFY(setServer(m_strangerServer.url()));
    } else if (failure == QLatin1String("redirect to http")) {
        QUrl plain = m_server.url();
        plain.setScheme(QStringLiteral("http"));
        plain.setPath(QStringLiteral("/update/versions"));
        // The redirect also carries the offer in its body, so neither following it nor reading
        // that body may count as success.
        QVERIFY(m_server.setReply(302, offer, {{"Location", plain.toEncoded()}}));
    } else if (failure == QLatin1String("server error page")) {
        QVERIFY(m_server.setReply(500, offer));
    } else if (failure == QLatin1String("reply too large")) {
        // The first line alone is a valid offer and 4 MiB of filler follow, so the failure has to
        // come from the size and not from the parsing.
        QByteArray huge = offer;
        huge += QByteArray(4 * 1024 * 1024, 'x');
        QVERIFY(m_server.setReply(200, huge));
    } else if (failure == QLatin1String("http setting")) {
        QUrl plain = m_server.url();
        plain.setScheme(QStringLiteral("http"));
        QVERIFY(setServer(plain));
    } else if (failure == QLatin1String("connection refused")) {
        // Listening briefly yields a port that was free. The number is read before closing,
        // because a closed server reports port 0; afterwards nothing listens there and the
        // connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QUrl url = m_server.url();
        url.setPort(port);
        QVERIFY(setServer(url));
    }

    // Taken after the setup, so the differences checked below come from this check alone.
    const int requestsBefore = int(m_server.requests().size());
    MessageBoxRecorder boxes;
    check(interactive);
    QCOMPARE(boxes.texts(), interactive ? QStringList{Failed} : QStringList());
    QCOMPARE(boxes.requests().value(0).icon,
             interactive ? BoxIcon::Warning : BoxIcon::NoIcon);
    QCOMPARE(configString(Cfg::LastKnownVersion), QStringLiteral("0.00"));

    // Whole lists can be compared here, without a count from before, because no other test points
    // the setting at these two servers.
    if (failure.startsWith(QLatin1String("certificate"))) {
        // The request itself never reached the refused server.
        QCOMPARE(m_wrongHostServer.requests(), QStringList());
        QCOMPARE(m_strangerServer.requests(), QStringList());
    }
    // One request is the original https one; the redirect target must not add another.
    if (failure == QLatin1String("redirect to http"))
        QCOMPARE(int(m_server.requests().size()), requestsBefore + 1);
    // A plain http setting is refused before anything is sent, so the count stays the same.
    if (failure == QLatin1String("http setting"))
        QCOMPARE(int(m_server.requests().size()), requestsBefore);
}

void TestUpdateCheck::offlineDoesNothing()
{
    QVERIFY(m_server.setReply(200, "2,2,9.99,9.99\n"));
    setSystemConnectionProbe([] { return SystemConnection::Disconnected; });
    const int requestsBefore = int(m_server.requests().size());
    MessageBoxRecorder boxes;

    // Called directly instead of through check(), because the count must be zero immediately on
    // return: no check may even start.
    checkForUpdates(true);
    QCOMPARE(Update::activeChecks(), 0);
    // The system connection is restored first, otherwise it would still block the check and the
    // program's own Online setting would go untested.
    setSystemConnectionProbe([] { return SystemConnection::Connected; });
    setConfigBool(Cfg::Online, false);
    checkForUpdates(true);
    QCOMPARE(Update::activeChecks(), 0);

    // Gives the event loop time to deliver a late box or request before their absence is checked.
    QTest::qWait(200);
    QVERIFY(boxes.texts().isEmpty());
    QCOMPARE(int(m_server.requests().size()), requestsBefore);
}

void TestUpdateCheck::twoChecksRunSideBySide()
{
    QVERIFY(m_server.setReply(200, "2,2,1.00,1.00\n"));
    MessageBoxRecorder boxes;
    // The second check starts before the event loop is entered again to wait, so both are pending
    // together. Each has to finish and show its own box; neither may replace or swallow the other.
    checkForUpdates(true);
    checkForUpdates(true);
    QTRY_COMPARE_WITH_TIMEOUT(Update::activeChecks(), 0, 60000);
    QCOMPARE(boxes.texts(), (QStringList{NoUpdates, NoUpdates}));
}

// The test class is declared in a source file, so the generated moc code has to be included after
// it; without that the class's meta-object would be undefined when linking.
QUILLOMAR_TEST_MAIN(TestUpdateCheck)
#include "tst_UpdateCheck.moc"
