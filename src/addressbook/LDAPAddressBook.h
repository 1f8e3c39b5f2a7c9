#pragma once

#include "addressbook/AddressBookImporter.h"
#include "contacts/LDAPSession.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

// "Import Contacts" with a search form above the list: "Search" binds to
// the directory with the form's values, searches the subtree below the
// root for people (objectClass organizationalPerson) and lists those with
// an e-mail address. The form's values live only as long as the dialog,
// the password included. At most one exists; closing it deletes it and
// abandons a search still running.
class LDAPAddressBook : public AddressBookImporter
{
    Q_OBJECT
public:
    explicit LDAPAddressBook(QWidget *parent);
    ~LDAPAddressBook() override;

    // The open dialog, or null.
    static LDAPAddressBook *instance();

    // The card of one entry found: every mapped attribute's values joined.
    // Directories name the same things differently: "o" stands in for a
    // missing "company" and "street" (OpenLDAP's name) for
    // "streetaddress".
    static ContactCard cardFromEntry(const LDAPEntry &entry);
    // The attributes the search asks for: the mapped ones only.
    static QStringList requestedAttributes();
    // Every person, whatever the form says: typed text never enters it.
    static QString personFilter();

    // The search running, or null.
    LDAPSession *session() const { return m_session; }

private slots:
    void slotSearch();

private:
    void searchFinished(bool ok);

    QLineEdit *serverEdit;
    QLineEdit *portEdit;
    QLineEdit *userEdit;
    QLineEdit *passwordEdit;
    QLineEdit *rootEdit;
    QPushButton *m_searchButton;
    QPointer<LDAPSession> m_session;
};
