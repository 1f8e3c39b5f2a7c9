/*
 * Arms a one-time sync failure from the group's own signal, so syncs before the message is added
 * use the operations already in place.
 */
#include "support/BinSyncFailure.h"

#include "store/Group.h"

BinSyncFailure::BinSyncFailure(Group *group)
    : m_failing(FailingFileOperations::Sync, EIO)
{
    m_failing.setFailureLimit(1);
    m_connection = connect(group, qOverload<Group *, int>(&Group::messageAdded), this,
                           [this](Group *, int) {
                               if (m_failing.failures() == 0)
                                   FileOperations::setCurrent(&m_failing);
                           });
}

BinSyncFailure::~BinSyncFailure()
{
    disconnect(m_connection);
    // The installed pointer refers to a member, so it is withdrawn before that member is
    // destroyed.
    FileOperations::setCurrent(nullptr);
}
