#pragma once

#include <QList>
#include <QString>

// One address-book entry, in its least form until the address book's
// windows and file arrive: a display name, an address and whether the
// program made it by itself. The entries live in one process-wide list
// that owns them.
class Contact
{
public:
    Contact(const QString &name, const QString &address, bool automatic);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString address() const { return m_address; }
    void setAddress(const QString &address) { m_address = address; }
    QString organisation() const { return m_organisation; }
    void setOrganisation(const QString &organisation) { m_organisation = organisation; }
    bool isAutomatic() const { return m_automatic; }
    // The sound played when mail from this entry arrives; empty for the
    // general one.
    QString sample() const { return m_sample; }
    void setSample(const QString &path) { m_sample = path; }

    static const QList<Contact *> &all();
    // Deletes every entry (tests).
    static void clearAll();

private:
    QString m_name;
    QString m_address;
    QString m_organisation;
    bool m_automatic = false;
    QString m_sample;
};

// A new entry made by the user, appended to the list; the open window
// reads the entries again.
Contact *addContact(const QString &name, const QString &address, const QString &organisation);

// The entry that owns the address (compared without regard to case), or
// null.
Contact *findContactByAddress(const QString &address);
// The display name of the entry that owns the bare address, else empty.
QString contactNameForAddress(const QString &bareAddress);
// The arrival sound of the entry that owns the address of the text (a
// display name and address, or a bare address), else empty.
QString contactSampleForAddress(const QString &addressText);
// An automatic entry with the display name and bare address of every
// element of the list that no entry owns yet. Always true.
bool addAddressesToAddressBook(const QString &addressList);
// Lets the filters reach the address book.
void installAddressBookServices();
