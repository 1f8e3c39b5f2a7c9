#include "accounts/Account.h"

#include "protocols/imap/IMAPFetcher.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"
#include "store/ImapFolderConnection.h"

#include <QList>

namespace {

QList<Account *> &accountList()
{
    static QList<Account *> list;
    return list;
}

} // namespace

Account::Account(int id, int type, QObject *parent) : QObject(parent), m_id(id), m_type(type)
{
    accountList().append(this);
}

Account::~Account()
{
    accountList().removeAll(this);
}

Account *Account::find(int id)
{
    if (id == 0)
        return nullptr;
    for (Account *account : std::as_const(accountList())) {
        if (account->m_id == id)
            return account;
    }
    return nullptr;
}

POPFetcher *Account::popFetcher() const
{
    return m_popFetcher.data();
}

NNTPFetcher *Account::articleFetcher() const
{
    return m_articleFetcher.data();
}

IMAPFetcher *Account::onlineFetcher(Group *group, bool, int) const
{
    // No folder connection for a disabled account, nor for a group that
    // waits for its repair.
    if (isDisabled() || (group && group->hasFlag(Group::NeedsRepair)))
        return nullptr;
    return m_onlineFetcher.data();
}

void Account::setPopFetcher(POPFetcher *fetcher)
{
    m_popFetcher = fetcher;
}

void Account::setArticleFetcher(NNTPFetcher *fetcher)
{
    m_articleFetcher = fetcher;
}

void Account::setOnlineFetcher(IMAPFetcher *fetcher)
{
    m_onlineFetcher = fetcher;
    provideFolderConnections();
}

void Account::provideFolderConnections()
{
    ImapFolderConnection::setProvider(
            [](Account *account, Group *group, bool select) -> ImapFolderConnection * {
                return account->onlineFetcher(group, select, 0);
            });
}

QString Account::uidlFromFile(quint32 sequenceNumber) const
{
    return m_uidls.value(sequenceNumber);
}

void Account::setUidl(quint32 sequenceNumber, const QString &uidl)
{
    m_uidls.insert(sequenceNumber, uidl);
}

bool Account::loadAll(bool)
{
    return true;
}

bool Account::saveAll(bool)
{
    return true;
}

void Account::checkAllFolderPresence() { }

void Account::autoTransfer(bool) { }

void Account::checkNewGroups(bool) { }
