/*
 * Checks the charset table in both directions, the choice of a charset for a text, the menu built
 * on the table, and the decoding of bytes. The charset number, called mib here, ties these
 * together: a menu entry carries a number, the number gives a name, and the name must find a
 * codec. The tests follow that chain, so a row or menu entry added in one place alone makes one of
 * them fail. Codec look-up is also run from several threads at once, and the last tables cover
 * decoding under unknown charsets and strict UTF-8 checking.
 */
#include "message/Charsets.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QSet>
#include <QTest>
#include <QTextCodec>
#include <QThread>

class TestCharsets : public QObject
{
    Q_OBJECT

private slots:
    void charsetName_data();
    void charsetName();
    void charsetMib_data();
    void charsetMib();
    void charsetForText_data();
    void charsetForText();
    void everyMenuNumberIsATableRow();
    void menuLayout();
    void codecForCharset_data();
    void codecForCharset();
    void codecLookUpIsCachedAndThreadSafe();
    void textFromCharset_data();
    void textFromCharset();
    void isValidUtf8_data();
    void isValidUtf8();
};

void TestCharsets::charsetName_data()
{
    QTest::addColumn<int>("mib");
    QTest::addColumn<QString>("name");
    // charsetMib() gives 4 for us-ascii as well, so going from name to number and back can change
    // the name.
    QTest::newRow("4 is latin-1, not us-ascii") << 4 << QStringLiteral("iso-8859-1");
    QTest::newRow("gbk menu number") << 2025 << QStringLiteral("gb2312");
    QTest::newRow("own number for jis") << 16 << QStringLiteral("iso-2022-jp-2");
    QTest::newRow("own number for arabic") << 82 << QStringLiteral("iso-8859-6");
    QTest::newRow("own number for utf-16") << 1000 << QStringLiteral("utf-16");
    QTest::newRow("last row") << 2259 << QStringLiteral("tis-620");
    // A number without a row gives an empty name, not a default, so callers can tell it apart.
    // Zero and negative numbers behave alike.
    QTest::newRow("no row") << 9 << QString();
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void TestCharsets::charsetName()
{
    QFETCH(int, mib);
    QFETCH(QString, name);
    QCOMPARE(::charsetName(mib), name);
}

void TestCharsets::charsetMib_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mib");
    QTest::newRow("upper case") << QStringLiteral("UTF-8") << 106;
    QTest::newRow("us-ascii shares 4") << QStringLiteral("US-ASCII") << 4;
    QTest::newRow("shift_jis") << QStringLiteral("Shift_JIS") << 17;
    // Only the table's own names are found, with case ignored. Aliases and names with blanks
    // around them give 0, which stands for unknown.
    QTest::newRow("alias unknown") << QStringLiteral("latin1") << 0;
    QTest::newRow("blanks not trimmed") << QStringLiteral(" utf-8") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestCharsets::charsetMib()
{
    QFETCH(QString, name);
    QFETCH(int, mib);
    QCOMPARE(::charsetMib(name), mib);
}

void TestCharsets::charsetForText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mib");
    QTest::newRow("empty") << QString() << 4;
    QTest::newRow("ascii") << QStringLiteral("Hello") << 4;
    QTest::newRow("latin-1") << QStringLiteral("Gr\u00fc\u00dfe") << 4;
    QTest::newRow("polish") << QStringLiteral("za\u017c\u00f3\u0142\u0107") << 5;
    // These letters also exist in windows-1251 and koi8-r, so the result depends on the order in
    // which charsets are tried. Changing that order changes this row.
    QTest::newRow("russian takes iso-8859-5 first")
            << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442") << 8;
    QTest::newRow("greek") << QStringLiteral("\u03b1\u03b2\u03b3") << 10;
    QTest::newRow("hebrew") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd") << 11;
    // The first letter is in iso-8859-1 and the second in iso-8859-5. No charset tried before
    // utf-8 holds both, which leaves 106.
    QTest::newRow("mixed scripts need utf-8") << QStringLiteral("\u00e9\u041f") << 106;
    // The table has a gb2312 row, yet Chinese text goes to utf-8.
    QTest::newRow("chinese") << QStringLiteral("\u4e2d\u6587") << 106;
}

