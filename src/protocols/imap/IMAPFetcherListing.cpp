// Folder listing of IMAPFetcher: the hierarchy delimiter, then LSUB and
// LIST under each prefix into the account's "Folders" file.

#include "protocols/imap/IMAPFetcher.h"

#include "accounts/Account.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "app/Warnings.h"

#include <QRegularExpression>

// Lines are collected in path + "~" and moved over path only when the listing is complete, so one
// that fails midway leaves the former list in place. True means that connecting has begun, not
// that folders are known.
bool IMAPFetcher::listFolders(const QString &path)
{
    m_listFile.reset();
    m_subscribed.clear();
    const Account *account = this->account();
    if (!account)
        return false;
    // Splitting an empty setting still gives one empty entry, hence one pass with an empty prefix;
    // "a, b" gives two passes.
    m_listPrefixes = account->folderHierarchy().split(QLatin1Char(','));
    m_inboxListed = false;
    m_listedCount = 0;
    m_listFilePath = path;
    auto file = std::make_unique<QFile>(path + QLatin1Char('~'));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        queueWarning(tr("Unable to open folder list file"));
        return false;
    }
    // Handed over only once open, so a failed open leaves m_listFile null.
    m_listFile = std::move(file);
    m_job = 1;
    connectToServer();
    return true;
}

void IMAPFetcher::listDelimiter()
{
    setStatus(tr("Listing folders..."));
    setState(DelimiterSent);
    sendCommand("LIST \"\" \"\"");
}

// The untagged LIST line sets the account's delimiter; the tagged OK then starts the first prefix.
void IMAPFetcher::handleDelimiterReply()
{
    const QByteArray &text = m_response.text();
    if (text.startsWith('*')) {
        if (!text.startsWith("* LIST "))
            return;
        // Captures the first quoted string after the optional attributes: "/" from (\Noselect) "/"
        // "". An unquoted NIL does not match and leaves the delimiter empty.
        static const QRegularExpression pattern(QStringLiteral("^\\* LIST (?:\\(.*?\\) )?\"(.*?)\""),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
        QString delimiter = match.hasMatch() ? match.captured(1) : QString();
        // A quoted special ("\\" for a backslash delimiter) stands for itself.
        if (delimiter.size() == 2 && delimiter.at(0) == QLatin1Char('\\'))
            delimiter = delimiter.mid(1);
        if (!isStorableMailboxName(delimiter))
            delimiter.clear();
        if (Account *account = this->account()) {
            account->setDelimiter(delimiter);
            Account::markCatalogueChanged();
            emit account->accountUpdated(account);
        }
        return;
    }
    if (!isTaggedOk())
        return failImap(FetchUnexpectedResponse, responseText());
    nextListPrefix(true);
}

// Called once to start and again after each prefix's LIST. With "a, b" the first two calls send
// LSUB for a and b, and the third finds the queue empty and completes the file.
void IMAPFetcher::nextListPrefix(bool first)
{
    if (m_listPrefixes.isEmpty() && !first) {
        // Without a usable reply naming the INBOX, the file still gets a line for it, marked ?
        // instead of y or n.
        if (!m_inboxListed)
            m_listFile->write("\"INBOX\" ?\n");
        // The flush result is kept because buffered lines may fail to reach the disk only now; the
        // file is closed before it is sorted and replaced by name.
        const bool written = m_listFile->flush();
        m_listFile->close();
        m_listFile.reset();
        m_subscribed.clear();
        const QString temporary = m_listFilePath + QLatin1Char('~');
        // The order matters: the real list is replaced only after the temporary one was written
        // and sorted in full.
        if (!written || !sortFileLines(temporary) || !replaceFile(temporary, m_listFilePath))
            return failImap(FetchLocalFailure, QString());
        sendLogout();
        return;
    }
    m_listPrefix = m_listPrefixes.isEmpty() ? QString() : m_listPrefixes.takeFirst().trimmed();
    m_commandLiterals.clear();
    const QByteArray prefix = quoteArgument(encodeMailboxName(m_listPrefix), m_commandLiterals);
    setStatus(tr("Listing folders..."));
    setState(LsubSent);
    sendCommandWithLiterals("LSUB " + prefix + " \"*\"");
}

// Returns the name decoded and quoted, or an empty string when the line does not parse or the name
// cannot be stored. The attributes are filled in before the name is examined.
QString IMAPFetcher::listedName(const QByteArray &response, QByteArray *attributes) const
{
    static const QRegularExpression pattern(
            QStringLiteral("^\\* (?:LIST|LSUB) \\(([^)]*)\\) (?:\"(?:[^\"\\\\]|\\\\.)*\"|NIL) (.*?)\\s*$"),
            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character and back, so the raw name survives the regular
    // expression unchanged.
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(response));
    if (!match.hasMatch())
        return QString();
    if (attributes)
        *attributes = match.captured(1).toLatin1();
    const QByteArray raw = match.captured(2).toLatin1();
    QString name;
    // A name sent as a literal appears in the text as its index in braces, such as {1}; the bytes
    // are looked up in the response.
    static const QRegularExpression placeholder(QStringLiteral("^\\{(\\d+)\\}$"));
    const QRegularExpressionMatch literal = placeholder.match(QString::fromLatin1(raw));
    if (literal.hasMatch()) {
        const QByteArray *data = m_response.literalFor(literal.captured(1).toLatin1());
        if (!data)
            return QString();
        name = decodeMailboxName(*data);
    } else if (raw.startsWith('"') && raw.endsWith('"') && raw.size() >= 2) {
        // RFC 3501 quoted string: a backslash quotes the next character.
        QByteArray unquoted;
        // Runs between the outer quotes: "a\"b" becomes a"b. A backslash directly before the
        // closing quote has nothing to quote and is kept.
        for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
            if (raw.at(i) == '\\' && i + 2 < raw.size())
                ++i;
            unquoted += raw.at(i);
        }
        name = decodeMailboxName(unquoted);
    } else {
        name = decodeMailboxName(raw);
    }
    // A name with a TAB, CR, LF or NUL cannot stand in the folder files.
    if (name.isEmpty() || !isStorableMailboxName(name))
        return QString();
    return quoteString(name, true);
}

