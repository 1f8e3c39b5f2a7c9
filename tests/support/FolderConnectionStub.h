#pragma once

#include "store/ImapFolderConnection.h"

// A folder connection for store tests: every request answers accept, and
// tests override what they record. install() makes it the connection of
// every account that may have one (not disabled, the group not waiting for
// its repair), as the accounts' own provider decides; install(nullptr) puts
// the accounts' provider back.
class FolderConnectionStub : public ImapFolderConnection
{
public:
    bool accept = true;

    bool fetchBody(Group *, quint32, int) override { return accept; }
    bool appendMessage(Group *, const QByteArray &, bool, bool, bool, quint32, Group *, int,
                       bool) override
    {
        return accept;
    }
    bool createFolder(const QString &) override { return accept; }
    bool deleteFolder(const QString &) override { return accept; }
    bool renameFolder(const QString &, const QString &) override { return accept; }
    bool checkPresence(const QString &) override { return accept; }
    bool setSeen(Group *, int, bool) override { return accept; }
    bool setAnswered(Group *, int, bool) override { return accept; }
    bool setFlagged(Group *, int, bool) override { return accept; }
    bool setDeleted(Group *, int, bool) override { return accept; }
    bool setJunk(Group *, int, bool) override { return accept; }
    bool expunge(Group *) override { return accept; }
    bool copyMessage(Group *, int, Group *, bool) override { return accept; }
    bool synchronise(Group *, bool) override { return accept; }

    static void install(FolderConnectionStub *stub);
};
