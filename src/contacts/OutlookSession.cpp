#include "contacts/OutlookSession.h"

#include "contacts/OutlookPstFile.h"
#include "widgets/OpenFileName.h"

#include <QObject>

namespace {
OutlookSource g_outlookSource;

OutlookConnection pickOutlookDataFile(QWidget *parent)
{
    // Outlook itself does not run here: its data file stands in for it.
    const QString path = ::getOpenFileName(
            QString(), QObject::tr("Outlook Data Files (*.pst);;All Files (*)"), parent, nullptr,
            QObject::tr("Import Contacts"));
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
