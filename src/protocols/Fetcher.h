#pragma once

#include "accounts/AccountFetchReason.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// What the communication log shows in place of a password or other
// login secret.
inline constexpr char MaskedSecret[] = "********";

class Account;
class Group;
class QTimer;
class TSocket;

// An engine's row in the "Transfer Status" window. The window's code makes
// the rows (through the factory it installs with
// Fetcher::setStatusRowFactory) and the engine owns its row: deleting the
// engine deletes the row, which takes it out of the window.
class FetcherStatusRow
{
public:
    virtual ~FetcherStatusRow() = default;
    virtual void setStatusText(const QString &text) = 0;
};

// The base of every protocol engine (POP3, IMAP, NNTP, SMTP). An engine is
// made by its account for one transfer (or kept for on-demand work), talks
// to one server through one TSocket, shows progress in its status row and
// the account's communication log, and ends with exactly one final report:
// fetchComplete, or fetchError with fatal true. The account deletes it later
// (never inside its own signal); an engine never deletes itself.
//
// Engines live in a process-wide list in creation order and carry a number,
// counted from 1 per run and never reused, that starts each of their log
// lines. Everything runs on the one event-loop thread.
//
// Socket slots and the response timer never open a box: each handler holds
// an UnattendedScope, so what goes wrong on the way is queued as a warning.
class Fetcher : public QObject
{
    Q_OBJECT
public:
    // Registers the engine, numbers it, makes its status row when a window
    // installed a row factory, and connects the account's abortFetch() to
    // this engine's abortFetch().
    explicit Fetcher(Account *account);
    ~Fetcher() override;

    // True while the engine sits idle (state 3 of POP, IMAP and NNTP); an
    // idle engine does not count as a running transfer.
    virtual bool isFinished() const;
    // Ends the transfer: every engine reports reason 1, an empty text and
    // fatal true, so its account always gets a final report.
    virtual void abort();

    // Null once the account object has been destroyed.
    Account *account() const;
    int id() const { return m_id; }
    FetcherStatusRow *statusRow() const { return m_statusRow; }
    int state() const { return m_state; }

    // Puts the text into the status row and tells the account's observers
    // (the main window's status line); with log also into the account's
    // communication log, while the account exists.
    void setStatus(const QString &text, bool log = true);
    // "(<id>) <text>" into the account's communication log, which writes it
    // only when the account logs its communication.
    void log(const QString &text);
    // True when the account writes its communication log, so callers can
    // skip building lines nobody writes (message bodies are many lines).
    bool isLogging() const;

    // The largest message an engine fetches: the socket's cap, or the
    // store's limit on a stored message when that is lower. A server that
    // announces a larger size (POP3 LIST, IMAP RFC822.SIZE) gets the message
    // skipped before a byte of it is fetched.
    static quint64 messageSizeLimit();

    // Live engines that are not idle; asked before quitting.
    static int activeCount();
    // Every live engine, in creation order.
    static QList<Fetcher *> liveFetchers();

    // The body of an SMTP DATA or NNTP POST from stored text (lines ended by
    // LF): lines joined by CR LF, a leading "." doubled, empty lines before
    // the first text and after the last dropped, "\r\n.\r\n" appended.
    static QByteArray dotStuffMessage(const QByteArray &message);

