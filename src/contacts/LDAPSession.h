#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTimer;
typedef struct ldap LDAP;
typedef struct ldapmsg LDAPMessage;

// One entry found: its lower-cased attribute names, each with its values in
// the order the server gave them.
using LDAPEntry = QMap<QString, QStringList>;
// Every entry of one search under its lower-cased name (DN).
using LDAPSearchResult = QMap<QString, LDAPEntry>;

// One connection to an LDAP directory for one search, through OpenLDAP's
// client library. A password never travels in clear: "ldaps://" servers
// and port 636 speak TLS from the first byte, every other server is asked
// for StartTLS first, and a server that refuses StartTLS gets a bind only
// when no password was given. Certificates are checked against the host
// name with the system's authorities plus those of SSL_CERT_FILE and
// SSL_CERT_DIR; no certificate error is ever ignored.
//
// Nothing may hang the program: connecting, the TLS handshake and the bind
// give up after TimeoutSeconds; the search is sent without waiting and its
// answers are read from the event loop as they arrive, ends when the
// server has sent nothing for TimeoutSeconds (a slow but answering server
// on a busy machine is not cut off mid-list) and at SizeLimit entries
// received, whatever their names. What one server can make the program
// hold is bounded too: one answer (an entry with its values) at
// MaxMessageBytes, refused by the library before it is read, an entry at
// MaxAttributes, an attribute at MaxValues, a value at MaxValueBytes and
// the whole search at MaxSearchBytes; past any of them the search stops
// with an error and the entries received before stay. Deleting the session
// abandons a search still running and unbinds. Texts go both ways as UTF-8.
class LDAPSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimeoutSeconds = 10;
    static constexpr int SizeLimit = 1000;
    static constexpr qint64 MaxMessageBytes = qint64(1) << 20;
    static constexpr int MaxAttributes = 256;
    static constexpr int MaxValues = 1024;
    static constexpr qint64 MaxValueBytes = qint64(64) << 10;
    static constexpr qint64 MaxSearchBytes = qint64(16) << 20;
    static constexpr int DefaultPort = 389;
    static constexpr int TlsPort = 636;

    explicit LDAPSession(QObject *parent);
    ~LDAPSession() override;

    // Host name or address, or an "ldap://" or "ldaps://" address.
    QString server;
    // 0 takes the library's default port for the kind of server.
    int port = DefaultPort;
    QString user;
    // As typed; handed to the library only for the bind, never stored.
    QString password;

    // Connects, secures the connection and binds; false with errorString()
    // set. A user name without a password is refused before connecting:
    // servers take such a bind as unauthenticated (RFC 4513 section 5.1.2)
    // and accept it without checking anything.
    [[nodiscard]] bool connectToServer();
    // Sends the search of the subtree below base; false with errorString()
    // when it cannot be sent. Only the given attributes are asked for.
    // finished() follows, from the event loop, also when the search fails.
    [[nodiscard]] bool startSearch(const QString &base, const QString &filter,
                                   const QStringList &attributes);
    // The entries received so far.
    const LDAPSearchResult &result() const { return m_result; }
    // The directory had more entries than it sent (the size limit).
    bool truncated() const { return m_truncated; }
    bool isSearching() const { return m_messageId >= 0; }
    // Why connecting or searching failed: the server's or the library's
    // words, with the server's diagnostic text when it gave one.
    QString errorString() const { return m_error; }

    // The text for a filter's value with RFC 4515's specials ("*", "(",
    // ")", "\" and NUL) escaped, so that typed text can only ever be a
    // value.
    static QString escapeFilterValue(const QString &text);
    // Whether the server text asks for TLS from the first byte.
    static bool wantsTlsAtConnect(const QString &server, int port);
    // The library's address for the server text and port.
    static QString uri(const QString &server, int port);

signals:
    // The search ended: ok false with errorString() set when it failed or
    // timed out; the entries received stay in result() either way.
    void finished(bool ok);

private:
    void poll();
    // Reads one entry into result() in one pass over its attributes; false
    // with errorString() set when it passes a bound or cannot be read.
    [[nodiscard]] bool readEntry(LDAPMessage *message);
    void finish(bool ok, const QString &error = QString());
    void abandon();
    QString libraryError(int code) const;
    QString connectionError(int code, bool tlsAtConnect) const;

    LDAP *m_handle = nullptr;
    int m_messageId = -1;
    LDAPSearchResult m_result;
    // Entries received, also those that repeat a name already in m_result.
    int m_entries = 0;
    // The bytes of the names and values received in this search.
    qint64 m_bytes = 0;
    bool m_truncated = false;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_deadline = nullptr;
    // Since the last answer; the deadline counts from it.
    QElapsedTimer m_sinceAnswer;
};
