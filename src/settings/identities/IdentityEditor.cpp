/*
 * Edits one identity in a dialog of four tabs and writes the changes back on apply. The dialog
 * keeps the identity's id, not its pointer, and looks it up again before each change, so an
 * identity removed meanwhile is not touched. The pages fill their controls as they are built;
 * acceptable() vets the input and slotApplyButtonPressed() stores it. Signature and tagline texts
 * also have Save buttons that write at once, and apply writes them only when their edited flags
 * are set. A shared list of open editors lets identityDeleted() close those of a removed identity.
 */
#include "settings/identities/IdentityEditor.h"

#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "folders/GroupEdit.h"
#include "settings/identities/IdentityWizard.h"
#include "store/Group.h"
#include "widgets/OpenFileName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every open editor, so that the removal of an identity closes its own.
QList<IdentityEditor *> &openEditors()
{
    // Built on first use, so the order in which static objects are constructed does not matter.
    // The list does not own the editors: the constructor adds each one and the destructor takes it
    // out.
    static QList<IdentityEditor *> editors;
    return editors;
}

// Where the next import's file dialog starts, shared by every editor for
// the run; empty until the first import.
QString &lastImportDirectory()
{
    static QString directory;
    return directory;
}

// A titled group with a two-column grid and a stretch below it.
QGridLayout *formGroup(const QString &title, QWidget *page, QVBoxLayout *pageLayout)
{
    auto *box = new QGroupBox(title, page);
    auto *outer = new QVBoxLayout(box);
    auto *grid = new QGridLayout;
    // Column 1 holds the controls and takes the spare width, while the captions in column 0 keep
    // their own.
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    outer->addStretch();
    pageLayout->addWidget(box);
    return grid;
}

// A labelled control in the next row of the grid; the label is its buddy.
template <typename Control>
Control *addRow(QGridLayout *grid, const QString &label, Control *control)
{
    // An empty QGridLayout already counts one row, so the first control goes into row 1 and the
    // next into row 2. Row 0 stays empty and takes no height.
    const int row = grid->rowCount();
    auto *caption = new QLabel(label, control->parentWidget());
    caption->setBuddy(control);
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row, 1);
    return control;
}

QLineEdit *lineEdit(QWidget *parent, const QString &text)
{
    auto *edit = new QLineEdit(parent);
    edit->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text so that its beginning
    // is hidden.
    edit->setCursorPosition(0);
    return edit;
}

} // namespace

// The identity pointer is used only while the pages are built. No page or lambda holds on to it;
// whatever runs later goes through identity() and m_id.
IdentityEditor::IdentityEditor(QWidget *parent, Identity *identity)
    : kQTabDialog(parent), m_id(identity->id())
{
    // Closing the dialog also destroys it, which takes it off the list of open editors. Code that
    // calls close() must not count on the editor existing afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Identity Properties"));
    addTab(makeDetailsPage(identity), tr("Details"));
    addTab(makeSignaturesPage(identity), tr("Signatures"));
    addTab(makeTaglinesPage(identity), tr("Taglines"));
    addTab(makeAdvancedPage(identity), tr("Advanced"));
    setCancelButton();
    setApplyButton();
    setAcceptCheck([this] { return acceptable(); });
    connect(this, &kQTabDialog::applyButtonPressed, this,
            &IdentityEditor::slotApplyButtonPressed);
    openEditors().append(this);
}

IdentityEditor::~IdentityEditor()
{
    openEditors().removeAll(this);
}

void IdentityEditor::identityDeleted(const Identity *identity)
{
    // A copy, because an editor that is destroyed removes itself from the shared list, which would
    // upset a loop running over that list.
    const QList<IdentityEditor *> editors = openEditors();
    for (IdentityEditor *editor : editors) {
        // Ids are compared, not pointers, and the loop goes on after a match, so several editors
        // of one identity are all closed.
        if (editor->m_id == identity->id()) {
            // Not applied: the identity is going.
            editor->m_id = 0;
            editor->close();
        }
    }
}

