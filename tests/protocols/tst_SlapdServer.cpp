// The directory server of the tests: it starts on each of its paths, serves
// its people over StartTLS and TLS at connect to OpenLDAP's own client, and
// leaves nothing behind when stopped.

#include "support/SlapdServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Live (not zombie) processes whose command line mentions text.
int processesMentioning(const QString &text)
{
    int found = 0;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        // Only the success flag matters: /proc also holds folders such as "self" and "sys" that
        // are not process ids.
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        // The kernel separates arguments with NUL; blanks turn them into one searchable line. A
        // process that ended since the listing fails to open and is skipped.
        if (!cmdline.open(QIODevice::ReadOnly)
            || !QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).contains(text))
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray state = stat.readAll();
        // The process name stands in parentheses and may itself contain blanks or a closing
        // parenthesis, so the last one is the reliable mark. In "42 (a) b) S 1" it is at 8 and the
        // state letter at 10.
        const qsizetype close = state.lastIndexOf(')');
        // State Z is a process that has already exited and only waits to be reaped by its parent,
        // so it does not count as left behind.
        if (close > 0 && close + 2 < state.size() && state.at(close + 2) != 'Z')
            ++found;
    }
    return found;
}

struct Answer
{
    // Stays -1 when ldapsearch does not finish in time, so that case is never taken for success.
    int exitCode = -1;
    QByteArray output;
};

// OpenLDAP's ldapsearch, trusting only the test authority.
Answer ldapsearch(const SlapdServer &server, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // OpenLDAP's client library reads this variable for its authority file. It is set only in the
    // child's environment, so the test process keeps its own.
    environment.insert(u"LDAPTLS_CACERT"_s, server.certificates().caCertificatePath());
    process.setProcessEnvironment(environment);
    // -x asks for a simple bind and -LLL drops comments and the version line, leaving plain
    // entries to compare. The network timeout of 10 seconds is shorter than the 30 second wait
    // below. Only "mail" is requested, so a person without one comes back as a bare dn line.
    process.start(u"ldapsearch"_s,
                  QStringList{u"-x"_s, u"-LLL"_s, u"-o"_s, u"nettimeout=10"_s} + arguments
                          + QStringList{u"-b"_s, SlapdServer::baseDn(),
                                        u"(objectClass=organizationalPerson)"_s, u"mail"_s});
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput()};
}
} // namespace

// Each row builds its own server, queries it once with the external client and then checks that
// stopping it ends its processes.
class TestSlapdServer : public QObject
{
    Q_OBJECT

private slots:
    void servesEachPath_data()
    {
        // The enum travels through the table as an int and is cast back when the server starts.
        // The last column says whether the search must succeed.
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("tlsAtConnect");
        QTest::addColumn<bool>("startTls");
        QTest::addColumn<bool>("served");
        using C = SlapdServer::Certificate;
        QTest::newRow("StartTLS") << int(C::Right) << false << true << true;
        QTest::newRow("TLS at connect") << int(C::Right) << true << false << true;
        QTest::newRow("plain without TLS") << int(C::NoTls) << false << false << true;
        QTest::newRow("StartTLS refused without TLS") << int(C::NoTls) << false << true << false;
        QTest::newRow("wrong host refused") << int(C::WrongHost) << false << true << false;
        QTest::newRow("unknown authority refused") << int(C::UnknownAuthority) << true << false
                                                   << false;
    }
    void servesEachPath()
    {
        QFETCH(int, certificate);
        QFETCH(bool, tlsAtConnect);
        QFETCH(bool, startTls);
        QFETCH(bool, served);
        SlapdServer server;
        server.addPerson({u"ann"_s, {{u"givenName"_s, u"Ann"_s}, {u"mail"_s, u"ann@example.org"_s}}});
        // Has no mail address and a name outside ASCII; the entry must still be loaded and found.
        server.addPerson({u"jurgen"_s, {{u"givenName"_s, u"Jürgen"_s}}});
        QVERIFY2(server.start(SlapdServer::Certificate(certificate)), qPrintable(server.errorString()));
        QVERIFY(server.isRunning());

        // The client compares the host in this address with the certificate, which is what the
        // wrong host row depends on.
        const QString uri = tlsAtConnect
                ? u"ldaps://localhost:%1"_s.arg(server.tlsPort())
                : u"ldap://localhost:%1"_s.arg(server.port());
        QStringList arguments{u"-H"_s, uri};
        // The doubled Z makes a successful StartTLS mandatory. With a single one ldapsearch would
        // go on in clear and the refused rows would not fail.
        if (startTls)
            arguments.append(u"-ZZ"_s);
        const Answer answer = ldapsearch(server, arguments);
        if (!served) {
            QVERIFY(answer.exitCode != 0);
        } else {
            QCOMPARE(answer.exitCode, 0);
            // The two lines are matched as one piece, so the address must belong to ann's entry
            // and follow its dn directly.
            QVERIFY(answer.output.contains("dn: uid=ann,ou=people,dc=example,dc=org\n"
                                           "mail: ann@example.org\n"));
            QVERIFY(answer.output.contains("dn: uid=jurgen,ou=people,dc=example,dc=org\n"));
        }

        // Kept before the stop because the folder name is what identifies the server's processes
        // afterwards.
        const QString base = server.base();
        server.stop();
        QVERIFY(!server.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(base), 0, 10000);
    }

    // A broken directory file fails the start with slapadd's own words.
    void badLdifFailsWithTheToolsWords()
    {
        SlapdServer server;
        // The schema has no such class, and its name is then looked for in the error text
        // regardless of case.
        server.addLdif("dn: uid=x,ou=people,dc=example,dc=org\nobjectClass: noSuchClass\n");
        QVERIFY(!server.start());
        QVERIFY2(server.errorString().contains(u"noSuchClass"_s, Qt::CaseInsensitive),
                 qPrintable(server.errorString()));
    }
};

QUILLOMAR_TEST_MAIN(TestSlapdServer)
#include "tst_SlapdServer.moc"
