/*
 * Checks that each percent sign followed by two ASCII hex digits becomes the one character with
 * that value, so "%c3%A9" gives U+00C3 and U+00A9, and that other text is left alone.
 */
#include "message/PercentEscapes.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

class TestPercentEscapes : public QObject
{
    Q_OBJECT

private slots:
    void decodePercentEscapes_data();
    void decodePercentEscapes();
};

void TestPercentEscapes::decodePercentEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper and lower hex")
            << QStringLiteral("a%20b%c3%A9") << QStringLiteral("a b\u00c3\u00a9");
    // "%25" gives "%", and the "41" behind it is not read again as part of a new escape.
    QTest::newRow("one pass only") << QStringLiteral("%2541") << QStringLiteral("%41");
    QTest::newRow("nul byte") << QStringLiteral("a%00b") << QString::fromLatin1("a\0b", 3);
    QTest::newRow("not hex") << QStringLiteral("%zz%4") << QStringLiteral("%zz%4");
    QTest::newRow("percent at the end") << QStringLiteral("100%") << QStringLiteral("100%");
    QTest::newRow("one digit at the end") << QStringLiteral("a%4") << QStringLiteral("a%4");
    // The first percent has "%4" behind it, which is no hex pair, so it stays; the second starts
    // "%41".
    QTest::newRow("double percent") << QStringLiteral("%%41") << QStringLiteral("%A");
    QTest::newRow("non-ascii digits are not hex")
            << QStringLiteral("%\uff11\uff12") << QStringLiteral("%\uff11\uff12");
    QTest::newRow("no percent") << QStringLiteral("plain") << QStringLiteral("plain");
    QTest::newRow("empty") << QString() << QString();
}

void TestPercentEscapes::decodePercentEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The "::" is needed: inside the class the slot's own name hides the free function.
    QCOMPARE(::decodePercentEscapes(text), expected);
}

QUILLOMAR_TEST_MAIN(TestPercentEscapes)
#include "tst_PercentEscapes.moc"
