#include "addressbook/Contact.h"

#include "filters/FilterServices.h"
#include "message/AddressList.h"

#include <memory>
#include <vector>

namespace {

struct ContactBook
{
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
    contactBook().list.clear();
    contactBook().owned.clear();
}

Contact *findContactByAddress(const QString &address)
{
    const QString bare = address.trimmed();
    if (bare.isEmpty())
        return nullptr;
    for (Contact *contact : std::as_const(contactBook().list)) {
        if (contact->address().compare(bare, Qt::CaseInsensitive) == 0)
            return contact;
    }
    return nullptr;
}

bool addAddressesToAddressBook(const QString &addressList)
{
    for (const QString &element : splitAddressList(addressList)) {
        const QString address = extractAddress(element).trimmed();
        if (address.isEmpty() || findContactByAddress(address))
            continue;
        const QString name = extractDisplayName(element, false, false).trimmed();
        ContactBook &book = contactBook();
        book.owned.push_back(std::make_unique<Contact>(name, address, true));
        book.list.append(book.owned.back().get());
    }
    return true;
}

void installAddressBookServices()
{
    FilterServices services = filterServices();
    services.addAddressesToAddressBook = addAddressesToAddressBook;
    setFilterServices(services);
}
