/*
 * Keeps the process-wide table of engine makers by account type and the one set of engine
 * operations; setting either again replaces the earlier value.
 */
#include "accounts/TransferEngines.h"

#include <QHash>

namespace {
QHash<int, EngineMaker> &makers()
{
    static QHash<int, EngineMaker> table;
    return table;
}

EngineOperations &operations()
{
    static EngineOperations ops;
    return ops;
}
} // namespace

void setEngineMaker(int accountType, const EngineMaker &maker)
{
    makers().insert(accountType, maker);
}

const EngineMaker &engineMaker(int accountType)
{
    static const EngineMaker none;
    const auto found = makers().constFind(accountType);
    // A found maker is a reference into the table, which a later insert or clear can invalidate.
    return found == makers().cend() ? none : *found;
}

void setEngineOperations(const EngineOperations &ops)
{
    operations() = ops;
}

const EngineOperations &engineOperations()
{
    return operations();
}

void clearEngineMakers()
{
    makers().clear();
}
