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
    // The send options of the entry: with OverrideDefaults set, messages to
    // this contact are signed, encrypted and ask for a receipt as the other
    // bits say, whatever the options say.
    enum SendFlag : int {
        EncryptFlag = 0x10,
        ReceiptFlag = 0x20,
        SignFlag = 0x40,
        OverrideDefaults = 0x80,
    };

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
    int flags() const { return m_flags; }
    bool hasFlag(int bits) const { return (m_flags & bits) != 0; }
    void setFlags(int flags) { m_flags = flags; }
    // The character set messages to this contact are written in, by name;
    // empty for the general choice.
    QString charset() const { return m_charset; }
    void setCharset(const QString &charset) { m_charset = charset; }

    static const QList<Contact *> &all();
    // Deletes every entry (tests).
    static void clearAll();

private:
    QString m_name;
    QString m_address;
    QString m_organisation;
    bool m_automatic = false;
    QString m_sample;
    int m_flags = 0;
    QString m_charset;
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
