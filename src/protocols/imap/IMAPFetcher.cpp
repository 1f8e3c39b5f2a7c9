#include "protocols/imap/IMAPFetcher.h"

#include "accounts/Account.h"
#include "app/TextUtils.h"
#include "app/Warnings.h"
#include "protocols/TSocket.h"
#include "protocols/imap/IMAPFetcherConnection.h"
#include "protocols/imap/IMAPWarmConnection.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>

namespace {
QList<IMAPFetcher *> g_imapEngines;

// The response time-out of every state but the lasting engine's idle one.
const int ResponseTimeoutSeconds = 60;
// A server text shown to the user is cut here: it comes from outside.
const int MaxServerTextLength = 400;

// The tag text "%04d " of a tag number.
QByteArray tagText(quint32 tag)
{
    return QByteArray::number(tag).rightJustified(4, '0') + ' ';
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A byte that continues a word: a letter, a digit, "_" or any non-ASCII one.
bool isWordByte(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
            || uchar(c) >= 0x80;
}

// "* <number> <name>" at the start of an untagged response: the number
// (nullopt when it does not fit 32 bits), the name in capitals ("FETCH",
// "EXPUNGE", "EXISTS"; empty for any other) and where it ends.
struct NumberedResponse
{
    std::optional<quint32> number;
    QByteArrayView name;
    qsizetype nameEnd = 0;
};

NumberedResponse numberedResponse(const QByteArray &text)
{
    NumberedResponse result;
    qsizetype p = 2;
    quint64 value = 0;
    bool fits = true;
    for (; p < text.size() && isAsciiDigit(text.at(p)); ++p) {
        value = value * 10 + quint64(text.at(p) - '0');
        if (value > 0xffffffffu) {
            fits = false;
            value = 0xffffffffu + quint64(1);
        }
    }
    if (p >= text.size() || text.at(p) != ' ')
        return result;
    ++p;
    if (fits)
        result.number = quint32(value);
    for (const char *name : {"FETCH", "EXPUNGE", "EXISTS"}) {
        const qsizetype length = qsizetype(qstrlen(name));
        if (text.size() - p < length || qstrnicmp(text.constData() + p, name, length) != 0)
            continue;
        // FETCH is followed by its list; the others end as a word.
        if (qstrcmp(name, "FETCH") != 0 && p + length < text.size()
            && isWordByte(text.at(p + length)))
            continue;
        result.name = QByteArrayView(name, length);
        result.nameEnd = p + length;
        return result;
    }
    return result;
}

// A position inside command, outside double quotes, of the first "{"
// that a "}" follows; -1 when none.
qsizetype findLiteralAnnouncement(const QByteArray &command)
{
    bool quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const char c = command.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == '{' && !quoted && command.indexOf('}', i + 1) > i)
            return i;
    }
    return -1;
}
} // namespace

IMAPFetcher::IMAPFetcher(Account *account, Group *target)
    : Fetcher(account), m_connection(std::make_unique<IMAPFetcherConnection>(this)),
      m_targetGroup(target)
{
    m_keepAlive = new QTimer(this);
    m_keepAlive->setSingleShot(true);
    connect(m_keepAlive, &QTimer::timeout, this, &IMAPFetcher::slotKeepAlive);
    g_imapEngines.append(this);
    setDefaultResponseLimit(ResponseLines, ResponseBytes);
}

IMAPFetcher::~IMAPFetcher()
{
    g_imapEngines.removeAll(this);
    // A waiting engine must not wait for one that will never leave.
    emit leftGroup();
}

ImapFolderConnection *IMAPFetcher::folderConnection() const
{
    return m_connection.get();
}

IMAPFetcher *IMAPFetcher::engineOnGroup(Group *group, IMAPFetcher *except)
{
    if (!group)
        return nullptr;
    for (IMAPFetcher *engine : std::as_const(g_imapEngines)) {
        if (engine != except && engine->m_targetGroup == group && engine->state() != NotConnected)
            return engine;
    }
    return nullptr;
}

Group *IMAPFetcher::targetGroup() const
{
    return m_targetGroup.data();
}

bool IMAPFetcher::isFinished() const
{
    return state() == Idle;
}

void IMAPFetcher::abort()
{
    failImap(FetchAborted, QString());
}

void IMAPFetcher::finish()
{
    if (state() == Idle)
        sendLogout();
}

