/*
 * Passes the store's requests on to the one engine given at construction and returns the engine's
 * bool unchanged; nothing is queued, checked or remembered here. The pointer is used without a
 * null test, so the engine must outlive every call. A true from fetchBody means that the request
 * was queued, and the body follows later through messageFetched.
 */
#include "protocols/imap/IMAPFetcherConnection.h"

#include "protocols/imap/IMAPFetcher.h"
#include "store/Group.h"

IMAPFetcherConnection::IMAPFetcherConnection(IMAPFetcher *engine) : m_engine(engine)
{
    // Signal is joined to signal, so no slot is needed here, and Qt drops the connections when
    // either object is destroyed.
    connect(engine, &Fetcher::messageFetched, this, &ImapFolderConnection::messageFetched);
    connect(engine, &IMAPFetcher::messageAppended, this, &ImapFolderConnection::messageAppended);
    connect(engine, &IMAPFetcher::messageCopied, this, &ImapFolderConnection::messageCopied);
}

// The engine refuses with false while its job is a folder listing (1) or a transfer (2); an engine
// without a job takes on job 3 and connects if needed.
bool IMAPFetcherConnection::fetchBody(Group *receiver, quint32 uid, int article)
{
    return m_engine->fetchBody(receiver, uid, article);
}

bool IMAPFetcherConnection::appendMessage(Group *target, const QByteArray &text, bool seen,
                                          bool answered, bool flagged, quint32 time,
                                          Group *source, int sourceArticle, bool move)
{
    return m_engine->appendMessage(target, text, seen, answered, flagged, time, source,
                                   sourceArticle, move);
}

bool IMAPFetcherConnection::createFolder(const QString &name)
{
    return m_engine->createFolder(name);
}

bool IMAPFetcherConnection::deleteFolder(const QString &name)
{
    return m_engine->deleteFolder(name);
}

bool IMAPFetcherConnection::renameFolder(const QString &oldName, const QString &newName)
{
    return m_engine->renameFolder(oldName, newName);
}

bool IMAPFetcherConnection::checkPresence(const QString &name)
{
    return m_engine->checkPresence(name);
}

bool IMAPFetcherConnection::setSeen(Group *group, int article, bool on)
{
    return m_engine->setSeen(group, article, on);
}

bool IMAPFetcherConnection::setAnswered(Group *group, int article, bool on)
{
    return m_engine->setAnswered(group, article, on);
}

bool IMAPFetcherConnection::setFlagged(Group *group, int article, bool on)
{
    return m_engine->setFlagged(group, article, on);
}

bool IMAPFetcherConnection::setDeleted(Group *group, int article, bool on)
{
    return m_engine->setDeleted(group, article, on);
}

bool IMAPFetcherConnection::setJunk(Group *group, int article, bool on)
{
    return m_engine->setJunk(group, article, on);
}

bool IMAPFetcherConnection::expunge(Group *group)
{
    return m_engine->expunge(group);
}

bool IMAPFetcherConnection::copyMessage(Group *source, int article, Group *target, bool move)
{
    return m_engine->copyMessage(source, article, target, move);
}

// Goes to fetchGroup, which returns true in every case. On a connected engine, a group that is
// already its target is selected again only with force.
bool IMAPFetcherConnection::synchronise(Group *group, bool force)
{
    return m_engine->fetchGroup(group, force);
}
