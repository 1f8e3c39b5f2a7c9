/*
 * Runs one outgoing mail transfer as a state machine with a single command outstanding at a time.
 * startTransfer builds the queue and connects; lineReceived then turns each complete reply into a
 * code, and handleReply uses the current state to pick the next command. Login steps end in
 * nextMessage, which prepares a message and sends MAIL FROM, while nextRecipient, sendData and
 * messageAccepted or messageFailed carry it through and return to nextMessage. An empty queue
 * leads to quit, and connectionClosed gives the final report. The flags on encryption, login tries
 * and offered mechanisms belong to the connection and start afresh after STARTTLS.
 */
#include "protocols/smtp/SMTPSender.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/HostLookup.h"
#include "app/TextUtils.h"
#include "app/Warnings.h"
#include "message/AddressList.h"
#include "message/HeaderRemoval.h"
#include "message/Message.h"
#include "message/PrivateHeaders.h"
#include "message/TransferEncodings.h"
#include "protocols/TSocket.h"
#include "protocols/smtp/SmtpWire.h"
#include "store/Group.h"

#include <QHostAddress>
#include <QSet>

#include <cctype>

// DataWriting limits a pause between two progress signals while the text is still leaving,
// DataWritten the wait for the verdict once everything is written. The default of 60 covers
// connecting, STARTTLS, the login steps and the wait for the server to close after QUIT.
int SMTPSender::stateTimeout(int state)
{
    switch (state) {
    case Greeting: case EhloSent: case HeloSent: case MailSent: case RcptSent: case QuitSent:
    case RsetSent:
        return 300;
    case DataSent:
        return 120;
    case DataWriting:
        return 180;
    case DataWritten:
        return 600;
    default:
        return 60;
    }
}

namespace {

// The port of SMTP over TLS from the first byte (RFC 8314).
const int ImplicitTlsSmtpPort = 465;

// Messages the server accepted that could neither leave the outbox nor be
// locked in it, by outbox and article: later transfers of this run skip
// them, so not even a failing store makes one go out twice.
QSet<QPair<int, int>> &stuckSentMessages()
{
    // Shared by all engines in the process and kept until it exits, which is why the key holds the
    // outbox id beside the article number.
    static QSet<QPair<int, int>> set;
    return set;
}

// These codes mean a command not implemented, a bad sequence or a parameter not implemented. They
// speak about the AUTH command, unlike 535, which rejects the credentials; loginRefused uses the
// difference to decide whether to go on without a login.
bool isLoginUnsupported(int code)
{
    return code == 502 || code == 503 || code == 504;
}
} // namespace

SMTPSender::SMTPSender(Account *account, Group *outbox) : Fetcher(account), m_outbox(outbox)
{
    // A reply is a few lines (EHLO's a few dozen at most); a server that
    // keeps sending "250-" lines must not keep the transfer alive.
    setDefaultResponseLimit(1000, qint64(1) << 20);
    connect(this, &Fetcher::fetchError, this, &SMTPSender::sendError);
    connect(this, &Fetcher::fetchComplete, this, &SMTPSender::sendComplete);
    // fetchComplete is a final report, so a later abort has to stay silent and no message may
    // remain marked as being sent.
    connect(this, &Fetcher::fetchComplete, this, [this] {
        m_ended = true;
        m_sending.clear();
    });
    connect(this, &Fetcher::fetchError, this,
            [this](Fetcher *, AccountFetchReason, const QString &, bool fatal) {
                // Only a fatal error ends the engine. A refused message arrives here with fatal
                // false and must leave both the flag and the sending mark alone, because the
                // transfer goes on.
                m_ended = m_ended || fatal;
                if (fatal)
                    m_sending.clear();
            });
}

SMTPSender::~SMTPSender() = default;

