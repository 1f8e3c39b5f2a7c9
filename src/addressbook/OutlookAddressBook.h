#pragma once

#include "addressbook/AddressBookImporter.h"

#include <QHash>

#include <memory>

class OutlookItems;
class OutlookSession;

// "Import Contacts" filled from Outlook's default contacts folder, read
// through an Outlook session (by default an Outlook data file the user
// picks) while the dialog is built. Every contact is listed, those without
// an e-mail address too. At most one exists; after a failure only the
// warning "Unable to connect to Outlook" is seen.
class OutlookAddressBook : public AddressBookImporter
{
    Q_OBJECT
public:
    explicit OutlookAddressBook(QWidget *parent);
    ~OutlookAddressBook() override;

    // The open importer, or null.
    static OutlookAddressBook *instance();
    // The card of one Outlook contact.
    static ContactCard cardFromContact(const QHash<QString, QString> &contact);

    bool isConnected() const { return connected; }

private:
    // Logged on while reading; null once logged off.
    std::unique_ptr<OutlookSession> session;
    // The contacts folder's items, owned by the session.
    OutlookItems *items = nullptr;
    // Every contact was read.
    bool connected = false;
};
