#pragma once

#include <QObject>

// One folder, mailbox or newsgroup of the message store.
class Group : public QObject
{
    Q_OBJECT
public:
    int id() const { return m_id; }

    // The group with that id; null when none.
    static Group *byId(int id);
    // The special folders; null while they do not exist.
    static Group *inbox();

private:
    int m_id = 0;
};