bool SMTPSender::startTransfer()
{
    Account *account = this->account();
    Group *outbox = m_outbox.data();
    if (!account || !outbox)
        return false;
    QList<int> list;
    if (!outbox->messagesForAccount(account, list, false))
        return false;
    const QSet<QPair<int, int>> &stuck = stuckSentMessages();
    // Filtered before m_total is taken, so that "message 2 of 5" counts only entries this transfer
    // will try.
    if (!stuck.isEmpty())
        list.removeIf([&](int article) { return stuck.contains({outbox->id(), article}); });
    m_queue = list;
    m_total = int(list.size());
    if (m_queue.isEmpty()) {
        setStatus(tr("Transfer complete"));
        emit fetchComplete(this, false);
        return true;
    }
    shuffleList(m_queue);
    connectToServer();
    return true;
}

void SMTPSender::abort()
{
    // One final report per engine: an abort after the end says nothing.
    if (m_ended)
        return;
    fail(FetchAborted, QString(), true);
}

// Decides how TLS starts. With Encrypt set, port 465 or EncryptAtConnect means TLS from the first
// byte; on port 587 without that flag m_startTls becomes true and m_encrypted stays false until
// the server answers STARTTLS with 220.
void SMTPSender::connectToServer()
{
    Account *account = this->account();
    if (!account || state() != NotConnected)
        return;
    m_allowPlain = account->hasFlag(Account::AllowPlainLogin);
    const bool encrypt = account->hasFlag(Account::Encrypt);
    const bool tlsAtConnect = encrypt
            && (account->hasFlag(Account::EncryptAtConnect)
                || account->port() == ImplicitTlsSmtpPort);
    m_startTls = encrypt && !tlsAtConnect;
    m_encrypted = tlsAtConnect;
    openConnection(tlsAtConnect, stateTimeout(Connecting));
    // slotBytesWritten restarts the time-out as data leaves, so without this connection a large
    // message could time out while still making progress.
    if (state() != NotConnected && socket())
        connect(socket(), &TSocket::bytesWritten, this, &SMTPSender::slotBytesWritten);
}

// The state changes before the command leaves, because handleReply reads the next reply by state
// alone. Commands that carry a secret pass a masked loggedForm for the log.
void SMTPSender::sendSmtp(int state, const QString &command, const QString &loggedForm)
{
    setState(state);
    setResponseTimeout(stateTimeout(state));
    sendCommand(command, loggedForm);
}

// Non-fatal by design: listeners hear of the problem, m_ended stays as it is and the queue
// continues.
void SMTPSender::reportProblem(AccountFetchReason reason, const QString &text)
{
    emit fetchError(this, reason, text, false);
}

void SMTPSender::connectedToServer()
{
    // The state is still StartTlsSent after the server's 220, so arriving here means the handshake
    // is done. EHLO goes out again because what the server announced before TLS no longer counts.
    if (state() == StartTlsSent) {
        setStatus(tr("SSL negotiation complete"));
        sendEhlo();
        return;
    }
    // With TLS from the first byte the socket reports the connection twice
    // (TCP, then the handshake); only the greeting that follows counts.
    if (state() != Connecting && state() != Greeting)
        return;
    setState(Greeting);
    setResponseTimeout(stateTimeout(Greeting));
    restartTimer();
    setStatus(tr("Connected"));
}

