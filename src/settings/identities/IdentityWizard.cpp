/*
 * Collects the details of a new identity page by page and creates it only after the wizard has
 * closed. Most values travel as QWizard fields that the page constructors register; the signature
 * text is handed to the wizard by setSignatureText when its page is left forward. The signature
 * and finish pages fill themselves from those fields in initializePage, so they depend on the
 * pages before them. runIdentityWizard copies all values out, deletes the wizard and then builds
 * the identity, its primary mark and its default signature.
 */
#include "settings/identities/IdentityWizard.h"

#include "accounts/Identity.h"
#include "message/AddressList.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The page's title and its explanation above whatever the page adds.
QVBoxLayout *explainedPage(QWizardPage *page, const QString &title, const QString &text)
{
    page->setTitle(title);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(text, page);
    label->setWordWrap(true);
    // The explanations are written with paragraph tags, so the format is set instead of being
    // guessed from the text.
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
    return layout;
}

// A form page's one field: its label beside it, an example below it.
QLineEdit *formField(QWizardPage *page, QVBoxLayout *layout, const QString &label,
                     const QString &hint)
{
    auto *grid = new QGridLayout;
    auto *edit = new QLineEdit(page);
    auto *caption = new QLabel(label, page);
    // The buddy lets the caption's shortcut, such as the m in "Na&me:", move the focus to the
    // field.
    caption->setBuddy(edit);
    grid->addWidget(caption, 0, 0);
    grid->addWidget(edit, 0, 1);
    // An empty cell under the caption, so that the example lines up with the field.
    grid->addWidget(new QLabel(page), 1, 0);
    auto *example = new QLabel(hint, page);
    example->setTextFormat(Qt::PlainText);
    grid->addWidget(example, 1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    return edit;
}

} // namespace

