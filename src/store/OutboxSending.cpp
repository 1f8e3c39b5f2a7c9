/*
 * Registers each object in a shared list for as long as it lives, so that isBeingSent can search
 * the marks of all of them.
 */
#include "store/OutboxSending.h"

#include "store/Group.h"

OutboxSending::OutboxSending()
{
    marks().append(this);
}

OutboxSending::~OutboxSending()
{
    marks().removeOne(this);
}

QList<const OutboxSending *> &OutboxSending::marks()
{
    // Built on first use, so it exists before the first constructor appends to it.
    static QList<const OutboxSending *> all;
    return all;
}

void OutboxSending::mark(const Group *outbox, int article)
{
    const bool none = !outbox || article == 0;
    m_groupId = none ? 0 : outbox->id();
    m_article = none ? 0 : article;
}

bool OutboxSending::isBeingSent(const Group *outbox, int article)
{
    if (!outbox || article == 0)
        return false;
    const int groupId = outbox->id();
    for (const OutboxSending *sending : std::as_const(marks())) {
        if (sending->m_groupId == groupId && sending->m_article == article)
            return true;
    }
    return false;
}
