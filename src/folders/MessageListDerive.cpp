// The commands that propose a filter, mailing list, address-book entry or
// approved sender from the selected messages. The windows that show the
// proposals sit beside the list; it reaches them through derivations().

#include "folders/GroupViewer.h"

#include "message/Message.h"

using namespace Qt::Literals::StringLiterals;

GroupViewer::MessageDerivations &GroupViewer::derivations()
{
    static MessageDerivations installed;
    return installed;
}

void GroupViewer::deriveFilter()
{
    // A snapshot: the proposal reads the messages after the rows may have
    // changed.
    const QList<MessageRef> messages = selectedRefs(false);
    if (const auto &derive = derivations().filter)
        derive(messages, this);
}

void GroupViewer::deriveList()
{
    Message message;
    if (const auto &derive = derivations().mailingList; derive && selectedMessage(message))
        derive(message, this);
}

void GroupViewer::approveSender()
{
    Message message;
    if (const auto &derive = derivations().approvedSender; derive && selectedMessage(message))
        derive(message, this);
}

void GroupViewer::deriveContact()
{
    Message message;
    if (const auto &derive = derivations().contact; derive && selectedMessage(message))
        derive(message, this);
}

void GroupViewer::killSender()
{
    Message message;
    if (const auto &derive = derivations().killFilter; derive && selectedMessage(message))
        derive(message, u"From"_s, true, this);
}

void GroupViewer::killSubject()
{
    Message message;
    if (const auto &derive = derivations().killFilter; derive && selectedMessage(message))
        derive(message, u"Subject"_s, false, this);
}

void GroupViewer::killDescendants()
{
    Message message;
    if (const auto &derive = derivations().killThreadFilter; derive && selectedMessage(message))
        derive(message, this);
}