void TestCharsets::charsetForText()
{
    QFETCH(QString, text);
    QFETCH(int, mib);
    QCOMPARE(::charsetForText(text), mib);
}

void TestCharsets::everyMenuNumberIsATableRow()
{
    QSet<int> seen;
    QList<CharsetMenuEntry> entries = charsetMenuTopEntries();
    for (const CharsetSubmenu &submenu : charsetSubmenus())
        entries += submenu.entries;
    for (const CharsetMenuEntry &entry : entries) {
        // Zero marks an entry without a charset. It must have no label and takes no part in the
        // checks for names and duplicates.
        if (entry.mib == 0) {
            QVERIFY(entry.label.isEmpty());
            continue;
        }
        QVERIFY2(!::charsetName(entry.mib).isEmpty(), qPrintable(entry.label));
        // The set spans the top level and the submenus, so a charset offered in both places fails
        // here.
        QVERIFY2(!seen.contains(entry.mib), qPrintable(entry.label));
        seen.insert(entry.mib);
    }
    // Rows without a menu entry.
    for (const int hidden : {82, 10, 2259})
        QVERIFY(!seen.contains(hidden));
    // 31 menu numbers and the 3 hidden ones make 34, the length of the list in codecForCharset().
    // A new charset changes this count and that list.
    QCOMPARE(seen.size(), 31);
}

void TestCharsets::menuLayout()
{
    const QList<CharsetSubmenu> submenus = charsetSubmenus();
    QCOMPARE(submenus.size(), 3);
    QCOMPARE(submenus.at(0).title, QStringLiteral("ISO"));
    QCOMPARE(submenus.at(1).title, QStringLiteral("Windows"));
    QCOMPARE(submenus.at(2).title, QStringLiteral("Other"));
    // Returns 0 for a label that is not found. The numbers expected below are not zero and
    // charsetName(0) is empty, so a missing label fails its comparison.
    const auto find = [&](const QString &label) {
        for (const CharsetSubmenu &submenu : submenus) {
            for (const CharsetMenuEntry &entry : submenu.entries) {
                if (entry.label == label)
                    return entry.mib;
            }
        }
        return 0;
    };
    QCOMPARE(find(QStringLiteral("Cyrillic (CP1251)")), 2251);
    QCOMPARE(::charsetName(find(QStringLiteral("Chinese (GBK)"))), QStringLiteral("gb2312"));
    QCOMPARE(find(QStringLiteral("Japanese (JIS7)")), 16);
    const QList<CharsetMenuEntry> top = charsetMenuTopEntries();
    QCOMPARE(top.first().label, QStringLiteral("Western European (ISO-8859-1)"));
    QCOMPARE(top.first().mib, 4);
}

void TestCharsets::codecForCharset_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("known");
    QTest::newRow("utf-8") << QByteArray("utf-8") << true;
    // Blanks around the name are ignored here, whereas charsetMib() does not trim them.
    QTest::newRow("case and blanks") << QByteArray("  ISO-8859-15 ") << true;
    QTest::newRow("windows-1252") << QByteArray("Windows-1252") << true;
    QTest::newRow("korean label") << QByteArray("ks_c_5601-1987") << true;
    // An empty name marked as known is a signal to the slot to check the whole table instead of
    // one name. The row called empty holds two blanks, so it takes the ordinary path.
    QTest::newRow("every table row") << QByteArray() << true;
    QTest::newRow("unknown") << QByteArray("x-unknown") << false;
    QTest::newRow("empty") << QByteArray("  ") << false;
    QTest::newRow("absurdly long") << QByteArray(1 << 20, 'u') << false;
    // The explicit length keeps the NUL and the x. Without it the array would end at the NUL and
    // hold plain utf-8, which is known.
    QTest::newRow("with nul") << QByteArray("utf-8\0x", 7) << false;
    QTest::newRow("blank inside") << QByteArray("utf -8") << false;
    QTest::newRow("8-bit") << QByteArray("utf-8\xff") << false;
}

