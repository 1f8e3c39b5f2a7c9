/*
 * Reads the contacts of an Outlook data file through libpst and hands them over as an
 * OutlookSession. The file is opened and indexed, the folder tree is searched for a contacts
 * folder, and the direct children of that folder are parsed one by one. A table of member pointers
 * then turns each contact record into a map from property name to UTF-8 text. Tree nodes belong to
 * the open file, while parsed items are owned separately and freed as soon as their texts are
 * copied out.
 */
#include "contacts/OutlookPstFile.h"

#include "contacts/OutlookSession.h"

#include <QFile>

extern "C" {
#include <libpst/libpst.h>
}

namespace {
// Where each Outlook contact property lives in libpst's contact record.
struct PstProperty
{
    const char *name;
    pst_string pst_item_contact::*field;
    // Read when the first is empty: Outlook keeps the business street
    // under either name depending on its version.
    pst_string pst_item_contact::*fallback = nullptr;
};

const PstProperty PstProperties[] = {
    {"Title", &pst_item_contact::display_name_prefix},
    {"FirstName", &pst_item_contact::first_name},
    {"MiddleName", &pst_item_contact::middle_name},
    {"LastName", &pst_item_contact::surname},
    {"Email1Address", &pst_item_contact::address1},
    {"CompanyName", &pst_item_contact::company_name},
    {"JobTitle", &pst_item_contact::job_title},
    {"HomeAddressStreet", &pst_item_contact::home_street},
    {"HomeAddressCity", &pst_item_contact::home_city},
    {"HomeAddressState", &pst_item_contact::home_state},
    {"HomeAddressPostalCode", &pst_item_contact::home_postal_code},
    {"HomeAddressCountry", &pst_item_contact::home_country},
    {"HomeTelephoneNumber", &pst_item_contact::home_phone},
    {"HomeFaxNumber", &pst_item_contact::home_fax},
    {"MobileTelephoneNumber", &pst_item_contact::mobile_phone},
    {"PersonalHomePage", &pst_item_contact::personal_homepage},
    {"BusinessAddressStreet", &pst_item_contact::business_street,
     &pst_item_contact::work_address_street},
    {"BusinessAddressCity", &pst_item_contact::business_city,
     &pst_item_contact::work_address_city},
    {"BusinessAddressState", &pst_item_contact::business_state,
     &pst_item_contact::work_address_state},
    {"BusinessAddressPostalCode", &pst_item_contact::business_postal_code,
     &pst_item_contact::work_address_postalcode},
    {"BusinessAddressCountry", &pst_item_contact::business_country,
     &pst_item_contact::work_address_country},
    {"BusinessTelephoneNumber", &pst_item_contact::business_phone},
    {"BusinessFaxNumber", &pst_item_contact::business_fax},
    {"BusinessHomePage", &pst_item_contact::business_homepage},
};

// Converts the string inside the item itself, so the item must still be alive; the returned text
// is a copy that outlives it. A string the file does not hold gives an empty text.
QString pstText(pst_item *item, pst_string *value)
{
    if (!value->str)
        return QString();
    // Texts in the file's code page become UTF-8 first.
    pst_convert_utf8(item, value);
    return QString::fromUtf8(value->str);
}

OutlookContact pstContact(pst_item *item)
{
    OutlookContact contact;
    for (const PstProperty &property : PstProperties) {
        QString value = pstText(item, &(item->contact->*property.field));
        if (value.isEmpty() && property.fallback)
            value = pstText(item, &(item->contact->*property.fallback));
        // A property empty under both names gets no key at all, so a missing key means no value.
        if (!value.isEmpty())
            contact.insert(QLatin1String(property.name), value);
    }
    return contact;
}

// One open data file, closed on every path.
class PstFile
{
public:
    bool open(const QString &path)
    {
        // Noted apart from the two loads below: when one of them fails, open() returns false but
        // the destructor still closes the file.
        m_open = pst_open(&m_file, QFile::encodeName(path).constData(), "windows-1252") == 0;
        return m_open && pst_load_index(&m_file) == 0
                && pst_load_extended_attributes(&m_file) == 0;
    }
    ~PstFile()
    {
        if (m_open)
            pst_close(&m_file);
    }
    pst_file *get() { return &m_file; }

private:
    pst_file m_file{};
    bool m_open = false;
};

// The low five bits of a node's id give its kind; reading only folders
// keeps a large mail file's messages unparsed.
constexpr uint64_t PstNodeKindMask = 0x1f;
constexpr uint64_t PstFolderNode = 0x02;

bool isPstFolder(const pst_desc_tree *node)
{
    // For example 0x122 & 0x1f is 0x02, a folder, while 0x200024 & 0x1f is 0x04 and is not.
    return (node->d_id & PstNodeKindMask) == PstFolderNode;
}

using PstItem = std::unique_ptr<pst_item, decltype(&pst_freeItem)>;

PstItem parsePst(pst_file *file, pst_desc_tree *node)
{
    return PstItem(pst_parse_item(file, node, nullptr), &pst_freeItem);
}

// The contacts of one folder, in the file's order.
QList<OutlookContact> pstContactsIn(pst_file *file, pst_desc_tree *folder)
{
    QList<OutlookContact> contacts;
    for (pst_desc_tree *node = folder->child; node; node = node->next) {
        if (isPstFolder(node))
            continue;
        PstItem item = parsePst(file, node);
        // An item that cannot be parsed is left out and the rest are still read. Subfolders are
        // not entered, so their contacts are not included.
        if (item && item->contact && !item->folder)
            contacts.append(pstContact(item.get()));
    }
    return contacts;
}

// The default contacts folder: one named "Contacts", else the first
// folder of contacts, depth first.
pst_desc_tree *pstContactsFolder(pst_file *file, pst_desc_tree *top)
{
    pst_desc_tree *first = nullptr;
    QList<pst_desc_tree *> pending{top};
    while (!pending.isEmpty()) {
        // Taken from the front and added at the back, the folders are visited level by level,
        // those nearest the top before deeper ones.
        pst_desc_tree *node = pending.takeFirst();
        for (pst_desc_tree *child = node->child; child; child = child->next) {
            if (!isPstFolder(child))
                continue;
            PstItem item = parsePst(file, child);
            if (!item || !item->folder)
                continue;
            if (item->type == PST_TYPE_CONTACT) {
                const QString name = pstText(item.get(), &item->file_as);
                // The name wins at whatever depth it is met, even over a contacts folder seen
                // earlier; with only "Kontakte" and "Friends" present, the one met first is
                // returned.
                if (name.compare(QLatin1String("Contacts"), Qt::CaseInsensitive) == 0)
                    return child;
                if (!first)
                    first = child;
            }
            // Folders of other kinds are queued too, since a contacts folder may lie below them.
            pending.append(child);
        }
    }
    return first;
}
} // namespace

// Null means the file could not be read; a session holding nullopt means it was read but has no
// contacts folder. A folder without contacts gives a session with an empty list.
std::unique_ptr<OutlookSession> readOutlookPstFile(const QString &path)
{
    // Declared before the root item, so it is destroyed after it and the file closes last.
    PstFile file;
    if (!file.open(path))
        return nullptr;
    PstItem root = parsePst(file.get(), file.get()->d_head);
    if (!root)
        return nullptr;
    pst_desc_tree *top = pst_getTopOfFolders(file.get(), root.get());
    if (!top)
        return nullptr;
    pst_desc_tree *folder = pstContactsFolder(file.get(), top);
    if (!folder)
        return std::make_unique<OutlookSession>(std::nullopt);
    return std::make_unique<OutlookSession>(pstContactsIn(file.get(), folder));
}
