/*
 * Checks the text of generated Message-IDs and the trimming of References headers. The layout test
 * passes fixed times and tick counts, so it can compare whole ids; the other id tests check
 * uniqueness and form against a pattern. The host part of an id can come from the identity, the
 * address or the system, and hooks replace the last of these so that the result does not depend on
 * the machine. These hooks stay set for the whole run, while the message lookups are cleared after
 * each test.
 */
#include "message/MessageId.h"

#include "accounts/Identity.h"
#include "app/HostLookup.h"
#include "message/MessageLookups.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Message-IDs made by the program and the References header of replies.
class TestMessageId : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. It is also called by hand where a test has replaced the
    // host hooks, because cleanup() leaves those alone.
    void initTestCase();
    void cleanup();

    void layout_data();
    void layout();
    void idsAreUniqueAndWellFormed();
    void strangeAddressesGiveWellFormedIds_data();
    void strangeAddressesGiveWellFormedIds();
    void ticksNeverRepeat();

    void limitReferences_data();
    void limitReferences();
    void longReferencesKeepFirstAndLatest();
    void hugeReferencesAreTrimmedQuickly();

private:
    static QString pidDigits();
    // Serves as a key: the host name lookup in layout() recognizes it by its address.
    Identity m_identity{201};
};

// msg-id of RFC 5322 with dot-atom-text on both sides.
static const QRegularExpression &wellFormed()
{
    // Static, so the pattern is compiled once although one test matches it 20000 times. A dot has
    // to stand between two non-empty runs of characters, so a leading, trailing or doubled dot
    // does not match.
    static const QRegularExpression pattern(QStringLiteral(
            "^<[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
            "@[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*>$"));
    return pattern;
}

void TestMessageId::initTestCase()
{
    HostLookupHooks hooks;
    // This name is the right-hand side expected in the layout rows whose address cannot supply a
    // host.
    hooks.systemHostName = [] { return QStringLiteral("box.example.net"); };
    setHostLookupHooks(hooks);
}

void TestMessageId::cleanup()
{
    setMessageLookups(MessageLookups());
}

QString TestMessageId::pidDigits()
{
    // Four base-36 digits: padded with zeros, or the leading four.
    const QString digits = QString::number(QCoreApplication::applicationPid(), 36);
    // Process id 1234 is "ya" in base 36 and becomes "00ya"; 4194304 is "2hwcg" and is cut to
    // "2hwc".
    return digits.size() >= 4 ? digits.left(4)
                              : QString(4 - digits.size(), QLatin1Char('0')) + digits;
}

void TestMessageId::layout_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<quint64>("ticks");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");

    // time 1167735600 is "jb8mk0", ticks 1234 "00000ya".
    const QString base = QStringLiteral("quil.jb8mk000000ya");
    // The identity's host name takes precedence over the address. The local part L is then left
    // out too, and the case of the host name is kept.
    QTest::newRow("identity host name")
            << QStringLiteral("me@home.org") << QStringLiteral("H.example") << quint64(1234) << 0
            << base << QStringLiteral("H.example");
    QTest::newRow("address") << QStringLiteral("L@D.example") << QString() << quint64(1234) << 0
                             << base + QStringLiteral(".L") << QStringLiteral("D.example");
    // The sequence number stands before the local part. Sequence 0 is not written at all, as the
    // row above shows.
    QTest::newRow("address and sequence")
            << QStringLiteral("L@D.example") << QString() << quint64(1234) << 2
            << base + QStringLiteral(".2.L") << QStringLiteral("D.example");
    // An address is used only when something stands on both sides of the at sign. In this row and
    // the next two neither part of it is taken over, and the system host name steps in.
    QTest::newRow("no at sign") << QStringLiteral("nobody") << QString() << quint64(1234) << 0
                                << base << QStringLiteral("box.example.net");
    QTest::newRow("nothing before the at sign")
            << QStringLiteral("@D.example") << QString() << quint64(1234) << 0 << base
            << QStringLiteral("box.example.net");
    QTest::newRow("nothing after the at sign") << QStringLiteral("L@") << QString() << quint64(1234)
                                               << 0 << base << QStringLiteral("box.example.net");
    // 78364164096 is 36 to the power of 7, "10000000" in base 36. The leading seven digits are
    // kept, so the next tick count would give the same text; tick counts have to stay below this
    // value to remain distinct.
    QTest::newRow("ticks cut to seven digits")
            << QString() << QString() << quint64(78364164096) << 0
            << QStringLiteral("quil.jb8mk01000000") << QStringLiteral("box.example.net");
}

