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
// contained in that header of new messages marks them read. A message
// without the header still gives a rule, with an empty value.
FilterProposal killFilterProposal(const Message &message, const QString &headerName,
                                  bool addressOnly);
// A kill rule for the replies below the message; none when the message
// has no Message-ID.
std::optional<FilterProposal> killThreadFilterProposal(const Message &message);
// A filter matching every header line the messages share, name and bytes
// alike; none when they share nothing (or none is given).
std::optional<FilterProposal> sharedHeadersFilterProposal(const QList<Message> &messages);

// The commands: each builds its proposal and opens it for editing with
// parent as the window's parent. The message list and the viewer call them.
void createKillFilter(const Message &message, const QString &headerName, bool addressOnly,
                      QWidget *parent);
void createKillThreadFilter(const Message &message, QWidget *parent);
// Reads the messages from their groups; tells the user when they share
// nothing.
void deriveFilterFromMessages(const QList<MessageRef> &messages, QWidget *parent);
