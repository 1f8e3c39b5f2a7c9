#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

class Account;
class QTimer;
class TSocket;

// The next connection of an offline IMAP transfer, opened and logged in
// while the current one's last messages are still being stored: a server
// spends several milliseconds on a connection and its login, which an
// offline transfer (a new connection every 50 messages) otherwise waits
// for every time. The next engine takes it over, already logged in; it goes
// on as if it had logged in itself.
//
// At most one per account. It is only made for a connection without
// STARTTLS, without literals in the login and without a communication log
// (whose record stays one connection after the other); anything unexpected
// (a refused login, a closed connection, a silence, changed account
// settings) drops it without a word, and the next engine connects itself
// and meets the same problem in the open.
class IMAPWarmConnection : public QObject
{
    Q_OBJECT
public:
    // How long a logged-in connection waits to be taken, and a connection
    // that is still logging in may take.
    static constexpr int WaitSeconds = 60;

    // Opens one for account to address (the current connection's peer),
    // unless the account has one or cannot have one (see above).
    static void prepare(Account *account, const QHostAddress &address);
    // The account's connection when it is logged in and still matches the
    // account's settings; the caller owns it then. Any other connection of
    // the account is dropped. Null when there is none.
    static TSocket *take(Account *account);
    // Drops the account's connection (the transfer failed or was aborted).
    static void drop(Account *account);
    // For tests: whether the account's connection is logged in and waiting.
    static bool isReady(const Account *account);

    ~IMAPWarmConnection() override;

private:
    enum class Stage { Connecting, LoginSent, Ready };

    IMAPWarmConnection(Account *account, const QHostAddress &address, const QByteArray &login);
    // The account's settings a connection depends on, in one text.
    static QByteArray settingsKey(const Account *account);
    void lineReceived(const QByteArray &line);
    // Ends the connection (LOGOUT when logged in) and deletes this.
    void discard();
    // Takes this out of the accounts' table.
    void forget();

    QPointer<Account> m_account;
    QByteArray m_settings;
    QByteArray m_login;
    TSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    Stage m_stage = Stage::Connecting;
};
