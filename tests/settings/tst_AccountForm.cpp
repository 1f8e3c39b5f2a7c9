// The account form's port field: it follows the type and "Encrypt the
// connection" only while it holds the default the form filled in; a port
// the user typed stays.

#include "accounts/Account.h"
#include "app/Config.h"
#include "settings/AccountForm.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

// Two data-driven tests that drive the form through its widgets. The first builds an AccountForm
// directly and reads the port field after each step; the second runs the whole wizard and checks
// the port and flags of the Account it returns. Config and store are set up once and shared by all
// rows.
class TestAccountForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
    }

    // Runs after each data row, so the account a wizard row got back, which that test does not
    // delete itself, is not carried into the next row.
    void cleanup() { Account::clearAll(); }

    void portFollowsOnlyDefaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("accountPort"); // 0: the wizard, no account
        QTest::addColumn<int>("typedPort"); // 0: nothing typed
        QTest::addColumn<int>("changedType"); // 0: the type stays
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<int>("expected");
        // Rows that do not encrypt never click the box, so here they repeat the expected port.
        QTest::addColumn<int>("afterUntick"); // the tick taken back again

        // Starts at 110, the tick makes it 995, and the second click brings back 110.
        QTest::newRow("wizard POP3, default port follows encryption")
                << int(Account::Pop3) << 0 << 0 << 0 << true << 995 << 110;
        QTest::newRow("wizard IMAP, default port follows encryption")
                << int(Account::OfflineImap) << 0 << 0 << 0 << true << 993 << 143;
        QTest::newRow("wizard POP3, typed port stays when encrypting")
                << int(Account::Pop3) << 0 << 2110 << 0 << true << 2110 << 2110;
        QTest::newRow("wizard SMTP, submission port stays when encrypting")
                << int(Account::Smtp) << 0 << 587 << 0 << true << 587 << 587;
        QTest::newRow("wizard, default port follows the type")
                << int(Account::Pop3) << 0 << 0 << int(Account::Nntp) << false << 119 << 119;
        QTest::newRow("wizard, typed port stays when the type changes")
                << int(Account::Pop3) << 0 << 2110 << int(Account::Nntp) << false << 2110 << 2110;
        // A stored port counts as a default when it equals the type's own: 119 moves to 563 here,
        // while 1119 in the next row stays.
        QTest::newRow("editor, default port follows encryption")
                << int(Account::Nntp) << 119 << 0 << 0 << true << 563 << 119;
        QTest::newRow("editor, own port stays when encrypting")
                << int(Account::Nntp) << 1119 << 0 << 0 << true << 1119 << 1119;
    }

    void portFollowsOnlyDefaults()
    {
        QFETCH(int, type);
        QFETCH(int, accountPort);
        QFETCH(int, typedPort);
        QFETCH(int, changedType);
        QFETCH(bool, encrypt);
        QFETCH(int, expected);
        QFETCH(int, afterUntick);

        // Stays null for the wizard rows. Declared before the form so that it is destroyed after
        // it, as the form is given the raw pointer.
        std::unique_ptr<Account> account;
        if (accountPort != 0) {
            account = std::make_unique<Account>(0, type);
            // The port has to be set before the form is built, because the field is checked right
            // after construction.
            account->setPort(accountPort);
        }
        AccountForm form(account.get(), type, nullptr);
        QCOMPARE(form.portField()->value(),
                 accountPort != 0 ? accountPort : Account::defaultPort(type, false, false, false));
        if (typedPort != 0) {
            // Without the selection the typed digits would be added to the port already shown
            // instead of replacing it.
            form.portField()->selectAll();
            QTest::keyClicks(form.portField(), QString::number(typedPort));
            QCOMPARE(form.portField()->value(), typedPort);
        }
        if (changedType != 0)
            form.typeBox()->setCurrentIndex(form.typeBox()->findData(changedType));
        if (encrypt)
            form.encryptBox()->click();
        QCOMPARE(form.portField()->value(), expected);

        // A click toggles, so this second one clears the tick; both steps rely on the box starting
        // unticked.
        if (encrypt)
            form.encryptBox()->click();
        QCOMPARE(form.portField()->value(), afterUntick);
    }

    // What the wizard makes of the encryption: TLS from the first byte on
    // the port kept for it (and always for POP3), STARTTLS on any other.
    void wizardEncryptionKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("typedPort"); // 0: the default the form fills in
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("atConnect");

        QTest::newRow("IMAP on 993") << int(Account::OfflineImap) << 0 << 993 << true;
        QTest::newRow("IMAP on its own port") << int(Account::OfflineImap) << 1143 << 1143
                                              << false;
        QTest::newRow("news on 563") << int(Account::Nntp) << 0 << 563 << true;
        QTest::newRow("SMTP on 465") << int(Account::Smtp) << 0 << 465 << true;
        QTest::newRow("SMTP on 587") << int(Account::Smtp) << 587 << 587 << false;
        QTest::newRow("POP3 on its own port") << int(Account::Pop3) << 1995 << 1995 << true;
    }

    void wizardEncryptionKind()
    {
        QFETCH(int, type);
        QFETCH(int, typedPort);
        QFETCH(int, port);
        QFETCH(bool, atConnect);

        bool filled = false;
        // Queued before the wizard starts, since runAccountWizard() returns only once the form is
        // closed; the lambda runs inside that call, so its references to locals are still valid.
        QTimer::singleShot(0, this, [&] {
            auto *form = qobject_cast<AccountForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            // Set before the tick, so the row shows whether encrypting leaves the port alone. With
            // 0 the tick itself moves the default, for IMAP from 143 to 993.
            if (typedPort != 0)
                form->portField()->setValue(typedPort);
            form->encryptBox()->click();
            filled = true;
            form->accept();
        });
        Account *account = runAccountWizard(type, nullptr);
        // Fails first if the lambda never reached the form, which keeps that case apart from a
        // wizard that returned no account.
        QVERIFY(filled);
        QVERIFY(account);
        QCOMPARE(account->port(), port);
        // Both kinds carry Encrypt; only EncryptAtConnect tells them apart, so SMTP on 587 has the
        // first flag without the second.
        QVERIFY(account->hasFlag(Account::Encrypt));
        QCOMPARE(account->hasFlag(Account::EncryptAtConnect), atConnect);
    }

private:
    MemoryPasswordStore m_keyring;
};

QUILLOMAR_TEST_MAIN(TestAccountForm)
#include "tst_AccountForm.moc"
