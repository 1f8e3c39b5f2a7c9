/*
 * Checks how a host name becomes IPv4 address text and how the machine's own name is found, with
 * scripted answers in place of the system resolver. init() installs an address hook that reads
 * m_answers and notes the question in m_asked, so a test can change an answer between two calls
 * and then see whether resolveHostAddress() asked again. The local name test swaps in hooks of its
 * own, and two tests install empty hooks to reach the real system. Hooks and settings are shared
 * by the whole process, so init() renews both before a test runs.
 */
#include "app/Config.h"
#include "app/HostLookup.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

// The address cache lives for the whole process, so every test uses host
// names of its own.
class TestHostLookup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cachedAddressIsGivenWithoutAskingAgain();
    void cacheIsCaseSensitive();
    void failuresAreAskedAgainEveryTime();
    void cacheOffNeitherReadsNorFillsButKeeps();
    void firstIPv4AddressIsTaken_data();
    void firstIPv4AddressIsTaken();
    void emptyNameIsNotLookedUp();
    void localHostName_data();
    void localHostName();
    void systemResolver_data();
    void systemResolver();
    void systemHostNameIsUsable();

private:
    // Answers from a table the test may change between calls, and counts
    // the questions.
    QHash<QString, QList<QHostAddress>> m_answers;
    // Names in the order they were asked. An answer from the cache leaves no entry, which is how
    // the tests tell the two apart.
    QStringList m_asked;
};

// Qt Test calls this before each test function and, for data-driven tests, before each row, so
// neither answers nor counts carry over.
void TestHostLookup::init()
{
    resetConfigDefaults();
    m_answers.clear();
    m_asked.clear();
    HostLookupHooks hooks;
    // The table is read at the moment of the call, so a later insert changes the next answer. A
    // name that is not in it gives an empty list, which stands for a failed lookup.
    hooks.addresses = [this](const QString &name) {
        m_asked.append(name);
        return m_answers.value(name);
    };
    setHostLookupHooks(hooks);
}

void TestHostLookup::cleanup()
{
    // Empty hooks drop the lambdas of the test. Those of localHostName() refer to its local
    // variables, which are gone by now.
    setHostLookupHooks(HostLookupHooks());
}

void TestHostLookup::cachedAddressIsGivenWithoutAskingAgain()
{
    const QString host = QStringLiteral("mail.moved.example");
    m_answers.insert(host, {QHostAddress(QStringLiteral("192.0.2.1"))});
    QCOMPARE(resolveHostAddress(host), QStringLiteral("192.0.2.1"));

    // The server moved, but the run keeps its first answer.
    m_answers.insert(host, {QHostAddress(QStringLiteral("192.0.2.99"))});
    QCOMPARE(resolveHostAddress(host), QStringLiteral("192.0.2.1"));
    // One entry for two calls: the second was served from the cache.
    QCOMPARE(m_asked, QStringList{host});
}

void TestHostLookup::cacheIsCaseSensitive()
{
    m_answers.insert(QStringLiteral("news.case.example"),
                     {QHostAddress(QStringLiteral("192.0.2.2"))});
    m_answers.insert(QStringLiteral("News.Case.Example"),
                     {QHostAddress(QStringLiteral("192.0.2.3"))});
    QCOMPARE(resolveHostAddress(QStringLiteral("news.case.example")), QStringLiteral("192.0.2.2"));
    QCOMPARE(resolveHostAddress(QStringLiteral("News.Case.Example")), QStringLiteral("192.0.2.3"));
    QCOMPARE(m_asked.size(), 2);
}

void TestHostLookup::failuresAreAskedAgainEveryTime()
{
    const QString host = QStringLiteral("nowhere.example");
    QCOMPARE(resolveHostAddress(host), QString());
    QCOMPARE(resolveHostAddress(host), QString());
    // An empty result is not remembered, so two calls make two questions. If it were, the address
    // inserted below would never be seen.
    QCOMPARE(m_asked.size(), 2);

    // Once it resolves, the answer is used.
    m_answers.insert(host, {QHostAddress(QStringLiteral("192.0.2.4"))});
    QCOMPARE(resolveHostAddress(host), QStringLiteral("192.0.2.4"));
}

void TestHostLookup::cacheOffNeitherReadsNorFillsButKeeps()
{
    const QString kept = QStringLiteral("kept.example");
    const QString uncached = QStringLiteral("uncached.example");
    m_answers.insert(kept, {QHostAddress(QStringLiteral("192.0.2.5"))});
    m_answers.insert(uncached, {QHostAddress(QStringLiteral("192.0.2.6"))});
    QCOMPARE(resolveHostAddress(kept), QStringLiteral("192.0.2.5"));

    setConfigBool(Cfg::CacheDNS, false);
    m_answers.insert(kept, {QHostAddress(QStringLiteral("192.0.2.50"))});
    QCOMPARE(resolveHostAddress(kept), QStringLiteral("192.0.2.50"));
    QCOMPARE(resolveHostAddress(uncached), QStringLiteral("192.0.2.6"));

    setConfigBool(Cfg::CacheDNS, true);
    m_asked.clear();
    QCOMPARE(resolveHostAddress(kept), QStringLiteral("192.0.2.5"));
    m_answers.insert(uncached, {QHostAddress(QStringLiteral("192.0.2.60"))});
    QCOMPARE(resolveHostAddress(uncached), QStringLiteral("192.0.2.60"));
    QCOMPARE(m_asked, QStringList{uncached});
}