// Gives null once identityDeleted() has zeroed m_id. The result is fetched afresh in each slot and
// tested there; storing it in a member would bring back the stale pointer that the id avoids.
Identity *IdentityEditor::identity() const
{
    return m_id ? Identity::find(m_id) : nullptr;
}

QWidget *IdentityEditor::makeDetailsPage(Identity *identity)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    QGridLayout *details = formGroup(tr("Details"), page, layout);
    m_name = addRow(details, tr("Your &name:"), lineEdit(page, identity->name()));
    m_address = addRow(details, tr("E-mail &address:"), lineEdit(page, identity->address()));
    m_organisation = addRow(details, tr("&Organization:"),
                            lineEdit(page, identity->organisation()));
    m_replyTo = addRow(details, tr("Address for &replies:"), lineEdit(page, identity->replyTo()));

    QGridLayout *folders = formGroup(tr("Folders"), page, layout);
    // Both folder fields share these five types, and each adds its own sent type, so each is given
    // six.
    const QList<int> folderTypes{Group::FolderType,      Group::InboxType,
                                 Group::MailboxType,     Group::ImapFolderType,
                                 Group::ImapMailboxType};
    m_sentMail = addRow(folders, tr("Default sent &mail folder:"),
                        new GroupEdit(true, folderTypes + QList<int>{Group::SentMailType}, page,
                                      false));
    m_sentMail->setGroup(identity->sentMailGroup());
    m_sentNews = addRow(folders, tr("Default sent news &folder:"),
                        new GroupEdit(true, folderTypes + QList<int>{Group::SentNewsType}, page,
                                      false));
    m_sentNews->setGroup(identity->sentNewsGroup());

    m_primary = new QCheckBox(tr("Make this your &default identity"), page);
    layout->addWidget(m_primary);
    // Needs m_primary to exist, and runs again after each apply, when the identity may have just
    // become the primary one.
    updatePrimaryBox(identity);
    layout->addStretch();
    return page;
}

QWidget *IdentityEditor::makeSignaturesPage(Identity *identity)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *defaultRow = new QHBoxLayout;
    m_defaultSignature = new QComboBox(page);
    m_defaultSignature->setEditable(false);
    auto *defaultLabel = new QLabel(tr("De&fault signature:"), page);
    defaultLabel->setBuddy(m_defaultSignature);
    defaultRow->addWidget(defaultLabel);
    defaultRow->addWidget(m_defaultSignature, 1);
    layout->addLayout(defaultRow);

    auto *group = new QGroupBox(tr("Edit Signatures"), page);
    auto *groupLayout = new QVBoxLayout(group);
    auto *nameRow = new QHBoxLayout;
    m_signatureName = new QComboBox(group);
    m_signatureName->setEditable(true);
    // A typed name is a name to save under, not an entry of the list
    // until a file exists.
    m_signatureName->setInsertPolicy(QComboBox::NoInsert);
    auto *nameLabel = new QLabel(tr("Signature &name:"), group);
    nameLabel->setBuddy(m_signatureName);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_signatureName, 1);
    groupLayout->addLayout(nameRow);
    m_signatureText = new QPlainTextEdit(group);
    m_signatureText->setFont(signatureFont());
    groupLayout->addWidget(m_signatureText);
    auto *buttons = new QHBoxLayout;
    auto *remove = new QPushButton(tr("&Delete"), group);
    auto *import = new QPushButton(tr("&Import..."), group);
    auto *save = new QPushButton(tr("&Save"), group);
    buttons->addWidget(remove);
    // The empty label takes the spare width, so Delete stays at the left edge and Import and Save
    // at the right.
    buttons->addWidget(new QLabel(group), 1);
    buttons->addWidget(import);
    buttons->addWidget(save);
    groupLayout->addLayout(buttons);
    layout->addWidget(group, 1);

    m_separator = new QCheckBox(
            tr("Use a standard se&parator between your message and signature"), page);
    m_separator->setChecked(identity->usesSignatureSeparator());
    layout->addWidget(m_separator);

    const QStringList names = identity->signatureNames();
    m_defaultSignature->addItems(names);
    m_signatureName->addItems(names);
    // Without a default the first name is shown, and value(0) gives an empty string when there are
    // no names at all. With names "home" and "work" and no default, both boxes show "home", and an
    // apply then stores "home" as the default.
    const QString shown = !identity->defaultSignature().isEmpty() ? identity->defaultSignature()
                                                                  : names.value(0);
    showDefaultSignature(shown);
    m_signatureName->setEditText(shown);
    setSignatureText(identity->signature(shown));

    connect(save, &QPushButton::clicked, this, &IdentityEditor::slotSaveSig);
    connect(import, &QPushButton::clicked, this, &IdentityEditor::slotImportSig);
    connect(remove, &QPushButton::clicked, this, &IdentityEditor::slotDeleteSig);
    // textActivated comes only from a choice the user makes. Filling the list or setting the edit
    // text in code does not emit it, so refillSignatureLists() cannot replace the text in the
    // editor.
    connect(m_signatureName, &QComboBox::textActivated, this, &IdentityEditor::slotSigSelected);
    // An editable combo box holds the keyboard focus itself and passes keys on to its line edit,
    // so the filter belongs on the combo box.
    m_signatureName->installEventFilter(this);
    // textChanged also fires for setPlainText, so m_settingText tells a loaded text from one the
    // user typed. Only the latter is written on apply.
    connect(m_signatureText, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            m_signatureEdited = true;
    });
    return page;
}

