// The New Account Wizard, driven page by page as a user would: the page
// sequence of each kind of account, the Next rules of the server and login
// pages, the summary, and the account made from it (type, port, flags,
// host with a typed port, IPv6 literals, refused ports, cancelling). Each
// kind of account it makes then works against a real server: POP3 over
// TLS on Dovecot, online IMAP with STARTTLS listing Dovecot's folders once
// "&Yes" is answered, SMTP submission through exim, news listing INN's
// groups.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "outgoing/OutboxEntry.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "settings/accounts/AccountWizard.h"
#include "settings/accounts/AccountWizardPages.h"
#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/ImapTestAccounts.h"
#include "support/InnServer.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/ChooserFields.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the user does on each page; an empty text leaves a choice as it is.
struct Choices
{
    // Left empty, the button that the wizard's preset has chosen stays as it is.
    QString purpose; // a button of the Account Type page
    QString protocol; // a button of the Incoming Mail Account Type page
    // Written to its box on each visit of the SMTP page, so the default unticks it.
    bool submission = false;
    QString host = u"mail.example.org"_s;
    bool useSsl = true;
    // Without encryption this has no effect: drive leaves a disabled STARTTLS box alone.
    bool startTls = true;
    bool login = false;
    QString user;
    QString password;
    QString confirm; // null: the password again
    bool promptLogin = false;
    QString hierarchy;
    QString file;
    // 0 for no identity; the summary then reads "(none specified)".
    int identityId = 0;
};

// These texts have to equal the buttons' texts to the letter, ampersands included, since
// childWithText compares the whole text.
const QString Receiving = u"&Receiving mail (POP3, IMAP or Batch file)"_s;
const QString Sending = u"&Sending mail (SMTP)"_s;
const QString News = u"Sending and receiving &news (NNTP Offline)"_s;
const QString Pop3 = u"&POP3 (Offline)"_s;
const QString ImapOffline = u"IMAP (&Offline, Inbox only)"_s;
const QString ImapOnline = u"&IMAP (Online, All folders)"_s;
const QString Batch = u"Batch &file (Local)"_s;

// Searches the page's children at all depths and returns the first of type T with exactly this
// text, or null. The callers use the result unchecked, so a label reworded in the wizard has to be
// reworded here as well.
template<typename T>
T *childWithText(QWidget *page, const QString &text)
{
    for (T *child : page->findChildren<T *>()) {
        if (child->text() == text)
            return child;
    }
    return nullptr;
}

// Fills in each page and presses Next until the Finish page, where it
// presses Finish, or until a page does not let the wizard on. The ids of
// the pages seen, in order.
QList<int> drive(QWizard *wizard, const Choices &c)
{
    // Filled before a page is handled, so the last id is the page where the walk ended, whether by
    // Finish or by a refusal.
    QList<int> seen;
    // The longest sequence tested has 8 pages; the limit of 20 merely ends a walk that would go
    // round in circles.
    while (wizard->currentPage() && seen.size() < 20) {
        // Kept for the comparison after Next: the same id afterwards means that the page held the
        // wizard back.
        const int id = wizard->currentId();
        seen.append(id);
        QWidget *page = wizard->currentPage();
        switch (id) {
        case AccountWizard::TypePage:
            if (!c.purpose.isEmpty())
                childWithText<QRadioButton>(page, c.purpose)->setChecked(true);
            break;
        case AccountWizard::MailTypePage:
            if (!c.protocol.isEmpty())
                childWithText<QRadioButton>(page, c.protocol)->setChecked(true);
            break;
        case AccountWizard::SMTPTypePage:
            childWithText<QCheckBox>(page, u"&This server specifically handles mail submissions"_s)
                    ->setChecked(c.submission);
            break;
        case AccountWizard::HostNamePage: {
            // The server page is searched for its line edit, which is emptied first and then typed
            // into key by key, so the page sees the input as it would see a user's.
            auto *edit = page->findChild<QLineEdit *>();
            edit->clear();
            QTest::keyClicks(edit, c.host);
            // Has to come before the STARTTLS box, because this one decides whether that one is
            // enabled.
            childWithText<QCheckBox>(
                    page, u"I need to use &SSL/TLS encryption when connecting to this server"_s)
                    ->setChecked(c.useSsl);
            auto *startTls = childWithText<QCheckBox>(
                    page, u"&Negotiate encryption after connection has been made (STARTTLS)"_s);
            // Only while encryption is chosen can it be changed.
            if (startTls->isEnabled())
                startTls->setChecked(c.startTls);
            break;
        }
        case AccountWizard::LoginDetailsPage: {
            childWithText<QCheckBox>(page, u"I need to log in to this account"_s)
                    ->setChecked(c.login);
            // The fields are enabled only while the log-in box is ticked, and unticking it clears
            // them, so without a log-in there is nothing to fill in.
            if (c.login) {
                // The fields come in the order user name, password, confirmation. A field added to
                // the page before or between them would shift these indexes.
                const QList<QLineEdit *> edits = page->findChildren<QLineEdit *>();
                edits.at(0)->setText(c.user);
                edits.at(1)->setText(c.password);
                // Null and empty differ here: null repeats the password, an empty text would be
                // entered as an empty confirmation.
                edits.at(2)->setText(c.confirm.isNull() ? c.password : c.confirm);
                childWithText<QCheckBox>(page, u"&Ask for login details whenever a fetch occurs"_s)
                        ->setChecked(c.promptLogin);
            }
            break;
        }
        case AccountWizard::FolderLocationPage:
            // Written even when empty, so a proposed text on this page is replaced too.
            page->findChild<QLineEdit *>()->setText(c.hierarchy);
            break;
        case AccountWizard::FileNamePage:
            static_cast<AccountWizardFileNamePage *>(page)->fileField()->setText(c.file);
            break;
        case AccountWizard::IdentityPage: {
            // Sets the chosen identity directly and has the field show it, which spares the test
            // the chooser's own dialog.
            IdentityEdit *edit = static_cast<AccountWizardIdentityPage *>(page)->identityField();
            edit->identity = Identity::find(c.identityId);
            edit->updateText();
            break;
        }
        case AccountWizard::FinishPage:
            // The page has no Next to press, so the walk returns here; the wizard is accepted by
            // this click if its checks pass.
            wizard->button(QWizard::FinishButton)->click();
            return seen;
        default:
            break;
        }
        QAbstractButton *next = wizard->button(QWizard::NextButton);
        // There are two ways to be stopped: a disabled button, as with an empty host, and further
        // down a press that leaves the wizard on the same page, as with a bad port.
        if (!next->isEnabled())
            return seen;
        next->click();
        if (wizard->currentId() == id)
            return seen; // refused
    }
    return seen;
}

