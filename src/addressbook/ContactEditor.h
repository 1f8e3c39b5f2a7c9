#pragma once

#include "contacts/ContactDetails.h"
#include "widgets/kQTabDialog.h"

#include <QDate>

class Contact;
class FileEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SampleEdit;
class kQPopupMenu;
struct ContactCard;

// "Contact Properties" of one address-book entry, every field a user may
// set on four pages: "Details", "Personal", "Work" and "Notes". A new entry
// is made by the first Apply (or OK) and edited by every later one; Cancel
// stores nothing that was not applied. The entry and the target folder are
// held by id and looked up at Apply: an entry deleted meanwhile is never
// written into, a deleted folder files the new entry at the root. The
// window deletes itself when closed.
class ContactEditor : public kQTabDialog
{
    Q_OBJECT
public:
    // A new entry from a display name (cut at its last blank into first
    // name and surname), an address and an organisation.
    ContactEditor(const QString &name, const QString &address, const QString &organisation,
                  QWidget *parent);
    // A new entry from an outside source's card.
    ContactEditor(const ContactCard &card, QWidget *parent);
    // The entry (null: a blank new entry filed under folder, null for the
    // root). The entry's own fields are shown, a shared one's included.
    ContactEditor(Contact *contact, Contact *folder, QWidget *parent);

    // The entry edited; null for a new entry before its first Apply and
    // for an entry that has been deleted.
    Contact *contact() const;
    QString firstName() const;
    QString surname() const;
    QString address() const;
    QString organisation() const;

    // The controls, for the windows' tests.
    QComboBox *titleBox() const { return m_title; }
    QLineEdit *field(const QString &objectName) const;
    QCheckBox *listBox() const { return m_listBox; }
    FileEdit *listFileField() const { return m_listFile; }
    QCheckBox *overrideBox() const { return m_override; }
    QCheckBox *signBox() const { return m_sign; }
    QCheckBox *encryptBox() const { return m_encrypt; }
    QCheckBox *receiptsBox() const { return m_receipts; }
    SampleEdit *sampleField() const { return m_sample; }
    QDateEdit *birthDateField() const { return m_birthdate; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QWidget *personalPage() const { return m_personalPage; }
    QWidget *workPage() const { return m_workPage; }
    QGroupBox *sendOptionsGroup() const { return m_sendOptions; }
    QGroupBox *receiveOptionsGroup() const { return m_receiveOptions; }
    // The date of the birth-date control, null for "None".
    QDate birthDate() const;
    void setBirthDate(const QDate &date);

    // Opens a web address from a text a user typed or a card brought:
    // without a scheme it is taken as "http://"; only http and https are
    // opened, anything else is refused with an information box.
    static bool openWebAddress(const QString &text, QWidget *parent);

private slots:
    void slotSelectCharacterSet();
    void slotApplyButtonPressed();
    void slotDistListClicked();
    void slotSendMailHome();
    void slotSendMailWork();
    void slotLaunchURLHome();
    void slotLaunchURLWork();
    void slotOverrideSendToggled();

private:
    struct Block
    {
        QLineEdit *fields[12] = {};
    };
    void build(bool newEntry);
    QWidget *buildBlockPage(Block &block, const QString &prefix, bool personal);
    void fillBlock(Block &block, const ContactDetails &details);
    ContactDetails readBlock(const Block &block) const;
    void sendTo(const QLineEdit *field);
    void launch(const QLineEdit *field);
    void setName(const QString &name);

    quint32 m_contactId = 0;
    quint32 m_folderId = 0;
    kQPopupMenu *m_charsetMenu = nullptr;

    QComboBox *m_title = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_surname = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_alias = nullptr;
    QLineEdit *m_org = nullptr;
    QCheckBox *m_listBox = nullptr;
    FileEdit *m_listFile = nullptr;
    QWidget *m_listFileRow = nullptr;
    QGroupBox *m_sendOptions = nullptr;
    QGroupBox *m_receiveOptions = nullptr;
    QCheckBox *m_override = nullptr;
    QCheckBox *m_sign = nullptr;
    QCheckBox *m_encrypt = nullptr;
    QCheckBox *m_receipts = nullptr;
    QWidget *m_charsetRow = nullptr;
    QLineEdit *m_charset = nullptr;
    SampleEdit *m_sample = nullptr;
    QWidget *m_personalPage = nullptr;
    QWidget *m_workPage = nullptr;
    Block m_home;
    Block m_work;
    QDateEdit *m_birthdate = nullptr;
    QLineEdit *m_jobtitle = nullptr;
    QLineEdit *m_department = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

// Opens a contact editor on each card of a vCard file's or attachment's
// bytes, every one a new entry once applied; a text without a card opens
// nothing. The viewer's vCard attachments come here.
void openVCardAsNewContacts(const QByteArray &bytes, QWidget *parent);
