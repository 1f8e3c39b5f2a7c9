#pragma once

#include <QList>

class Group;

// The outbox message a transfer engine is handing to its server right now.
// An engine keeps one as a member and marks each message as it starts to
// send it; the composer asks before it deletes an outbox message that a
// window replaced, so a message already on its way is never pulled from
// under the engine. The mark lives in memory only: after a crash nothing
// is being sent.
class OutboxSending
{
public:
    OutboxSending();
    ~OutboxSending();
    OutboxSending(const OutboxSending &) = delete;
    OutboxSending &operator=(const OutboxSending &) = delete;

    // The message the owner sends now; a null group or article 0 clears it.
    void mark(const Group *outbox, int article);
    void clear() { mark(nullptr, 0); }

    // Some engine is sending this message of outbox now.
    static bool isBeingSent(const Group *outbox, int article);

private:
    // Every live mark; a handful at most, one per running engine.
    static QList<const OutboxSending *> &marks();

    int m_groupId = 0;
    int m_article = 0;
};
