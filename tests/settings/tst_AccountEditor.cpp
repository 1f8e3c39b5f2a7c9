// "Account Properties": which controls each account type shows, the port
// each type and encryption proposes, the checks OK and Apply run before
// anything is written, the question about the remembered transfer state,
// values kept by hidden controls, the password's way to the keyring, an
// account removed under an open editor, and a real POP3 account moved to
// TLS that then fetches from Dovecot.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/OnlineState.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "settings/accounts/AccountEditor.h"
#include "settings/accounts/ServerAddress.h"
#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/ImapTestAccounts.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton *dialogButton(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The caller gets a bare pointer and need not delete it, as cleanup() clears the accounts. Port
// 110 is the default whatever the type, so tests that care about another type's port pass their
// own.
Account *makeAccount(int type, const QString &host = u"mail.example.org"_s, int port = 110)
{
    AccountSettings settings;
    settings.name = u"Acct"_s;
    settings.type = type;
    settings.host = host;
    settings.port = port;
    return new Account(settings);
}

// The controls the type decides about, by a short name.
QStringList shownControls(AccountEditor *editor)
{
    // The result keeps the order of this list, and controlsFollowTheType() compares whole lists. A
    // new control therefore has to stand at the same place here and in each expected row that
    // shows it.
    const QList<QPair<QString, QWidget *>> controls{
            {u"leave"_s, editor->leaveOnServerBox()},
            {u"group"_s, editor->advancedRow(u"group"_s)},
            {u"junk"_s, editor->junkBox()},
            {u"apop"_s, editor->apopBox()},
            {u"headers"_s, editor->headersOnlyBox()},
            {u"log"_s, editor->logBox()},
            {u"server"_s, editor->serverDetailsBox()},
            {u"login"_s, editor->loginDetailsBox()},
            {u"file"_s, editor->fileDetailsBox()},
            {u"defaultsend"_s, editor->defaultSendBox()},
            {u"connections"_s, editor->advancedRow(u"connections"_s)},
            {u"refetch"_s, editor->advancedRow(u"refetch"_s)},
            {u"newgroups"_s, editor->advancedRow(u"newgroups"_s)},
            {u"hierarchy"_s, editor->advancedRow(u"hierarchy"_s)},
            {u"starttls"_s, editor->startTlsBox()},
    };
    QStringList shown;
    for (const auto &[name, widget] : controls) {
        // Hidden by the type itself, not by standing on another page.
        if (!widget->isHidden())
            shown.append(name);
    }
    return shown;
}

// The subject also becomes the left half of the Message-ID, so it should be a single word such as
// moved-to-tls. Messages with different subjects get different IDs.
QByteArray popMessage(const QByteArray &subject)
{
    return "From: sender@example.org\nTo: carol@example.org\nSubject: " + subject
            + "\nMessage-ID: <" + subject + "@dovecot.test>\n\nHello\n";
}

} // namespace

