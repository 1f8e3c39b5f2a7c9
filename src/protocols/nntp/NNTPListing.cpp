// The newsgroup listing of the news engine: the server's whole list (LIST
// NEWSGROUPS for the descriptions, then LIST for every name) streamed into
// a new list file that replaces the old one once complete, or the groups
// created since a time (NEWGROUPS, then LIST NEWSGROUPS for each) appended
// to the new-groups file. A list of a hundred thousand groups is never held
// in memory: each line goes to the file as it arrives.

#include "protocols/nntp/NNTPFetcher.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "protocols/nntp/NntpReply.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTimeZone>

namespace {
// RFC 3977 section 4: characters that make an argument a pattern rather
// than one group's name.
bool holdsWildmatCharacter(const QString &name)
{
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '*':
        case '?':
        case '[':
        case ']':
        case '\\':
        case '!':
        case ',':
            return true;
        default:
            break;
        }
    }
    return false;
}

// The line as text: UTF-8 when it is valid UTF-8 (RFC 3977 names and
// descriptions are), else each byte as Latin-1, as older servers send.
QString lineText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

bool needsQuoting(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == '"' || c == '\\' || (c & 0x80) != 0)
            return true;
    }
    return false;
}

QByteArray unstuffed(const QByteArray &line)
{
    return line.startsWith('.') ? line.mid(1) : line;
}

qint64 g_maxListLines = NNTPFetcher::MaxListLines;
qint64 g_maxListBytes = NNTPFetcher::MaxListBytes;
} // namespace

void NNTPFetcher::setListLimits(qint64 lines, qint64 bytes)
{
    g_maxListLines = lines;
    g_maxListBytes = bytes;
}

bool NNTPFetcher::listingTooLong(qsizetype bytes)
{
    ++m_listingLines;
    m_listingBytes += bytes;
    if (m_listingLines <= g_maxListLines && m_listingBytes <= g_maxListBytes)
        return false;
    // A list that never ends would fill the disk: the partial new list
    // goes, and the previous one stays in place.
    if (m_listFile) {
        m_listFile->close();
        if (m_since == 0)
            m_listFile->remove();
        m_listFile.reset();
    }
    failNntp(FetchUnexpectedResponse,
             tr("The server's newsgroup list is longer than %1 lines or %2; the previous list "
                "is kept")
                     .arg(g_maxListLines)
                     .arg(formatSize(quint64(g_maxListBytes))));
    return true;
}

QString NNTPFetcher::newGroupsCommand(qint64 since)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(since, QTimeZone::utc());
    const QDate date = time.date();
    const QTime clock = time.time();
    return QString::asprintf("NEWGROUPS %02d%02d%02d %02d%02d%02d GMT", date.year() % 100,
                             date.month(), date.day(), clock.hour(), clock.minute(),
                             clock.second());
}

bool NNTPFetcher::listNewsgroups(const QString &path, qint64 since)
{
    m_listFile.reset();
    m_listPath = path;
    m_since = since;
    auto file = std::make_unique<QFile>(since == 0 ? path + QLatin1Char('~') : path);
    const QIODevice::OpenMode mode = since == 0 ? QIODevice::WriteOnly | QIODevice::Truncate
                                                : QIODevice::WriteOnly | QIODevice::Append;
    if (!file->open(mode)) {
        showWarning(tr("Unable to write newsgroup list file"));
        return false;
    }
    m_listFile = std::move(file);
    m_listedLines = 0;
    m_listingLines = 0;
    m_listingBytes = 0;
    m_job = 1;
    connectToServer();
    return true;
}

void NNTPFetcher::sendListCommand(bool descriptions)
{
    QString command;
    if (m_since != 0) {
        command = newGroupsCommand(m_since);
        m_newGroups.clear();
        setState(AwaitNewGroups);
    } else if (descriptions) {
        command = QStringLiteral("LIST NEWSGROUPS");
        setState(AwaitListNewsgroups);
    } else {
        command = QStringLiteral("LIST");
        setState(AwaitList);
    }
    setStatus(tr("Listing newsgroups..."));
    sendNntp(command);
}

