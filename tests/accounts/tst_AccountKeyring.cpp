// Account passwords in a real Secret Service: gnome-keyring in a private
// session bus. The test runs itself again inside
//   dbus-run-session -- sh -c 'gnome-keyring-daemon --unlock ...; exec test'
// and starts the account code as child programs, so that each step is a
// fresh start of the program reading what the one before left behind.

#include "support/ConfigFiles.h"
#include "support/KeyringSession.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>


using namespace Qt::Literals::StringLiterals;

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
    QString value(const QString &key) const
    {
        const QRegularExpression line(u"^"_s + key + u"=(.*)$"_s,
                                      QRegularExpression::MultilineOption);
        return line.match(output).captured(1);
    }
};

// One start of the account code; withKeyring false takes the session bus
// away, as on a desktop without a keyring service.
Run runAccounts(const QStringList &arguments, bool withKeyring = true)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!withKeyring) {
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.remove(u"DISPLAY"_s);
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/keyring_account"), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

// What the Secret Service itself holds for an account, asked with the
// desktop's own tool.
QString keyringLookup(int accountId)
{
    QProcess process;
    process.start(u"secret-tool"_s, {u"lookup"_s, u"server"_s, u"quillomar"_s, u"user"_s,
                                     u"account-%1"_s.arg(accountId)});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestAccountKeyring : public QObject
{
    Q_OBJECT

private slots:
    void init() { removeConfigFolder(u"Accounts"_s); }

    void passwordSurvivesRestartOnlyInKeyring()
    {
        const Run created = runAccounts({u"create"_s, u"Mail"_s, u"kr-secret-1"_s});
        QCOMPARE(created.exitCode, 0);
        QCOMPARE(created.value(u"stored"_s), u"1"_s);
        const int id = created.value(u"id"_s).toInt();
        QVERIFY(id > 0);
        QCOMPARE(keyringLookup(id), u"kr-secret-1"_s);

        const Run restarted = runAccounts({u"print"_s, QString::number(id)});
        QCOMPARE(restarted.exitCode, 0);
        QCOMPARE(restarted.value(u"password"_s), u"kr-secret-1"_s);
        QVERIFY(QFile::exists(configFile(u"Accounts/Index.backup"_s)));
        QCOMPARE(configFilesContaining("kr-secret-1"), QStringList());

        QCOMPARE(runAccounts({u"remove"_s, QString::number(id)}).exitCode, 0);
        QCOMPARE(keyringLookup(id), QString());
        QCOMPARE(runAccounts({u"print"_s, QString::number(id)}).exitCode, 4);
    }

    void clearPasswordOfOldCatalogueMoves()
    {
        const QByteArray old("7\nOld\tpop.example.org\tuser\tkr-clear-7\tA7\tT2\tP110\nend\n");
        QVERIFY(writeConfigFile(u"Accounts/Index"_s, old));
        QVERIFY(writeConfigFile(u"Accounts/Index.backup"_s, old));

        const Run first = runAccounts({u"print"_s, u"7"_s});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.value(u"password"_s), u"kr-clear-7"_s);
        QCOMPARE(configFilesContaining("kr-clear-7"), QStringList());
        QCOMPARE(keyringLookup(7), u"kr-clear-7"_s);

        const Run restarted = runAccounts({u"print"_s, u"7"_s});
        QCOMPARE(restarted.exitCode, 0);
        QCOMPARE(restarted.value(u"password"_s), u"kr-clear-7"_s);
        QCOMPARE(configFilesContaining("kr-clear-7"), QStringList());
    }

    void withoutKeyringPasswordLivesForTheSessionOnly()
    {
        const Run created = runAccounts({u"create"_s, u"NoRing"_s, u"kr-memory-only"_s}, false);
        QCOMPARE(created.exitCode, 0);
        QCOMPARE(created.value(u"stored"_s), u"0"_s);
        QCOMPARE(created.value(u"memory"_s), u"kr-memory-only"_s);
        QCOMPARE(configFilesContaining("kr-memory-only"), QStringList());

        const Run restarted = runAccounts({u"print"_s, created.value(u"id"_s)}, false);
        QCOMPARE(restarted.exitCode, 0);
        QCOMPARE(restarted.value(u"password"_s), QString());
    }
};

int main(int argc, char **argv)
{
    if (const int code = runInsideKeyringSession(argc, argv); code >= 0)
        return code;
    QApplication app(argc, argv);
    TestAccountKeyring test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AccountKeyring.moc"
