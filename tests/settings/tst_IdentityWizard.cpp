/*
 * Plays the identity wizard page by page, to its end or to a cancel, and checks the identity that
 * comes out. runIdentityWizard() returns only when the dialog is closed, so a test first hands
 * whenModal() a function that works the pages, and then looks at the result: the new identity, or
 * null after reject(). runWith() does this for a straight run; tests that go back, stop at a page
 * or take pictures bring their own function. A finished run leaves its identity in the global
 * list, and cleanup() empties that so the next test starts without a primary.
 */
#include "accounts/Identity.h"
#include "app/Config.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/identities/IdentityWizard.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Looks at the page shown now, so call it again after each next() or back(). It is null on a page
// without a line edit.
QLineEdit *pageField(QWizard *wizard)
{
    return wizard->currentPage()->findChild<QLineEdit *>();
}

// Reads the button's state instead of calling next(), so a test can ask without leaving the page.
bool canGoOn(QWizard *wizard)
{
    return wizard->button(QWizard::NextButton)->isEnabled();
}

// Goes by page id, not by the current page, so it works while another page is showing;
// signatureEditorFollowsItsBox() uses it from the start page.
QPlainTextEdit *signatureEditor(QWizard *wizard)
{
    return wizard->page(IdentityWizard::SignaturePage)->findChild<QPlainTextEdit *>();
}

// What the user does on the pages of one run.
struct Answers
{
    QString name; // typed over what the name page starts with
    // Goes in as key presses, so the field may refuse some of the characters.
    QString address;
    QString organisation;
    // The box starts unticked, and true means one click on it.
    bool useSignature = false;
    // Replaces the suggested signature when not null.
    QString signature;
    // Using 0 for "finish" works only as long as no page has the id 0.
    int cancelAt = 0; // the page whose Cancel ends the run; 0: finish
};

// Runs the wizard and plays the answers; what it returns.
Identity *runWith(const Answers &answers, QStringList *summary = nullptr)
{
    // The answers are copied into the function, which runs later, inside runIdentityWizard(). The
    // summary is only pointed to, so the caller's list has to outlive the run.
    whenModal([answers, summary](QWidget *widget) {
        auto *wizard = qobject_cast<IdentityWizard *>(widget);
        QVERIFY(wizard);
        // Called on arriving at each page; false means the wizard is already closed and the
        // function must return. It calls qCompare() directly because QCOMPARE returns without a
        // value on failure, which a lambda returning bool can't do.
        auto step = [&](int page) {
            if (!QTest::qCompare(wizard->currentId(), page, "currentId", "page", __FILE__,
                                 __LINE__)
                || answers.cancelAt == page) {
                // Also taken when the page is the wrong one: with the dialog left open,
                // runIdentityWizard() would never return and the test would hang.
                wizard->reject();
                return false;
            }
            return true;
        };
        if (!step(IdentityWizard::StartPage))
            return;
        wizard->next();
        if (!step(IdentityWizard::RealNamePage))
            return;
        // From the second run on, the field starts with the primary identity's name, and the typed
        // text would be added to it.
        pageField(wizard)->clear();
        QTest::keyClicks(pageField(wizard), answers.name);
        wizard->next();
        if (!step(IdentityWizard::EmailAddressPage))
            return;
        QTest::keyClicks(pageField(wizard), answers.address);
        wizard->next();
        if (!step(IdentityWizard::OrganisationPage))
            return;
        QTest::keyClicks(pageField(wizard), answers.organisation);
        wizard->next();
        if (!step(IdentityWizard::SignaturePage))
            return;
        if (answers.useSignature)
            wizard->currentPage()->findChild<QCheckBox *>()->click();
        // Tests for null, not for empty: an empty text is a real answer and wipes the suggestion.
        if (!answers.signature.isNull())
            signatureEditor(wizard)->setPlainText(answers.signature);
        wizard->next();
        if (!step(IdentityWizard::FinishPage))
            return;
        // Collects all the labels, captions as well as values, so callers look for a text with
        // contains() and don't rely on positions.
        if (summary) {
            for (QLabel *label : wizard->currentPage()->findChildren<QLabel *>())
                summary->append(label->text());
        }
        wizard->button(QWizard::FinishButton)->click();
    });
    return runIdentityWizard(nullptr);
}

} // namespace

