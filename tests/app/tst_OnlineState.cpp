/*
 * Checks how isOnline() weighs the stored Online setting against what the system reports, and how
 * IgnoreOnlineStatus takes the system out of the decision. Tests install a probe that answers
 * Connected, Disconnected or Unknown in place of the machine, and cleanup() removes it. Another
 * test follows setOnline() into the settings and their unsaved state. The last one runs without a
 * probe, so it checks only what holds on any machine.
 */
#include "app/Config.h"
#include "app/OnlineState.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

// Needed for test data columns and QFETCH to carry this type, as Qt Test stores the values by
// metatype.
Q_DECLARE_METATYPE(SystemConnection)

class TestOnlineState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void isOnline_data();
    void isOnline();
    void systemConnectedState_data();
    void systemConnectedState();
    void switchingStoresOnlineWithoutSaving_data();
    void switchingStoresOnlineWithoutSaving();
    void realSystemStateNeverOverridesWorkOffline();
};

void TestOnlineState::init()
{
    resetConfigDefaults();
}

void TestOnlineState::cleanup()
{
    // The probes refer to local variables of the test that set them, so they must not stay
    // installed.
    setSystemConnectionProbe({});
}

// The rows follow one rule: Online must be set, and the system must not report Disconnected unless
// it is ignored. Unknown never blocks.
void TestOnlineState::isOnline_data()
{
    QTest::addColumn<bool>("ignoreSystem");
    QTest::addColumn<bool>("online");
    QTest::addColumn<SystemConnection>("system");
    QTest::addColumn<bool>("expected");

    QTest::newRow("connected") << false << true << SystemConnection::Connected << true;
    QTest::newRow("system offline wins over Online")
            << false << true << SystemConnection::Disconnected << false;
    QTest::newRow("system cannot tell: Online decides")
            << false << true << SystemConnection::Unknown << true;
    QTest::newRow("worked offline although connected")
            << false << false << SystemConnection::Connected << false;
    QTest::newRow("worked offline, system cannot tell")
            << false << false << SystemConnection::Unknown << false;
    QTest::newRow("ignored system offline: Online decides")
            << true << true << SystemConnection::Disconnected << true;
    QTest::newRow("ignored system connected: Online decides")
            << true << false << SystemConnection::Connected << false;
}

void TestOnlineState::isOnline()
{
    QFETCH(bool, ignoreSystem);
    QFETCH(bool, online);
    QFETCH(SystemConnection, system);
    QFETCH(bool, expected);

    int asked = 0;
    setSystemConnectionProbe([&] {
        ++asked;
        return system;
    });
    setConfigBool(Cfg::IgnoreOnlineStatus, ignoreSystem);
    setConfigBool(Cfg::Online, online);
    QCOMPARE(::isOnline(), expected);
    // When the system is ignored it must not even be asked. In the other rows the number of
    // questions is left open.
    if (ignoreSystem)
        QCOMPARE(asked, 0);
}

void TestOnlineState::systemConnectedState_data()
{
    QTest::addColumn<SystemConnection>("system");
    QTest::addColumn<bool>("canTell");
    QTest::addColumn<bool>("connected");

    QTest::newRow("connected") << SystemConnection::Connected << true << true;
    QTest::newRow("disconnected") << SystemConnection::Disconnected << true << false;
    // Here the return value says that the state is unknown, and the output is still set, to false.
    QTest::newRow("unknown") << SystemConnection::Unknown << false << false;
}

void TestOnlineState::systemConnectedState()
{
    QFETCH(SystemConnection, system);
    QFETCH(bool, canTell);
    QFETCH(bool, connected);

    setSystemConnectionProbe([&] { return system; });
    // Starts as the opposite of the expected value, so a call that leaves the output untouched
    // fails.
    bool state = !connected;
    QCOMPARE(::systemConnectedState(state), canTell);
    QCOMPARE(state, connected);
}

void TestOnlineState::switchingStoresOnlineWithoutSaving_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("offline") << false;
    QTest::newRow("online") << true;
}

void TestOnlineState::switchingStoresOnlineWithoutSaving()
{
    QFETCH(bool, online);

    setSystemConnectionProbe([] { return SystemConnection::Connected; });
    // The opposite value makes setOnline() below a real change.
    setConfigBool(Cfg::Online, !online);
    {
        MessageBoxRecorder boxes;
        // Saving clears the mark left by the line above. Without it, the final check for unsaved
        // changes would pass whatever setOnline() did.
        QVERIFY(saveConfig(true));
        QVERIFY(boxes.requests().isEmpty());
    }
    QVERIFY(!isConfigDirty());

    setOnline(online);
    QCOMPARE(configBool(Cfg::Online), online);
    QCOMPARE(::isOnline(), online);
    // Saved with the next regular save, not at once.
    QVERIFY(isConfigDirty());
}

void TestOnlineState::realSystemStateNeverOverridesWorkOffline()
{
    // Whatever this machine reports (or cannot tell), the user's choice to
    // work offline holds.
    bool connected = false;
    (void)::systemConnectedState(connected);
    setOnline(false);
    QVERIFY(!::isOnline());
    // From here on the machine's state no longer counts, which is why true can be expected below
    // even on a disconnected machine.
    setConfigBool(Cfg::IgnoreOnlineStatus, true);
    QVERIFY(!::isOnline());
    setOnline(true);
    QVERIFY(::isOnline());
}

QUILLOMAR_TEST_MAIN(TestOnlineState)
#include "tst_OnlineState.moc"