// The wizard run as the program runs it, driven by choices; the new
// account or none. A wizard that stops short of Finish is cancelled.
Account *runDriven(int preset, const Choices &choices, QList<int> *seen = nullptr)
{
    // Arranged first, since runAccountWizard returns only when the wizard has closed. For the same
    // reason the references to choices and seen are still valid when the action runs.
    whenModal([&](QWidget *window) {
        auto *wizard = qobject_cast<QWizard *>(window);
        // A window that is not a wizard is left alone.
        if (!wizard)
            return;
        const QList<int> pages = drive(wizard, choices);
        if (seen)
            *seen = pages;
        // After Finish the wizard is no longer visible. One that stopped on a page still is, and
        // without this it would stay open and runAccountWizard would not return.
        if (wizard->isVisible())
            wizard->reject();
    });
    return runAccountWizard(preset, nullptr);
}

// A complete small message with a fixed date. The subject also becomes the left part of the
// Message-ID, so it should be a single word that no other message of the run uses.
QByteArray outgoing(const QByteArray &subject, const QByteArray &to)
{
    return "From: Alice <alice@example.org>\nTo: " + to + "\nSubject: " + subject
            + "\nDate: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <" + subject
            + "@example.org>\n\nBody of " + subject + "\n";
}

} // namespace