// Serves both commands of a prefix: the tagged OK of LSUB sends LIST, and that of LIST moves to
// the next prefix.
void IMAPFetcher::handleListReply()
{
    const QByteArray &text = m_response.text();
    if (text.startsWith('*')) {
        const bool list = text.startsWith("* LIST ");
        const bool lsub = text.startsWith("* LSUB ");
        if (!list && !lsub)
            return;
        QByteArray attributes;
        const QString quoted = listedName(text, &attributes);
        if (quoted.isEmpty()) {
            log(tr("Folder skipped: its name cannot be stored"));
            return;
        }
        // A name that cannot be selected holds no messages to open, so it enters neither the
        // subscriptions nor the file.
        if (attributes.toLower().contains("\\noselect"))
            return;
        if (quoted.toLower() == QLatin1String("\"inbox\""))
            m_inboxListed = true;
        if (lsub) {
            // Only remembered: LSUB goes before LIST so that each LIST line can be marked y or n
            // as it is written.
            m_subscribed.append(quoted);
            return;
        }
        // A LIST line that comes while LSUB is still being answered is not written.
        if (state() != ListSent)
            return;
        const QString line = quoted + (m_subscribed.contains(quoted) ? QStringLiteral(" y\n")
                                                                     : QStringLiteral(" n\n"));
        m_listFile->write(line.toUtf8());
        ++m_listedCount;
        if (m_listedCount % 10 == 0)
            setStatus(tr("Listing folders (%1)...").arg(m_listedCount), false);
        return;
    }
    if (!isTaggedOk())
        return failImap(FetchUnexpectedResponse, responseText());
    if (state() == LsubSent) {
        // The prefix has already left the queue, so the argument and its literals are built again
        // from m_listPrefix.
        m_commandLiterals.clear();
        const QByteArray prefix = quoteArgument(encodeMailboxName(m_listPrefix), m_commandLiterals);
        setStatus(tr("Listing folders..."));
        setState(ListSent);
        sendCommandWithLiterals("LIST " + prefix + " \"*\"");
        return;
    }
    nextListPrefix(false);
}