QWidget *IdentityEditor::makeTaglinesPage(Identity *identity)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_tagline = new QCheckBox(tr("Append a &tagline to the end of your messages"), page);
    m_tagline->setChecked(identity->appendsTagline());
    layout->addWidget(m_tagline);
    auto *group = new QGroupBox(tr("Current Taglines"), page);
    auto *groupLayout = new QVBoxLayout(group);
    m_taglines = new QPlainTextEdit(group);
    m_taglines->setFont(signatureFont());
    groupLayout->addWidget(m_taglines);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(tr("&Save"), group);
    buttons->addWidget(new QLabel(group), 1);
    buttons->addWidget(save);
    groupLayout->addLayout(buttons);
    layout->addWidget(group, 1);
    setTaglinesText(identity->taglines());

    connect(save, &QPushButton::clicked, this, &IdentityEditor::slotSaveTags);
    connect(m_taglines, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            m_taglinesEdited = true;
    });
    return page;
}

QWidget *IdentityEditor::makeAdvancedPage(Identity *identity)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    QGridLayout *advanced = formGroup(tr("Advanced Options"), page, layout);
    m_hostName = addRow(advanced, tr("&Host name:"), lineEdit(page, identity->hostName()));
    m_gnupg = addRow(advanced, tr("GnuPG &User ID:"), lineEdit(page, identity->gnupgUserId()));
    layout->addStretch();
    return page;
}

void IdentityEditor::updatePrimaryBox(const Identity *identity)
{
    // The primary identity cannot stop being primary here: another one
    // takes the mark when its own box is ticked, so one always has it.
    m_primary->setChecked(identity->isPrimary());
    m_primary->setEnabled(!identity->isPrimary());
}

// Loads a text without marking it as edited. setPlainText emits textChanged before it returns, so
// the guard has to be up around the call. Every load goes through here; a direct setPlainText
// would make the next apply write a text nobody had changed.
void IdentityEditor::setSignatureText(const QString &text)
{
    m_settingText = true;
    m_signatureText->setPlainText(text);
    m_settingText = false;
    m_signatureEdited = false;
}