void TestMessageId::layout()
{
    QFETCH(QString, address);
    QFETCH(QString, hostName);
    QFETCH(quint64, ticks);
    QFETCH(int, sequence);
    QFETCH(QString, left);
    QFETCH(QString, right);

    MessageLookups lookups;
    // Answers for the test's own identity alone, so an id made with another pointer would not get
    // this host name.
    lookups.identityHostName = [&](const Identity *identity) {
        return identity == &m_identity ? hostName : QString();
    };
    setMessageLookups(lookups);

    // The process id goes after the ticks, before any sequence or local part.
    QString expectedLeft = left;
    // "quil.jb8mk0" has 11 characters and the ticks add 7, so the process id goes in at position
    // 18. The rows cannot hold it themselves because it changes with each run.
    expectedLeft.insert(QStringLiteral("quil.jb8mk0").size() + 7, pidDigits());
    const QString id = generateMessageId(address, &m_identity, 1167735600, ticks, sequence);
    QCOMPARE(id, QLatin1Char('<') + expectedLeft + QLatin1Char('@') + right + QLatin1Char('>'));
    // Without an identity the host name is never consulted.
    if (!hostName.isEmpty())
        QVERIFY(!generateMessageId(address, nullptr, 1167735600, ticks, sequence)
                         .contains(hostName));
}

void TestMessageId::idsAreUniqueAndWellFormed()
{
    QSet<QString> seen;
    for (int i = 0; i < 20000; ++i) {
        // Time and ticks are left to the function. Many of these calls fall within the same
        // second, so the ticks have to keep the ids apart.
        const QString id = generateMessageId(QStringLiteral("me@example.org"), nullptr);
        QVERIFY2(wellFormed().match(id).hasMatch(), qPrintable(id));
        QVERIFY2(!seen.contains(id), qPrintable(id));
        seen.insert(id);
    }
    // One time and one tick count for a whole composition: the sequence
    // tells the messages apart.
    const quint64 ticks = nextMessageIdTicks();
    QSet<QString> batch;
    // Includes sequence 0, which adds no digits to the id and must still differ from 1 to 9.
    for (int sequence = 0; sequence < 10; ++sequence)
        batch.insert(generateMessageId(QStringLiteral("me@example.org"), nullptr, 1000, ticks,
                                       sequence));
    QCOMPARE(batch.size(), 10);
}

void TestMessageId::strangeAddressesGiveWellFormedIds_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hostName");

    QTest::newRow("quoted local part") << QStringLiteral("\"john doe\"@example.com") << QString();
    QTest::newRow("two at signs") << QStringLiteral("a@b@c.example") << QString();
    QTest::newRow("brackets and literal") << QStringLiteral("<x>@[192.0.2.1]") << QString();
    QTest::newRow("non-ASCII") << (QStringLiteral("j") + QChar(0xFC) + QStringLiteral("rg@ex")
                                   + QChar(0xE4) + QStringLiteral("mple.com"))
                               << QString();
    // Empty pieces between dots have to go on both sides, since the pattern does not accept them.
    QTest::newRow("dots everywhere") << QStringLiteral("..a..b..@..c..d..") << QString();
    QTest::newRow("only specials") << QStringLiteral("()@<>") << QString();
    // A line break copied into the id would end the header line, and the rest would be read as a
    // new header.
    QTest::newRow("line break") << QStringLiteral("a\r\nBcc: x@y") << QString();
    QTest::newRow("bad identity host name")
            << QStringLiteral("a@b.example") << QStringLiteral("my host>\n");
    // Nothing usable is left of this host name, so the id must get its right-hand side in some
    // other way.
    QTest::newRow("identity host name of specials only")
            << QStringLiteral("a@b.example") << QStringLiteral("<>");
}

void TestMessageId::strangeAddressesGiveWellFormedIds()
{
    QFETCH(QString, address);
    QFETCH(QString, hostName);
    MessageLookups lookups;
    lookups.identityHostName = [&](const Identity *) { return hostName; };
    setMessageLookups(lookups);

    const QString id = generateMessageId(address, &m_identity);
    QVERIFY2(wellFormed().match(id).hasMatch(), qPrintable(id));

    // Even with no usable host name at all.
    HostLookupHooks hooks;
    // Both host name sources now answer with an empty string, so the id has to be completed
    // without them.
    hooks.systemHostName = [] { return QString(); };
    hooks.canonicalName = [](const QString &) { return QString(); };
    setHostLookupHooks(hooks);
    const QString bare = generateMessageId(address, &m_identity);
    QVERIFY2(wellFormed().match(bare).hasMatch(), qPrintable(bare));
    // Brings back the fixed host name. Without this the rows that follow would run their first
    // check with no system host name.
    initTestCase();
}

void TestMessageId::ticksNeverRepeat()
{
    quint64 previous = nextMessageIdTicks();
    QVERIFY(previous > 0);
    // From this value on the text would need an eighth digit and be cut, as in the last row of
    // layout_data().
    QVERIFY(previous < quint64(78364164096)); // fits seven base-36 digits
    for (int i = 0; i < 1000; ++i) {
        const quint64 next = nextMessageIdTicks();
        // Strictly greater, even when the calls come faster than a clock advances: equal values
        // would give equal ids within one second.
        QVERIFY(next > previous);
        previous = next;
    }
}

