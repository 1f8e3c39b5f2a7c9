#pragma once

#include "accounts/Account.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class DovecotServer;
class Group;

// Shared pieces of the IMAP tests against Dovecot.

// A small message whose subject (and Message-ID) is subject.
QByteArray numberedMessage(const QByteArray &subject);
// prefix followed by from .. to in three digits, sorted.
QList<QByteArray> numberedSubjects(const char *prefix, int from, int to);
QByteArray subjectOf(const QByteArray &text);
// The subjects of a group's messages, sorted.
QList<QByteArray> sortedSubjects(Group *group);
// The live articles of a group (removed entries stay in the index until it
// is compacted).
QList<int> liveArticles(Group *group);
// The last UID that "Accounts/Index" on disk holds for the account named
// name; nullopt when the file or the account's line is missing or the line
// has no last UID.
std::optional<quint32> lastUidOnDisk(const QString &name);
// An account of type on the server's plain IMAP port.
AccountSettings imapAccountSettings(const DovecotServer &server, int type, const QString &user,
                                    const QString &password, quint32 flags);