// Works as setSignatureText() does and shares its guard, which is enough because the two loads
// never overlap.
void IdentityEditor::setTaglinesText(const QString &text)
{
    m_settingText = true;
    m_taglines->setPlainText(text);
    m_settingText = false;
    m_taglinesEdited = false;
}

// An empty or unlisted name leaves the box with no selection, index -1, since findText returns -1
// when nothing matches. Apply takes that index to mean that the stored default is to be kept.
void IdentityEditor::showDefaultSignature(const QString &name)
{
    m_defaultSignature->setCurrentIndex(name.isEmpty() ? -1 : m_defaultSignature->findText(name));
}

// Rebuilds both lists from the names the identity reports and keeps what the user sees in each
// box. The signature text is left alone.
void IdentityEditor::refillSignatureLists()
{
    Identity *identity = this->identity();
    if (!identity)
        return;
    // Both texts are read before clear() wipes them. They are put back after addItems(), because
    // filling an empty combo box selects its first entry, which would otherwise pass for the
    // user's choice.
    const QString edited = m_signatureName->currentText();
    const QString shown = m_defaultSignature->currentText();
    const QStringList names = identity->signatureNames();
    m_defaultSignature->clear();
    m_defaultSignature->addItems(names);
    m_signatureName->clear();
    m_signatureName->addItems(names);
    m_signatureName->setEditText(edited);
    showDefaultSignature(shown);
}

bool IdentityEditor::isUsableSignatureName(const QString &name)
{
    if (Identity::isValidSignatureName(name))
        return true;
    showInformation(tr("Please enter a signature name. A name cannot be \".\" or \"..\" and "
                       "cannot contain \"/\"."),
                    this);
    return false;
}

// Writes the editor's text under the name in the box, and returns false if the identity is gone,
// the name is refused or the write fails. The lists and the default change only after a successful
// write, so they do not come to name a signature that was not stored.
bool IdentityEditor::saveSignature()
{
    Identity *identity = this->identity();
    const QString name = m_signatureName->currentText();
    if (!identity || !isUsableSignatureName(name))
        return false;
    // A failed write has been reported by the identity.
    if (!identity->writeSignature(name, m_signatureText->toPlainText()))
        return false;
    // The first signature saved while there is no default becomes the default. This is read before
    // setDefaultSignature() changes the answer.
    const bool madeDefault = identity->defaultSignature().isEmpty();
    if (madeDefault)
        (void)identity->setDefaultSignature(name);
    refillSignatureLists();
    // Has to follow the refill: until then a new name is not in the list and findText would not
    // find it.
    if (madeDefault)
        showDefaultSignature(name);
    return true;
}

void IdentityEditor::slotSaveSig()
{
    (void)saveSignature();
}

// Deletes the signature named in the box, then shows the default one in its place. With "home" as
// default, deleting "work" brings back "home" and its text; deleting "home" itself leaves the name
// empty.
void IdentityEditor::slotDeleteSig()
{
    Identity *identity = this->identity();
    if (!identity)
        return;
    const QString name = m_signatureName->currentText();
    // Cleared first because refillSignatureLists() restores whatever name it finds here, which
    // would bring back the deleted one.
    m_signatureName->setEditText(QString());
    if (!name.isEmpty() && identity->defaultSignature() == name)
        (void)identity->setDefaultSignature(QString());
    if (!name.isEmpty() && m_defaultSignature->currentText() == name)
        m_defaultSignature->setCurrentIndex(-1);
    // A missing file is no error; a refused name names no file.
    (void)identity->deleteSignature(name);
    refillSignatureLists();
    m_signatureName->setEditText(identity->defaultSignature());
    setSignatureText(identity->signature());
}

// Reached both by picking an entry and by pressing Enter on a typed name. With "home" and "work"
// listed, "work" replaces the text in the editor, including unsaved edits, whereas a new "travel"
// changes only the name.
void IdentityEditor::slotSigSelected(const QString &name)
{
    Identity *identity = this->identity();
    if (!identity)
        return;
    m_signatureName->setEditText(name);
    // A new name keeps the text in the editor: it is what the user is
    // about to save under that name.
    if (identity->signatureNames().contains(name))
        setSignatureText(identity->signature(name));
}