void NNTPFetcher::listReply(const QByteArray &line, int code)
{
    switch (state()) {
    case AwaitListNewsgroups:
        // No descriptions on this server: the names alone follow.
        if (code == 215)
            setState(ReadListNewsgroups);
        else
            sendListCommand(false);
        return;
    case AwaitList:
        if (code == 215)
            setState(ReadList);
        else
            failNntp(FetchUnexpectedResponse, QString::fromLatin1(line));
        return;
    case AwaitNewGroups:
        if (code == 231)
            setState(ReadNewGroups);
        else
            failNntp(FetchUnexpectedResponse, QString::fromLatin1(line));
        return;
    case AwaitDescription:
        if (code == 215)
            setState(ReadDescription);
        else
            finishNewGroups();
        return;
    default:
        return;
    }
}

void NNTPFetcher::listLine(const QByteArray &line)
{
    const bool end = line == ".";
    if (!end && listingTooLong(line.size()))
        return;
    switch (state()) {
    case ReadListNewsgroups:
        if (end)
            return sendListCommand(false);
        writeListLine(unstuffed(line).trimmed());
        return;
    case ReadList: {
        if (!end) {
            const QByteArray text = unstuffed(line).trimmed();
            const qsizetype blank = text.indexOf(' ');
            writeListLine(blank < 0 ? text : text.left(blank));
            return;
        }
        if (!closeListFile() || !replaceFile(m_listPath + QLatin1Char('~'), m_listPath)) {
            showWarning(tr("Unable to write newsgroup list file"));
            return failNntp(FetchLocalFailure, QString());
        }
        return sendQuit();
    }
    case ReadNewGroups: {
        if (end)
            return nextNewGroup();
        const QByteArray text = unstuffed(line).simplified();
        const qsizetype blank = text.indexOf(' ');
        const QByteArray name = blank < 0 ? text : text.left(blank);
        if (!name.isEmpty())
            m_newGroups.append(lineText(name));
        return;
    }
    case ReadDescription:
        if (end)
            return nextNewGroup();
        writeListLine(unstuffed(line).trimmed());
        return;
    default:
        return;
    }
}

void NNTPFetcher::writeListLine(const QByteArray &text)
{
    if (!m_listFile)
        return;
    // Most lines are plain ASCII without quotes: they go out as they came.
    if (needsQuoting(text)) {
        m_listFile->write(quoteString(lineText(text), false).toUtf8());
    } else {
        m_listFile->write(text);
    }
    m_listFile->write("\n", 1);
    const int current = state();
    if (current == ReadList || current == ReadListNewsgroups || current == ReadDescription) {
        ++m_listedLines;
        if (m_listedLines % 10 == 0)
            setStatus(tr("Listing newsgroups (%1)...").arg(m_listedLines), false);
    }
}

void NNTPFetcher::nextNewGroup()
{
    while (!m_newGroups.isEmpty()) {
        m_newGroupName = m_newGroups.takeFirst();
        // A name that is not one plain word would ask for other groups'
        // descriptions, or split the command: it is listed by name only.
        if (!isSafeArgument(m_newGroupName) || holdsWildmatCharacter(m_newGroupName)) {
            writeListLine(m_newGroupName.toUtf8());
            continue;
        }
        sendNntp(QStringLiteral("LIST NEWSGROUPS %1").arg(m_newGroupName));
        setState(AwaitDescription);
        return;
    }
    closeListFile();
    sendQuit();
}

void NNTPFetcher::finishNewGroups()
{
    writeListLine(m_newGroupName.toUtf8());
    for (const QString &name : std::as_const(m_newGroups))
        writeListLine(name.toUtf8());
    m_newGroups.clear();
    closeListFile();
    sendQuit();
}

bool NNTPFetcher::closeListFile()
{
    if (!m_listFile)
        return true;
    const bool written = m_listFile->flush() && m_listFile->error() == QFileDevice::NoError;
    m_listFile->close();
    m_listFile.reset();
    return written;
}
