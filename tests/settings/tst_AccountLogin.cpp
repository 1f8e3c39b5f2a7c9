// "Login Details" and the login details asked for once in each run, with a
// real Secret Service (gnome-keyring in a private session bus, as
// tst_AccountKeyring runs it) and a real POP3 server: the prompt's hold on
// its account ends however the prompt ends; ticking "Don't save login
// details between sessions" takes the password out of the keyring; after a
// restart the prompt comes before the run's first fetch, and while it is
// open no automatic transfer of the account starts.

#include "accounts/Account.h"
#include "accounts/PasswordStore.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/Warnings.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/accounts/AccountEditor.h"
#include "settings/accounts/AccountLogin.h"
#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/ImapTestAccounts.h"
#include "support/KeyringSession.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>


using namespace Qt::Literals::StringLiterals;

namespace {

// What the Secret Service holds for an account, asked with the desktop's
// own tool.
QString keyringLookup(const Account *account)
{
    QProcess process;
    process.start(u"secret-tool"_s, {u"lookup"_s, u"server"_s, u"quillomar"_s, u"user"_s,
                                     account->passwordKey()});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool keyringIdle()
{
    QDeadlineTimer deadline(30000);
    while (KeychainPasswordStore::pendingJobs() != 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

class TestAccountLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installAccountDialogs();
        m_dovecot.addUser(u"carol"_s, u"pop-secret"_s);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        TSocket::addTrustedCertificates(m_dovecot.certificates().caCertificates());
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        setConfigBool(Cfg::Online, true);
    }

    void cleanup()
    {
        dropPendingModalActions();
        Account::clearAllErrors();
        Account::clearAll();
        QVERIFY(keyringIdle());
    }

    void prompt_data()
    {
        QTest::addColumn<QString>("action"); // "login", "cancel", "close", "remove"
        QTest::addColumn<QString>("user"); // typed; null: left as shown
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("askedAgain");

        QTest::newRow("login as shown") << u"login"_s << QString() << QString() << false << true
                                        << u"carol"_s << u"old"_s << true;
        QTest::newRow("new details, remembered")
                << u"login"_s << u"dave"_s << u"new"_s << true << true << u"dave"_s << u"new"_s
                << false;
        QTest::newRow("emptied fields keep the stored details")
                << u"login"_s << u""_s << u""_s << false << true << u"carol"_s << u"old"_s << true;
        QTest::newRow("cancel") << u"cancel"_s << u"dave"_s << u"new"_s << true << false
                                << u"carol"_s << u"old"_s << true;
        QTest::newRow("closed") << u"close"_s << u"dave"_s << u"new"_s << true << false
                                << u"carol"_s << u"old"_s << true;
        QTest::newRow("account removed meanwhile")
                << u"remove"_s << QString() << QString() << false << false << QString()
                << QString() << true;
    }

    // The prompt starts with the stored details, holds its account while
    // it is open and lets go however it ends; Account::askLogin takes over
    // only what was typed.
    void prompt()
    {
        QFETCH(QString, action);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, remember);
        QFETCH(bool, answered);
        QFETCH(QString, storedUser);
        QFETCH(QString, storedPassword);
        QFETCH(bool, askedAgain);

        QPointer<Account> account = makeAccount(Account::AskLoginOnce);
        account->setPassword(u"old"_s);
        bool seen = false;
        whenModal([&](QWidget *window) {
            auto *login = qobject_cast<AccountLogin *>(window);
            if (!login)
                return;
            seen = true;
            QCOMPARE(login->windowTitle(), u"Login Details"_s);
            QCOMPARE(login->userField()->text(), u"carol"_s);
            QCOMPARE(login->passwordField()->text(), u"old"_s);
            QCOMPARE(login->passwordField()->echoMode(), QLineEdit::Password);
            QVERIFY(account->isHeld());
            if (!user.isNull())
                login->userField()->setText(user);
            if (!password.isNull())
                login->passwordField()->setText(password);
            login->rememberBox()->setChecked(remember);
            if (action == u"login")
                login->loginButton()->click();
            else if (action == u"cancel")
                login->reject();
            else if (action == u"close")
                login->close();
            else {
                account->remove();
                login->reject();
            }
        });
        const bool result = account->askLogin();
        QVERIFY(seen);
        QCOMPARE(result, answered);
        if (action == u"remove") {
            QVERIFY(!account);
            return;
        }
        QVERIFY(!account->isHeld());
        QCOMPARE(account->userName(), storedUser);
        QCOMPARE(account->password(), storedPassword);
        QCOMPARE(account->hasFlag(Account::AskLoginOnce), askedAgain);
        QVERIFY(keyringIdle());
        // Remembered: the keyring takes the password; else it stays out.
        QCOMPARE(keyringLookup(account), askedAgain ? QString() : storedPassword);
    }

    // The editor's "Don't save login details between sessions" takes the
    // password out of the keyring and keeps it for the run. After a
    // restart the account knows no password; its first fetch, started by
    // the timer, asks first, and while the prompt is open the account's
    // automatic transfers do not start. The details typed then fetch.
    void askedOnceEachRun()
    {
        QVERIFY2(m_dovecot.deliver(u"carol"_s, numberedMessage("asked-once")),
                 qPrintable(m_dovecot.errorString()));
        Account *account = makeAccount(0);
        account->setPassword(u"pop-secret"_s);
        QVERIFY(keyringIdle());
        QCOMPARE(keyringLookup(account), u"pop-secret"_s);

        auto *editor = new AccountEditor(account, nullptr);
        editor->show();
        editor->askLoginBox()->setChecked(true);
        editor->slotApplyButtonPressed();
        delete editor;
        QVERIFY(keyringIdle());
        QVERIFY(account->hasFlag(Account::AskLoginOnce));
        QCOMPARE(keyringLookup(account), QString());
        QCOMPARE(account->password(), u"pop-secret"_s);

        // A restart.
        QVERIFY(Account::saveAll(true));
        const int id = account->id();
        Account::clearAll();
        QVERIFY(Account::loadAll(false));
        QVERIFY(keyringIdle());
        account = Account::find(id);
        QVERIFY(account);
        QVERIFY(!account->loginKnown());
        QCOMPARE(account->password(), QString());
        account->setAutoTransferSeconds(5);

        int prompts = 0;
        int enginesWhileOpen = -1;
        whenModal([&](QWidget *window) {
            auto *login = qobject_cast<AccountLogin *>(window);
            if (!login)
                return;
            ++prompts;
            QVERIFY(keepPicture(login, u"account-login"_s));
            // Ticks of the timer while the prompt is open.
            for (int tick = 0; tick < 3; ++tick) {
                account->setLastTransferTime(0); // due at every tick
                Account::autoTransfer(false);
                QTest::qWait(400);
            }
            Account::autoTransfer(true);
            enginesWhileOpen = account->transferEngineCount() + account->runningCount();
            login->passwordField()->setText(u"pop-secret"_s);
            login->loginButton()->click();
        });
        {
            // The timer's step: no box may open inside it, so the prompt
            // comes from the event loop right after.
            const UnattendedScope timerStep;
            Account::autoTransfer(false);
        }
        QCOMPARE(account->runningCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(prompts, 1, 10000);
        QCOMPARE(enginesWhileOpen, 0);
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0
                                         && !sortedSubjects(Group::inbox()).isEmpty(),
                                 30000);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        QCOMPARE(sortedSubjects(Group::inbox()), QList<QByteArray>{"asked-once"});
        QCOMPARE(prompts, 1);
        QVERIFY(!account->isHeld());
        QVERIFY(keyringIdle());
        QCOMPARE(keyringLookup(account), QString());
    }

private:
    Account *makeAccount(quint32 flags)
    {
        AccountSettings settings;
        settings.name = u"Dovecot"_s;
        settings.type = Account::Pop3;
        settings.host = u"localhost"_s;
        settings.port = m_dovecot.pop3Port();
        settings.user = u"carol"_s;
        settings.flags = flags;
        return new Account(settings);
    }

    DovecotServer m_dovecot;
};

int main(int argc, char **argv)
{
    if (const int code = runInsideKeyringSession(argc, argv); code >= 0)
        return code;
    QUILLOMAR_INSTALL_TEST_SERVICES();
    QApplication app(argc, argv);
    TestAccountLogin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AccountLogin.moc"