bool IdentityEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_signatureName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            slotSigSelected(m_signatureName->currentText());
            // Returning true ends the key press here, so that Enter confirms the name and does not
            // go on to the combo box or the dialog.
            return true;
        }
    }
    return kQTabDialog::eventFilter(watched, event);
}

void IdentityEditor::slotImportSig()
{
    // A reference to the shared value, so the assignments below also set the starting directory
    // for the next import from any editor. A cancelled file dialog leaves it unchanged apart from
    // the first default.
    QString &directory = lastImportDirectory();
    if (directory.isEmpty())
        directory = defaultDirectory();
    const QString path = getOpenFileName(directory, tr("Text Files (*.txt);;All Files (*.*)"),
                                         this, nullptr, tr("Open"));
    if (path.isEmpty())
        return;
    directory = directoryPart(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(tr("Unable to read file"), this);
        return;
    }
    QString text = QString::fromUtf8(file.readAll());
    // Pairs go before lone carriage returns: in the other order "a\r\nb" would turn into "a\n\nb",
    // with an extra blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setSignatureText(text);
}

void IdentityEditor::slotSaveTags()
{
    if (Identity *identity = this->identity())
        (void)identity->writeTaglines(m_taglines->toPlainText());
}

// Decides whether the input may be applied, and tells the user why when it may not. If the
// identity is gone there is nothing left to edit, so the dialog closes itself.
bool IdentityEditor::acceptable()
{
    if (!identity()) {
        close();
        return false;
    }
    if (!Identity::isValidFromAddress(m_name->text(), m_address->text())) {
        showInformation(tr("Your name and/or e-mail address is invalid"), this);
        m_name->setFocus();
        return false;
    }
    // Edited signature text is saved on apply: it needs a name to go under.
    if (m_signatureEdited && !isUsableSignatureName(m_signatureName->currentText()))
        return false;
    return true;
}

// Stores the input of all four tabs. The result of saveSignature() is ignored, so a failed
// signature write does not hold back the other fields.
void IdentityEditor::slotApplyButtonPressed()
{
    Identity *identity = this->identity();
    if (!identity)
        return;
    // Comes before the default signature is stored below, because the save may add the name to
    // that box and select it. If "work" is the first signature, it is already selected there when
    // the default is set.
    if (m_signatureEdited)
        (void)saveSignature();
    if (m_taglinesEdited)
        (void)identity->writeTaglines(m_taglines->toPlainText());
    // Texts are stored as typed.
    identity->setName(m_name->text());
    identity->setAddress(m_address->text());
    identity->setOrganisation(m_organisation->text());
    identity->setReplyTo(m_replyTo->text());
    identity->setHostName(m_hostName->text());
    identity->setSentMailGroup(m_sentMail->group());
    identity->setGnupgUserId(m_gnupg->text());
    identity->setSentNewsGroup(m_sentNews->group());
    // Only a box the user could tick moves the mark; a box disabled when
    // this one was primary never takes it back from a later primary.
    if (m_primary->isEnabled() && m_primary->isChecked())
        identity->setPrimary(true);
    // Refreshed at once, so that an editor whose identity has just become primary shows the box
    // ticked and disabled, and a second apply does not set the mark again.
    updatePrimaryBox(identity);
    // An entry that names no listed file leaves the default as it is.
    if (m_defaultSignature->currentIndex() >= 0)
        (void)identity->setDefaultSignature(m_defaultSignature->currentText());
    identity->setUseSignatureSeparator(m_separator->isChecked());
    identity->setAppendTagline(m_tagline->isChecked());
    // What the user confirmed is on the disk now, not at the next periodic
    // save a crash could forestall.
    (void)Identity::saveAll();
}