void TestMessageId::limitReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("re-joined with single blanks")
            << QStringLiteral("  <a@x>\n\t<b@x>   <c@x> ") << QStringLiteral("<a@x> <b@x> <c@x>");
    // Stricter than Message::referenceIds(), which accepts an id such as <b> without an at sign.
    QTest::newRow("token without at sign dropped")
            << QStringLiteral("<a@x> <nothing> <b@x>") << QStringLiteral("<a@x> <b@x>");
    QTest::newRow("brackets inside quotes ignored")
            << QStringLiteral("\"<q@x>\" <a@x>") << QStringLiteral("<a@x>");
    // The escaped bracket opens nothing, so the closing bracket after e@x has no partner and is
    // passed over.
    QTest::newRow("escaped bracket ignored")
            << QStringLiteral("\\<e@x> <a@x>") << QStringLiteral("<a@x>");
    QTest::newRow("escaped quote does not open quotes")
            << QStringLiteral("\\\" <a@x>") << QStringLiteral("<a@x>");
    // Once an id is open, a further opening bracket is part of its text. The id starts at the
    // first one, not at the last.
    QTest::newRow("second opening bracket ignored")
            << QStringLiteral("<a <b@x>") << QStringLiteral("<a <b@x>");
    QTest::newRow("junk between ids")
            << QStringLiteral("x<a@x>y<b@x>z") << QStringLiteral("<a@x> <b@x>");
    QTest::newRow("empty") << QString() << QString();
    // An id that is not closed by the end of the text is dropped, which leaves an empty result
    // here.
    QTest::newRow("unclosed") << QStringLiteral("<a@x") << QString();
}

void TestMessageId::limitReferences()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::limitReferences(text), expected);
}

// Makes an id of exactly the given length by filling up with the letter a. The number comes first
// so that ids of equal length differ. The length has to leave room for the number, the dot and the
// brackets.
static QString longId(int n, int length)
{
    QString id = QStringLiteral("<") + QString::number(n) + QLatin1Char('.');
    id += QString(length - id.size() - QStringLiteral("@x>").size(), QLatin1Char('a'));
    return id + QStringLiteral("@x>");
}

void TestMessageId::longReferencesKeepFirstAndLatest()
{
    // 20 ids of 80 characters: the sixth goes while 15 or more are left,
    // then the ids at count - 10 until the text fits.
    QStringList ids;
    for (int i = 0; i < 20; ++i)
        ids.append(longId(i, 80));
    // All 20 ids take 20 * 81 - 1 = 1619 characters. Removing the sixth at counts 20 down to 15
    // takes out ids 5 to 10. At 14 left index 4 goes, at 13 index 3, which are ids 4 and 3. The
    // twelve that remain take 971 characters.
    QStringList expected = ids.mid(0, 3) + ids.mid(11);
    QCOMPARE(::limitReferences(ids.join(QLatin1Char(' '))), expected.join(QLatin1Char(' ')));
    QVERIFY(expected.join(QLatin1Char(' ')).size() <= 998);

    // Two ids too long together: the older one goes; one id stays whatever
    // its length.
    const QString a = longId(1, 600);
    const QString b = longId(2, 600);
    // Together they take 1201 characters. With two ids the first gets no protection: the latest
    // one is kept.
    QCOMPARE(::limitReferences(a + QLatin1Char(' ') + b), b);
    const QString huge = longId(3, 1200);
    QCOMPARE(::limitReferences(huge), huge);

    // Exactly 998 characters stay.
    const QString fits = longId(4, 499) + QLatin1Char(' ') + longId(5, 498);
    // 499 + 1 + 498, the blank included. The limit itself still fits, so nothing is removed.
    QCOMPARE(fits.size(), 998);
    QCOMPARE(::limitReferences(fits), fits);
}

void TestMessageId::hugeReferencesAreTrimmedQuickly()
{
    QStringList ids;
    // With this many ids, a trim that shifts the whole list for each id it removes would take time
    // that grows with the square of the count.
    for (int i = 0; i < 200000; ++i)
        ids.append(QStringLiteral("<") + QString::number(i) + QStringLiteral("@example.org>"));
    QElapsedTimer timer;
    timer.start();
    const QString limited = ::limitReferences(ids.join(QLatin1Char(' ')));
    // A wide limit, so that a slow machine passes while quadratic behaviour still has a chance to
    // show.
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY(limited.size() <= 998);
    // Short ids follow the same rule as long ones: the start of the thread and the message
    // answered last both stay.
    QVERIFY(limited.startsWith(ids.constFirst() + QLatin1Char(' ')));
    QVERIFY(limited.endsWith(QLatin1Char(' ') + ids.constLast()));
}

QUILLOMAR_TEST_MAIN(TestMessageId)
#include "tst_MessageId.moc"