    using StatusRowFactory = std::function<FetcherStatusRow *(Fetcher *, Account *)>;
    // Installed by the "Transfer Status" window while it exists; engines made
    // without one have no row.
    static void setStatusRowFactory(StatusRowFactory factory);

public slots:
    // The account's abortFetch() reaches every running engine of it here.
    void abortFetch();

signals:
    // The transfer ended normally; again asks the account to start another
    // transfer (send and receive) at once.
    void fetchComplete(Fetcher *fetcher, bool again);
    // Something failed. Fatal: the engine has set its state to 0 and sends
    // nothing more; otherwise one item failed and the engine carries on.
    void fetchError(Fetcher *fetcher, AccountFetchReason reason, const QString &text, bool fatal);
    // The text of a message fetched on request, for a group and article.
    void messageFetched(Group *group, int article, QByteArray &text);

protected:
    // The shared start of a connection, in state 0 only: makes the socket
    // (child of the engine) with its signals going to the slots below,
    // state 1, resolves the account's host (status "Connecting to %1..." or
    // "Resolving host %1..."), connects with the account's port and host
    // name as verify name, and starts the response timer. An error raised
    // during the connect call itself is reported once, after it: a closed
    // connection as connectionClosed(), anything else as reason 3.
    void openConnection(bool tlsAtConnect, int timeoutSeconds);
    // Takes over a connection that is already open (and owns it from now
    // on, also when false): state 1, the account's host name, the response
    // timer running. False, and the connection closed, when the engine is
    // not in state 0 or its account is gone.
    bool adoptConnection(TSocket *socket, int timeoutSeconds);
    // Logs ">>>> " and the command (with the logged form when one is given,
    // for lines that carry a secret), sends it with CR LF as Latin-1 and
    // restarts the response timer.
    void sendCommand(const QString &command, const QString &loggedForm = QString());
    void restartTimer();
    // Commands go to the system as they are sent rather than when the event
    // loop next turns: for an engine that asks for the next item before it
    // does slow work on the last, so the server answers meanwhile. Only for
    // engines that do not act on bytesWritten, which may then come from
    // inside sendCommand.
    void setSendAtOnce(bool on) { m_sendAtOnce = on; }
    // The response time-out from now on (engines whose commands wait for
    // different times, such as SMTP's DATA, change it per command).
    void setResponseTimeout(int seconds) { m_timeoutMs = seconds * 1000; }
    // The bound on what the server may send in answer to any one command
    // (lines, bytes; 0 for none), for connections made from now on and the
    // current one: set once by each engine. The response time-out counts
    // from the last byte, so without it a server that never stops answering
    // keeps a transfer alive for ever.
    void setDefaultResponseLimit(qint64 lines, qint64 bytes);
    // Another bound for the response to the command just sent (a listing,
    // a message), until the next command.
    void setResponseLimit(qint64 lines, qint64 bytes);
    // The fatal end: state 0, the socket's further lines ignored, then
    // fetchError. The store is flushed first by engines that store
    // (flushStore), since the account may quit after the report.
    void fail(AccountFetchReason reason, const QString &text, bool flushStore);

    // Called from the socket slots below; each runs under an
    // UnattendedScope.
    virtual void connectedToServer() = 0;
    virtual void lineReceived(const QByteArray &line) = 0;
    virtual void connectionClosed() = 0;
    virtual void responseTimedOut() = 0;
    // A socket error after the connect call, other than a closed connection.
    virtual void socketFailed(const QString &text);
    // The server sent an over-long line.
    virtual void lineOverflow();
    // The server's response to one command went past its bound.
    virtual void responseOverflow();

    // Milliseconds of a monotonic clock that ticks only with the system's
    // scheduler (a few ms): cheap enough to read for every received line,
    // where a precise reading would cost more than handling the line.
    static qint64 coarseClockMs();
    // Whether a progress text may be shown now: at most five a second, as
    // formatting one for every received line (or several per small message)
    // would cost more than receiving the lines. True the first time.
    bool progressDue();

    void setState(int state) { m_state = state; }
    TSocket *socket() const { return m_socket; }
    QString hostName() const { return m_host; }

private slots:
    void slotConnected();
    void slotConnectionError(QAbstractSocket::SocketError socketError);
    void slotLineAvailable(const QByteArray &line);
    void slotConnectionClosed();
    void slotTimeout();
    void slotHostFound();
    void slotLineTooLong();
    void slotResponseTooLong();

private:
    // Makes socket the engine's (deleting any earlier one), its signals
    // going to the slots above.
    void attachSocket(TSocket *socket);

    QPointer<Account> m_account;
    FetcherStatusRow *m_statusRow = nullptr;
    int m_id = 0;
    int m_state = 0;
    TSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    int m_timeoutMs = 0;
    bool m_sendAtOnce = false;
    qint64 m_defaultResponseLines = 0;
    qint64 m_defaultResponseBytes = 0;
    // When the last command went out or line came in (coarseClockMs), -1
    // before the first. The timer is not restarted per line (a message body
    // is thousands of them): when it fires early it waits again for the
    // rest of the time-out.
    qint64 m_lastActivity = -1;
    qint64 m_lastProgress = -1; // coarseClockMs of the last progress text
    QString m_host;
    // True while TSocket::connectToHost runs; an error in that call is only
    // recorded and handled after it returns.
    bool m_connecting = false;
    int m_connectError = -1;
};
