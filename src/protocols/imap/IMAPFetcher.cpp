#include "protocols/imap/IMAPFetcher.h"

bool IMAPFetcher::fetchBody(Group *, quint32, int)
{
    return false;
}

bool IMAPFetcher::appendMessage(Group *, const QByteArray &, bool, bool, bool, quint32, Group *,
                                int, bool)
{
    return false;
}

bool IMAPFetcher::deleteFolder(const QString &)
{
    return false;
}

bool IMAPFetcher::renameFolder(const QString &, const QString &)
{
    return false;
}

bool IMAPFetcher::setSeen(Group *, int, bool)
{
    return false;
}

bool IMAPFetcher::setAnswered(Group *, int, bool)
{
    return false;
}

bool IMAPFetcher::setFlagged(Group *, int, bool)
{
    return false;
}

bool IMAPFetcher::setDeleted(Group *, int, bool)
{
    return false;
}

bool IMAPFetcher::setJunk(Group *, int, bool)
{
    return false;
}

bool IMAPFetcher::expunge(Group *)
{
    return false;
}

bool IMAPFetcher::copyMessage(Group *, int, Group *, bool)
{
    return false;
}
