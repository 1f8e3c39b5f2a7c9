/*
 * Each row feeds raw message bytes to removeHeader() and compares the whole result, so what stays
 * is checked as strictly as what goes. Names match in full and without regard to letter case, a
 * header goes together with its folded lines, and the search ends at the first empty line. The
 * last test passes several names to removeHeaders() in one call and shows how the first-only flag
 * applies to them.
 */
#include "message/HeaderRemoval.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

// Removing header lines, with their continuation lines, from message bytes.
class TestHeaderRemoval : public QObject
{
    Q_OBJECT

private slots:
    void removeHeader_data();
    void removeHeader();
    void removeHeadersInTurn();
};

void TestHeaderRemoval::removeHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onlyFirst");
    QTest::addColumn<QByteArray>("expected");

    // The line " c" belongs to Bcc because it starts with a blank; left behind, it would become a
    // continuation of To.
    QTest::newRow("folded Bcc") << QByteArray("To: a\nBcc: b,\n c\nSubject: s\n\nbody\n")
                                << QStringLiteral("Bcc") << false
                                << QByteArray("To: a\nSubject: s\n\nbody\n");
    QTest::newRow("letter case ignored")
            << QByteArray("bCC: b\nTo: a\n\nx\n") << QStringLiteral("BCC") << false
            << QByteArray("To: a\n\nx\n");
    // The name reaches up to the colon, so "Bcc " with its blank differs from "Bcc" and the line
    // stays.
    QTest::newRow("blank before colon is another name")
            << QByteArray("Bcc : b\nTo: a\n\nx\n") << QStringLiteral("Bcc") << false
            << QByteArray("Bcc : b\nTo: a\n\nx\n");
    QTest::newRow("longer name kept") << QByteArray("Bcc-Copy: b\n\nx\n") << QStringLiteral("Bcc")
                                      << false << QByteArray("Bcc-Copy: b\n\nx\n");
    QTest::newRow("every occurrence")
            << QByteArray("Received: 1\n\tmore\nReceived: 2\n\tmore 2\nTo: a\n\nx\n")
            << QStringLiteral("Received") << false << QByteArray("To: a\n\nx\n");
    // The same input as the row before. The first header goes with its own folded line, and the
    // second keeps both of its lines.
    QTest::newRow("only the first")
            << QByteArray("Received: 1\n\tmore\nReceived: 2\n\tmore 2\nTo: a\n\nx\n")
            << QStringLiteral("Received") << true
            << QByteArray("Received: 2\n\tmore 2\nTo: a\n\nx\n");
    QTest::newRow("body lines look like headers")
            << QByteArray("To: a\n\nBcc: not a header\n") << QStringLiteral("Bcc") << false
            << QByteArray("To: a\n\nBcc: not a header\n");
    // The byte e9 is not valid UTF-8 on its own, so converting the body to text and back would
    // change it. The empty lines at the end must survive too.
    QTest::newRow("body kept byte for byte")
            << QByteArray("Bcc: b\nTo: a\n\nline\xe9\n\n\n") << QStringLiteral("Bcc") << false
            << QByteArray("To: a\n\nline\xe9\n\n\n");
    // The last line has no newline in the input but has one in the result: "Subject: s" becomes
    // "Subject: s\n".
    QTest::newRow("no empty line")
            << QByteArray("To: a\nBcc: b\n c\nSubject: s") << QStringLiteral("Bcc") << false
            << QByteArray("To: a\nSubject: s\n");
    // The empty line comes first, so there are no headers and the bytes return unchanged.
    QTest::newRow("no header lines")
            << QByteArray("\nbody\n") << QStringLiteral("Bcc") << false << QByteArray("\nbody\n");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Bcc") << false << QByteArray();
}

void TestHeaderRemoval::removeHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, onlyFirst);
    QFETCH(QByteArray, expected);
    // The leading :: is needed because the slot has the same name and would hide the free
    // function.
    QCOMPARE(::removeHeader(bytes, name, onlyFirst), expected);
}

void TestHeaderRemoval::removeHeadersInTurn()
{
    // The private header stands both before and after Bcc, so its two occurrences can be told
    // apart by their values, 3 and 4.
    const QByteArray bytes = "X-Private-Account: 3\nTo: a\nBcc: b\nX-Private-Account: 4\n\nx\n";
    // The flag counts for each name separately: Bcc goes, and so does the first X-Private-Account,
    // while the one with value 4 stays.
    QCOMPARE(removeHeaders(bytes, {QStringLiteral("Bcc"), QStringLiteral("X-Private-Account")},
                           true),
             QByteArray("To: a\nX-Private-Account: 4\n\nx\n"));
    QCOMPARE(removeHeaders(bytes, {QStringLiteral("Bcc"), QStringLiteral("X-Private-Account")},
                           false),
             QByteArray("To: a\n\nx\n"));
}

QUILLOMAR_TEST_MAIN(TestHeaderRemoval)
#include "tst_HeaderRemoval.moc"