class TestIdentityWizard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig());
        installAccountDialogs();
    }

    void cleanup()
    {
        // A test that failed before its wizard opened leaves its function waiting; the next dialog
        // would get it.
        dropPendingModalActions();
        // Ids start again at 1 after clearAll: files left on disk would
        // belong to the next test's identities.
        for (Identity *identity : Identity::identities()) {
            for (const QString &name : identity->signatureNames())
                (void)identity->deleteSignature(name);
            QFile::remove(identity->taglinesFile());
        }
        // With no identity left, the next test's first run makes a primary again, as finishing()
        // expects.
        Identity::clearAll();
    }

    void finishing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("organisation");
        QTest::addColumn<bool>("useSignature");
        QTest::addColumn<QString>("signature"); // null: the suggestion kept
        QTest::addColumn<QString>("stored"); // the "Default" file; null: none

        // The suggestion is the name and the organisation, one line each: "Ann Example" and
        // "Example Ltd" give "Ann Example\nExample Ltd\n".
        QTest::newRow("suggested signature kept")
                << u"Ann Example"_s << u"Example Ltd"_s << true << QString()
                << u"Ann Example\nExample Ltd\n"_s;
        // A blank organisation adds no empty line.
        QTest::newRow("name only suggests one line")
                << u"Ann Example"_s << QString() << true << QString() << u"Ann Example\n"_s;
        // The text is entered without a final newline and stored with one.
        QTest::newRow("signature edited")
                << u"Ann"_s << QString() << true << u"-- \nAnn, at home"_s
                << u"-- \nAnn, at home\n"_s;
        QTest::newRow("unticked: text is not written")
                << u"Ann"_s << u"Org"_s << false << QString() << QString();
        QTest::newRow("ticked but emptied: nothing written")
                << u"Ann"_s << u"Org"_s << true << u""_s << QString();
        // The name page invites leaving the name blank.
        QTest::newRow("empty name") << QString() << QString() << true << QString() << QString();
    }

    void finishing()
    {
        QFETCH(QString, name);
        QFETCH(QString, organisation);
        QFETCH(bool, useSignature);
        QFETCH(QString, signature);
        QFETCH(QString, stored);
        Answers answers{name, u"ann@example.org"_s, organisation, useSignature, signature, 0};
        QStringList summary;
        Identity *identity = runWith(answers, &summary);
        QVERIFY(identity);
        // Exactly one identity exists, and it is the one the wizard returned.
        QCOMPARE(Identity::identities(), QList<Identity *>{identity});
        QCOMPARE(identity->name(), name);
        QCOMPARE(identity->address(), u"ann@example.org"_s);
        QCOMPARE(identity->organisation(), organisation);
        QVERIFY(identity->id() > 0);
        // The first identity is the primary one.
        QVERIFY(identity->isPrimary());
        // The identity's own mark and the global lookup have to agree.
        QCOMPARE(Identity::primary(), identity);
        // The summary repeats the state of the box, not whether a file was written: the row that
        // is ticked but emptied still expects "Yes".
        QVERIFY(summary.contains(useSignature ? u"Yes"_s : u"No"_s));
        QVERIFY(summary.contains(u"ann@example.org"_s));
        // No signature is stored when the box is unticked, when the text was emptied, or when
        // there is neither name nor organisation to suggest one from.
        if (stored.isNull()) {
            QCOMPARE(identity->signatureNames(), QStringList());
            QCOMPARE(identity->defaultSignature(), QString());
        } else {
            QCOMPARE(identity->signatureNames(), QStringList{u"Default"_s});
            QCOMPARE(identity->defaultSignature(), u"Default"_s);
            QCOMPARE(identity->signature(), stored);
        }
        // The nameless identity is its bare address.
        if (name.isEmpty())
            QCOMPARE(identity->fromAddress(), u"ann@example.org"_s);
    }

    void cancellingCreatesNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("introduction") << int(IdentityWizard::StartPage);
        QTest::newRow("name") << int(IdentityWizard::RealNamePage);
        QTest::newRow("address") << int(IdentityWizard::EmailAddressPage);
        QTest::newRow("organisation") << int(IdentityWizard::OrganisationPage);
        QTest::newRow("signature") << int(IdentityWizard::SignaturePage);
        QTest::newRow("summary") << int(IdentityWizard::FinishPage);
    }

    void cancellingCreatesNothing()
    {
        QFETCH(int, page);
        // All the answers are good ones, so only the cancel can be the reason that nothing is
        // created. The last row cancels on the summary page: until Finish is clicked, no identity
        // exists.
        Answers answers{u"Ann"_s, u"ann@example.org"_s, u"Org"_s, true, QString(), page};
        QCOMPARE(runWith(answers), nullptr);
        QVERIFY(Identity::identities().isEmpty());
    }

    void addressPageLetsOnlyAnAddressOn_data()
    {
        QTest::addColumn<QString>("typed");
        // Differs from what is typed where the field swallows a character.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("next");
        QTest::newRow("empty") << QString() << QString() << false;
        QTest::newRow("local part only") << u"ann"_s << u"ann"_s << false;
        QTest::newRow("one-label domain") << u"ann@localhost"_s << u"ann@localhost"_s << false;
        QTest::newRow("two labels") << u"ann@example.org"_s << u"ann@example.org"_s << true;
        QTest::newRow("bracketed dotted quad")
                << u"ann@[192.0.2.1]"_s << u"ann@[192.0.2.1]"_s << true;
        QTest::newRow("a blank cannot be typed")
                << u"ann @example.org"_s << u"ann@example.org"_s << true;
    }

    void addressPageLetsOnlyAnAddressOn()
    {
        QFETCH(QString, typed);
        // Set after the last check inside the dialog. A run in which the function never started,
        // or stopped midway, can't pass unnoticed.
        bool checked = false;
        whenModal([&](QWidget *widget) {
            auto *wizard = static_cast<QWizard *>(widget);
            // Two steps lead from the start page over the name page, which lets a blank name
            // through, to the address page.
            wizard->next();
            wizard->next();
            QCOMPARE(wizard->currentId(), int(IdentityWizard::EmailAddressPage));
            QVERIFY(!canGoOn(wizard));
            // Real key presses, because setText() on a line edit bypasses its validator and would
            // let the blank in.
            QTest::keyClicks(pageField(wizard), typed);
            QTEST(pageField(wizard)->text(), "shown");
            QTEST(canGoOn(wizard), "next");
            checked = true;
            wizard->reject();
        });
        QCOMPARE(runIdentityWizard(nullptr), nullptr);
        QVERIFY(checked);
    }

    // A later run starts with the primary identity's name and makes no
    // second primary; going back and changing the name keeps the signature
    // suggested before.
    void secondRun()
    {
        // The braces leave organisation and signature null, and the box stays unticked.
        Identity *first = runWith({u"Ann Example"_s, u"ann@example.org"_s, {}, false, {}, 0});
        QVERIFY(first);
        QString startName;
        QString suggestion;
        whenModal([&](QWidget *widget) {
            auto *wizard = static_cast<QWizard *>(widget);
            wizard->next();
            // Copied out here and compared after the run, when the wizard's widgets may be gone.
            startName = pageField(wizard)->text();
            wizard->next();
            QTest::keyClicks(pageField(wizard), u"work@example.org"_s);
            wizard->next();
            // Passes the blank organisation page. Reaching the signature page for the first time
            // fills in the suggestion from the name "Ann Example".
            wizard->next();
            QCOMPARE(wizard->currentId(), int(IdentityWizard::SignaturePage));
            // Three steps back: organisation, address, name.
            wizard->back();
            wizard->back();
            wizard->back();
            pageField(wizard)->setText(u"Someone Else"_s);
            wizard->next();
            // Going back reset the address field: type it again.
            QTest::keyClicks(pageField(wizard), u"work@example.org"_s);
            wizard->next();
            wizard->next();
            suggestion = signatureEditor(wizard)->toPlainText();
            wizard->button(QWizard::NextButton)->click();
            wizard->button(QWizard::FinishButton)->click();
        });
        Identity *second = runIdentityWizard(nullptr);
        QVERIFY(second);
        QCOMPARE(startName, u"Ann Example"_s);
        // Still the old name, although the identity itself is called "Someone Else": the second
        // visit to the page didn't write a new suggestion.
        QCOMPARE(suggestion, u"Ann Example\n"_s);
        QCOMPARE(second->name(), u"Someone Else"_s);
        QVERIFY(first->isPrimary());
        QVERIFY(!second->isPrimary());
        // Without a primary the new identity takes the mark.
        first->setPrimary(false);
        // The first two identities still exist, but neither is primary now; being the first in the
        // list is not what earns the mark.
        Identity *third = runWith({u"T"_s, u"t@example.org"_s, {}, false, {}, 0});
        QVERIFY(third && third->isPrimary());
    }

    // The signature editor is usable only while its box is ticked.
    void signatureEditorFollowsItsBox()
    {
        // The wizard stays on its start page throughout; editor and box are reached through the
        // signature page's id.
        whenModal([](QWidget *widget) {
            auto *wizard = static_cast<QWizard *>(widget);
            QPlainTextEdit *editor = signatureEditor(wizard);
            auto *box = wizard->page(IdentityWizard::SignaturePage)->findChild<QCheckBox *>();
            QVERIFY(!editor->isEnabled());
            box->click();
            QVERIFY(editor->isEnabled());
            box->click();
            QVERIFY(!editor->isEnabled());
            wizard->reject();
        });
        QCOMPARE(runIdentityWizard(nullptr), nullptr);
    }

    void screenshots()
    {
        whenModal([](QWidget *widget) {
            auto *wizard = static_cast<QWizard *>(widget);
            // A set size keeps the pictures alike from one run to the next.
            wizard->resize(640, 480);
            QVERIFY(keepPicture(wizard, u"identity-wizard-start"_s));
            wizard->next();
            QVERIFY(keepPicture(wizard, u"identity-wizard-name"_s));
            wizard->next();
            QTest::keyClicks(pageField(wizard), u"ann@example.org"_s);
            // The organisation page is passed without a picture.
            wizard->next();
            wizard->next();
            // Ticked so that the picture shows the editor enabled.
            wizard->currentPage()->findChild<QCheckBox *>()->click();
            QVERIFY(keepPicture(wizard, u"identity-wizard-signature"_s));
            wizard->next();
            QVERIFY(keepPicture(wizard, u"identity-wizard-finish"_s));
            wizard->reject();
        });
        QCOMPARE(runIdentityWizard(nullptr), nullptr);
    }
};

QUILLOMAR_TEST_MAIN(TestIdentityWizard)
#include "tst_IdentityWizard.moc"
