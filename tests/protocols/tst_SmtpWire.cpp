// The DATA payload of a stored message and the command argument check.

#include "protocols/smtp/SmtpWire.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

// Both tests are tables of input and expected result for plain functions; no connection is
// involved.
class TestSmtpWire : public QObject
{
    Q_OBJECT

private slots:
    void wireData_data()
    {
        // Each expected payload ends with the line holding a single dot that closes DATA in SMTP.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("wire");

        QTest::newRow("LF line ends become CR LF")
                << QByteArray("Subject: s\n\nline\n") << QByteArray("Subject: s\r\n\r\nline\r\n.\r\n");
        // One dot is added whatever follows: "." becomes "..", "..x" becomes "...x". Without it
        // the first body line would end the message early.
        QTest::newRow("lines starting with a dot get another")
                << QByteArray("S: s\n\n.\n..x\n.y\n")
                << QByteArray("S: s\r\n\r\n..\r\n...x\r\n..y\r\n.\r\n");
        // The missing line end is supplied, since the closing dot must stand on a line of its own.
        QTest::newRow("a body without a final line break")
                << QByteArray("S: s\n\nlast") << QByteArray("S: s\r\n\r\nlast\r\n.\r\n");
        // Both rules meet here: the text's dot is doubled and its line ended before the closing
        // dot follows.
        QTest::newRow("a last line that is a dot, no line break")
                << QByteArray("S: s\n\n.") << QByteArray("S: s\r\n\r\n..\r\n.\r\n");
        QTest::newRow("bare CR is a line end")
                << QByteArray("S: s\n\na\rb\r") << QByteArray("S: s\r\n\r\na\r\nb\r\n.\r\n");
        // Treating the CR and the LF separately would put an empty line after every line.
        QTest::newRow("CR LF stays one line end")
                << QByteArray("S: s\r\n\r\na\r\n.b\r\n")
                << QByteArray("S: s\r\n\r\na\r\n..b\r\n.\r\n");
        // Dots must be looked for after line ends are recognised: "a\r.b" is two lines, and the
        // second one begins with a dot.
        QTest::newRow("a dot after a bare CR is at a line start")
                << QByteArray("a\r.b\n") << QByteArray("a\r\n..b\r\n.\r\n");
        QTest::newRow("empty lines at the end stay")
                << QByteArray("S: s\n\nb\n\n\n") << QByteArray("S: s\r\n\r\nb\r\n\r\n\r\n.\r\n");
        // Nothing but the closing line is sent; no empty line is made up before it.
        QTest::newRow("empty message") << QByteArray() << QByteArray(".\r\n");
    }

    void wireData()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, wire);
        QCOMPARE(smtpWireData(stored), wire);
    }

    void commandArguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain address") << QStringLiteral("bob@example.org") << true;
        // SMTP allows an empty return path, written as <>, so an empty argument has to pass.
        QTest::newRow("empty sender") << QString() << true;
        // A line end inside the argument would finish the command and turn the rest into a second
        // one.
        QTest::newRow("CR") << QStringLiteral("a@b.org\rRCPT TO:<x@y.org>") << false;
        QTest::newRow("LF") << QStringLiteral("a@b.org\nDATA") << false;
        QTest::newRow("NUL") << QStringLiteral("a@b.org") + QChar(0) << false;
        // The bracket would close the address early, and " SIZE=1" would be read as a parameter of
        // the command.
        QTest::newRow("closing bracket") << QStringLiteral("a@b.org> SIZE=1") << false;
        QTest::newRow("opening bracket") << QStringLiteral("x<a@b.org") << false;
    }

    void commandArguments()
    {
        QFETCH(QString, text);
        QFETCH(bool, safe);
        QCOMPARE(isSafeCommandArgument(text), safe);
    }
};

QUILLOMAR_TEST_MAIN(TestSmtpWire)
#include "tst_SmtpWire.moc"
