#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

class Group;

// Makes a group's store refuse every message after the next one it
// stores: that message's bin gives way to a directory (the group's open
// handle is closed first, or it would go on writing to the moved file), so
// the next store cannot open the bin. restore(), or the blocker going,
// puts the bin back.
class BinBlocker : public QObject
{
public:
    explicit BinBlocker(Group *group);
    ~BinBlocker() override;

    // The bin was moved aside and the directory put in its place.
    bool blocked() const { return m_blocked; }
    // Stops watching and puts the bin back; false when that failed.
    bool restore();

private:
    QMetaObject::Connection m_connection;
    QString m_binPath;
    bool m_blocked = false;
};
