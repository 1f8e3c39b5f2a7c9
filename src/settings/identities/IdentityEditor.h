#pragma once

#include "widgets/kQTabDialog.h"

class GroupEdit;
class Identity;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// "Identity Properties": the pages "Details", "Signatures", "Taglines" and
// "Advanced" of one identity. Field edits reach the identity only through
// OK or Apply, which first check the name and address together as a From
// text (an empty name is fine) and, when the signature text was edited,
// its name; a refusal keeps the editor open with every edit. The buttons of
// the signature and taglines pages act on the files at once, and Cancel
// does not undo them.
//
// The editor holds its identity by id and looks it up for every read and
// write: an identity removed while the editor is open closes the editor
// (identityDeleted) and is never reached through it.
class IdentityEditor : public kQTabDialog
{
    Q_OBJECT
public:
    IdentityEditor(QWidget *parent, Identity *identity);
    ~IdentityEditor() override;

    // Closes every editor of the identity, which is being destroyed.
    static void identityDeleted(const Identity *identity);

    // The controls, for tests.
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *addressField() const { return m_address; }
    QLineEdit *organisationField() const { return m_organisation; }
    QLineEdit *replyToField() const { return m_replyTo; }
    QLineEdit *hostNameField() const { return m_hostName; }
    QLineEdit *gnupgField() const { return m_gnupg; }
    QCheckBox *primaryBox() const { return m_primary; }
    QCheckBox *separatorBox() const { return m_separator; }
    QCheckBox *taglineBox() const { return m_tagline; }
    QComboBox *defaultSignatureBox() const { return m_defaultSignature; }
    QComboBox *signatureNameBox() const { return m_signatureName; }
    QPlainTextEdit *signatureEditor() const { return m_signatureText; }
    QPlainTextEdit *taglinesEditor() const { return m_taglines; }
    GroupEdit *sentMailField() const { return m_sentMail; }
    GroupEdit *sentNewsField() const { return m_sentNews; }

public slots:
    void slotSaveSig();
    void slotImportSig();
    void slotSaveTags();
    void slotDeleteSig();
    void slotSigSelected(const QString &name);
    void slotApplyButtonPressed();

protected:
    // Return in "Signature &name:" confirms the name there, never the
    // dialog's default button.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeDetailsPage(Identity *identity);
    QWidget *makeSignaturesPage(Identity *identity);
    QWidget *makeTaglinesPage(Identity *identity);
    QWidget *makeAdvancedPage(Identity *identity);

    // The identity, or null once it is gone.
    Identity *identity() const;
    // OK's and Apply's check; shows its own message.
    bool acceptable();
    // False, after a message, for a name the signature folder refuses.
    bool isUsableSignatureName(const QString &name);
    // Saves the text under the name field's name; false when nothing was
    // written.
    bool saveSignature();
    void refillSignatureLists();
    // Selects the entry with that name; none for an empty or unlisted name.
    void showDefaultSignature(const QString &name);
    // Text the program sets, which does not count as the user's edit.
    void setSignatureText(const QString &text);
    void setTaglinesText(const QString &text);
    void updatePrimaryBox(const Identity *identity);

    int m_id;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_organisation = nullptr;
    QLineEdit *m_replyTo = nullptr;
    GroupEdit *m_sentMail = nullptr;
    GroupEdit *m_sentNews = nullptr;
    QCheckBox *m_primary = nullptr;
    QComboBox *m_defaultSignature = nullptr;
    QComboBox *m_signatureName = nullptr;
    QPlainTextEdit *m_signatureText = nullptr;
    QCheckBox *m_separator = nullptr;
    QCheckBox *m_tagline = nullptr;
    QPlainTextEdit *m_taglines = nullptr;
    QLineEdit *m_hostName = nullptr;
    QLineEdit *m_gnupg = nullptr;
    bool m_settingText = false;
    bool m_signatureEdited = false;
    bool m_taglinesEdited = false;
};
