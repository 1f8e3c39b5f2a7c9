// The private headers ("X-Tovrel-...") leave a message whole: every one of
// them with its continuation lines, in any letter case, and nothing else.

#include "message/PrivateHeaders.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

// Each row of removal_data() gives a message and what must be left of it; removal() runs the check
// and the removal on both.
class TestPrivateHeaders : public QObject
{
    Q_OBJECT

private slots:
    void removal_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        // The private headers stand between and after kept ones, so removing a line must not
        // disturb its neighbours or the blank line before the body.
        QTest::newRow("envelope headers as the composer writes them")
                << QByteArray("From: a@x.org\nX-TOVREL-MAIL-FROM: a@x.org\nTo: b@y.org\n"
                              "X-TOVREL-RCPT-TO: evil@z.org, b@y.org\n\nbody\n")
                << QByteArray("From: a@x.org\nTo: b@y.org\n\nbody\n");
        QTest::newRow("any letter case, any private name")
                << QByteArray("x-tovrel-rcpt-to: e@z.org\nX-Tovrel-Sign: 1\nX-tOvReL-Other: q\n"
                              "Subject: s\n\nb\n")
                << QByteArray("Subject: s\n\nb\n");
        QTest::newRow("continuation lines go with their header")
                << QByteArray("X-Tovrel-Rcpt-To: one@z.org,\n two@z.org,\n\tthree@z.org\n"
                              "To: b@y.org\n\nb\n")
                << QByteArray("To: b@y.org\n\nb\n");
        QTest::newRow("continuation of a kept header stays")
                << QByteArray("To: b@y.org,\n c@y.org\nX-Tovrel-Mail-From: e@z.org\n\nb\n")
                << QByteArray("To: b@y.org,\n c@y.org\n\nb\n");
        QTest::newRow("CR LF line ends kept")
                << QByteArray("To: b@y.org\r\nX-Tovrel-Rcpt-To: e@z.org\r\n\r\nbody\r\n")
                << QByteArray("To: b@y.org\r\n\r\nbody\r\n");
        // The blank line ends the headers; a quoted private header after it is text.
        QTest::newRow("the body is never touched")
                << QByteArray("To: b@y.org\n\nX-Tovrel-Rcpt-To: quoted@z.org\n")
                << QByteArray("To: b@y.org\n\nX-Tovrel-Rcpt-To: quoted@z.org\n");
        // The private prefix includes the second hyphen, which neither name has.
        QTest::newRow("a similar name is not private")
                << QByteArray("X-Tovrelx: 1\nX-Tovrel: 2\n\nb\n")
                << QByteArray("X-Tovrelx: 1\nX-Tovrel: 2\n\nb\n");
        // The removed line runs to the end of the input, and the line before it keeps its own LF.
        QTest::newRow("headers only, last line without LF")
                << QByteArray("To: b@y.org\nX-Tovrel-Rcpt-To: e@z.org")
                << QByteArray("To: b@y.org\n");
        QTest::newRow("empty message") << QByteArray() << QByteArray();
    }

    void removal()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // removePrivateHeaders edits its argument in place, so it gets a copy and the input stays
        // available for comparison.
        QByteArray bytes = input;
        // Both functions must return true exactly when the row expects a change.
        QCOMPARE(hasPrivateHeaders(input), input != expected);
        QCOMPARE(removePrivateHeaders(bytes), input != expected);
        QCOMPARE(bytes, expected);
        // After one pass nothing private may be left to find.
        QVERIFY(!hasPrivateHeaders(bytes));
    }
};

QUILLOMAR_TEST_MAIN(TestPrivateHeaders)
#include "tst_PrivateHeaders.moc"