void TestCharsets::codecForCharset()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, known);
    if (name.isEmpty() && known) {
        // Every charset the program can write must also be readable.
        for (const int mib : {4,    5,    6,    7,    8,    82,   10,   11,   85,   12,  13,   109,
                              110,  111,  106,  1000, 2026, 18,   38,   2025, 16,   17,  2084, 2088,
                              2250, 2251, 2252, 2253, 2254, 2255, 2256, 2257, 2258, 2259}) {
            const QByteArray rowName = ::charsetName(mib).toLatin1();
            QVERIFY2(::codecForCharset(rowName), rowName.constData());
        }
        return;
    }
    QCOMPARE(::codecForCharset(name) != nullptr, known);
}

void TestCharsets::codecLookUpIsCachedAndThreadSafe()
{
    QTextCodec *first = ::codecForCharset("utf-8");
    // Both spellings must give the same pointer. The last line of this slot asks again, after 1200
    // unknown names have been looked up.
    QCOMPARE(::codecForCharset("UTF-8"), first);
    QList<QThread *> threads;
    QAtomicInt failures;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop goes on changing it. The counter is shared
        // by reference and has to outlive the threads.
        threads.append(QThread::create([&failures, t] {
            for (int i = 0; i < 300; ++i) {
                // With i below 300 the names never repeat: thread 2 uses 200000 to 200299. So
                // these look-ups cannot be answered from an earlier one, while koi8-r is asked for
                // again and again.
                const QByteArray unknown = "x-name-" + QByteArray::number(t * 100000 + i);
                if (::codecForCharset(unknown) || !::codecForCharset("koi8-r"))
                    failures.fetchAndAddRelaxed(1);
            }
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // A QThread must have finished before it is deleted, so the wait comes first. It also
        // makes the relaxed read of the counter below sufficient.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    QCOMPARE(::codecForCharset("utf-8"), first);
}

void TestCharsets::textFromCharset_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::newRow("latin-1") << QByteArray("caf\xe9") << QByteArray("iso-8859-1")
                             << QStringLiteral("caf\u00e9");
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9") << QByteArray("utf-8")
                           << QStringLiteral("caf\u00e9");
    QTest::newRow("windows-1251") << QByteArray("\xcf\xf0\xe8") << QByteArray("windows-1251")
                                  << QStringLiteral("\u041f\u0440\u0438");
    // Under an unknown charset, bytes that form valid UTF-8 are read as such. The next row holds
    // bytes that do not and are read as Latin-1, and both give the same word.
    QTest::newRow("unknown, utf-8 bytes")
            << QByteArray("caf\xc3\xa9") << QByteArray("x-foo") << QStringLiteral("caf\u00e9");
    QTest::newRow("unknown, latin-1 bytes")
            << QByteArray("caf\xe9") << QByteArray("x-foo") << QStringLiteral("caf\u00e9");
    // The length 3 is given on both sides because the NUL would otherwise end the data. It must
    // survive decoding.
    QTest::newRow("no charset") << QByteArray("a\0b", 3) << QByteArray()
                                << QString::fromLatin1("a\0b", 3);
}

void TestCharsets::textFromCharset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QCOMPARE(::textFromCharset(bytes, charset), text);
}

void TestCharsets::isValidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("abc") << true;
    // Nine bytes in all: a sequence of two, one of three and one of four.
    QTest::newRow("two to four bytes")
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << true;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    // Decodes to 0x2F, a slash, which fits in one byte. Longer forms are refused so that a
    // character has one encoding only, and the next row does the same with three bytes.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("overlong three") << QByteArray("\xe0\x80\xaf") << false;
    // Decodes to U+D800, half of a surrogate pair, which UTF-8 may not contain.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    // Decodes to 0x110000, one past the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    // The byte E2 announces three bytes but just two are left, so the check must compare with the
    // end before reading on.
    QTest::newRow("truncated at end") << QByteArray("a\xe2\x82") << false;
    // E9 would start a three-byte sequence, but the text ends there. This is why textFromCharset()
    // reads the same bytes as Latin-1 when the charset is unknown.
    QTest::newRow("latin-1 word") << QByteArray("caf\xe9") << false;
}

void TestCharsets::isValidUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(::isValidUtf8(bytes), valid);
}

QUILLOMAR_TEST_MAIN(TestCharsets)
#include "tst_Charsets.moc"