// Drops what needs no action, collects capabilities from continued EHLO lines and hands the last
// line of a reply to handleReply.
void SMTPSender::lineReceived(const QByteArray &rawLine)
{
    if (!account() || !m_outbox)
        return fail(FetchAborted, QString(), true);
    QByteArray line = rawLine;
    line.replace('\r', QByteArray()).replace('\n', QByteArray());
    log(QStringLiteral("<<<< ") + QString::fromUtf8(line));

    // A line that does not begin with three digits keeps code 0. No state expects 0, so such a
    // line takes the same branch as a refusal.
    int code = 0;
    if (line.size() >= 3 && std::isdigit(uchar(line.at(0))) && std::isdigit(uchar(line.at(1)))
        && std::isdigit(uchar(line.at(2))))
        code = (line.at(0) - '0') * 100 + (line.at(1) - '0') * 10 + (line.at(2) - '0');
    // RFC 5321 section 4.2.1: "-" after the code continues a reply; the
    // last line alone is acted on, so a multi-line reply counts once.
    if (line.size() > 3 && line.at(3) == '-') {
        // The first "250-" line moves EhloSent to Capabilities, so the closing "250 " line is
        // handled there. From "250-STARTTLS" the text after the fourth character, "STARTTLS", is
        // parsed.
        if ((state() == EhloSent || state() == Capabilities) && code == 250) {
            setState(Capabilities);
            parseCapability(line.mid(4));
        }
        return;
    }
    if (state() == Connecting || state() == QuitAcknowledged || state() == DataWriting)
        return;
    handleReply(code, line);
}

// Interprets the code by what was sent last. Each case either sends the next command, which sets
// the next state, or ends the message or the transfer.
void SMTPSender::handleReply(int code, const QByteArray &rawLine)
{
    Account *account = this->account();
    const QString line = QString::fromUtf8(rawLine);
    switch (state()) {
    case Greeting:
        if (code == 220)
            return sendEhlo();
        return fail(FetchServiceUnavailable, line, true);
    case EhloSent:
        // A one-line reply has not passed through Capabilities, so its text is parsed here before
        // afterEhlo reads the flags.
        if (code == 250) {
            parseCapability(rawLine.mid(4));
            return afterEhlo();
        }
        // Any other code is taken as a server that does not know EHLO, and the older HELO is tried
        // before giving up.
        return sendHelo();
    case Capabilities:
        if (code == 250) {
            parseCapability(rawLine.mid(4));
            return afterEhlo();
        }
        return fail(FetchUnexpectedResponse, line, true);
    case HeloSent:
        if (code != 250)
            return fail(FetchUnexpectedResponse, line, true);
        // No login after HELO: the server named no mechanism.
        if (m_startTls && !m_encrypted)
            return sendStartTls();
        return nextMessage(false);
    case StartTlsSent:
        if (code == 220) {
            // What was learned in clear could have been altered on the way, so the offers are
            // forgotten and the second EHLO fills them again. Clearing the two tried flags also
            // permits a full login under TLS after one that failed before it.
            m_authenticated = false;
            m_loginTried = false;
            m_cramTried = false;
            m_offersStartTls = m_offersCramMd5 = m_offersPlain = m_offersLogin = false;
            m_encrypted = true;
            // Bytes that followed the go-ahead came in clear and must not
            // be read as if protected.
            if (!socket() || !socket()->startClientEncryption())
                return fail(FetchUnexpectedResponse,
                            tr("The server sent data before the encrypted connection began"),
                            true);
            return;
        }
        // The account demands encryption, so a refused STARTTLS ends the transfer; carrying on
        // would send login and mail in clear.
        if (m_startTls)
            return fail(FetchUnexpectedResponse, line, true);
        if (code == 530) {
            if (hasCredentials() && !m_authenticated && !m_loginTried)
                return tryCramMd5();
            return fail(FetchUnexpectedResponse, line, true);
        }
        return nextMessage(false);
    case CramSent:
        // The text after "334 " is the server's challenge. The answer holds the user name and a
        // digest keyed with the password, so the password itself does not travel.
        if (code == 334) {
            const QByteArray challenge = rawLine.mid(4).trimmed();
            const QByteArray answer = cramMd5Response(challenge, account->userName().toLatin1(),
                                                      account->password().toLatin1());
            return sendSmtp(CramAnswerSent, QString::fromLatin1(answer),
                            QLatin1StringView(MaskedSecret));
        }
        return loginRefused(code, line);
    case CramAnswerSent:
        if (code == 235) {
            m_authenticated = true;
            return nextMessage(false);
        }
        return loginRefused(code, line);
    case LoginSent:
        // The prompt text is not examined: by the order of AUTH LOGIN the first 334 asks for the
        // user name and the second for the password.
        if (code == 334)
            return sendSmtp(LoginUserSent,
                            QString::fromLatin1(encodeBase64(account->userName().toLatin1(), true)));
        return loginRefused(code, line);
    case LoginUserSent:
        if (code == 334)
            return sendSmtp(LoginPasswordSent,
                            QString::fromLatin1(encodeBase64(account->password().toLatin1(), true)),
                            QLatin1StringView(MaskedSecret));
        return loginRefused(code, line);
    case LoginPasswordSent:
        if (code == 235) {
            m_authenticated = true;
            return nextMessage(false);
        }
        return loginRefused(code, line);
    case PlainSent:
        if (code == 235) {
            m_authenticated = true;
            return nextMessage(false);
        }
        return loginRefused(code, line);
    case MailSent:
    case RcptSent:
        // MAIL and RCPT share this step, since nextRecipient sends either the next RCPT or DATA.
        // Two recipients thus give MAIL, RCPT, RCPT, DATA. A single refused recipient fails the
        // whole message, which then reaches none of the others.
        if (code == 250 || code == 251)
            return nextRecipient();
        if (code == 530) {
            // The server wants a login first; the same message starts again
            // once it is done. One try per connection: a login that did not
            // help is not repeated for every message.
            if (hasCredentials() && !m_authenticated && !m_loginTried)
                return tryCramMd5();
            if (!m_encrypted && m_offersStartTls)
                return sendStartTls();
        }
        return messageFailed(line);
    case DataSent:
        if (code == 354)
            return sendData();
        return messageFailed(line);
    case DataWritten:
        // Only this reply makes the server responsible for the message. Until then it stays in the
        // outbox, so a lost connection leaves it for another transfer.
        if (code == 250)
            return messageAccepted();
        return messageFailed(line);
    case QuitSent:
        if (code != 221)
            return fail(FetchUnexpectedResponse, line, true);
        // The success report waits until the server closes the connection; connectionClosed checks
        // for this state.
        setState(QuitAcknowledged);
        setResponseTimeout(stateTimeout(QuitAcknowledged));
        restartTimer();
        return;
    case RsetSent:
        if (code != 250)
            return fail(FetchUnexpectedResponse, line, true);
        // The failed message was already reported, so the queue advances instead of trying it
        // again.
        return nextMessage(true);
    default:
        return;
    }
}

