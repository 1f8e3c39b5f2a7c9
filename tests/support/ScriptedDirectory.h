#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>

#include <atomic>
#include <functional>
#include <thread>

// A directory peer for LDAP tests, speaking raw BER on 127.0.0.1: it
// refuses StartTLS ("unavailable"), accepts every bind, and answers a
// search with what the test scripts, including what no real server sends
// on demand (entries without end, answers of any size, one name repeated).
// It records every byte and every operation it was sent. Runs in a thread
// of its own, as the session's connecting blocks the test's thread.
class ScriptedDirectory
{
public:
    // LDAP operations by their BER tags (RFC 4511 section 4).
    enum Tag : unsigned char {
        BindRequest = 0x60,
        UnbindRequest = 0x42,
        SearchRequest = 0x63,
        AbandonRequest = 0x50,
        ExtendedRequest = 0x77,
    };

    // The bytes of the answer to a search, piece by piece: called with the
    // search's message id and 0, 1, 2 ... until it returns nothing. The
    // pieces go out as fast as the client reads them, and stop when it
    // closes the connection.
    using Answer = std::function<QByteArray(int id, qint64 piece)>;

    // answerSearch false: a search is never answered (a silent server).
    // Otherwise the scripted answer (none by default) goes out, followed
    // by a successful SearchResultDone unless endSearch is false.
    explicit ScriptedDirectory(bool answerSearch, Answer answer = {}, bool endSearch = true);
    ~ScriptedDirectory();

    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }
    QByteArray received() const;
    // (operation tag, message id) in the order received.
    QList<QPair<int, int>> operations() const;
    bool saw(int tag) const;
    // The bytes of the scripted answer that went out.
    qint64 sent() const { return m_sent; }

    // BER pieces for scripts (RFC 4511 section 4.5.2).
    static QByteArray berLength(qint64 length);
    static QByteArray element(unsigned char tag, const QByteArray &content);
    // An LDAPMessage of the id with the operation's tag and content.
    static QByteArray message(int id, unsigned char tag, const QByteArray &content);
    // A SearchResultEntry of the name and attributes, each with its values.
    static QByteArray entry(int id, const QByteArray &dn,
                            const QList<QPair<QByteArray, QList<QByteArray>>> &attributes);
    // The start of a SearchResultEntry whose one attribute has one value of
    // valueSize bytes: the value's bytes are to follow.
    static QByteArray entryHead(int id, const QByteArray &dn, const QByteArray &attribute,
                                qint64 valueSize);

private:
    void answer(int client, int id, int tag);
    bool sendAll(int client, const QByteArray &bytes);
    void serve(int client);
    void run();

    const bool m_answerSearch;
    const Answer m_answer;
    const bool m_endSearch;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<qint64> m_sent{0};
    mutable QMutex m_mutex;
    QByteArray m_received;
    QList<QPair<int, int>> m_operations;
};