// The tests make an account, open an editor on it, set the controls and apply, then read the
// account back. OK is pressed as a button, while Apply is often called straight through its slot.
// Where a question may come up, a MessageBoxRecorder or a handler answers it, so nothing waits for
// a person. The Dovecot server is started once and serves the test that really fetches; store,
// accounts and keyring entries are reset around each test.
class TestAccountEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        m_dovecot.addUser(u"carol"_s, u"pop-secret"_s);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        // Dovecot's certificate is signed by the test's own authority, which no system store
        // knows. Without this the TLS fetch in popAccountMovedToTlsFetches() would be refused.
        TSocket::addTrustedCertificates(m_dovecot.certificates().caCertificates());
        // A fixed answer, so that the transfer test does not depend on the network state of the
        // machine it runs on.
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        setConfigBool(Cfg::Online, true);
        // The keyring is a member and outlives the single test, so passwords from the test before
        // would still be in it.
        m_keyring.entries.clear();
    }

    void cleanup()
    {
        // A test that made its editor with new leaves it behind when a check fails, because the
        // macro returns at once. Such editors are deleted before the accounts they were opened on.
        // topLevelWidgets() returns a list of its own, so deleting a window does not disturb the
        // loop.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<AccountEditor *>(window))
                delete window;
        }
        Account::clearAllErrors();
        Account::clearAll();
    }

    // The expected names stand in the order of the list in shownControls(), not in the order of
    // the window.
    void controlsFollowTheType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QStringList>("shown");

        // Used by the row without a type alone. It is no common core of all types: SMTP shows no
        // "headers", and a batch file shows none of the four.
        const QStringList every{u"headers"_s, u"log"_s, u"server"_s, u"login"_s};
        QTest::newRow("no type") << 0 << 0u << every;
        QTest::newRow("POP3") << int(Account::Pop3) << 0u
                              << QStringList{u"leave"_s, u"group"_s, u"junk"_s, u"apop"_s,
                                             u"headers"_s, u"log"_s, u"server"_s, u"login"_s,
                                             u"starttls"_s};
        // Differs from the plain POP3 row in "leave" alone. UIDL gives the lasting message IDs by
        // which a client knows what it has fetched before, and mail left on a server without it
        // could not be told from new mail.
        QTest::newRow("POP3 whose server refused UIDL")
                << int(Account::Pop3) << quint32(Account::UidlRefused)
                << QStringList{u"group"_s, u"junk"_s, u"apop"_s, u"headers"_s, u"log"_s,
                               u"server"_s, u"login"_s, u"starttls"_s};
        // The same as POP3 but for "apop", which is a login method of POP3.
        QTest::newRow("offline IMAP")
                << int(Account::OfflineImap) << 0u
                << QStringList{u"leave"_s, u"group"_s, u"junk"_s, u"headers"_s, u"log"_s,
                               u"server"_s, u"login"_s, u"starttls"_s};
        QTest::newRow("online IMAP")
                << int(Account::OnlineImap) << 0u
                << QStringList{u"headers"_s, u"log"_s, u"server"_s, u"login"_s, u"newgroups"_s,
                               u"hierarchy"_s, u"starttls"_s};
        QTest::newRow("news") << int(Account::Nntp) << 0u
                              << QStringList{u"headers"_s, u"log"_s, u"server"_s, u"login"_s,
                                             u"defaultsend"_s, u"connections"_s, u"refetch"_s,
                                             u"newgroups"_s, u"starttls"_s};
        QTest::newRow("SMTP") << int(Account::Smtp) << 0u
                              << QStringList{u"log"_s, u"server"_s, u"login"_s,
                                             u"defaultsend"_s, u"starttls"_s};
        QTest::newRow("batch file") << int(Account::BatchFile) << 0u
                                    << QStringList{u"junk"_s, u"file"_s};
    }

    // Opened on an account of the type, and reached by clicking the type's
    // button on a POP3 account: the same controls either way.
    void controlsFollowTheType()
    {
        // The flags are set before the editor opens and are the same on both accounts, so the
        // UidlRefused row covers both ways as well. In the POP3 rows the second half clicks the
        // type that is already selected.
        QFETCH(int, type);
        QFETCH(quint32, flags);
        QFETCH(QStringList, shown);

        Account *account = makeAccount(type);
        account->setFlags(flags);
        AccountEditor opened(account, nullptr);
        QCOMPARE(opened.selectedType(), type);
        QCOMPARE(shownControls(&opened), shown);

        // Having no type is a state an account can be opened in, not one to be chosen by a button,
        // so the second half does not apply.
        if (type == 0)
            return;
        Account *pop = makeAccount(Account::Pop3);
        pop->setFlags(flags);
        AccountEditor switched(pop, nullptr);
        switched.typeButton(type)->click();
        QCOMPARE(switched.selectedType(), type);
        QCOMPARE(shownControls(&switched), shown);
    }

    // The STARTTLS box follows the encryption box at once, without an Apply in between. STARTTLS
    // is a way to begin encryption, so it has no meaning while encryption is off.
    void starttlsBoxNeedsEncryption()
    {
        AccountEditor editor(makeAccount(Account::OfflineImap), nullptr);
        QVERIFY(!editor.encryptBox()->isChecked());
        QVERIFY(!editor.startTlsBox()->isEnabled());
        editor.encryptBox()->click();
        QVERIFY(editor.startTlsBox()->isEnabled());
    }

    // Without encryption the plain port is proposed, even with the STARTTLS box ticked. With
    // encryption, IMAP, news and SMTP keep the plain port for STARTTLS and take the TLS port
    // otherwise: offline IMAP gives 143 and 993. POP3 is the exception and proposes 995 either
    // way.
    void defaultPort_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<bool>("startTls");
        QTest::addColumn<QString>("port");

        QTest::newRow("POP3") << int(Account::Pop3) << false << true << u"110"_s;
        QTest::newRow("POP3, encrypted, STARTTLS allowed")
                << int(Account::Pop3) << true << true << u"995"_s;
        QTest::newRow("POP3, encrypted") << int(Account::Pop3) << true << false << u"995"_s;
        QTest::newRow("offline IMAP") << int(Account::OfflineImap) << false << false << u"143"_s;
        QTest::newRow("offline IMAP, STARTTLS")
                << int(Account::OfflineImap) << true << true << u"143"_s;
        QTest::newRow("offline IMAP, TLS at connect")
                << int(Account::OfflineImap) << true << false << u"993"_s;
        QTest::newRow("online IMAP, TLS at connect")
                << int(Account::OnlineImap) << true << false << u"993"_s;
        QTest::newRow("news") << int(Account::Nntp) << false << true << u"119"_s;
        QTest::newRow("news, STARTTLS") << int(Account::Nntp) << true << true << u"119"_s;
        QTest::newRow("news, TLS at connect") << int(Account::Nntp) << true << false << u"563"_s;
        QTest::newRow("SMTP") << int(Account::Smtp) << false << true << u"25"_s;
        QTest::newRow("SMTP, STARTTLS") << int(Account::Smtp) << true << true << u"25"_s;
        QTest::newRow("SMTP, TLS at connect") << int(Account::Smtp) << true << false << u"465"_s;
        // A batch file has no server, so the field ends up empty although both boxes are ticked.
        QTest::newRow("batch file") << int(Account::BatchFile) << true << true << QString();
    }

    // A typed port gives way to the default as soon as a type button, the
    // encryption box or the STARTTLS box is clicked.
    void defaultPort()
    {
        QFETCH(int, type);
        QFETCH(bool, encrypt);
        QFETCH(bool, startTls);
        QFETCH(QString, port);

        // 2110 is no type's default, so a port that wrongly stayed would show in the comparison
        // below.
        AccountEditor editor(makeAccount(Account::Pop3, u"mail.example.org"_s, 2110), nullptr);
        QCOMPARE(editor.portField()->text(), u"2110"_s);
        editor.encryptBox()->setChecked(encrypt);
        editor.startTlsBox()->setChecked(startTls);
        // The type is clicked last, when both boxes already have the row's state, so the port
        // proposed takes all three into account. In the POP3 rows the button is already selected,
        // but click() sends its signal all the same.
        editor.typeButton(type)->click();
        QCOMPARE(editor.portField()->text(), port);

        if (type == Account::BatchFile)
            return;
        editor.portField()->setText(u"4000"_s);
        // The click flips the row's encryption, hence !encrypt in the expected port. In the row
        // "offline IMAP, TLS at connect" the box goes off and the typed 4000 gives way to 143.
        editor.encryptBox()->click();
        QCOMPARE(editor.portField()->text(),
                 QString::number(Account::defaultPort(type, !encrypt, startTls, false)));
    }

    // Each row breaks one rule and keeps the other fields acceptable for its type. The test
    // expects exactly one message, so a row with two faults would depend on which check runs
    // first.
    void checksKeepTheEditorOpen_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");

        const QString host = u"mail.example.org"_s;
        const QString noType = u"You have not selected an account type"_s;
        const QString mismatch = u"The passwords you have entered do not match"_s;
        const QString noHost = u"You have not entered a host name"_s;
        const QString noFile = u"You have not entered a file name"_s;
        const QString badPort = u"The port must be a whole number from 1 to 65535"_s;
        QTest::newRow("no type") << 0 << host << u"110"_s << QString() << QString() << QString()
                                 << noType;
        // The two differ in the first letter's case only, so a comparison that ignored case would
        // let this row through.
        QTest::newRow("passwords differ in case")
                << int(Account::Pop3) << host << u"110"_s << u"Secret"_s << u"secret"_s
                << QString() << mismatch;
        QTest::newRow("no host") << int(Account::Pop3) << QString() << u"110"_s << QString()
                                 << QString() << QString() << noHost;
        // Blanks alone count as no host, so the text has to be trimmed before it is tested for
        // being empty.
        QTest::newRow("blanks for a host") << int(Account::Pop3) << u"   "_s << u"110"_s
                                           << QString() << QString() << QString() << noHost;
        // Host and port are empty as well, yet only the file is complained about: the checks for a
        // server do not apply to a batch file.
        QTest::newRow("batch file without a file")
                << int(Account::BatchFile) << QString() << QString() << QString() << QString()
                << QString() << noFile;
        QTest::newRow("letters for a port") << int(Account::Pop3) << host << u"pop"_s << QString()
                                            << QString() << QString() << badPort;
        // This row and the next stand just outside the allowed range, at 0 below 1 and at 65536
        // above 65535.
        QTest::newRow("port 0") << int(Account::Pop3) << host << u"0"_s << QString() << QString()
                                << QString() << badPort;
        QTest::newRow("port 65536") << int(Account::Pop3) << host << u"65536"_s << QString()
                                    << QString() << QString() << badPort;
        QTest::newRow("negative port") << int(Account::Pop3) << host << u"-110"_s << QString()
                                       << QString() << QString() << badPort;
        // The port field holds a valid 110. The 99999 written after the host is refused
        // nevertheless, so a port given there is checked by the same rule.
        QTest::newRow("host with a bad port") << int(Account::Pop3) << u"mail:99999"_s << u"110"_s
                                              << QString() << QString() << QString() << badPort;
    }

    // A refused entry shows its message and leaves the editor open with
    // every edit; nothing reaches the account, with OK as with Apply.
    void checksKeepTheEditorOpen()
    {
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, file);
        QFETCH(QString, message);

        // Each button gets a new account and a new editor, so that what the first round did cannot
        // help or spoil the second.
        for (const QString &button : {u"OK"_s, u"Apply"_s}) {
            Account *account = makeAccount(type);
            const AccountSettings before = account->settings();
            // A QPointer turns null when its object is deleted. That lets the check after the
            // click tell an editor that stayed open from one that closed and was destroyed.
            QPointer<AccountEditor> editor = new AccountEditor(account, nullptr);
            editor->show();
            editor->nameField()->setText(u"Renamed"_s);
            editor->hostField()->setText(host);
            editor->portField()->setText(port);
            editor->needLoginBox()->setChecked(true);
            editor->userField()->setText(u"carol"_s);
            editor->passwordField()->setText(password);
            editor->confirmField()->setText(confirm);
            editor->fileField()->setText(file);
            // Made anew in each round, so the list of texts holds what this one click brought up
            // and nothing from the round before.
            MessageBoxRecorder boxes;
            dialogButton(editor, button)->click();
            QCOMPARE(boxes.texts(), QStringList{message});
            QVERIFY(editor);
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->nameField()->text(), u"Renamed"_s);
            // The field still says "Renamed" while the account keeps the name from before. Both
            // together show that the check ran ahead of any writing, not in the middle of it.
            QCOMPARE(account->name(), before.name);
            QCOMPARE(account->userName(), before.user);
            QCOMPARE(account->port(), before.port);
            delete editor;
        }
    }

    void okWritesAndCloses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("storedHost");
        QTest::addColumn<int>("storedPort");

        QTest::newRow("as typed") << u"Home"_s << u"pop.example.org"_s << u"1110"_s << u"Home"_s
                                  << u"pop.example.org"_s << 1110;
        QTest::newRow("blanks round the host") << u"Home"_s << u"  pop.example.org "_s << u"110"_s
                                               << u"Home"_s << u"pop.example.org"_s << 110;
        QTest::newRow("no name: the host") << QString() << u"pop.example.org"_s << u"110"_s
                                           << u"pop.example.org"_s << u"pop.example.org"_s << 110;
        // The empty field is filled from the type's default, which is 110 for a POP3 account
        // without encryption.
        QTest::newRow("empty port: the default") << u"Home"_s << u"pop.example.org"_s << QString()
                                                 << u"Home"_s << u"pop.example.org"_s << 110;
        // The port written after the host wins over the port field: 110 is typed there, but 2110
        // is stored, and the host loses its ":2110".
        QTest::newRow("port with the host") << u"Home"_s << u"pop.example.org:2110"_s << u"110"_s
                                            << u"Home"_s << u"pop.example.org"_s << 2110;
        // The brackets keep the colons of the address apart from the one before the port. They are
        // dropped on storing, so "[::1]:2110" becomes host "::1" and port 2110.
        QTest::newRow("IPv6 literal") << u"Home"_s << u"[::1]:2110"_s << QString() << u"Home"_s
                                      << u"::1"_s << 2110;
    }

    void okWritesAndCloses()
    {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, storedName);
        QFETCH(QString, storedHost);
        QFETCH(int, storedPort);

        // The host stays, so no question about forgetting comes up.
        Account *account = makeAccount(Account::Pop3, storedHost);
        int updates = 0;
        connect(account, &Account::accountUpdated, this, [&updates] { ++updates; });
        QPointer<AccountEditor> editor = new AccountEditor(account, nullptr);
        editor->show();
        editor->nameField()->setText(name);
        editor->hostField()->setText(host);
        editor->portField()->setText(port);
        MessageBoxRecorder boxes;
        dialogButton(editor, u"OK"_s)->click();
        QVERIFY(boxes.noneAsked());
        // The editor need not be gone when click() returns. QTRY_VERIFY keeps the event loop
        // running until the deletion has turned the QPointer null.
        QTRY_VERIFY(!editor);
        QCOMPARE(account->name(), storedName);
        QCOMPARE(account->hostName(), storedHost);
        QCOMPARE(account->port(), storedPort);
        // Only that the signal came matters, so the number of times one OK sends it is left open.
        QVERIFY(updates > 0);
        // Written at once: nothing is left for the periodic save.
        QVERIFY(!Account::catalogueChanged());
    }

    // With the name field empty the path serves as the name, as the host does for an account with
    // a server. The account was POP3 and changes its type, so the question about forgetting comes
    // up and needs a queued answer.
    void batchFileTakesThePathAsName()
    {
        Account *account = makeAccount(Account::Pop3);
        AccountEditor editor(account, nullptr);
        editor.nameField()->clear();
        editor.typeButton(Account::BatchFile)->click();
        editor.fileField()->setText(u"/var/spool/batch.txt"_s);
        MessageBoxRecorder boxes;
        boxes.queueAnswer(2); // keep what was fetched
        editor.slotApplyButtonPressed();
        QCOMPARE(account->type(), int(Account::BatchFile));
        QCOMPARE(account->name(), u"/var/spool/batch.txt"_s);
        QCOMPARE(account->batchFileName(), u"/var/spool/batch.txt"_s);
    }

    // The question depends on the type the account had before the edit, not on the new one: news
    // turned into POP3 asks, SMTP turned into news does not. For the types that ask, a new host or
    // a new type is enough, but a new port is not.
    void forgetQuestion_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("newHost"); // empty: unchanged
        QTest::addColumn<int>("newType"); // 0: unchanged
        QTest::addColumn<bool>("asked");

        QTest::newRow("POP3, host changed") << int(Account::Pop3) << u"other.example.org"_s << 0
                                            << true;
        // The test types port 2110 in every row, so this row changes the port and nothing else.
        QTest::newRow("POP3, port changed only") << int(Account::Pop3) << QString() << 0 << false;
        QTest::newRow("news, type changed") << int(Account::Nntp) << QString()
                                            << int(Account::Pop3) << true;
        QTest::newRow("online IMAP, host changed")
                << int(Account::OnlineImap) << u"other.example.org"_s << 0 << true;
        QTest::newRow("offline IMAP, type changed")
                << int(Account::OfflineImap) << QString() << int(Account::Pop3) << false;
        QTest::newRow("SMTP, type changed") << int(Account::Smtp) << QString()
                                            << int(Account::Nntp) << false;
        // Host and type both change here, and still nothing is asked, because a batch file
        // remembers no transfer state of a server.
        QTest::newRow("batch file, type changed") << int(Account::BatchFile) << u"host"_s
                                                  << int(Account::Pop3) << false;
        QTest::newRow("no type, type chosen") << 0 << QString() << int(Account::Pop3) << false;
    }

    // Asked only for accounts that were POP3, news or online IMAP; "&Yes"
    // forgets what the account remembers of earlier fetches, "&No" keeps it.
    void forgetQuestion()
    {
        QFETCH(int, type);
        QFETCH(QString, newHost);
        QFETCH(int, newType);
        QFETCH(bool, asked);

        // Answers count the buttons from 1, so 1 is "&Yes" and 2 is "&No".
        for (const int answer : {1, 2}) {
            Account *account = makeAccount(type);
            // The account has never fetched, so the UIDL list is written by hand. Whether the file
            // is still there after Apply shows whether the account forgot. Its folder has to exist
            // first, as QFile creates no folders.
            QVERIFY(QDir().mkpath(account->directory()));
            QFile uidls(account->uidlsFile());
            QVERIFY(uidls.open(QIODevice::WriteOnly));
            uidls.write("1 abc\n");
            uidls.close();
            AccountEditor editor(account, nullptr);
            if (!newHost.isEmpty())
                editor.hostField()->setText(newHost);
            if (newType != 0)
                editor.typeButton(newType)->click();
            // Set after the type click, which would otherwise replace it with the new type's
            // default port.
            editor.portField()->setText(u"2110"_s);
            MessageBoxRecorder boxes;
            // Queued in each row, also where no question is expected. There the answer stays
            // unused, and the count of requests has to be 0.
            boxes.queueAnswer(answer);
            editor.slotApplyButtonPressed();
            QCOMPARE(boxes.requests().size(), asked ? 1 : 0);
            if (asked) {
                QVERIFY(boxes.texts().constFirst().contains(u"changed the host name"_s));
                QCOMPARE(boxes.requests().constFirst().buttons,
                         (QStringList{u"&Yes"_s, u"&No"_s}));
            }
            // The file is gone in one case only, when the question came up and was answered with
            // 1. Rows without a question keep it in both rounds.
            QCOMPARE(QFile::exists(account->uidlsFile()), !(asked && answer == 1));
            QCOMPARE(account->port(), 2110);
            // Removed at the end of each round, so the second answer starts with an account and a
            // UIDL file of its own.
            account->remove();
        }
    }

    // Whatever the answer, an online IMAP account that becomes another type
    // loses its local folders; the new type keeps the rest.
    void onlineImapToPop3DeletesItsFolders_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("forget") << 1;
        QTest::newRow("keep") << 2;
    }

    void onlineImapToPop3DeletesItsFolders()
    {
        QFETCH(int, answer);
        Account *account = makeAccount(Account::OnlineImap, u"imap.example.org"_s, 143);
        auto *folder = new Group(u"Work"_s, Group::ImapFolderType, 0, 0, 0, 0, account, 0, 0, 0, 0,
                                 0, nullptr, 0, QString(), QString(), QString(), QString(),
                                 QString(), 0, QString());
        // The id is kept because Apply deletes the folder, after which the pointer may not be
        // used. The lookup by id then has to find nothing.
        const int folderId = folder->id();
        AccountEditor editor(account, nullptr);
        editor.typeButton(Account::Pop3)->click();
        MessageBoxRecorder boxes;
        boxes.queueAnswer(answer);
        editor.slotApplyButtonPressed();
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(!Group::byId(folderId));
        QCOMPARE(account->type(), int(Account::Pop3));
        // Nobody typed a port: the click on the POP3 button replaced 143 with that type's default.
        QCOMPARE(account->port(), 110);
        // Only folders of the account go. The inbox belongs to the store and has to survive the
        // change of type.
        QVERIFY(Group::inbox());
    }

    // Controls the type hides keep their values, and Apply writes them
    // back as they were, also after a trip through another type.
    void hiddenControlsKeepTheirValues()
    {
        Account *account = makeAccount(Account::Pop3);
        // The values set here and in the next lines differ from one another, so one written back
        // to the wrong setting would be noticed.
        account->setFolderHierarchy(u"INBOX.Lists"_s);
        account->setConnections(3);
        account->setRefetchCount(50);
        account->setNewGroupsDays(7);
        account->setFlags(Account::DeleteFromServer | Account::EncryptAtConnect
                          | Account::EncryptedLogin);
        const AccountSettings before = account->settings();
        AccountEditor editor(account, nullptr);
        QVERIFY(editor.advancedRow(u"hierarchy"_s)->isHidden());
        // The trip shows each of these controls once. News has connections, refetch count and new
        // groups, and online IMAP has the folder hierarchy. A value lost while its control is
        // being shown or hidden again would be caught below.
        editor.typeButton(Account::Nntp)->click();
        editor.typeButton(Account::OnlineImap)->click();
        editor.typeButton(Account::Pop3)->click();
        editor.portField()->setText(u"110"_s);
        MessageBoxRecorder boxes;
        editor.slotApplyButtonPressed();
        // The type ends where it began and the host was not touched, so the visit to other types
        // must not count as a change.
        QVERIFY(boxes.noneAsked());
        QCOMPARE(account->folderHierarchy(), before.folderHierarchy);
        QCOMPARE(account->connections(), 3);
        QCOMPARE(account->refetchCount(), 50);
        QCOMPARE(account->newGroupsDays(), 7);
        // 0x800 stays set though its box is hidden for POP3; 0x80 comes
        // from the junk box, ticked for a POP3 account.
        QCOMPARE(account->flags(), before.flags);
    }

    // A value too low for its control is raised to the lowest one the control takes: interval 2
    // becomes 5, and 0 connections become 1. Interval 0 is different, as it means no automatic
    // transfer and is stored as 0 again.
    void storedValuesBelowTheControlsRange_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("storedInterval");
        QTest::addColumn<int>("storedConnections");
        QTest::newRow("interval below 5, no connections") << 2 << 0 << 5 << 1;
        QTest::newRow("no automatic transfer") << 0 << 2 << 0 << 2;
        QTest::newRow("in range") << 600 << 4 << 600 << 4;
    }

    void storedValuesBelowTheControlsRange()
    {
        QFETCH(int, interval);
        QFETCH(int, connections);
        QFETCH(int, storedInterval);
        QFETCH(int, storedConnections);
        Account *account = makeAccount(Account::Nntp, u"news.example.org"_s, 119);
        account->setAutoTransferSeconds(interval);
        account->setConnections(connections);
        AccountEditor editor(account, nullptr);
        QCOMPARE(editor.autoTransferSpin()->isEnabled(), interval > 0);
        // Applied without any edit, so a difference in the account comes from the limits of the
        // controls alone.
        editor.slotApplyButtonPressed();
        QCOMPARE(account->autoTransferSeconds(), storedInterval);
        QCOMPARE(account->connections(), storedConnections);
    }

    // The box is ticked when HeadersOnly is set and not cancelled, and UidlRefused makes the
    // cancelling void. HeadersOnly with CancelHeadersOnly is thus unticked, and adding UidlRefused
    // ticks it again.
    void headersOnlyOverride_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("headers only") << quint32(Account::HeadersOnly) << true;
        QTest::newRow("cancelled by the file")
                << quint32(Account::HeadersOnly | Account::CancelHeadersOnly) << false;
        QTest::newRow("cancel void after refused UIDL")
                << quint32(Account::HeadersOnly | Account::CancelHeadersOnly
                           | Account::UidlRefused)
                << true;
    }

    // The file's override of the headers-only flag shows as the transfers
    // see it, and Apply stores that; the override itself stays.
    void headersOnlyOverride()
    {
        QFETCH(quint32, flags);
        QFETCH(bool, ticked);
        Account *account = makeAccount(Account::Pop3);
        account->setFlags(flags);
        AccountEditor editor(account, nullptr);
        QCOMPARE(editor.headersOnlyBox()->isChecked(), ticked);
        editor.slotApplyButtonPressed();
        // In the row "cancelled by the file" the box is unticked, so Apply takes HeadersOnly away
        // although nobody clicked anything. The other two flags have no box of their own and must
        // come through unchanged.
        QCOMPARE(account->hasFlag(Account::HeadersOnly), ticked);
        QCOMPARE(account->hasFlag(Account::CancelHeadersOnly),
                 bool(flags & Account::CancelHeadersOnly));
        QCOMPARE(account->hasFlag(Account::UidlRefused), bool(flags & Account::UidlRefused));
    }

    // One news account at a time is the default. Apply on the second has to take the flag from the
    // first as well, although no editor was opened on that one.
    void defaultNewsAccountMoves()
    {
        Account *first = makeAccount(Account::Nntp, u"news1.example.org"_s, 119);
        first->setFlag(Account::DefaultOfType, true);
        Account *second = makeAccount(Account::Nntp, u"news2.example.org"_s, 119);
        AccountEditor editor(second, nullptr);
        QVERIFY(!editor.defaultSendBox()->isChecked());
        editor.defaultSendBox()->setChecked(true);
        editor.slotApplyButtonPressed();
        QCOMPARE(Account::defaultNewsAccount(), second);
        QVERIFY(!first->hasFlag(Account::DefaultOfType));
    }

    // Unticking the login box empties the details; the password fields
    // never show the password; an unchanged password is not written to
    // the keyring again; "Don't save login details" keeps it in memory
    // and takes it out of the keyring.
    void loginDetailsAndTheKeyring()
    {
        AccountSettings settings;
        settings.name = u"Mail"_s;
        settings.type = Account::Pop3;
        settings.host = u"pop.example.org"_s;
        settings.port = 110;
        settings.user = u"carol"_s;
        settings.password = u"pw-1"_s;
        Account *account = new Account(settings);
        const QString key = account->passwordKey();
        // The password reaches the keyring through the event loop, some time after the constructor
        // returns. Both the entry and the end of pending work are awaited, or a late write could
        // undo what the steps below do to the entries.
        QTRY_COMPARE(m_keyring.entries.value(key), u"pw-1"_s);
        QTRY_COMPARE(m_keyring.pending, 0);

        {
            AccountEditor editor(account, nullptr);
            QVERIFY(editor.needLoginBox()->isChecked());
            QCOMPARE(editor.passwordField()->echoMode(), QLineEdit::Password);
            QCOMPARE(editor.confirmField()->echoMode(), QLineEdit::Password);
            // Taken out without the account knowing. If Apply wrote the unchanged password again,
            // the entry would be back.
            m_keyring.entries.remove(key);
            editor.slotApplyButtonPressed();
            // That something does not happen cannot be waited for. The short wait gives a mistaken
            // write time to begin, since pending could be 0 simply because nothing has started
            // yet.
            QTest::qWait(20);
            QTRY_COMPARE(m_keyring.pending, 0);
            QVERIFY(!m_keyring.entries.contains(key)); // not rewritten

            editor.askLoginBox()->setChecked(true);
            // Put back by hand, because the step above removed it. Without an entry there, its
            // removal by Apply could not be seen.
            m_keyring.entries.insert(key, u"pw-1"_s);
            editor.slotApplyButtonPressed();
            QTRY_COMPARE(m_keyring.pending, 0);
            QVERIFY(account->hasFlag(Account::AskLoginOnce));
            QVERIFY(!m_keyring.entries.contains(key));
            QCOMPARE(account->password(), u"pw-1"_s);

            // While the login is not saved, a changed password has to replace the one in memory
            // and still stay out of the keyring.
            editor.passwordField()->setText(u"pw-2"_s);
            editor.confirmField()->setText(u"pw-2"_s);
            editor.slotApplyButtonPressed();
            QTRY_COMPARE(m_keyring.pending, 0);
            QVERIFY(!m_keyring.entries.contains(key));
            QCOMPARE(account->password(), u"pw-2"_s);

            // Kept between runs again: the keyring gets the password.
            editor.askLoginBox()->setChecked(false);
            editor.slotApplyButtonPressed();
            QTRY_COMPARE(m_keyring.entries.value(key), u"pw-2"_s);
        }

        // A second editor, opened after the first is gone, so it begins with what the account has
        // stored and not with leftovers in the fields.
        AccountEditor editor(account, nullptr);
        editor.needLoginBox()->setChecked(false);
        QCOMPARE(editor.userField()->text(), QString());
        QCOMPARE(editor.passwordField()->text(), QString());
        QVERIFY(!editor.userField()->isEnabled());
        QVERIFY(!editor.askLoginBox()->isEnabled());
        editor.slotApplyButtonPressed();
        QCOMPARE(account->userName(), QString());
        QCOMPARE(account->password(), QString());
        QVERIFY(!account->hasFlag(Account::AskLoginOnce));
        // Emptying the login also has to remove the stored password, or it would stay in the
        // keyring with no account using it. The removal runs through the event loop, hence the
        // wait.
        QTRY_VERIFY(!m_keyring.entries.contains(key));
    }

    // An account removed while its editor is open is never touched again:
    // the editor closes, and a pending apply does nothing.
    void removedAccountClosesTheEditor()
    {
        Account *account = makeAccount(Account::Pop3);
        QPointer<AccountEditor> editor = new AccountEditor(account, nullptr);
        editor->show();
        editor->nameField()->setText(u"Renamed"_s);
        account->remove();
        // The editor has to let go of the account before remove() returns, while the window itself
        // may close later. The apply called below falls into that gap and has to find no account.
        QVERIFY(!editor->account());
        MessageBoxRecorder boxes;
        editor->slotApplyButtonPressed();
        QVERIFY(boxes.noneAsked());
        QTRY_VERIFY(!editor);
        QVERIFY(Account::accounts().isEmpty());
    }

    // The question runs an event loop; an account removed meanwhile is
    // not written.
    void accountRemovedDuringTheQuestion()
    {
        Account *account = makeAccount(Account::Pop3);
        QPointer<AccountEditor> editor = new AccountEditor(account, nullptr);
        editor->hostField()->setText(u"other.example.org"_s);
        // The handler runs inside slotApplyButtonPressed(), at the point where the box would be
        // open. It removes the account and then answers with the first button, so the slot goes on
        // with a "yes" for an account that no longer exists.
        setMessageBoxHandler([account](const MessageBoxRequest &) {
            account->remove();
            return MessageBoxAnswer{1, false};
        });
        editor->slotApplyButtonPressed();
        // The handler holds a pointer to the removed account, so it must not be left in place for
        // a box in a later test.
        setMessageBoxHandler({});
        QVERIFY(Account::accounts().isEmpty());
        QTRY_VERIFY(!editor);
    }

    // A POP3 account on Dovecot's plain port moved in the editor to its
    // TLS port with encryption: the next transfer fetches over TLS.
    void popAccountMovedToTlsFetches()
    {
        QVERIFY2(m_dovecot.deliver(u"carol"_s, popMessage("moved-to-tls")),
                 qPrintable(m_dovecot.errorString()));
        AccountSettings settings;
        settings.name = u"Dovecot"_s;
        settings.type = Account::Pop3;
        settings.host = u"localhost"_s;
        settings.port = m_dovecot.pop3Port();
        settings.user = u"carol"_s;
        settings.password = u"pop-secret"_s;
        Account *account = new Account(settings);
        // The editor is opened only after the password from the constructor has reached the
        // keyring, so that no write is under way while the account is being edited.
        QTRY_COMPARE(m_keyring.pending, 0);

        QPointer<AccountEditor> editor = new AccountEditor(account, nullptr);
        editor->show();
        editor->showPage(editor->page(1));
        QVERIFY(keepPicture(editor, u"account-editor-pop3-server"_s));
        // The click proposes the standard port, which is then overwritten with the port of the
        // test server. The order matters, as a click after typing would bring 995 back.
        editor->encryptBox()->click();
        QCOMPARE(editor->portField()->text(), u"995"_s);
        // The test's Dovecot speaks TLS from the first byte on a free port,
        // not on 995 itself, where that goes without saying: the account
        // says so, as the wizard's unticked STARTTLS box does.
        editor->portField()->setText(QString::number(m_dovecot.pop3sPort()));
        // setChecked() sends no clicked signal, so the port typed just above stays. The comparison
        // with pop3sPort() after OK depends on that.
        editor->startTlsBox()->setChecked(false);
        MessageBoxRecorder boxes;
        dialogButton(editor, u"OK"_s)->click();
        // Only port and encryption changed. The host is still localhost, so the question about
        // forgetting does not come up.
        QVERIFY(boxes.noneAsked());
        QTRY_VERIFY(!editor);
        QVERIFY(account->hasFlag(Account::Encrypt));
        QCOMPARE(account->port(), int(m_dovecot.pop3sPort()));

        account->transfer(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0, 30000);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        // The decisive check: a transfer that never started would also show no running work and no
        // errors, but it would leave the inbox empty.
        QCOMPARE(sortedSubjects(Group::inbox()), QList<QByteArray>{"moved-to-tls"});
    }

    // A port typed and confirmed with OK is in "Accounts/Index" at once,
    // not at the next periodic save a crash could forestall.
    void okWritesTheCatalogueAtOnce()
    {
        Account *account = makeAccount(Account::Pop3, u"mail.example.org"_s, 110);
        // Writes the catalogue with port 110 first, so a 1110 found in the file afterwards can
        // only come from the OK below.
        QVERIFY(Account::saveAll(true));
        QPointer<AccountEditor> editor = new AccountEditor(account, nullptr);
        editor->show();
        editor->showPage(editor->page(1));
        editor->portField()->setFocus();
        // The field still holds 110. With all of it selected, the first key replaces the old text
        // instead of adding to it.
        editor->portField()->selectAll();
        QTest::keyClicks(editor->portField(), u"1110"_s);
        MessageBoxRecorder boxes;
        dialogButton(editor, u"OK"_s)->click();
        QVERIFY(boxes.noneAsked());
        QTRY_VERIFY(!editor);
        QCOMPARE(account->port(), 1110);
        // The file is read from disk, because the port compared above comes from the account in
        // memory and says nothing about saving.
        QFile file(configPathOrEmpty(u"Accounts/Index"_s, false));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The tabs on both sides make the match cover a whole field, so P11100 or P111 would not
        // pass for P1110.
        QVERIFY2(written.contains("\tP1110\t"), written.constData());
    }

    // Nothing about the look is compared here; the test fails only if a picture cannot be kept.
    // Each editor is shown before its page is chosen and the picture taken.
    void pictures()
    {
        Account *imap = makeAccount(Account::OnlineImap, u"imap.example.org"_s, 143);
        AccountEditor online(imap, nullptr);
        online.show();
        online.showPage(online.page(1));
        QVERIFY(keepPicture(&online, u"account-editor-online-imap-server"_s));
        online.showPage(online.page(2));
        QVERIFY(keepPicture(&online, u"account-editor-online-imap-advanced"_s));
        // The path goes in through the host parameter of makeAccount(), which has none for a file.
        // The port is 0, as a batch file is not reached over the network.
        Account *batch = makeAccount(Account::BatchFile, u"/var/spool/batch.txt"_s, 0);
        AccountEditor file(batch, nullptr);
        file.show();
        file.showPage(file.page(1));
        QVERIFY(keepPicture(&file, u"account-editor-batch-file"_s));
    }

private:
    MemoryPasswordStore m_keyring;
    DovecotServer m_dovecot;
};

QUILLOMAR_TEST_MAIN(TestAccountEditor)
#include "tst_AccountEditor.moc"
