#pragma once

#include "support/FailingFileOperations.h"

#include <QMetaObject>
#include <QObject>

class Group;

// Makes the sync that would make a group's next stored message durable
// fail with EIO, and only that one: when the group adds the message, file
// operations that fail the next sync are installed. The real operations
// come back when the object goes.
class BinSyncFailure : public QObject
{
public:
    explicit BinSyncFailure(Group *group);
    ~BinSyncFailure() override;

    // Syncs failed so far: 1 once the failure has happened.
    int failures() const { return m_failing.failures(); }

private:
    FailingFileOperations m_failing;
    QMetaObject::Connection m_connection;
};
