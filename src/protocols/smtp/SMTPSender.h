#pragma once

#include "protocols/Fetcher.h"
#include "store/OutboxSending.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class Group;

// The SMTP client (RFC 5321) of an outgoing mail account. One engine sends
// the account's outbox entries over one connection: greeting, EHLO (HELO
// when refused), STARTTLS or TLS from the first byte, a login with the best
// mechanism the server offers (CRAM-MD5, PLAIN, LOGIN), then per message
// MAIL FROM, one RCPT TO per recipient, DATA and the dot-stuffed text, and
// RSET after a refusal. An accepted message leaves the outbox (moved to the
// sent-mail folder, or deleted when a copy was already filed or none is
// kept); a refused one stays for the next transfer and is reported once,
// and the transfer ends with reason 6 naming every refusal.
//
// The envelope comes from the private headers the composer wrote
// ("X-TOVREL-MAIL-FROM", "X-TOVREL-RCPT-TO"), else from the address
// headers; the private headers and Bcc never go out. The engine emits the
// base's fetchComplete and fetchError; sendComplete and sendError follow
// each of them for listeners that speak of sending.
//
// Safety rules it keeps:
//   - without TLS, no PLAIN or LOGIN, and after a refused CRAM-MD5 no
//     fall-back to them, unless the account allows plain logins
//     (Account::AllowPlainLogin): a server that offers nothing, or an
//     attacker who strips CRAM-MD5, never gets the password in clear;
//   - a refused login is reason 7, so the next transfer asks for it again;
//   - an address or argument that could end or add a command (CR, LF, NUL,
//     "<", ">") fails its message before anything of it is sent;
//   - a message the server accepted leaves the sending queue even when it
//     cannot reach the sent-mail folder: it is locked in the outbox or
//     deleted, and reported (reason 2), so it is never sent twice;
//   - the communication log never shows a secret of the login.
class SMTPSender : public Fetcher
{
    Q_OBJECT
public:
    SMTPSender(Account *account, Group *outbox);
    ~SMTPSender() override;

    // Takes the account's outbox entries and connects; with none it reports
    // completion at once, inside this call. False when the outbox cannot
    // list them.
    bool startTransfer();
    void abort() override;

signals:
    void sendError(Fetcher *fetcher, AccountFetchReason reason, const QString &text, bool fatal);
    void sendComplete(Fetcher *fetcher, bool again);

protected:
    void connectedToServer() override;
    void lineReceived(const QByteArray &line) override;
    void connectionClosed() override;
    void responseTimedOut() override;

private slots:
    void slotBytesWritten(qint64 bytes);

private:
    // The protocol states; the response time-out of each is stateTimeout.
    enum State {
        NotConnected = 0,
        Connecting = 1,
        Greeting = 2,
        QuitAcknowledged = 3,
        EhloSent = 4,
        HeloSent = 5,
        StartTlsSent = 6,
        CramSent = 7,
        CramAnswerSent = 8,
        LoginSent = 9,
        LoginUserSent = 10,
        LoginPasswordSent = 11,
        PlainSent = 12,
        Capabilities = 13,
        MailSent = 14,
        RcptSent = 15,
        DataSent = 16,
        DataWriting = 17,
        DataWritten = 18,
        QuitSent = 19,
        RsetSent = 20,
    };
    // Seconds to wait for the reply to a command of that state.
    static int stateTimeout(int state);

    enum Mechanism { Plain = 1, Login = 2, CramMd5 = 3 };

    void connectToServer();
    void sendSmtp(int state, const QString &command, const QString &loggedForm = QString());
    void handleReply(int code, const QByteArray &line);
    void parseCapability(const QByteArray &text);
    void afterEhlo();
    void sendEhlo();
    void sendHelo();
    void sendStartTls();
    bool hasCredentials() const;
    bool nothingOffered() const;
    bool canAuthenticate(Mechanism mechanism) const;
    void tryCramMd5();
    void tryPlain();
    void tryLogin();
    void loginRefused(int code, const QString &line);
    void nextMessage(bool advance);
    bool prepareMessage(const QByteArray &bytes, QString &problem);
    void nextRecipient();
    void sendData();
    void messageAccepted();
    void messageFailed(const QString &line);
    void quit();
    void reportProblem(AccountFetchReason reason, const QString &text);

    QPointer<Group> m_outbox;
    int m_current = 0;
    // Tells the composer which outbox message is on its way.
    OutboxSending m_sending;
    QList<int> m_queue;
    int m_total = 0;
    int m_position = 0;
    QString m_sender;
    QStringList m_recipients;
    QByteArray m_data;
    qint64 m_written = 0;
    int m_lastPercent = -1;
    QString m_failures;
    bool m_ended = false; // the final report went out
    bool m_startTls = false; // the account asks for STARTTLS
    bool m_allowPlain = false;
    bool m_authenticated = false;
    bool m_encrypted = false;
    bool m_loginTried = false; // on this connection (cleared by STARTTLS)
    bool m_cramTried = false;
    bool m_offersStartTls = false;
    bool m_offersCramMd5 = false;
    bool m_offersPlain = false;
    bool m_offersLogin = false;
};