// Works on lower-case text, as keywords may come in either case. "AUTH PLAIN LOGIN" becomes "auth
// plain login", and the part from the sixth character gives the words "plain" and "login"; unknown
// words are ignored. Flags are only set here, so several AUTH lines add up.
void SMTPSender::parseCapability(const QByteArray &raw)
{
    const QByteArray text = raw.trimmed().toLower();
    if (text == "starttls") {
        m_offersStartTls = true;
        return;
    }
    if (text.startsWith("auth ") || text.startsWith("auth=")) {
        const QList<QByteArray> words = text.mid(5).split(' ');
        for (const QByteArray &word : words) {
            if (word == "plain")
                m_offersPlain = true;
            else if (word == "cram-md5")
                m_offersCramMd5 = true;
            else if (word == "login")
                m_offersLogin = true;
        }
    }
}

// Encryption comes before the login, because the mechanisms that may be used depend on
// m_encrypted. An account without a user name goes straight to the messages.
void SMTPSender::afterEhlo()
{
    if (m_startTls && !m_encrypted)
        return sendStartTls();
    Account *account = this->account();
    if (account && !account->userName().isEmpty() && !m_authenticated)
        return tryCramMd5();
    nextMessage(false);
}

void SMTPSender::sendEhlo()
{
    QString name = localHostName();
    // The name must be dotted and free of spaces to serve as a domain. A host called "desk" fails
    // this, and the local address in brackets is sent in its place.
    if (!name.contains(QLatin1Char('.')) || !isSafeCommandArgument(name)
        || name.contains(QLatin1Char(' '))) {
        const QHostAddress address = socket() ? socket()->localAddress() : QHostAddress();
        // RFC 5321 section 4.1.3: an IPv6 literal carries its tag.
        name = (address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[IPv6:")
                                                                     : QStringLiteral("["))
                + address.toString() + QLatin1Char(']');
    }
    sendSmtp(EhloSent, QStringLiteral("EHLO ") + name);
}

void SMTPSender::sendHelo()
{
    QString name = localHostName();
    if (!name.contains(QLatin1Char('.')) || !isSafeCommandArgument(name)
        || name.contains(QLatin1Char(' ')))
        name = QLatin1Char('[') + (socket() ? socket()->localAddress().toString() : QString())
                + QLatin1Char(']');
    sendSmtp(HeloSent, QStringLiteral("HELO ") + name);
}

void SMTPSender::sendStartTls()
{
    sendSmtp(StartTlsSent, QStringLiteral("STARTTLS"));
}

bool SMTPSender::hasCredentials() const
{
    const Account *account = this->account();
    return account && !account->userName().isEmpty() && !account->password().isEmpty();
}

// True also after HELO or when EHLO listed no AUTH line. It means the mechanisms are unknown, not
// absent, so canAuthenticate lets them be tried.
bool SMTPSender::nothingOffered() const
{
    return !m_offersCramMd5 && !m_offersPlain && !m_offersLogin;
}

// Checks credentials, then the protection of the password, then the server's offer. With TLS,
// PLAIN offered and plain logins not allowed, PLAIN is accepted at first but rejected once
// CRAM-MD5 has been tried on this connection.
bool SMTPSender::canAuthenticate(Mechanism mechanism) const
{
    if (!hasCredentials())
        return false;
    if (mechanism != CramMd5) {
        // The password itself would travel: only under TLS, and never as
        // the fall-back of a refused CRAM-MD5 (a server, or someone between,
        // that refuses it must not get the password readably), unless the
        // user allowed plain logins.
        if (!m_allowPlain && (!m_encrypted || m_cramTried))
            return false;
    }
    if (nothingOffered())
        return true;
    switch (mechanism) {
    case Plain: return m_offersPlain;
    case Login: return m_offersLogin;
    case CramMd5: return m_offersCramMd5;
    }
    return false;
}

// Start of the chain CRAM-MD5, PLAIN, LOGIN, in which a mechanism that may not be used passes on
// to the next. m_loginTried is set before the check so that the whole chain counts as one try,
// even when it sends nothing.
void SMTPSender::tryCramMd5()
{
    m_loginTried = true;
    if (!canAuthenticate(CramMd5))
        return tryPlain();
    m_cramTried = true;
    setStatus(tr("Authenticating..."));
    sendSmtp(CramSent, QStringLiteral("AUTH CRAM-MD5"));
}

void SMTPSender::tryPlain()
{
    if (!canAuthenticate(Plain))
        return tryLogin();
    Account *account = this->account();
    // RFC 4616: authorisation identity, NUL, user name, NUL, password.
    const QByteArray user = account->userName().toLatin1();
    QByteArray plain = user;
    // Appended as a single char on purpose: a string literal "\0" counts as empty and would add
    // nothing. User "ab" with password "xy" gives eight bytes before encoding.
    plain += '\0';
    plain += user;
    plain += '\0';
    plain += account->password().toLatin1();
    const QByteArray credentials = encodeBase64(plain, true);
    setStatus(tr("Authenticating..."));
    sendSmtp(PlainSent, QStringLiteral("AUTH PLAIN ") + QString::fromLatin1(credentials),
             QStringLiteral("AUTH PLAIN ") + QLatin1StringView(MaskedSecret));
}

void SMTPSender::tryLogin()
{
    // End of the chain. Without a usable mechanism the messages are tried without a login, and a
    // server that insists on one answers 530.
    if (!canAuthenticate(Login)) {
        if (hasCredentials() && !nothingOffered())
            log(tr("No login: the server offers none that keeps the password from being read "
                   "on this connection"));
        return nextMessage(false);
    }
    setStatus(tr("Authenticating..."));
    sendSmtp(LoginSent, QStringLiteral("AUTH LOGIN"));
}

// Tries STARTTLS first when the server asks for it, then the remaining mechanisms, and only then
// decides between going on and giving up. A 535 to CRAM-MD5 with plain logins not allowed finds no
// fall-back and ends the transfer; a 504 from a server that named no mechanism continues without a
// login.
void SMTPSender::loginRefused(int code, const QString &line)
{
    if (code == 530 && m_offersStartTls && !m_encrypted)
        return sendStartTls();
    switch (state()) {
    case CramSent:
    case CramAnswerSent:
        if (canAuthenticate(Plain))
            return tryPlain();
        if (canAuthenticate(Login))
            return tryLogin();
        break;
    case PlainSent:
        if (canAuthenticate(Login))
            return tryLogin();
        break;
    default:
        break;
    }
    // A server that named no mechanism and knows none of those tried gets
    // the messages without a login; a refusal of the login itself ends the
    // transfer, and the next one asks for the login details again.
    const bool unsupported = isLoginUnsupported(code)
            && (nothingOffered() || state() == LoginSent || state() == LoginUserSent
                || state() == LoginPasswordSent);
    if (unsupported)
        return nextMessage(false);
    fail(FetchLoginRefused, line, true);
}

// With advance false the current message is kept, so one interrupted by a 530 starts again from
// MAIL FROM after the login. With advance true, or when there is no current message yet, the next
// one is taken. Article 0 stands for none.
void SMTPSender::nextMessage(bool advance)
{
    Group *outbox = m_outbox.data();
    if (!outbox || !account())
        return fail(FetchAborted, QString(), true);
    // A loop, not recursion: a long run of messages refused before sending
    // must not deepen the stack.
    for (;;) {
        if (advance || m_current == 0) {
            do {
                m_current = 0;
                if (m_queue.isEmpty())
                    break;
                // Skipped entries count too, which keeps the position in step with m_total. They
                // are checked again here because an entry may have been deleted or locked since
                // the list was made.
                ++m_position;
                m_current = m_queue.takeFirst();
            } while (outbox->isDeleted(m_current, false) || outbox->isLocked(m_current));
        }
        // Needed for the continue below: without it, a message that cannot be prepared would be
        // chosen again for ever.
        advance = true;
        m_sending.mark(outbox, m_current);
        if (m_current == 0)
            return quit();
        const QByteArray bytes = outbox->messageData(m_current, false);
        if (bytes.isEmpty())
            return quit();
        QString problem;
        if (!prepareMessage(bytes, problem)) {
            log(problem);
            reportProblem(FetchUnexpectedResponse, problem);
            // Collected besides the immediate report, so that connectionClosed can end the
            // transfer with the full list.
            m_failures += problem + QLatin1Char('\n');
            continue;
        }
        m_lastPercent = -1;
        sendSmtp(MailSent, QStringLiteral("MAIL FROM:<") + m_sender + QLatin1Char('>'));
        setStatus(tr("Sending message %1 of %2...").arg(m_position).arg(m_total));
        return;
    }
}

// Fills m_sender, m_recipients and m_data from the stored bytes and sends nothing, so a false
// return needs no RSET. It runs anew when a message restarts, which restores the recipients
// nextRecipient has already taken.
bool SMTPSender::prepareMessage(const QByteArray &bytes, QString &problem)
{
    const Message message(bytes);
    const auto value = [&message](const char *name) {
        // The raw value: a decoded display name could hold "<" or ">" and
        // move the address.
        return message.header(QLatin1String(name), false, false, true).trimmed();
    };
    QString sender = value("X-TOVREL-MAIL-FROM");
    if (sender.isEmpty())
        sender = value("Resent-From");
    if (sender.isEmpty())
        sender = value("Sender");
    if (sender.isEmpty())
        sender = value("From");
    QString recipients = value("X-TOVREL-RCPT-TO");
    if (recipients.isEmpty())
        recipients = value("Resent-To");
    // Absent headers leave empty parts, as in "a,,b" when only Cc is missing; the loop below drops
    // empty addresses. Bcc must be read here because it is removed from the text that goes out.
    if (recipients.isEmpty())
        recipients = QStringList{value("To"), value("Cc"), value("Bcc")}.join(QLatin1Char(','));

    m_sender = extractAddress(sender).trimmed();
    m_recipients.clear();
    for (const QString &address : extractAddresses(recipients)) {
        const QString bare = address.trimmed();
        if (!bare.isEmpty())
            m_recipients.append(bare);
    }
    const QString subject = value("Subject");
    const QString which = tr("message %1 of %2 (\"%3\")").arg(m_position).arg(m_total).arg(subject);
    // A space would end the address argument, and the server would read the rest as parameters of
    // the command.
    if (!isSafeCommandArgument(m_sender) || m_sender.contains(QLatin1Char(' '))) {
        problem = tr("The sender address of %1 is not usable in SMTP: not sent").arg(which);
        return false;
    }
    for (const QString &recipient : std::as_const(m_recipients)) {
        if (!isSafeCommandArgument(recipient) || recipient.contains(QLatin1Char(' '))) {
            problem = tr("A recipient address of %1 is not usable in SMTP: not sent").arg(which);
            return false;
        }
    }

    QByteArray text = removeHeader(bytes, QStringLiteral("bcc"), false);
    removePrivateHeaders(text);
    // Comes last, so that line ends and leading dots are treated in the exact text that is sent,
    // after the headers are gone.
    m_data = smtpWireData(text);
    m_written = 0;
    return true;
}

void SMTPSender::nextRecipient()
{
    if (m_recipients.isEmpty())
        return sendSmtp(DataSent, QStringLiteral("DATA"));
    sendSmtp(RcptSent, QStringLiteral("RCPT TO:<") + m_recipients.takeFirst() + QLatin1Char('>'));
}

void SMTPSender::sendData()
{
    // The whole prepared text goes to the socket at once; its bytesWritten
    // signals measure the progress and keep the time-out from firing while
    // a large message is still on its way.
    if (!socket())
        return;
    // Only the size is logged, which keeps the mail text out of the log.
    if (isLogging())
        log(QStringLiteral(">>>> [%1 bytes of message data]").arg(m_data.size()));
    // Set to DataWritten although the bytes are still leaving: lineReceived drops lines in
    // DataWriting, so a server that answers early would go unheard. Only the shorter DataWriting
    // time-out applies for now.
    setState(DataWritten);
    setResponseTimeout(stateTimeout(DataWriting));
    restartTimer();
    if (socket()->write(m_data) < 0)
        return fail(FetchConnectFailed, socket()->errorString(), true);
}

// Runs for every write on the connection, commands included, and restarts the timer each time. The
// progress part applies only while message text is under way.
void SMTPSender::slotBytesWritten(qint64 bytes)
{
    if (state() == NotConnected)
        return;
    restartTimer();
    if (!account() || !m_outbox)
        return fail(FetchAborted, QString(), true);
    // The check for empty data also protects the division below.
    if (state() != DataWritten || m_data.isEmpty())
        return;
    // Capped at the full size because the signal may also count bytes of an earlier command. With
    // 2000 bytes of data and 500 written, the percentage is 25.
    m_written = qMin<qint64>(m_written + bytes, m_data.size());
    if (m_written >= m_data.size())
        setResponseTimeout(stateTimeout(DataWritten));
    const int percent = int(m_written * 100 / m_data.size());
    // Many small writes can fall within one percent; the status changes only when the number does.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    // arg() does not treat "%%" as an escape, so the doubled sign is reduced by hand afterwards.
    // The size is capped to the largest quint32 so that the cast cannot wrap.
    setStatus(tr("Sending message %1 of %2 (%3%% of %4)...")
                      .arg(m_position)
                      .arg(m_total)
                      .arg(percent)
                      .arg(formatSize(quint32(qMin<qint64>(m_data.size(), 0xffffffffLL))))
                      .replace(QStringLiteral("%%"), QStringLiteral("%")),
              false);
}

// Takes a delivered message out of the outbox, by filing it in the sent-mail folder or deleting
// it. If that fails, the message still must not be picked up again, and the queue continues either
// way.
void SMTPSender::messageAccepted()
{
    Group *outbox = m_outbox.data();
    const int article = m_current;
    m_data.clear();
    if (!outbox)
        return fail(FetchAborted, QString(), true);
    bool left;
    QString why;
    if (configBool(Cfg::KeepSentMail) && !outbox->isNoSentCopy(article)) {
        Group *sent = Group::sentMail();
        // The comparison with the outbox keeps a message from being filed into the folder it is
        // meant to leave.
        left = sent && sent != outbox && outbox->copyMessage(article, sent, true) != 0;
        if (!left)
            why = sent ? tr("it could not be moved to the sent-mail folder")
                       : tr("there is no sent-mail folder");
    } else {
        left = outbox->deleteMessage(article, false, false, true);
        if (!left)
            why = tr("it could not be deleted from the outbox");
    }
    if (!left) {
        // It went out: it must not go again with the next transfer.
        QString fate;
        // Three barriers in order: a lock, which nextMessage respects and which is read back to
        // make sure it holds; then deletion; and last the in-memory set that startTransfer filters
        // by.
        if (outbox->setLocked(article, true) && outbox->isLocked(article)) {
            fate = tr("it is locked in the outbox and will not be sent again");
        } else if (outbox->deleteMessage(article, false, false, true)) {
            fate = tr("it was deleted from the outbox");
        } else {
            stuckSentMessages().insert({outbox->id(), article});
            fate = tr("it stays in the outbox but will not be sent again in this session");
        }
        const QString text = tr("Message %1 of %2 was sent, but %3; %4")
                                     .arg(m_position)
                                     .arg(m_total)
                                     .arg(why, fate);
        log(text);
        reportFailure(text, nullptr);
        // Not added to m_failures, because the message did go out: this alone does not turn the
        // end of the transfer into an error.
        reportProblem(FetchLocalFailure, text);
    }
    nextMessage(true);
}

// Gives up one message but not the transfer. RSET makes the server forget the sender and
// recipients it has accepted; its 250 moves on to the next message.
void SMTPSender::messageFailed(const QString &line)
{
    reportProblem(FetchUnexpectedResponse, line);
    m_failures += line + QLatin1Char('\n');
    m_data.clear();
    m_recipients.clear();
    sendSmtp(RsetSent, QStringLiteral("RSET"));
}

void SMTPSender::quit()
{
    // No message is on its way any more, even though the connection is still open.
    m_sending.clear();
    setStatus(tr("Disconnecting..."));
    sendSmtp(QuitSent, QStringLiteral("QUIT"));
}

// A close counts as success only after the 221 to QUIT. In any other state it is fatal, even when
// all messages were accepted.
void SMTPSender::connectionClosed()
{
    if (state() != QuitAcknowledged)
        return fail(FetchConnectionClosed, QString(), true);
    setState(NotConnected);
    setStatus(tr("Transfer complete"));
    if (!m_failures.isEmpty()) {
        // Takes the place of fetchComplete, so that listeners get a single final report.
        fail(FetchCompletedWithErrors, m_failures, true);
        return;
    }
    emit fetchComplete(this, false);
}

void SMTPSender::responseTimedOut()
{
    fail(FetchTimedOut, QString(), true);
}
