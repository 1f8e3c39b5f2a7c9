#pragma once

#include "accounts/Account.h"

#include <QByteArray>
#include <QList>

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
// An account of type on the server's plain IMAP port.
AccountSettings imapAccountSettings(const DovecotServer &server, int type, const QString &user,
                                    const QString &password, quint32 flags);
