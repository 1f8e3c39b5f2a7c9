/*
 * Keeps the address-book entries in memory, looks them up by address and lets the filters add
 * senders to them. Entries are appended by hand through addContact() or in bulk from an address
 * list, and both paths end in addressBookChanged() once something was added. The lookups for name
 * and arrival sound go through findContactByAddress(), so they share its matching rule.
 */
#include "addressbook/Contact.h"

#include "addressbook/AddressBookWindow.h"

#include "app/TextUtils.h"
#include "filters/FilterServices.h"
#include "message/AddressList.h"

#include <memory>
#include <vector>

namespace {

struct ContactBook
{
    // Growing the vector moves the smart pointers, not the contacts, so the raw pointers in list
    // stay valid until clearAll().
    std::vector<std::unique_ptr<Contact>> owned;
    QList<Contact *> list;
};

ContactBook &contactBook()
{
    static ContactBook book;
    return book;
}

} // namespace

Contact::Contact(const QString &name, const QString &address, bool automatic)
    : m_name(name), m_address(address), m_automatic(automatic)
{
}

const QList<Contact *> &Contact::all()
{
    return contactBook().list;
}

void Contact::clearAll()
{
    // The raw pointers go before their owners, so the list never holds deleted entries.
    contactBook().list.clear();
    contactBook().owned.clear();
    addressBookChanged();
}

Contact *addContact(const QString &name, const QString &address, const QString &organisation)
{
    ContactBook &book = contactBook();
    book.owned.push_back(std::make_unique<Contact>(name, address, false));
    Contact *contact = book.owned.back().get();
    contact->setOrganisation(organisation);
    book.list.append(contact);
    addressBookChanged();
    return contact;
}

Contact *findContactByAddress(const QString &address)
{
    const QString bare = address.trimmed();
    // A blank address must match nothing, or it would find an entry stored without an address.
    if (bare.isEmpty())
        return nullptr;
    for (Contact *contact : std::as_const(contactBook().list)) {
        if (contact->address().compare(bare, Qt::CaseInsensitive) == 0)
            return contact;
    }
    return nullptr;
}

QString contactNameForAddress(const QString &bareAddress)
{
    const Contact *contact = findContactByAddress(bareAddress);
    return contact ? contact->name() : QString();
}

QString contactSampleForAddress(const QString &addressText)
{
    const Contact *contact = findContactByAddress(extractAddress(addressText));
    return contact ? contact->sample() : QString();
}

bool addAddressesToAddressBook(const QString &addressList)
{
    bool added = false;
    for (const QString &element : splitAddressList(addressList)) {
        const QString address = extractAddress(element).trimmed();
        // Entries are appended inside the loop, so an address repeated within one list is found
        // here the second time and skipped.
        if (address.isEmpty() || findContactByAddress(address))
            continue;
        QString name = extractDisplayName(element, false, false).trimmed();
        // A quoted display name ("Bar, Bo") is stored as the words it
        // stands for, without the quoting that the header syntax needs.
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = unquoteString(name, true);
        ContactBook &book = contactBook();
        book.owned.push_back(std::make_unique<Contact>(name, address, true));
        book.list.append(book.owned.back().get());
        added = true;
    }
    if (added)
        addressBookChanged();
    return true;
}

void installAddressBookServices()
{
    // Starts from the current set and replaces one member, so the other services stay installed.
    FilterServices services = filterServices();
    services.addAddressesToAddressBook = addAddressesToAddressBook;
    setFilterServices(services);
}