quint32 IMAPFetcher::lastStoredUid() const
{
    if (m_online) {
        const Group *group = m_selectedGroup.data();
        return group ? quint32(group->imapLastUid()) : 0;
    }
    const Account *account = this->account();
    return account ? account->lastUid() : 0;
}

// --- Connection -------------------------------------------------------------

bool IMAPFetcher::greetingHasCapability(const QByteArray &greeting, const QByteArray &word)
{
    const qsizetype open = greeting.indexOf('[');
    if (open < 0 || qstrnicmp(greeting.constData() + open + 1, "CAPABILITY ", 11) != 0)
        return false;
    const qsizetype close = greeting.indexOf(']', open);
    const QByteArray list = greeting.mid(open + 12, close < 0 ? -1 : close - open - 12);
    for (const QByteArray &item : list.split(' ')) {
        if (item.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void IMAPFetcher::connectToServer()
{
    if (state() != NotConnected)
        return;
    Account *account = this->account();
    if (!account)
        return;
    m_tlsActive = account->hasFlag(Account::Encrypt) && account->hasFlag(Account::EncryptAtConnect);
    m_selectedGroup = nullptr;
    m_sequenceUids.clear();
    m_response.clear();
    m_serverTextShown = false;
    // An offline transfer's next connection may have been opened and logged
    // in while the last one's messages were being stored.
    if (m_job == 2 && !m_online && !isLogging()
        && adoptConnection(IMAPWarmConnection::take(account), ResponseTimeoutSeconds)) {
        setStatus(tr("Connected"));
        selectTarget();
        return;
    }
    openConnection(m_tlsActive, ResponseTimeoutSeconds);
}

void IMAPFetcher::connectedToServer()
{
    if (state() == StartTlsSent) {
        setStatus(tr("SSL negotiation complete"));
        sendLogin();
        return;
    }
    setState(Greeting);
    setStatus(tr("Connected"));
}

void IMAPFetcher::connectionClosed()
{
    m_keepAlive->stop();
    if (state() == Idle) {
        // An offline transfer that asks for another goes on at once: the
        // message-ID snapshot, which grows with the whole store, is written
        // once at the end of the last connection rather than after each.
        if (m_moreToFetch && !m_online) {
            flushAllGroupsBetweenConnections();
        } else {
            flushAllGroups(true);
            if (m_job == 2 && !m_online)
                IMAPWarmConnection::drop(account());
        }
        setState(NotConnected);
        m_selectedGroup = nullptr;
        setStatus(tr("Transfer complete"));
        emit fetchComplete(this, m_moreToFetch);
        // Work that arrived while the connection was ending needs a new one.
        if (!m_bodyQueue.isEmpty() || !m_commandQueue.isEmpty())
            connectToServer();
        return;
    }
    failImap(FetchConnectionClosed, QString());
}

void IMAPFetcher::responseTimedOut()
{
    if (state() == Idle && m_online) {
        slotKeepAlive();
        return;
    }
    failImap(FetchTimedOut, QString());
}

void IMAPFetcher::failImap(AccountFetchReason reason, const QString &text)
{
    m_keepAlive->stop();
    if (m_job == 2 && !m_online)
        IMAPWarmConnection::drop(account());
    // The messages a failed fetch command stored before it broke off are
    // on disk: their last UID goes there too.
    (void)writeLastUid();
    m_response.clear();
    m_pendingCommand.clear();
    m_literalsSent = 0;
    m_selectedGroup = nullptr;
    if (m_listFile) {
        m_listFile->close();
        m_listFile.reset();
    }
    fail(reason, text, true);
}

void IMAPFetcher::queueServerText(const QString &text)
{
    if (m_serverTextShown)
        return;
    m_serverTextShown = true;
    const Account *account = this->account();
    // Plain text only: a server's words never become markup in a box.
    QString shown = text.simplified();
    if (shown.size() > MaxServerTextLength)
        shown = shown.left(MaxServerTextLength) + QStringLiteral("...");
    queueWarning(tr("Message from IMAP server '%1':\n\n%2")
                         .arg(account ? account->name() : QString(), shown));
}

// --- Sending ----------------------------------------------------------------

QByteArray IMAPFetcher::quoteArgument(const QByteArray &value, QList<QByteArray> &literals)
{
    for (const char c : value) {
        if (c == '"' || c == '\\' || uchar(c) < 32 || uchar(c) >= 0x80) {
            literals.append(value);
            return '{' + QByteArray::number(value.size()) + '}';
        }
    }
    return '"' + value + '"';
}

QByteArray IMAPFetcher::maskedForLog(const QByteArray &bytes) const
{
    const Account *account = this->account();
    // Only the login carries the password; masking by value elsewhere would
    // blank out every command that happens to hold the same letters.
    if (!account || account->password().isEmpty() || state() != LoginSent)
        return bytes;
    // The password by value, in every form it can travel in: its bytes and
    // its quoted form (a literal's data is masked as a whole by the caller),
    // also when a server repeats it in its refusal.
    QByteArray out = bytes;
    const QByteArray password = account->password().toUtf8();
    out.replace(password, MaskedSecret);
    const QByteArray latin = account->password().toLatin1();
    if (latin != password)
        out.replace(latin, MaskedSecret);
    return out;
}

void IMAPFetcher::writeLogged(const QByteArray &bytes)
{
    if (isLogging()) {
        QByteArray shown = bytes;
        if (shown.endsWith("\r\n"))
            shown.chop(2);
        log(QStringLiteral(">>>> ") + QString::fromUtf8(maskedForLog(shown)));
    }
    if (TSocket *socket = this->socket())
        socket->write(bytes);
    restartTimer();
    m_keepAlive->stop();
}

void IMAPFetcher::sendCommand(const QByteArray &command)
{
    m_response.clear();
    ++m_tag;
    writeLogged(tagText(m_tag) + command + "\r\n");
}

void IMAPFetcher::sendCommandWithLiterals(const QByteArray &command)
{
    if (findLiteralAnnouncement(command) < 0) {
        sendCommand(command);
        return;
    }
    m_response.clear();
    ++m_tag;
    m_pendingCommand = tagText(m_tag) + command + "\r\n";
    m_literalsSent = 0;
    sendNextPart();
}

void IMAPFetcher::sendNextPart()
{
    QByteArray piece;
    const qsizetype brace = findLiteralAnnouncement(m_pendingCommand);
    const int literal = m_literalsSent;
    if (brace >= 0) {
        const qsizetype close = m_pendingCommand.indexOf('}', brace);
        piece = m_pendingCommand.left(close + 1) + "\r\n";
        m_pendingCommand.remove(0, close + 1);
        ++m_literalsSent;
    } else {
        piece = m_pendingCommand;
        m_pendingCommand.clear();
        m_literalsSent = 0;
    }
    if (literal == 0 || literal > m_commandLiterals.size()) {
        writeLogged(piece);
        return;
    }
    const QByteArray &data = m_commandLiterals.at(literal - 1);
    if (isLogging()) {
        // A literal's data goes out in front of the rest of the command; the
        // password's is never shown, and message data would flood the log.
        const bool secret = literal == m_secretLiteral;
        QByteArray rest = piece;
        if (rest.endsWith("\r\n"))
            rest.chop(2);
        const QByteArray shown = secret ? QByteArray(MaskedSecret)
                : data.size() > 200 ? QByteArray("[") + QByteArray::number(data.size())
                                + " bytes]"
                                    : data;
        log(QStringLiteral(">>>> ") + QString::fromUtf8(maskedForLog(shown + rest)));
    }
    if (TSocket *socket = this->socket()) {
        socket->write(data);
        socket->write(piece);
    }
    restartTimer();
    m_keepAlive->stop();
}

// --- Login and the end of a session -----------------------------------------

void IMAPFetcher::sendLogin()
{
    Account *account = this->account();
    if (!account)
        return failImap(FetchAborted, QString());
    // UTF-8 as RFC 6855 servers and passwd files expect; Latin-1 would turn
    // every other character into "?".
    m_commandLiterals.clear();
    const QByteArray user = quoteArgument(account->userName().toUtf8(), m_commandLiterals);
    const int literalsBefore = int(m_commandLiterals.size());
    const QByteArray password = quoteArgument(account->password().toUtf8(), m_commandLiterals);
    m_secretLiteral = int(m_commandLiterals.size()) > literalsBefore ? literalsBefore + 1 : 0;
    setState(LoginSent);
    setStatus(tr("Logging in..."));
    sendCommandWithLiterals("LOGIN " + user + ' ' + password);
}

void IMAPFetcher::goIdle()
{
    m_secretLiteral = 0;
    setStatus(tr("Idle"));
    setState(Idle);
    if (m_online && m_job == 4)
        m_keepAlive->start(m_keepAliveMs);
}

void IMAPFetcher::sendLogout()
{
    m_keepAlive->stop();
    setStatus(tr("Disconnecting..."));
    setState(LogoutSent);
    sendCommand("LOGOUT");
}

void IMAPFetcher::endSession()
{
    if (m_expungeAtEnd) {
        setStatus(tr("Expunging deleted messages..."));
        setState(ExpungeBeforeLogout);
        sendCommand("EXPUNGE");
        expectLinePerMessage();
        return;
    }
    sendLogout();
}

void IMAPFetcher::slotKeepAlive()
{
    if (state() != Idle || !m_online)
        return;
    setState(NoopSent);
    sendCommand("NOOP");
}

// --- Receiving --------------------------------------------------------------

bool IMAPFetcher::isTaggedOk() const
{
    return isTaggedOk(m_tag);
}

bool IMAPFetcher::isTaggedOk(quint32 tag) const
{
    const QByteArray &text = m_response.text();
    const QByteArray prefix = tagText(tag) + "OK";
    return text.size() >= prefix.size()
            && qstrnicmp(text.constData(), prefix.constData(), prefix.size()) == 0;
}

bool IMAPFetcher::isTaggedNo() const
{
    const QByteArray &text = m_response.text();
    const QByteArray prefix = tagText(m_tag) + "NO";
    return text.size() >= prefix.size()
            && qstrnicmp(text.constData(), prefix.constData(), prefix.size()) == 0;
}

bool IMAPFetcher::isTagged() const
{
    return m_response.text().startsWith(tagText(m_tag));
}

QString IMAPFetcher::responseText() const
{
    QByteArray text = m_response.text();
    while (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

void IMAPFetcher::lineReceived(const QByteArray &line)
{
    Account *account = this->account();
    if (!account || (!m_targetGroup && m_job == 2)) {
        // The transfer's account or folder has gone: nothing to say.
        failImap(FetchAborted, QString());
        return;
    }
    const IMAPResponse::Result result = m_response.addLine(line);
    if (isLogging()) {
        QByteArray shown = line;
        while (shown.endsWith('\n') || shown.endsWith('\r'))
            shown.chop(1);
        log(QStringLiteral("<<<< ") + QString::fromUtf8(maskedForLog(shown)));
    }
    if (result == IMAPResponse::Result::TooLarge) {
        failImap(FetchUnexpectedResponse, m_response.errorString());
        return;
    }
    // A literal's length is known: its bytes come in pieces as they arrive
    // rather than cut into lines that are put together again, which for
    // message data was most of the engine's own work. A logged conversation
    // keeps its line by line record.
    if (result == IMAPResponse::Result::Incomplete && m_response.inLiteral() && !isLogging()) {
        if (TSocket *connection = socket())
            connection->deliverRaw(qint64(m_response.literalRemaining()));
    }
    if ((state() == MessageFetchSent || state() == BodyFetchSent) && m_response.inLiteral()) {
        const int percent = m_response.literalPercent();
        if (percent / 10 != m_lastPercent / 10 && progressDue()) {
            m_lastPercent = percent;
            setStatus(tr("Fetching %1 %2 of %3 (%4%% of %5)...")
                              .arg(m_headersOnly ? tr("header") : tr("message"))
                              .arg(m_position)
                              .arg(m_total)
                              .arg(percent)
                              .arg(formatSize(quint32(qMin<quint64>(m_response.literalSize(),
                                                                    0xffffffffu))))
                              .replace(QStringLiteral("%%"), QStringLiteral("%")),
                      false);
        }
    }
    if (result != IMAPResponse::Result::Complete)
        return;
    handleResponse();
}

void IMAPFetcher::handleResponse()
{
    const QByteArray &text = m_response.text();
    if (text.startsWith('*')) {
        const QPointer<IMAPFetcher> self(this);
        if (handleUntagged() || !self || state() == NotConnected) {
            if (self && state() != NotConnected)
                m_response.clear();
            return;
        }
    } else if (text.startsWith('+') && m_literalsSent > 0
               && m_literalsSent <= m_commandLiterals.size()) {
        m_response.clear();
        sendNextPart();
        return;
    }
    const QPointer<IMAPFetcher> self(this);
    stateHandler();
    // The handler may have sent the next command (which cleared the
    // response) or failed; a finished response is dropped either way.
    if (self && state() != NotConnected && !m_response.inLiteral())
        m_response.clear();
}

// Untagged responses every state shares (RFC 3501 section 7). True when the
// response was used up here.
bool IMAPFetcher::handleUntagged()
{
    static const QRegularExpression alertPattern(
            QStringLiteral("^\\* (?:OK|NO|BAD) \\[ALERT\\] ?(.*)$"),
            QRegularExpression::CaseInsensitiveOption
                    | QRegularExpression::DotMatchesEverythingOption);

    // "* <number> <name>": FETCH, EXPUNGE and EXISTS, read from the bytes
    // (one FETCH comes with every message of a transfer).
    const QByteArray &raw = m_response.text();
    if (raw.size() > 2 && raw.at(1) == ' ' && isAsciiDigit(raw.at(2))) {
        const NumberedResponse numbered = numberedResponse(raw);
        if (numbered.name == "FETCH") {
            // "(items)" and nothing but blanks after it.
            qsizetype end = raw.size();
            while (end > numbered.nameEnd && IMAPResponse::isBlank(raw.at(end - 1)))
                --end;
            if (numbered.nameEnd + 1 < end - 1 && raw.at(numbered.nameEnd) == ' '
                && raw.at(numbered.nameEnd + 1) == '(' && raw.at(end - 1) == ')') {
                if (numbered.number)
                    applyFlagNotice(
                            *numbered.number,
                            raw.mid(numbered.nameEnd + 2, end - 1 - (numbered.nameEnd + 2)));
                return false;
            }
        } else if (numbered.name == "EXPUNGE") {
            if (numbered.number)
                applyExpunge(*numbered.number);
            return true;
        } else if (numbered.name == "EXISTS") {
            // A count beyond 32 bits is no count at all and is passed over.
            if (!numbered.number)
                return state() != SelectSent && state() != BodySelectSent
                        && state() != CommandSelectSent;
            // Every listing of the folder (flags, UIDs, sizes) is bounded by
            // this count: a server that claims more messages than a folder
            // can hold would otherwise be read a line at a time without end.
            if (*numbered.number > MaxMessageCount) {
                failImap(FetchUnexpectedResponse,
                         tr("The server reports %1 messages in a folder, more than a folder "
                            "can hold")
                                 .arg(*numbered.number));
                return true;
            }
            m_exists = *numbered.number;
            // New messages have sequence numbers whose UIDs are not known
            // yet; a count below the map's size would be a broken server,
            // and the map keeps what it knows then.
            if (m_exists > quint32(m_sequenceUids.size()))
                m_sequenceUids.resize(qsizetype(m_exists), 0);
            return state() != SelectSent && state() != BodySelectSent
                    && state() != CommandSelectSent;
        }
        // Any other numbered response (RECENT, a FETCH without its list) is
        // neither an alert nor a goodbye.
        return false;
    }

    // The handlers see Latin-1 text; literal data is not in it.
    const QString text = QString::fromLatin1(raw);
    QRegularExpressionMatch match;
    match = alertPattern.match(text);
    if (match.hasMatch()) {
        QString alert = match.captured(1).trimmed();
        static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
        const QRegularExpressionMatch literal = placeholder.match(alert);
        if (literal.hasMatch()) {
            if (const QByteArray *data = m_response.literalFor(literal.captured(1).toLatin1()))
                alert = QString::fromUtf8(*data);
        }
        queueServerText(alert);
        return false;
    }
    if (text.startsWith(QLatin1String("* BYE"), Qt::CaseInsensitive)) {
        if (state() != LogoutSent && state() != Greeting) {
            queueServerText(text.mid(5).trimmed());
            setState(LogoutSent);
        }
        return state() != Greeting;
    }
    return false;
}

void IMAPFetcher::stateHandler()
{
    const QByteArray &text = m_response.text();
    const bool untagged = text.startsWith('*');
    switch (state()) {
    case Greeting:
        if (!text.startsWith("* OK")) {
            failImap(FetchServiceUnavailable, responseText());
            return;
        }
        {
            const Account *account = this->account();
            // RFC 3501 section 6.2.3: a server that announces LOGINDISABLED
            // must not be sent LOGIN, whose password would cross in clear.
            // Upgraded first where it offers STARTTLS (the certificate is
            // verified as always), refused otherwise.
            const bool loginDisabled = !m_tlsActive
                    && greetingHasCapability(text, "LOGINDISABLED");
            const bool upgrade = !m_tlsActive
                    && ((account->hasFlag(Account::Encrypt)
                         && !account->hasFlag(Account::EncryptAtConnect))
                        || (loginDisabled && greetingHasCapability(text, "STARTTLS")));
            if (upgrade) {
                setState(StartTlsSent);
                sendCommand("STARTTLS");
            } else if (loginDisabled) {
                failImap(FetchUnexpectedResponse,
                         tr("The server does not allow a login without encryption "
                            "(LOGINDISABLED); turn on encryption for this account"));
            } else {
                sendLogin();
            }
        }
        return;
    case StartTlsSent:
        if (untagged)
            return;
        // An account that asks for encryption never goes on in clear.
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        m_tlsActive = true;
        m_response.clear();
        if (!socket()->startClientEncryption())
            return failImap(FetchUnexpectedResponse,
                            tr("The server sent data before the encrypted connection began"));
        return;
    case LoginSent:
        if (untagged)
            return;
        m_secretLiteral = 0;
        // RFC 3501 section 6.2.3: NO is a refused login (a wrong password);
        // the account asks for it again rather than repeat the refused one.
        if (isTaggedNo())
            return failImap(FetchLoginRefused, responseText());
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        switch (m_job) {
        case 1:
            return listDelimiter();
        case 2:
            return selectTarget();
        case 3:
            return nextBody();
        default:
            // A lasting engine asked to mirror a folder before it was
            // connected does that first; then it serves its queue.
            if (m_targetGroup)
                return selectTarget();
            return runNextCommand(true);
        }
    case LogoutSent:
        if (untagged)
            return;
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        goIdle();
        return;
    case ExpungeBeforeLogout:
        if (untagged)
            return;
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        sendLogout();
        return;
    case NoopSent:
        if (untagged || !isTagged())
            return;
        if (isTaggedOk() && m_selectedGroup && account() && m_exists != 0
            && m_exists != m_existsAtSelect && m_job == 4 && !account()->isDisabled()) {
            searchNewUids();
            return;
        }
        if (!m_commandQueue.isEmpty())
            return runNextCommand(true);
        if (!m_bodyQueue.isEmpty())
            return nextBody();
        goIdle();
        return;
    case DelimiterSent:
        return handleDelimiterReply();
    case ListSent:
    case LsubSent:
        return handleListReply();
    case SelectSent:
    case BodySelectSent:
    case CommandSelectSent:
        return handleSelectReply();
    case TransferFlagsSent:
    case CommandFlagsSent:
        if (untagged)
            return;
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        return handleFlagFetchDone();
    case SearchSent:
    case UidListSent:
        return handleSelectReply();
    case SizeFetchSent:
        return handleSizeReply();
    case MessageFetchSent:
    case MessageReceived:
        return handleMessageReply();
    case DeletedStoreSent:
        if (untagged || !isTagged())
            return;
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        return fetchNextMessage();
    case BodyFetchSent:
    case BodyReceived:
        return handleBodyReply();
    case FolderCommandSent:
    case CloseSent:
    case AppendSent:
        return handleFolderCommandReply();
    case PresenceSent:
        return handlePresenceReply();
    default:
        return;
    }
}

QByteArray IMAPFetcher::formatImapDate(qint64 secondsSince1970)
{
    static const char *const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSince1970);
    const int offset = local.isValid() ? local.offsetFromUtc() : 0;
    const QDateTime shown = local.isValid() ? local : QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC);
    const QDate date = shown.date();
    const QTime time = shown.time();
    const int absolute = offset < 0 ? -offset : offset;
    return QByteArray::number(date.day()).rightJustified(2, '0') + '-' + Months[date.month() - 1]
            + '-' + QByteArray::number(date.year()).rightJustified(4, '0') + ' '
            + QByteArray::number(time.hour()).rightJustified(2, '0') + ':'
            + QByteArray::number(time.minute()).rightJustified(2, '0') + ':'
            + QByteArray::number(time.second()).rightJustified(2, '0') + ' '
            + (offset < 0 ? '-' : '+')
            + QByteArray::number(absolute / 3600).rightJustified(2, '0')
            + QByteArray::number((absolute % 3600) / 60).rightJustified(2, '0');
}