QFont signatureFont()
{
    QFont font(QStringLiteral("Courier"), 9);
    // Where Courier is not installed, the hint steers the font matching towards another typewriter
    // face.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

IdentityWizard::IdentityWizard(QWidget *parent) : QWizard(parent)
{
    setWindowTitle(tr("New Identity Wizard"));
    // No page overrides nextId, so QWizard walks the ids in ascending order, from StartPage (1) to
    // FinishPage (6). A new page's place in the sequence is therefore set by its position in
    // PageId.
    setPage(StartPage, new IdentityWizardStartPage(this));
    setPage(RealNamePage, new IdentityWizardRealNamePage(this));
    setPage(EmailAddressPage, new IdentityWizardEmailAddressPage(this));
    setPage(OrganisationPage, new IdentityWizardOrganisationPage(this));
    setPage(SignaturePage, new IdentityWizardSignaturePage(this));
    setPage(FinishPage, new IdentityWizardFinishPage(this));
    setStartId(StartPage);
}

void IdentityWizard::accept()
{
    // Builds nothing here: this ends exec() with Accepted, and runIdentityWizard acts on that
    // result.
    QDialog::accept();
}

IdentityWizardStartPage::IdentityWizardStartPage(QWidget *parent) : QWizardPage(parent)
{
    explainedPage(
            this, tr("Introduction"),
            tr("<p>An identity is a collection of information about you containing details such "
               "as your name and e-mail address.  This information is included in each of the "
               "messages that you send and therefore acts as a means for others to identify "
               "your messages.</p><p>If you wish, you may define multiple identities, such as "
               "one for personal messages and another for work related correspondence, so that "
               "different types of messages can be kept separate.  If you wish to create "
               "additional identities, then you may do so by rerunning this wizard.</p>"));
}

IdentityWizardRealNamePage::IdentityWizardRealNamePage(QWidget *parent) : QWizardPage(parent)
{
    QVBoxLayout *layout = explainedPage(
            this, tr("Your Name"),
            tr("<p>The name you enter here will appear as the sender in all messages sent by "
               "you while this identity is selected.</p><p>If you wish only your e-mail address "
               "to be shown to recipients, you should leave this field blank.</p><br>"));
    QLineEdit *name = formField(this, layout, tr("Na&me:"),
                                tr("For example: ") + tr("Maren Holloway"));
    // A further identity is most often the same person's.
    if (const Identity *primary = Identity::primary())
        name->setText(primary->name());
    // Registered after the prefill, because QWizard takes the text present at registration as the
    // field's initial value and restores it when the user goes back from this page.
    registerField(QStringLiteral("realname"), name);
}

IdentityWizardEmailAddressPage::IdentityWizardEmailAddressPage(QWidget *parent)
    : QWizardPage(parent)
{
    QVBoxLayout *layout = explainedPage(
            this, tr("Your E-mail Address"),
            tr("<p>If you only have one e-mail address then you should enter it here. Otherwise "
               "you may choose which of your e-mail addresses is displayed to recipients of any "
               "messages sent while this identity is selected.</p><p>Note that all replies to "
               "messages sent by this identity will be sent to the address you specify "
               "here.</p><br>"));
    QLineEdit *address = formField(this, layout, tr("E-mail &address:"),
                                   tr("For example: ") + tr("maren.holloway@example.com"));
    // Whole-text matches only; a keystroke that can no longer grow into an
    // address (a blank) is refused.
    address->setValidator(new QRegularExpressionValidator(addressSpecRegExp(), address));
    // The star marks the field as mandatory and is not part of its name, which is read as
    // "emailaddress". For a mandatory line edit QWizard also asks the validator, so a half-typed
    // address keeps Next off.
    registerField(QStringLiteral("emailaddress*"), address);
}

IdentityWizardOrganisationPage::IdentityWizardOrganisationPage(QWidget *parent)
    : QWizardPage(parent)
{
    QVBoxLayout *layout = explainedPage(
            this, tr("Your Organisation"),
            tr("<p>Your organisation will usually be the name of the organisation you work for "
               "or have some affiliation with.  However, this setting is optional and you can "
               "enter anything you like.</p><p>If you do not wish to specify an organisation "
               "name then you should leave this field blank.</p><br>"));
    QLineEdit *organisation = formField(this, layout, tr("&Organisation:"),
                                        tr("For example: ") + tr("Holloway Instruments Ltd"));
    registerField(QStringLiteral("organisation"), organisation);
}

IdentityWizardSignaturePage::IdentityWizardSignaturePage(IdentityWizard *wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    QVBoxLayout *layout = explainedPage(
            this, tr("Your Signature"),
            tr("<p>A signature is a piece of text that is automatically appended to each message "
               "you send.  Usually it contains your name and contact details but you can enter "
               "anything you like.</p><p>If you want to set up a signature then tick the option "
               "below and edit the suggested signature to suit your requirements.</p><br>"));
    m_use = new QCheckBox(
            tr("I want to &append the following signature to each message I send"), this);
    layout->addWidget(m_use);
    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(signatureFont());
    // Matches the unticked box: toggled fires only on a change, so the starting state has to be
    // set by hand.
    m_editor->setEnabled(false);
    layout->addWidget(m_editor);
    connect(m_use, &QCheckBox::toggled, m_editor, &QWidget::setEnabled);
    // Only the tick is a field. Going back from this page resets it to unticked, while the
    // editor's text, not being a field, survives.
    registerField(QStringLiteral("usesig"), m_use);
}

void IdentityWizardSignaturePage::initializePage()
{
    // Text the user wrote or kept earlier stays.
    if (!m_editor->toPlainText().isEmpty())
        return;
    // Empty values add no line: the name "Maren Holloway" without an organisation gives that name
    // and a line break. With both empty the editor stays empty, and the next forward visit tries
    // again.
    QString suggestion;
    for (const char *name : {"realname", "organisation"}) {
        const QString value = field(QLatin1String(name)).toString();
        if (!value.isEmpty())
            suggestion += value + QLatin1Char('\n');
    }
    m_editor->setPlainText(suggestion);
}

bool IdentityWizardSignaturePage::validatePage()
{
    // Stored whether or not the box is ticked; runIdentityWizard looks at "usesig" before it uses
    // the text.
    m_wizard->setSignatureText(m_editor->toPlainText());
    return true;
}

IdentityWizardFinishPage::IdentityWizardFinishPage(QWidget *parent) : QWizardPage(parent)
{
    QVBoxLayout *layout = explainedPage(
            this, tr("Finish"),
            tr("<p>You have now entered the main details for this identity which are summarised "
               "below.  If you wish to make any changes you may go back to the previous pages "
               "of this wizard.  Otherwise, you may now proceed to the identity editor which "
               "will allow you to create the identity using the details you have entered, and "
               "optionally enter further details.</p><br>"));
    auto *grid = new QGridLayout;
    const QString captions[4] = {tr("Name:"), tr("E-mail address:"), tr("Organisation:"),
                                 tr("Append signature:")};
    // The row numbers are shared with initializePage, which fills m_values by the same indexes; a
    // change of order here has to be made there too.
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(captions[row], this), row, 0);
        m_values[row] = new QLabel(this);
        // The user's own texts, never markup.
        m_values[row]->setTextFormat(Qt::PlainText);
        grid->addWidget(m_values[row], row, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch();
}

// Runs at each forward entry, so values changed after going back appear in the summary.
void IdentityWizardFinishPage::initializePage()
{
    m_values[0]->setText(field(QStringLiteral("realname")).toString());
    m_values[1]->setText(field(QStringLiteral("emailaddress")).toString());
    m_values[2]->setText(field(QStringLiteral("organisation")).toString());
    m_values[3]->setText(field(QStringLiteral("usesig")).toBool() ? tr("Yes") : tr("No"));
}

Identity *runIdentityWizard(QWidget *parent)
{
    // On the heap behind a guard: a parent deleted while the wizard runs
    // takes the wizard with it.
    QPointer<IdentityWizard> wizard = new IdentityWizard(parent);
    const int result = wizard->exec();
    if (!wizard)
        return nullptr;
    // Everything is copied out before the wizard is deleted, since the fields go with its pages.
    // After a cancel the copies are simply dropped.
    const QString name = wizard->field(QStringLiteral("realname")).toString();
    const QString address = wizard->field(QStringLiteral("emailaddress")).toString();
    const QString organisation = wizard->field(QStringLiteral("organisation")).toString();
    // An unticked box gives an empty text, which below means that no signature is written.
    const QString signature = wizard->field(QStringLiteral("usesig")).toBool()
            ? wizard->signatureText()
            : QString();
    delete wizard.data();
    if (result != QDialog::Accepted)
        return nullptr;

    // As typed: an empty name is an identity shown by its address alone.
    auto *identity = new Identity(name, address, organisation, QString(), QString(), 0, 0, 0,
                                  QString(), QString(), 0);
    // Without a primary identity, as after the first run, the new one takes that role; otherwise
    // the present primary keeps it.
    if (!Identity::primary())
        identity->setPrimary(true);
    if (!signature.isEmpty()) {
        // Translated in the wizard's context, because a free function has no tr() of its own. The
        // same string names both the written signature and the default, so the two match.
        const QString signatureName = IdentityWizard::tr("Default");
        // Named the default even when the write failed (the warning said
        // so): a later save under that name fills it in.
        (void)identity->writeSignature(signatureName, signature);
        (void)identity->setDefaultSignature(signatureName);
        // The default was set after the constructor had run, so it is reported as a change of its
        // own.
        Identity::markChanged();
    }
    return identity;
}
