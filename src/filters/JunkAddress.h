#pragma once

#include <QString>
#include <QStringView>

// The junk filter's two address lists, kept in memory for the run and in
// the text file "Senders":
// - the senders: approved entries let mail through the junk decision,
//   the others mark blocked senders;
// - the own addresses ("Your Addresses"): where the user receives mail.
//
// "Senders" holds one line per entry, the senders first and then the own
// addresses, each list in ascending order of the text (code unit by code
// unit), then the line "end":
//     address TAB own TAB approved TAB automatic LF
// with each flag written as 0 or 1, in UTF-8, nothing escaped. An address
// can therefore never hold a TAB, a CR, a LF or a NUL: such an address
// (addresses come from messages and links) is refused, and so is the empty
// one, which would otherwise stand for every message without a sender.
//
// An entry matches an address when its text equals it, or when the text
// read as a wildcard pattern matches the whole address, ignoring case: "*"
// any run of characters (none too), "?" one character, "[...]" one
// character of a set ("[!...]" or "[^...]" one outside it, "a-z" a range).
// A text with an unclosed set is no pattern and matches by equality only.
class JunkAddress
{
public:
    // Enters a new entry in the list own chooses, replacing (and
    // destroying) an entry of the same text there; tells the junk
    // manager. Null, and nothing changed, for an address that the file
    // cannot hold (empty, or with a TAB, CR, LF or NUL).
    static JunkAddress *create(const QString &address, bool own, bool approved, bool automatic);
    // Takes the entry out of its list and tells the junk manager.
    ~JunkAddress();
    JunkAddress(const JunkAddress &) = delete;
    JunkAddress &operator=(const JunkAddress &) = delete;

    QString address() const { return m_address; }
    bool isOwn() const { return m_own; }
    bool isApproved() const { return m_approved; }
    bool isAutomatic() const { return m_automatic; }

    // True when the entry's text matches the address as described above.
    bool matches(QStringView address) const;

    // Whether the file can hold the address.
    static bool isStorable(QStringView address);

private:
    JunkAddress(const QString &address, bool own, bool approved, bool automatic);

    QString m_address;
    bool m_own;
    bool m_approved;
    bool m_automatic;
};

// Whole-address wildcard match ignoring case, as JunkAddress::matches uses
// it; false when the pattern has an unclosed set.
bool junkPatternMatches(QStringView pattern, QStringView address);

// The junk manager's view of the lists, installed by the windows: told of
// every entry that comes or goes.
class JunkAddressObserver
{
public:
    virtual ~JunkAddressObserver();
    virtual void senderAdded(JunkAddress *entry) = 0;
    virtual void senderRemoved(JunkAddress *entry) = 0;
};
// Takes no ownership; null removes it.
void setJunkAddressObserver(JunkAddressObserver *observer);

// An approved entry of the senders matches.
bool isApprovedSender(const QString &address);
// An entry of the senders that is not approved matches.
bool isBlockedSender(const QString &address);
// An approved entry of the own addresses matches.
bool isOwnAddress(const QString &address);
// One of the addresses of the list (split at commas outside quotes) is an
// own address.
bool isAddressedToOwnAddress(const QString &addressList);

// Adds a recipient the user sent mail to as an automatic approved sender,
// unless the address book knows it (with JunkCheckContacts) or the senders
// already approve or block it (with JunkCheckWhitelist).
void addAutomaticSender(const QString &address);

// Walks one list for the junk manager: more false starts at the first
// entry, more true steps on; more tells whether an entry was given and
// entry is null at the end. An empty list gives null and leaves more alone.
void nextSender(JunkAddress **entry, bool *more);
void nextOwnAddress(JunkAddress **entry, bool *more);

// Destroys every entry of both lists.
void clearJunkAddresses();
bool junkAddressesDirty();

// Writes "Senders" when the lists changed; false after "Unable to write
// senders", and the next save tries again.
bool saveSenders();
// Reads "Senders" (or its ".backup" with fromBackup) in place of both
// lists; false after "Unable to read senders". complete, when given, tells
// whether the "end" line was read.
bool loadSenders(bool fromBackup, bool *complete = nullptr);
// The start-up load: "Senders", kept as ".backup" after a complete read,
// else the backup. False only when a file exists but cannot be read.
bool loadSendersAtStartup();

// Whether the address book has an entry owning the address; installed by
// the address book, none means no entry is known.
using JunkContactLookup = bool (*)(const QString &address);
void setJunkContactLookup(JunkContactLookup lookup);
bool junkContactKnows(const QString &address);
