/*
 * Walks an in-memory contacts folder with one cursor and builds its collection on first request,
 * so later requests share that position.
 */
#include "contacts/OutlookSession.h"

const OutlookContact *OutlookItems::getFirst()
{
    m_next = 0;
    return getNext();
}

const OutlookContact *OutlookItems::getNext()
{
    if (m_next >= m_contacts.size())
        return nullptr;
    return &m_contacts.at(m_next++);
}

OutlookSession::OutlookSession(std::optional<QList<OutlookContact>> contactsFolder)
    : m_folder(std::move(contactsFolder))
{
}

void OutlookSession::logoff()
{
    // Cleared before the callback runs, so isLoggedOn() already gives false inside it.
    m_loggedOn = false;
    if (onLogoff)
        onLogoff();
}

OutlookItems *OutlookSession::defaultContactsItems()
{
    if (!m_folder)
        return nullptr;
    if (!m_items)
        m_items = std::make_unique<OutlookItems>(*m_folder);
    return m_items.get();
}
