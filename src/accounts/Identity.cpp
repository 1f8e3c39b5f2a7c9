#include "accounts/Identity.h"

#include <QHash>

namespace {
QHash<int, Identity *> &identitiesById()
{
    static QHash<int, Identity *> identities;
    return identities;
}
} // namespace

Identity::Identity(int id) : m_id(id)
{
    identitiesById().insert(id, this);
}

Identity::~Identity()
{
    auto &identities = identitiesById();
    if (identities.value(m_id) == this)
        identities.remove(m_id);
}

Identity *Identity::find(int id)
{
    return id != 0 ? identitiesById().value(id) : nullptr;
}

bool Identity::loadAll(bool)
{
    return true;
}

bool Identity::saveAll(bool)
{
    return true;
}