// The cache is on for these rows, so each needs its own host name; a shared one could get the
// address of an earlier row.
void TestHostLookup::firstIPv4AddressIsTaken_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first of several")
            << QStringLiteral("several.example")
            << QStringList{QStringLiteral("192.0.2.7"), QStringLiteral("192.0.2.8")}
            << QStringLiteral("192.0.2.7");
    QTest::newRow("IPv6 before IPv4")
            << QStringLiteral("dual.example")
            << QStringList{QStringLiteral("2001:db8::1"), QStringLiteral("192.0.2.9")}
            << QStringLiteral("192.0.2.9");
    // Without an IPv4 address the result is empty, the same as for a name that does not resolve.
    QTest::newRow("IPv6 only") << QStringLiteral("six.example")
                               << QStringList{QStringLiteral("2001:db8::2")} << QString();
    // An IPv4-mapped IPv6 address counts as IPv4 and comes back in dotted form, without the
    // ::ffff: prefix.
    QTest::newRow("IPv4-mapped") << QStringLiteral("mapped.example")
                                 << QStringList{QStringLiteral("::ffff:192.0.2.10")}
                                 << QStringLiteral("192.0.2.10");
    QTest::newRow("no address") << QStringLiteral("empty.example") << QStringList() << QString();
}

void TestHostLookup::firstIPv4AddressIsTaken()
{
    QFETCH(QString, host);
    QFETCH(QStringList, addresses);
    QFETCH(QString, expected);

    QList<QHostAddress> list;
    for (const QString &address : addresses)
        list.append(QHostAddress(address));
    m_answers.insert(host, list);
    QCOMPARE(resolveHostAddress(host), expected);
}

void TestHostLookup::emptyNameIsNotLookedUp()
{
    QCOMPARE(resolveHostAddress(QString()), QString());
    QVERIFY(m_asked.isEmpty());
}

// The lookedUp column says whether the canonicalName hook must be called at all, which the
// returned name alone would not always show.
void TestHostLookup::localHostName_data()
{
    QTest::addColumn<QString>("systemName");
    QTest::addColumn<QString>("canonicalName");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("lookedUp");

    // The canonical name differs on purpose: using it for a name that already has a dot would
    // change the result.
    QTest::newRow("dotted name as it is")
            << QStringLiteral("desk.example.org") << QStringLiteral("other.example.org")
            << QStringLiteral("desk.example.org") << false;
    QTest::newRow("plain name made official")
            << QStringLiteral("desk") << QStringLiteral("desk.example.org")
            << QStringLiteral("desk.example.org") << true;
    QTest::newRow("plain name that does not resolve")
            << QStringLiteral("desk") << QString() << QStringLiteral("desk") << true;
    // The hook would answer x.example even for an empty name, so a needless lookup shows up here
    // too.
    QTest::newRow("no name") << QString() << QStringLiteral("x.example") << QString() << false;
}

void TestHostLookup::localHostName()
{
    QFETCH(QString, systemName);
    QFETCH(QString, canonicalName);
    QFETCH(QString, expected);
    QFETCH(bool, lookedUp);

    bool asked = false;
    // This set replaces the whole one from init(), so no address hook is installed during this
    // test.
    HostLookupHooks hooks;
    hooks.systemHostName = [&] { return systemName; };
    hooks.canonicalName = [&](const QString &name) {
        asked = true;
        // Only the unchanged system name gets the canonical answer; a question for anything else
        // looks like a failed lookup.
        return name == systemName ? canonicalName : QString();
    };
    setHostLookupHooks(hooks);
    // The leading :: is needed, because inside this class the plain name means the test slot
    // itself.
    QCOMPARE(::localHostName(), expected);
    QCOMPARE(asked, lookedUp);
}

void TestHostLookup::systemResolver_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");

    QTest::newRow("localhost") << QStringLiteral("localhost") << QStringLiteral("127.0.0.1");
    QTest::newRow("IPv4 literal") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
    // The literal is a valid address but not an IPv4 one, so the result is empty.
    QTest::newRow("IPv6 literal") << QStringLiteral("::1") << QString();
}

void TestHostLookup::systemResolver()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);

    setHostLookupHooks(HostLookupHooks());
    // With the cache off, the answer must come from the system now, and no real result stays
    // behind for later tests.
    setConfigBool(Cfg::CacheDNS, false);
    QCOMPARE(resolveHostAddress(host), expected);
}

// The name depends on the machine, so only its form is checked. A machine without a host name
// fails here.
void TestHostLookup::systemHostNameIsUsable()
{
    setHostLookupHooks(HostLookupHooks());
    const QString name = ::localHostName();
    QVERIFY(!name.isEmpty());
    QVERIFY2(!name.contains(QLatin1Char(' ')), qPrintable(name));
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file rather
// than a header.
QUILLOMAR_TEST_MAIN(TestHostLookup)
#include "tst_HostLookup.moc"
