#include "accounts/MailingList.h"

#include "store/Group.h"

#include <QList>

namespace {
QList<MailingList *> &mailingLists()
{
    static QList<MailingList *> lists;
    return lists;
}
} // namespace

MailingList::MailingList(const QString &name, int folderId) : m_name(name), m_folderId(folderId)
{
    mailingLists().append(this);
}

MailingList::~MailingList()
{
    mailingLists().removeAll(this);
}

MailingList *MailingList::findByGroup(const Group *group)
{
    if (!group)
        return nullptr;
    for (MailingList *list : std::as_const(mailingLists())) {
        if (list->m_folderId == group->id())
            return list;
    }
    return nullptr;
}

QString mailingListName(const MailingList *list)
{
    return list ? list->name() : QString();
}

bool MailingList::loadAll(bool)
{
    return true;
}

bool MailingList::saveAll(bool)
{
    return true;
}
