#pragma once

#include "filters/FilterSettings.h"

#include <QList>
#include <QString>

#include <optional>

class Message;
class QWidget;
struct MessageRef;

// A new filter proposed from messages, not stored yet: the user sees it in
// the filter properties window and only its Apply creates the filter.
struct FilterProposal
{
    QString name;
    QList<FilterClause> criteria;
    QList<FilterAction> actions;
    bool receivingMail = false;
    bool receivingNews = false;
    // Removed when it has not matched for seven days.
    bool expireIfUnmatched = false;

    // The settings the filter would be created with: other filters may
    // run after it, plus the occasions and the expiry above.
    FilterSettings settings() const;
};

// A kill rule: the message's header (its bare address with addressOnly)
// contained in that header of new messages marks them read. None when the
// message lacks the header or its value is empty: a rule on an empty value
// would match every message.
std::optional<FilterProposal> killFilterProposal(const Message &message,
                                                const QString &headerName, bool addressOnly);
// A kill rule for the replies below the message; none when the message
// has no Message-ID.
std::optional<FilterProposal> killThreadFilterProposal(const Message &message);
// A filter matching the header lines the messages share, name and bytes
// alike: one clause per shared name, holding the value the filter engine
// reads for it; none when they share nothing (or none is given).
std::optional<FilterProposal> sharedHeadersFilterProposal(const QList<Message> &messages);

// The commands: each builds its proposal and opens it for editing with
// parent as the window's parent; a kill rule without a value is refused in
// an information box. The message list and the viewer call them.
void createKillFilter(const Message &message, const QString &headerName, bool addressOnly,
                      QWidget *parent);
void createKillThreadFilter(const Message &message, QWidget *parent);
// Reads the messages from their groups; tells the user when they share
// nothing.
void deriveFilterFromMessages(const QList<MessageRef> &messages, QWidget *parent);
