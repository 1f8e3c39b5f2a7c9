#pragma once

#include "store/Group.h"

#include <QByteArray>

// Stores a small unread mail message with that subject (and a Message-ID
// made from it) in group; the article number, 0 on failure.
inline int storeTestMessage(Group *group, const QByteArray &subject)
{
    const QByteArray text = "From: a@example.org\nSubject: " + subject + "\nMessage-ID: <"
            + subject + "@example.org>\n\nBody\n";
    return group->storeRawMessage(text, false, nullptr, 0, 0);
}