class TestAccountWizard : public QObject
{
    Q_OBJECT

private slots:
    // The three servers run for the whole test program, while store, accounts, identities and
    // keyring entries start afresh for each row.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        m_dovecot.addUser(u"carol"_s, u"pop-secret"_s);
        m_dovecot.addUser(u"dave"_s, u"imap-secret"_s);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        m_exim.addUser(u"alice"_s, u"smtp-secret"_s);
        QVERIFY2(m_exim.start(), qPrintable(m_exim.errorString()));
        m_inn.addGroup(u"local.test"_s, u"Tests"_s);
        m_inn.addGroup(u"comp.lang.qt"_s, u"Qt"_s);
        QVERIFY2(m_inn.start(), qPrintable(m_inn.errorString()));
        // Each test server has a certificate authority of its own. TSocket has to know all three,
        // or the encrypted connections in the tests further down would be refused.
        for (const QList<QSslCertificate> &authority :
             {m_dovecot.certificates().caCertificates(), m_exim.certificates().caCertificates(),
              m_inn.certificates().caCertificates()})
            TSocket::addTrustedCertificates(authority);
        // A fixed answer, so that the result does not depend on the network of the machine running
        // the tests.
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        // Needed by the tests that transfer for real; the page and summary tests get by without
        // it.
        installTransferEngines();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        // Offline unless a test talks to a server: no list-fetch question.
        setConfigBool(Cfg::Online, false);
        // Drops the passwords of earlier rows, so that an entry found by loginAndIdentity can only
        // come from its own account.
        m_keyring.entries.clear();
    }

    // The tests leave their accounts and identities to this function. Accounts go before
    // identities, because an account may refer to one, and pending window actions go first so that
    // none reaches the next test.
    void cleanup()
    {
        dropPendingModalActions();
        Account::clearAllErrors();
        Account::clearAll();
        Identity::clearAll();
    }

    void pageSequence_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("type");

        // The numbers are the wizard's page ids. Compared with this path, online IMAP adds 7, a
        // batch file has 8 in place of 5 and 6, SMTP has 4 in place of 3, and news goes from 2
        // straight to 5.
        const QList<int> offline{1, 2, 3, 5, 6, 9, 10};
        QTest::newRow("POP3") << 2 << Receiving << Pop3 << offline << int(Account::Pop3);
        QTest::newRow("offline IMAP") << 2 << Receiving << ImapOffline << offline
                                      << int(Account::OfflineImap);
        QTest::newRow("online IMAP") << 2 << Receiving << ImapOnline
                                     << QList<int>{1, 2, 3, 5, 6, 7, 9, 10}
                                     << int(Account::OnlineImap);
        QTest::newRow("batch file") << 2 << Receiving << Batch << QList<int>{1, 2, 3, 8, 9, 10}
                                    << int(Account::BatchFile);
        QTest::newRow("outgoing SMTP") << 2 << Sending << QString()
                                       << QList<int>{1, 2, 4, 5, 6, 9, 10} << int(Account::Smtp);
        QTest::newRow("news") << 2 << News << QString() << QList<int>{1, 2, 5, 6, 9, 10}
                              << int(Account::Nntp);
        // Nothing is chosen here: preset 5 alone leads past page 3 to page 4.
        QTest::newRow("SMTP preset skips the incoming page")
                << 5 << QString() << QString() << QList<int>{1, 2, 4, 5, 6, 9, 10}
                << int(Account::Smtp);
        QTest::newRow("no preset: as POP3") << 0 << QString() << QString() << offline
                                           << int(Account::Pop3);
        // The path follows the purpose chosen on page 2, while the type still is what preset 5
        // set, since no protocol button was clicked.
        QTest::newRow("receiving chosen, no protocol: the type stays")
                << 5 << Receiving << QString() << offline << int(Account::Smtp);
    }

    void pageSequence()
    {
        QFETCH(int, preset);
        QFETCH(QString, purpose);
        QFETCH(QString, protocol);
        QFETCH(QList<int>, pages);
        QFETCH(int, type);

        // Built and shown directly rather than through runAccountWizard, so the pages can be
        // driven without a modal loop and no account comes out of it.
        AccountWizard wizard(preset, nullptr);
        wizard.show();
        QCOMPARE(wizard.windowTitle(), u"New Account Wizard"_s);
        Choices choices;
        choices.purpose = purpose;
        choices.protocol = protocol;
        // Set for all rows, but drive enters it only where the batch file page turns up.
        choices.file = u"/var/spool/batch.txt"_s;
        // The whole sequence is compared, so a page too many, one left out and a walk that stopped
        // early all fail here.
        QCOMPARE(drive(&wizard, choices), pages);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.accountType, type);
        QVERIFY(Account::accounts().isEmpty()); // the wizard itself makes nothing
    }

    // The host is mandatory; the log-in page lets the user on only with a
    // user name and a password equal to its confirmation; unticking the
    // log-in box clears what was typed.
    void nextNeedsCompletePages()
    {
        AccountWizard wizard(2, nullptr);
        wizard.show();
        QAbstractButton *next = wizard.button(QWizard::NextButton);
        // Three presses lead through the first three pages with the preset's choices untouched, to
        // the server page.
        next->click();
        next->click();
        next->click();
        QCOMPARE(wizard.currentId(), int(AccountWizard::HostNamePage));
        QVERIFY(!next->isEnabled());
        // Typing any host is enough to enable Next; its port and form are checked when Next is
        // pressed, as refusedHosts shows.
        QTest::keyClicks(wizard.currentPage()->findChild<QLineEdit *>(), u"pop.example.org"_s);
        QVERIFY(next->isEnabled());
        next->click();
        QCOMPARE(wizard.currentId(), int(AccountWizard::LoginDetailsPage));
        QWidget *page = wizard.currentPage();
        auto *login = childWithText<QCheckBox>(page, u"I need to log in to this account"_s);
        const QList<QLineEdit *> edits = page->findChildren<QLineEdit *>();
        auto *prompt =
                childWithText<QCheckBox>(page, u"&Ask for login details whenever a fetch occurs"_s);
        // With the log-in box unticked the page is complete as it stands, and its fields are
        // disabled.
        QVERIFY(next->isEnabled());
        QVERIFY(!edits.at(0)->isEnabled());
        login->setChecked(true);
        QVERIFY(edits.at(0)->isEnabled());
        QVERIFY(!next->isEnabled()); // no user name
        edits.at(0)->setText(u"carol"_s);
        // An empty password is allowed: user name given, and "" equals "".
        QVERIFY(next->isEnabled()); // both passwords empty
        // "Secret" and "secret" differ in one capital, so the comparison has to respect case.
        edits.at(1)->setText(u"Secret"_s);
        edits.at(2)->setText(u"secret"_s);
        QVERIFY(!next->isEnabled());
        edits.at(2)->setText(u"Secret"_s);
        QVERIFY(next->isEnabled());
        QCOMPARE(edits.at(1)->echoMode(), QLineEdit::Password);
        // Ticked first so that unticking the log-in box has something to reset besides the three
        // texts.
        prompt->setChecked(true);
        login->setChecked(false);
        for (QLineEdit *edit : edits)
            QCOMPARE(edit->text(), QString());
        QVERIFY(!prompt->isChecked());
        QVERIFY(next->isEnabled());
    }

    void summary_data()
    {
        QTest::addColumn<bool>("useSsl");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("withIdentity");
        QTest::addColumn<QStringList>("shown");
        // The five values are type, host, encryption, user name and identity. The host is shown
        // without the port 1110 that the test types.
        QTest::newRow("everything") << true << u"carol"_s << true
                                    << QStringList{u"Mail (POP3)"_s, u"pop.example.org"_s,
                                                   u"Yes"_s, u"carol"_s,
                                                   u"Carol <carol@example.org>"_s};
        // A null user also means that the log-in box stays unticked, hence "(not needed)".
        QTest::newRow("nothing optional")
                << false << QString() << false
                << QStringList{u"Mail (POP3)"_s, u"pop.example.org"_s, u"No"_s,
                               u"(not needed)"_s, u"(none specified)"_s};
    }

    void summary()
    {
        QFETCH(bool, useSsl);
        QFETCH(QString, user);
        QFETCH(bool, withIdentity);
        QFETCH(QStringList, shown);
        // Made in both rows, so that "(none specified)" really comes from choosing no identity and
        // not from there being none. It is left to cleanup.
        auto *identity = new Identity(u"Carol"_s, u"carol@example.org"_s, QString(), QString(),
                                      QString(), 1, 0, 0, QString(), QString(), 0);
        AccountWizard wizard(2, nullptr);
        wizard.show();
        Choices choices;
        choices.host = u"pop.example.org:1110"_s;
        choices.useSsl = useSsl;
        choices.login = !user.isEmpty();
        choices.user = user;
        choices.identityId = withIdentity ? identity->id() : 0;
        // Stop on the Finish page: drive presses Finish, so look first.
        connect(&wizard, &QWizard::currentIdChanged, this, [&](int id) {
            // The signal comes for each page change; the cast below is valid for the Finish page
            // alone.
            if (id != AccountWizard::FinishPage)
                return;
            auto *finish = static_cast<AccountWizardFinishPage *>(wizard.currentPage());
            QStringList values;
            // Five rows, as many as the lists in summary_data hold. A failed check leaves just
            // this function but still marks the test as failed, and drive goes on to press Finish.
            for (int row = 0; row < 5; ++row)
                values.append(finish->summary(row));
            QCOMPARE(values, shown);
            QVERIFY(keepPicture(&wizard, u"account-wizard-finish"_s));
        });
        drive(&wizard, choices);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        // Compares pointers: the wizard has to hand back the very identity chosen, or null.
        QCOMPARE(wizard.identity(), withIdentity ? identity : nullptr);
    }

    void accountFromWizard_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("submission");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("useSsl");
        QTest::addColumn<bool>("startTls");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("storedHost");
        QTest::addColumn<int>("port");
        QTest::addColumn<quint32>("flags");

        // Copied into quint32 so that the combinations below have the type of the "flags" column;
        // QTest does not convert between the two.
        const quint32 del = Account::DeleteFromServer;
        const quint32 enc = Account::Encrypt;
        const quint32 atConnect = Account::EncryptAtConnect;
        const QString host = u"mail.example.org"_s;
        // Encrypted POP3 goes to 995 and is encrypted from the connect on, even though STARTTLS is
        // set in the choices. The DeleteFromServer flag is in all rows, whatever the type.
        QTest::newRow("POP3 as proposed: encrypted")
                << 2 << Receiving << Pop3 << false << host << true << true << int(Account::Pop3)
                << host << 995 << (del | enc | atConnect);
        // Without encryption the STARTTLS choice counts for nothing: port 110 and neither of the
        // two encryption flags.
        QTest::newRow("POP3 in clear") << 2 << Receiving << Pop3 << false << host << false << true
                                       << int(Account::Pop3) << host << 110 << del;
        // For IMAP the STARTTLS box picks the port: ticked gives 143 and Encrypt alone, unticked
        // gives 993 and EncryptAtConnect as well.
        QTest::newRow("offline IMAP with STARTTLS")
                << 2 << Receiving << ImapOffline << false << host << true << true
                << int(Account::OfflineImap) << host << 143 << (del | enc);
        QTest::newRow("offline IMAP, TLS at connect")
                << 2 << Receiving << ImapOffline << false << host << true << false
                << int(Account::OfflineImap) << host << 993 << (del | enc | atConnect);
        // Differs from offline IMAP by the HeadersOnly flag; port and encryption follow the same
        // rule.
        QTest::newRow("online IMAP with STARTTLS")
                << 2 << Receiving << ImapOnline << false << host << true << true
                << int(Account::OnlineImap) << host << 143
                << (del | quint32(Account::HeadersOnly) | enc);
        QTest::newRow("news with STARTTLS") << 2 << News << QString() << false << host << true
                                            << true << int(Account::Nntp) << host << 119
                                            << (del | enc);
        QTest::newRow("news, TLS at connect") << 2 << News << QString() << false << host << true
                                              << false << int(Account::Nntp) << host << 563
                                              << (del | enc | atConnect);
        // SMTP has three default ports: 587 when the submission box is ticked, 25 for a relay in
        // clear, 465 when encrypted from the connect on.
        QTest::newRow("SMTP submission") << 5 << QString() << QString() << true << host << true
                                         << true << int(Account::Smtp) << host << 587
                                         << (del | enc);
        QTest::newRow("SMTP relay in clear") << 5 << QString() << QString() << false << host
                                             << false << true << int(Account::Smtp) << host << 25
                                             << del;
        QTest::newRow("SMTP, TLS at connect") << 5 << QString() << QString() << false << host
                                              << true << false << int(Account::Smtp) << host
                                              << 465 << (del | enc | atConnect);
        // A port typed by hand is kept, and the STARTTLS box then decides how to encrypt: unticked
        // on 1995 means at connect, ticked on 2995 in the next row means STARTTLS, for POP3 too.
        QTest::newRow("POP3 on its own port, STARTTLS left out")
                << 2 << Receiving << Pop3 << false << u"mail.example.org:1995"_s << true << false
                << int(Account::Pop3) << host << 1995 << (del | enc | atConnect);
        QTest::newRow("host and port") << 2 << Receiving << Pop3 << false
                                       << u"mail.example.org:2995"_s << true << true
                                       << int(Account::Pop3) << host << 2995 << (del | enc);
        // The blanks must not get into the stored host, nor into the account's name, which is
        // compared with the same text.
        QTest::newRow("blanks round the host")
                << 2 << Receiving << Pop3 << false << u"  mail.example.org  "_s << true << true
                << int(Account::Pop3) << host << 995 << (del | enc | atConnect);
        // 993 typed by hand beats the ticked STARTTLS box: the account encrypts at connect.
        QTest::newRow("typed TLS port decides")
                << 2 << Receiving << ImapOffline << false << u"mail.example.org:993"_s << true
                << true << int(Account::OfflineImap) << host << 993 << (del | enc | atConnect);
        // The brackets separate address and port: "[::1]:1143" is stored as host "::1" and port
        // 1143, without the brackets.
        QTest::newRow("IPv6 literal with a port")
                << 2 << Receiving << ImapOffline << false << u"[::1]:1143"_s << true << true
                << int(Account::OfflineImap) << u"::1"_s << 1143 << (del | enc);
        // Several colons and no brackets mean an address without a port: the final "1" must not be
        // cut off as port 1, so the host stays whole and the default 110 applies.
        QTest::newRow("bare IPv6 literal") << 2 << Receiving << Pop3 << false << u"2001:db8::1"_s
                                           << false << true << int(Account::Pop3)
                                           << u"2001:db8::1"_s << 110 << del;
        // Brackets with nothing behind them are removed, and the default port is used, here 995.
        QTest::newRow("bracketed IPv6 literal")
                << 2 << Receiving << Pop3 << false << u"[2001:db8::1]"_s << true << true
                << int(Account::Pop3) << u"2001:db8::1"_s << 995 << (del | enc | atConnect);
    }

    void accountFromWizard()
    {
        QFETCH(int, preset);
        QFETCH(QString, purpose);
        QFETCH(QString, protocol);
        QFETCH(bool, submission);
        QFETCH(QString, host);
        QFETCH(bool, useSsl);
        QFETCH(bool, startTls);
        QFETCH(int, type);
        QFETCH(QString, storedHost);
        QFETCH(int, port);
        QFETCH(quint32, flags);

        Choices choices;
        choices.purpose = purpose;
        choices.protocol = protocol;
        choices.submission = submission;
        choices.host = host;
        choices.useSsl = useSsl;
        choices.startTls = startTls;
        // Exists before the wizard runs, so that a message about the host or an offer to fetch a
        // list would be recorded. Offline and with a valid host neither may come up.
        MessageBoxRecorder boxes;
        Account *account = runDriven(preset, choices);
        QVERIFY(boxes.noneAsked());
        QVERIFY(account);
        QCOMPARE(account->type(), type);
        // The name is taken from the stored host, so it carries neither the typed port nor
        // brackets.
        QCOMPARE(account->name(), storedHost);
        QCOMPARE(account->hostName(), storedHost);
        QCOMPARE(account->port(), port);
        // Compared as hexadecimal text, so that a failure shows which flag differs.
        QCOMPARE(QString::number(account->flags(), 16), QString::number(flags, 16));
        // Online IMAP is the one type that starts with an automatic transfer, once a minute.
        QCOMPARE(account->autoTransferSeconds(), type == Account::OnlineImap ? 60 : 0);
        QCOMPARE(account->connections(), 1);
        QCOMPARE(account->newGroupsDays(), 1);
        QCOMPARE(account->identityId(), 0);
        QCOMPARE(Account::accounts(), QList<Account *>{account});
    }

    void refusedHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("message");
        const QString badPort = u"The port must be a whole number from 1 to 65535"_s;
        // 0 and 65536 are the nearest values outside the range on either side.
        QTest::newRow("port 0") << u"mail.example.org:0"_s << badPort;
        QTest::newRow("port 65536") << u"mail.example.org:65536"_s << badPort;
        QTest::newRow("letters") << u"mail.example.org:pop"_s << badPort;
        QTest::newRow("colon, no port") << u"mail.example.org:"_s << badPort;
        // Digits only: 995 would be in range, but the sign is refused.
        QTest::newRow("signed port") << u"mail.example.org:+995"_s << badPort;
        // After the closing bracket only a colon with a port may follow.
        QTest::newRow("text after the brackets") << u"[::1]x"_s << badPort;
        // The port is fine here, so the message has to be about the missing host.
        QTest::newRow("port without a host") << u":995"_s << u"You have not entered a host name"_s;
        // Blanks enable Next, since the field is not empty, but they are cut off when it is
        // pressed and leave no host.
        QTest::newRow("blanks") << u"   "_s << u"You have not entered a host name"_s;
    }

    // A port that is no port is refused with a message, never stored as 0;
    // the wizard stays on the server page, and cancelling makes nothing.
    void refusedHosts()
    {
        QFETCH(QString, host);
        QFETCH(QString, message);
        Choices choices;
        choices.purpose = Receiving;
        choices.protocol = Pop3;
        choices.host = host;
        MessageBoxRecorder boxes;
        QList<int> seen;
        // drive stops because Next leaves the wizard on the same page; runDriven then cancels it,
        // hence no account.
        QCOMPARE(runDriven(2, choices, &seen), nullptr);
        // The server page being last shows that the wizard did not move on after the message.
        QCOMPARE(seen.constLast(), int(AccountWizard::HostNamePage));
        QCOMPARE(boxes.texts(), QStringList{message});
        QVERIFY(Account::accounts().isEmpty());
    }

    // "Ask for login details": the account asks in each later run and its
    // password never reaches the keyring; the details entered serve this
    // run. The identity chosen is the account's default.
    void loginAndIdentity_data()
    {
        QTest::addColumn<bool>("promptLogin");
        QTest::newRow("remembered") << false;
        QTest::newRow("asked for in each run") << true;
    }

    void loginAndIdentity()
    {
        QFETCH(bool, promptLogin);
        auto *identity = new Identity(u"Carol"_s, u"carol@example.org"_s, QString(), QString(),
                                      QString(), 1, 0, 0, QString(), QString(), 0);
        Choices choices;
        choices.purpose = Receiving;
        choices.protocol = Pop3;
        choices.login = true;
        choices.user = u"carol"_s;
        choices.password = u"wizard-secret"_s;
        choices.promptLogin = promptLogin;
        choices.identityId = identity->id();
        Account *account = runDriven(2, choices);
        QVERIFY(account);
        QCOMPARE(account->userName(), u"carol"_s);
        QCOMPARE(account->password(), u"wizard-secret"_s);
        QCOMPARE(account->hasFlag(Account::AskLoginOnce), promptLogin);
        // Holds in both rows: an account that asks in each run has already been given its details
        // for this one.
        QVERIFY(account->loginKnown());
        QCOMPARE(account->identityId(), identity->id());
        // The keyring works through its jobs later. Without the wait a password still on its way
        // would look like one that was not stored, and the second row would pass for the wrong
        // reason.
        QTRY_COMPARE(m_keyring.pending, 0);
        // A missing entry reads as an empty text, which is what the row that asks in each run
        // expects.
        QCOMPARE(m_keyring.entries.value(account->passwordKey()),
                 promptLogin ? QString() : u"wizard-secret"_s);
    }

    void batchFileTakesThePath()
    {
        Choices choices;
        choices.purpose = Receiving;
        choices.protocol = Batch;
        choices.file = u"/var/spool/mail/batch.txt"_s;
        Account *account = runDriven(2, choices);
        QVERIFY(account);
        QCOMPARE(account->type(), int(Account::BatchFile));
        // With no host to name it after, the account is named by its path.
        QCOMPARE(account->name(), choices.file);
        QCOMPARE(account->batchFileName(), choices.file);
        // No encryption flags, although Choices asks for SSL by default: the server page is not
        // part of this path.
        QCOMPARE(account->flags(), quint32(Account::DeleteFromServer));
    }

    void cancelMakesNothing()
    {
        // Saves first, so that the catalogue counts as unchanged when the wizard starts and the
        // last check tells about the wizard alone.
        QVERIFY(Account::saveAll(true));
        // A cancelled wizard may not use up an account id either, so the counter is compared as
        // well as the list of accounts.
        const int lastId = Account::lastIssuedId();
        whenModal([](QWidget *window) {
            if (auto *wizard = qobject_cast<QWizard *>(window)) {
                QVERIFY(keepPicture(wizard, u"account-wizard-start"_s));
                // One step on before cancelling, so that both the first and the second page get a
                // picture.
                wizard->button(QWizard::NextButton)->click();
                QVERIFY(keepPicture(wizard, u"account-wizard-type"_s));
                wizard->reject();
            }
        });
        QCOMPARE(runAccountWizard(2, nullptr), nullptr);
        QVERIFY(Account::accounts().isEmpty());
        QCOMPARE(Account::lastIssuedId(), lastId);
        QVERIFY(!Account::catalogueChanged());
    }

    // ---- the accounts it makes work ----

    void popOverTlsFetches()
    {
        // init leaves the program offline, so a test that talks to a server has to switch this on
        // before its transfer. It also makes the list question possible, which POP3 is expected
        // not to ask.
        setConfigBool(Cfg::Online, true);
        QVERIFY2(m_dovecot.deliver(u"carol"_s, numberedMessage("wizard-pop")),
                 qPrintable(m_dovecot.errorString()));
        Choices choices;
        choices.purpose = Receiving;
        choices.protocol = Pop3;
        // The proposed 995, on the port the test's Dovecot took.
        choices.host = u"localhost:%1"_s.arg(m_dovecot.pop3sPort());
        // Needed because the test's port is not 995: with another port the box decides, and a
        // ticked one would try STARTTLS on a port that speaks TLS from the start.
        choices.startTls = false;
        choices.login = true;
        choices.user = u"carol"_s;
        choices.password = u"pop-secret"_s;
        MessageBoxRecorder boxes;
        Account *account = runDriven(2, choices);
        QVERIFY(account);
        QVERIFY(boxes.noneAsked()); // no list to offer for POP3
        QVERIFY(account->hasFlag(Account::Encrypt));
        account->transfer(false, true);
        // The transfer runs in the event loop. Errors are checked before the inbox, so that a
        // failure shows the account's error text and not just a missing message.
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0, 30000);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        QCOMPARE(sortedSubjects(Group::inbox()), QList<QByteArray>{"wizard-pop"});
    }

    void onlineImapListsFolders()
    {
        setConfigBool(Cfg::Online, true);
        QVERIFY(m_dovecot.deliver(u"dave"_s, numberedMessage("wizard-imap")));
        // A second folder, so that the list read at the end has to come from the server and cannot
        // be a built-in INBOX alone.
        QVERIFY(m_dovecot.doveadm({u"mailbox"_s, u"create"_s, u"-u"_s, u"dave"_s, u"Work"_s}));
        Choices choices;
        choices.purpose = Receiving;
        choices.protocol = ImapOnline;
        choices.host = u"localhost:%1"_s.arg(m_dovecot.imapPort()); // STARTTLS, as on 143
        choices.login = true;
        choices.user = u"dave"_s;
        choices.password = u"imap-secret"_s;
        MessageBoxRecorder boxes;
        // Queued before the run, as the question comes up before runDriven returns.
        boxes.queueAnswer(1); // "&Yes"
        Account *account = runDriven(2, choices);
        QVERIFY(account);
        QCOMPARE(boxes.texts(),
                 QStringList{u"Would you like to fetch a list of folders from the account you "
                             "have just added?"_s});
        QCOMPARE(boxes.requests().constFirst().buttons, (QStringList{u"&Yes"_s, u"&No"_s}));
        QVERIFY(account->hasFlag(Account::Encrypt));
        QVERIFY(!account->hasFlag(Account::EncryptAtConnect));
        // The question must not leave the account held once it has been answered.
        QVERIFY(!account->isHeld());
        // Waits for three things, as one alone could hold too early: the list has arrived, no
        // request for it is pending, and the transfer engines are gone.
        QTRY_VERIFY_WITH_TIMEOUT(!account->needsGroupList() && !account->isGroupListPending()
                                         && account->transferEngineCount() == 0,
                                 30000);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        QStringList folders;
        QVERIFY(account->readGroupList(folders, false, false));
        QVERIFY2(folders.contains(u"INBOX"_s) && folders.contains(u"Work"_s),
                 qPrintable(folders.join(u',')));
        QTRY_VERIFY(Group::findOrCreate(u"INBOX"_s, Group::ImapFolderType, account, false, false));
    }

    void answeringNoLeavesTheListUnfetched()
    {
        setConfigBool(Cfg::Online, true);
        Choices choices;
        choices.purpose = News;
        choices.host = u"localhost:%1"_s.arg(m_inn.port());
        MessageBoxRecorder boxes;
        boxes.queueAnswer(2); // "&No"
        Account *account = runDriven(2, choices);
        QVERIFY(account);
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(boxes.texts().constFirst().contains(u"newsgroups"_s));
        // Gives a fetch started by mistake time to show itself; afterwards the account must still
        // need its list.
        QTest::qWait(200);
        QVERIFY(account->needsGroupList());
        QVERIFY(!account->isHeld());
    }

    void newsListsGroups()
    {
        setConfigBool(Cfg::Online, true);
        Choices choices;
        choices.purpose = News;
        choices.host = u"localhost:%1"_s.arg(m_inn.port()); // STARTTLS, as on 119
        MessageBoxRecorder boxes;
        boxes.queueAnswer(1);
        Account *account = runDriven(2, choices);
        QVERIFY(account);
        // The port typed behind "localhost:" has to be the one stored, or the fetch would go to
        // the default news port.
        QCOMPARE(account->port(), int(m_inn.port()));
        QTRY_VERIFY_WITH_TIMEOUT(!account->isGroupListPending()
                                         && account->transferEngineCount() == 0,
                                 30000);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        QStringList groups;
        QVERIFY(account->readGroupList(groups, false, false));
        QVERIFY2(groups.contains(u"local.test"_s) && groups.contains(u"comp.lang.qt"_s),
                 qPrintable(groups.join(u',')));
    }

    void smtpSubmissionSends()
    {
        setConfigBool(Cfg::Online, true);
        setConfigBool(Cfg::KeepSentMail, true);
        const QString recipient = u"wizard-bob@example.net"_s;
        // The mailbox has to exist before the message is sent, since the test reads the delivered
        // message from it.
        QVERIFY(m_exim.addMailbox(recipient));
        Choices choices;
        choices.submission = true;
        choices.host = u"localhost:%1"_s.arg(m_exim.plainPort()); // STARTTLS, as on 587
        choices.login = true;
        choices.user = u"alice"_s;
        choices.password = u"smtp-secret"_s;
        MessageBoxRecorder boxes;
        Account *account = runDriven(5, choices);
        QVERIFY(account);
        // The program is online, yet no question comes: an SMTP account has no folders or groups
        // to list.
        QVERIFY(boxes.noneAsked());
        QCOMPARE(account->type(), int(Account::Smtp));
        // Queued for this account before the transfer starts, which would otherwise find nothing
        // to send. A result above 0 means that the entry was made.
        QVERIFY(OutboxEntry::queue(outgoing("wizard-out", recipient.toLatin1()), account, false)
                > 0);
        account->transfer(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0, 30000);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        // The end of the transfer only means that exim has taken the message; delivery to the
        // mailbox comes after that, so it is waited for separately. On failure the last 2000 bytes
        // of exim's log are shown.
        QVERIFY2(m_exim.waitForMessages(recipient, 1), m_exim.mainLog().right(2000).constData());
        QCOMPARE(subjectOf(m_exim.messages(recipient).constFirst()), QByteArray("wizard-out"));
    }

private:
    // Holds passwords in memory, so these tests need no real keyring and can look at its entries
    // and pending jobs directly.
    MemoryPasswordStore m_keyring;
    DovecotServer m_dovecot;
    EximServer m_exim;
    InnServer m_inn;
};

QUILLOMAR_TEST_MAIN(TestAccountWizard)
#include "tst_AccountWizard.moc"
