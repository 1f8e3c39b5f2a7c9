/*
 * Provides the session and the item cursor through which Outlook contacts are walked, and chooses
 * the source of that session. The items handed out by defaultContactsItems are kept by the
 * session, so they must not be used after it is gone.
 */
#include "addressbook/OutlookSession.h"

#include "addressbook/OutlookPstFile.h"

#include <QFileDialog>
#include <QObject>

namespace {
OutlookSource g_outlookSource;

OutlookConnection pickOutlookDataFile(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(
            parent, QObject::tr("Outlook Data File"), QString(),
            QObject::tr("Outlook data files (*.pst);;All files (*)"));
    if (path.isEmpty())
        return {nullptr, true};
    return {readOutlookPstFile(path), false};
}
} // namespace

const OutlookContact *OutlookItems::getFirst()
{
    m_next = 0;
    return getNext();
}

const OutlookContact *OutlookItems::getNext()
{
    // The cursor moves on as it hands out an element and stays put at the end, so further calls
    // keep returning null.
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
    m_loggedOn = false;
    if (onLogoff)
        onLogoff();
}

OutlookItems *OutlookSession::defaultContactsItems()
{
    if (!m_folder)
        return nullptr;
    // Built once and reused, so each call returns the same cursor at the position it has reached.
    if (!m_items)
        m_items = std::make_unique<OutlookItems>(*m_folder);
    return m_items.get();
}

void setOutlookSource(OutlookSource source)
{
    g_outlookSource = std::move(source);
}

OutlookConnection connectToOutlook(QWidget *parent)
{
    return g_outlookSource ? g_outlookSource(parent) : pickOutlookDataFile(parent);
}
