#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One Outlook contact: its properties by Outlook's names ("FirstName",
// "Email1Address", "BusinessAddressCity", ...) as text. A property the
// contact lacks reads as empty.
using OutlookContact = QHash<QString, QString>;

// The "Items" collection of a contacts folder, walked as Outlook walks it:
// getFirst(), then getNext() until it gives null. The pointers stay valid
// while the collection lives.
class OutlookItems
{
public:
    explicit OutlookItems(QList<OutlookContact> contacts) : m_contacts(std::move(contacts)) {}

    const OutlookContact *getFirst();
    const OutlookContact *getNext();

private:
    QList<OutlookContact> m_contacts;
    qsizetype m_next = 0;
};

// A logged-on view of one Outlook data store: its default contacts folder,
// if it has one, held in memory. A data file (OutlookPstFile) or a test
// fills it; the importer only reads it.
class OutlookSession
{
public:
    // contactsFolder: the default contacts folder's contacts; nothing when
    // the store has no contacts folder.
    explicit OutlookSession(std::optional<QList<OutlookContact>> contactsFolder);

    void logon() { m_loggedOn = true; }
    void logoff();
    bool isLoggedOn() const { return m_loggedOn; }
    // Called by every logoff (tests watch the session end with it).
    std::function<void()> onLogoff;

    // The default contacts folder's items, or null without such a folder.
    // Owned by the session.
    OutlookItems *defaultContactsItems();

private:
    std::optional<QList<OutlookContact>> m_folder;
    std::unique_ptr<OutlookItems> m_items;
    bool m_loggedOn = false;
};
