/*
 * Reads a whole Outlook contacts folder into the import list while the dialog is constructed. The
 * connection supplies a session, the session its items, and a mapping table helps turn each
 * contact into a card. Only a complete read sets connected, and showOutlookImport must check that
 * flag before showing, since a constructor cannot return a failure. The constructor logs the
 * session off after a full read; otherwise the destructor does it.
 */
#include "addressbook/OutlookAddressBook.h"

#include "addressbook/ExternalImports.h"
#include "addressbook/OutlookConnection.h"
#include "app/BoxPresenter.h"
#include "widgets/kQTreeWidget.h"

namespace {
OutlookAddressBook *g_outlookImporter = nullptr;

struct OutlookMapping
{
    const char *name;
    ContactDetails ContactCard::*block; // null: a field of the card itself
    QString ContactDetails::*detail;
    QString ContactCard::*field;
};

// Each row sets either field or block with detail, never both, and the loop that fills the card
// relies on it. First and middle name are not in the table because they share one card field.
const OutlookMapping OutlookMappings[] = {
    {"Title", nullptr, nullptr, &ContactCard::title},
    {"LastName", nullptr, nullptr, &ContactCard::surname},
    {"Email1Address", nullptr, nullptr, &ContactCard::address},
    {"CompanyName", nullptr, nullptr, &ContactCard::org},
    {"JobTitle", nullptr, nullptr, &ContactCard::jobtitle},
    {"HomeAddressStreet", &ContactCard::home, &ContactDetails::address, nullptr},
    {"HomeAddressCity", &ContactCard::home, &ContactDetails::town, nullptr},
    {"HomeAddressState", &ContactCard::home, &ContactDetails::county, nullptr},
    {"HomeAddressPostalCode", &ContactCard::home, &ContactDetails::postcode, nullptr},
    {"HomeAddressCountry", &ContactCard::home, &ContactDetails::country, nullptr},
    {"HomeTelephoneNumber", &ContactCard::home, &ContactDetails::phone, nullptr},
    {"HomeFaxNumber", &ContactCard::home, &ContactDetails::fax, nullptr},
    {"MobileTelephoneNumber", &ContactCard::home, &ContactDetails::mobile, nullptr},
    {"PersonalHomePage", &ContactCard::home, &ContactDetails::url, nullptr},
    {"BusinessAddressStreet", &ContactCard::work, &ContactDetails::address, nullptr},
    {"BusinessAddressCity", &ContactCard::work, &ContactDetails::town, nullptr},
    {"BusinessAddressState", &ContactCard::work, &ContactDetails::county, nullptr},
    {"BusinessAddressPostalCode", &ContactCard::work, &ContactDetails::postcode, nullptr},
    {"BusinessAddressCountry", &ContactCard::work, &ContactDetails::country, nullptr},
    {"BusinessTelephoneNumber", &ContactCard::work, &ContactDetails::phone, nullptr},
    {"BusinessFaxNumber", &ContactCard::work, &ContactDetails::fax, nullptr},
    {"BusinessHomePage", &ContactCard::work, &ContactDetails::url, nullptr},
};

QString outlookProperty(const OutlookContact &contact, const char *name)
{
    // A property the contact lacks yields an empty string rather than an error.
    return contact.value(QLatin1String(name)).trimmed();
}
} // namespace

ContactCard OutlookAddressBook::cardFromContact(const OutlookContact &contact)
{
    ContactCard card;
    for (const OutlookMapping &mapping : OutlookMappings) {
        const QString value = outlookProperty(contact, mapping.name);
        if (mapping.field)
            card.*mapping.field = value;
        else
            card.*mapping.block.*mapping.detail = value;
    }
    // The middle name joins the first name after one blank; a first name
    // without a middle name keeps that blank.
    card.name = outlookProperty(contact, "FirstName");
    // "One" and "Two" give "One Two"; a middle name alone gives "Two" with no blank before it.
    if (!card.name.isEmpty())
        card.name += u' ';
    card.name += outlookProperty(contact, "MiddleName");
    return card;
}

OutlookAddressBook::OutlookAddressBook(QWidget *parent) : AddressBookImporter(parent)
{
    g_outlookImporter = this;
    OutlookConnection connection = connectToOutlook(parent);
    session = std::move(connection.session);
    if (!session) {
        // A cancelled choice ends silently; either way connected stays false.
        if (!connection.cancelled)
            showWarning(tr("Unable to connect to Outlook"));
        return;
    }
    session->logon();
    items = session->defaultContactsItems();
    if (!items) {
        // The destructor logs the session off.
        showWarning(tr("Unable to connect to Outlook"));
        return;
    }
    listView->setSortingEnabled(false);
    // Each contact is turned into a card before the next getNext call. Null ends the loop, at once
    // for an empty folder.
    for (const OutlookContact *contact = items->getFirst(); contact; contact = items->getNext())
        addCard(cardFromContact(*contact));
    listView->setSortingEnabled(true);
    session->logoff();
    // The items belong to the session, so the pointer is cleared before the session is destroyed.
    // The null session then keeps the destructor from logging off a second time.
    items = nullptr;
    session.reset();
    connected = true;
}

OutlookAddressBook::~OutlookAddressBook()
{
    if (session)
        session->logoff();
    if (g_outlookImporter == this)
        g_outlookImporter = nullptr;
}

OutlookAddressBook *OutlookAddressBook::instance()
{
    return g_outlookImporter;
}

void showOutlookImport(QWidget *parent)
{
    OutlookAddressBook *dialog = OutlookAddressBook::instance();
    if (!dialog)
        dialog = new OutlookAddressBook(parent);
    // The constructor has already dealt with any warning, so a failed dialog is deleted unseen.
    // Its destructor clears the module pointer, and the next call starts afresh.
    if (dialog->isConnected())
        dialog->show();
    else
        delete dialog;
}
