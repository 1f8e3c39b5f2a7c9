#pragma once

#include "protocols/Fetcher.h"

#include <QBitArray>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

class Group;

// The POP3 client (RFC 1939) of a POP3 account, in one of two modes:
//   - a transfer (start): log in, skip a mailbox whose size is unchanged
//     since the last complete pass, list the messages by unique id and
//     size, fetch every one not seen before (smallest first, or headers
//     only), hand each to the store, delete what the account asks for, quit;
//   - body requests (requestBody), for the account's lasting engine: fetch
//     the whole text of messages stored headers only, found by their unique
//     id, and stay connected while idle.
//
// Safety rules it keeps:
//   - a unique id is recorded only after its message was stored, so a
//     message the store refused is fetched again by the next transfer;
//   - the mailbox size that lets the next transfer stop at STAT is kept only
//     after a pass with no failure and no requested id left;
//   - with APOP asked for and no TLS the password is never sent in clear:
//     a refused or missing APOP ends the login; a refused PASS or APOP is a
//     login refusal (reason 7), so the next transfer asks for the login;
//   - the communication log shows neither the password nor the APOP digest.
class POPFetcher : public Fetcher
{
    Q_OBJECT
public:
    // targetGroup: where a transfer stores (the account's incoming group).
    POPFetcher(Account *account, QObject *targetGroup);
    ~POPFetcher() override;

    // Transfer mode; true.
    bool start();
    // Body-request mode: queues the request for the text of article of
    // group, found on the server by its unique id; true.
    bool requestBody(QObject *group, int article, const QString &uidl);
    // The lasting engine, idle, is told to end: QUIT, "Disconnecting...".
    void finish();

    bool isFinished() const override;
    void abort() override;

protected:
    void connectedToServer() override;
    void lineReceived(const QByteArray &line) override;
    void connectionClosed() override;
    void responseTimedOut() override;

private:
    // No greeting on a plain connection (after the time-out, or closed):
    // the error that names a port expecting TLS at connect.
    void failWithoutGreeting(bool timedOut);
    struct Request
    {
        QPointer<Group> group;
        int article = 0;
        QString uidl;
    };

    void connectToServer();
    void failPop(AccountFetchReason reason, const QString &text);
    void handleRawLine(const QByteArray &rawLine);
    void handleLine(const QByteArray &line, bool positive);
    void handleGreeting(const QByteArray &line);
    void logIn();
    void sendUser();
    void loggedIn();
    void handleStat(const QByteArray &line);
    void list();
    void handleUidlLine(const QByteArray &line);
    void handleListLine(const QByteArray &line);
    void fetchNext();
    // The response bound for a message (RETR, TOP) and for a listing of
    // count messages (UIDL, LIST).
    void expectMessage();
    void expectListing(quint64 count);
    // The listing's bound: more lines than the STAT count allows (with a
    // small margin for a server that repeats a line) end the transfer.
    bool listingTooLong();
    QString uidlOf(int number) const;
    bool isNew(int number) const;
    // One error for a message above the size limit, left on the server.
    void reportTooLarge(int number, quint64 size);
    void clearSizes();
    void setSize(int number, quint64 size);
    // The size of number, taken out of both views; 0 when none is known.
    quint64 takeSize(int number);
    void queueRequestedIds();
    bool appendMessageLine(const QByteArray &line);
    void messageReceived();
    // Hands on the lines that arrived while a message was being stored.
    void releaseHeldLines();
    void deleteNext();
    void quit();
    void quitReplied();
    void nextRequest();
    void handleRequestUidlLine(const QByteArray &line);
    void requestedMessageReceived();
    bool requestsLeft() const;

    int m_mode = 0; // 1 transfer, 2 body requests
    QPointer<Group> m_targetGroup;
    bool m_headersOnly = false;
    bool m_deleteAfterFetch = false;
    bool m_tlsAtConnect = false;
    bool m_startTls = false;
    QString m_timestamp; // the APOP time stamp of the greeting, brackets included

    quint64 m_messageCount = 0;
    quint64 m_mailboxSize = 0;
    // Sizes from LIST of the messages still to fetch, by number, and the
    // same ordered by (size, number): the next message is the smallest, the
    // lowest number among equal sizes, found without a walk over the rest.
    QHash<int, quint64> m_sizes;
    std::set<std::pair<quint64, int>> m_bySize;
    // The UIDL listing, kept compact since a mailbox may list a million
    // ids: the bytes of every listed id, known or new, back to back in one
    // pool, and one small entry per line, ordered by number once the
    // listing is complete. Grows with the lines a server actually sends,
    // which the STAT count bounds. The requested ids are matched against
    // the whole listing.
    struct UidlSpan
    {
        int number = 0;
        int length = 0;
        qsizetype offset = 0;
    };
    QByteArray m_uidlPool;
    std::vector<UidlSpan> m_uidlSpans;
    // The numbers whose id is new.
    QBitArray m_newNumbers;
    // Lines of the running UIDL or LIST listing.
    quint64 m_listingLines = 0;
    QList<int> m_fetchList;
    QList<int> m_deleteList;
    // Requested ids in hand: fetched or deleted ones leave their file once
    // the server has done the work.
    QHash<int, QString> m_requestedFetches;
    QHash<int, QString> m_requestedDeletes;
    QStringList m_deletedIds;
    bool m_requestsQueued = false;
    // A pass over the whole listing ran; only then may the mailbox size be
    // kept (and only without failures, deletions or requests left).
    bool m_passRan = false;
    bool m_deletedAny = false;
    int m_failures = 0;
    int m_lastPercent = -1;
    bool m_currentIsNew = false;

    int m_currentNumber = 0;
    QString m_currentUidl;
    quint64 m_currentSize = 0;
    qint64 m_received = 0;
    QByteArray m_buffer;
    // The message being stored while m_buffer takes the next one.
    QByteArray m_storeBuffer;
    // True while the store works on a message; lines that arrive then (the
    // next message, asked for ahead) are held in order until it is done.
    bool m_storing = false;
    // Whether this pass has stored a message under a new id yet: until it
    // has, each new id may be one whose message was stored before its id
    // reached the disk (see messageReceived).
    bool m_newMessageStored = false;
    QList<QByteArray> m_heldLines;
    int m_index = 0;
    int m_total = 0;

    QList<Request> m_requests;
    int m_requestArticle = 0;
    QString m_requestUidl;
    int m_requestNumber = 0;
};
