// The files in each account's directory "Accounts/<id>":
//
//   "UIDLs"        POP3: line 1 the last sequence number handed out, then
//                  "<number> <uidl>" per id seen at the last listing or
//                  downloaded since; read as blank-separated tokens. With
//                  FlushMail each downloaded id is appended as soon as its
//                  message is stored, so line 1 may lag behind the numbers
//                  after it; a last line without its LF is one a crash cut
//                  short and does not count
//   "NewsStatus"   news: "<group id> <last article>" per group; read as
//                  tokens; pairs naming no group are dropped
//   "FetchIDs",    one identifier per line: Message-IDs (news) or UIDLs
//   "DeleteIDs"    (POP3) to fetch or delete at the next transfer
//   "Folders"      IMAP: '"<name>" y' or '"<name>" n' (subscribed or not),
//                  the name through quoteString
//   "OversizedUIDs" IMAP: '"<folder>" <UIDVALIDITY> <uid> <uid>...' per
//                  folder, the name through quoteString: messages left on
//                  the server for their size, asked about again at each
//                  transfer; a line that does not read is dropped
//   "LastUID"      offline IMAP: "<UIDVALIDITY> <uid>" appended with each
//                  message stored under FlushMail, cleared once the
//                  catalogue holds the value; the last whole line counts
//   "Newsgroups",  news: a group name, alone or followed by blanks or TABs
//   "NewNewsgroups" and its description, through quoteString without quotes
//
// No line may hold a line break: ids and names that would need one are
// refused where they come in. Every rewrite is atomic; "NewNewsgroups" and
// "LastUID" are only appended to (and "LastUID" emptied).

#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "accounts/AccountRegistry.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"
#include "app/Warnings.h"
#include "store/Group.h"
#include "store/GroupDeletion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QSet>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace {

QString accountStateTr(const char *text)
{
    return QCoreApplication::translate("Account", text);
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
            || text.contains(QChar(0));
}

// Blank-separated tokens of a whole file; nullopt when it exists but cannot
// be read, an empty list when it is missing.
std::optional<QStringList> readTokens(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QStringList();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return QString::fromUtf8(file.readAll()).split(whiteSpace, Qt::SkipEmptyParts);
}

int tokenNumber(const QStringList &tokens, qsizetype index)
{
    bool ok = false;
    const int value = tokens.value(index).toInt(&ok);
    return ok ? value : 0;
}

// The lines of a list file, empty ones dropped; nullopt when it exists but
// cannot be read (after the warning of readTextFileOrWarn).
std::optional<QStringList> readIdLines(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        (void)readTextFileOrWarn(path, nullptr);
        return std::nullopt;
    }
    file.close();
    return readTextFileOrWarn(path, nullptr).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The name at the start of a line that begins with a double quote: up to
// the first quote that no backslash escapes, or to the end of the line when
// the quote is never closed. rest, when given, receives what follows the
// closing quote.
QString quotedName(const QString &line, QString *rest = nullptr)
{
    qsizetype end = 1;
    while (end < line.size() && line.at(end) != QLatin1Char('"')) {
        if (line.at(end) == QLatin1Char('\\'))
            ++end;
        ++end;
    }
    if (rest)
        *rest = line.mid(end + 1);
    return unquoteString(line.mid(1, end - 1), false);
}

} // namespace

// --- Paths ----------------------------------------------------------------

QString Account::directory() const
{
    QString path = QStringLiteral("Accounts/%1").arg(m_s.id);
    (void)configFilePath(path, true); // warns itself; later opens then fail
    return path;
}

QString Account::statePath(const QString &file) const
{
    return directory() + QLatin1Char('/') + file;
}

QString Account::newsgroupsFile() const
{
    return statePath(QStringLiteral("Newsgroups"));
}

QString Account::newNewsgroupsFile() const
{
    return statePath(QStringLiteral("NewNewsgroups"));
}

QString Account::foldersFile() const
{
    return statePath(QStringLiteral("Folders"));
}

QString Account::logFile() const
{
    return statePath(QStringLiteral("Log"));
}

QString Account::uidlsFile() const
{
    return statePath(QStringLiteral("UIDLs"));
}

QString Account::fetchIDsFile() const
{
    return statePath(QStringLiteral("FetchIDs"));
}

QString Account::deleteIDsFile() const
{
    return statePath(QStringLiteral("DeleteIDs"));
}

QString Account::newsStatusFile() const
{
    return statePath(QStringLiteral("NewsStatus"));
}

QString Account::oversizedUidsFile() const
{
    return statePath(QStringLiteral("OversizedUIDs"));
}

QString Account::lastUidFile() const
{
    return statePath(QStringLiteral("LastUID"));
}

// --- UIDLs ------------------------------------------------------------------

namespace {

// The bytes of the file up to its last LF: a line after it was being
// appended when the program died. nullopt when the file exists but cannot
// be read.
std::optional<QByteArray> readWholeLines(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return bytes;
}

} // namespace

bool Account::loadUidls()
{
    clearUidls();
    m_uidls = std::make_unique<QList<UidlEntry>>();
    const std::optional<QByteArray> bytes = readWholeLines(uidlsFile());
    if (!bytes) {
        accountWarning(accountStateTr("Unable to read UIDLs file"));
        return false;
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList tokens = QString::fromUtf8(*bytes).split(whiteSpace, Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return true;
    m_lastUidlNumber = tokenNumber(tokens, 0);
    m_uidls->reserve(tokens.size() / 2);
    m_uidlIndex.reserve(tokens.size() / 2);
    for (qsizetype i = 1; i + 1 < tokens.size(); i += 2) {
        // A file may hold an id twice; the first entry is the one that
        // counts, as a scan from the front would find it.
        if (!m_uidlIndex.contains(tokens.at(i + 1)))
            m_uidlIndex.insert(tokens.at(i + 1), m_uidls->size());
        const int number = tokenNumber(tokens, i);
        m_uidls->append({number, tokens.at(i + 1), false});
        // Appended ids come after the first line was written.
        m_lastUidlNumber = qMax(m_lastUidlNumber, number);
    }
    return true;
}

std::unique_ptr<QFile> Account::openUidlsForAppend() const
{
    auto file = std::make_unique<QFile>(uidlsFile());
    if (!file->open(QIODevice::ReadWrite))
        return nullptr;
    const qint64 size = file->size();
    char last = 0;
    if (size > 0 && file->seek(size - 1) && file->getChar(&last) && last != '\n') {
        // A torn last line is cut off before anything follows it.
        const qint64 chunk = qMin<qint64>(size, 4096);
        if (!file->seek(size - chunk))
            return nullptr;
        const QByteArray tail = file->read(chunk);
        if (!file->resize(size - chunk + tail.lastIndexOf('\n') + 1))
            return nullptr;
    }
    if (!file->seek(file->size()))
        return nullptr;
    return file;
}

void Account::appendUidlLine(qint32 number, const QString &uidl)
{
    // A kill between two stored messages must not cost the ids of those
    // already stored: each goes to the file with its message. It is not
    // synced line by line: what is written survives a kill, and the lines
    // a power cut may take are the last few, whose messages were synced
    // before them, so the next transfer finds those stored and counts them
    // (POPFetcher::messageReceived). A sync per line doubled the disk
    // waits of a fetch. The whole file is still written and synced at the
    // end of the transfer.
    if (!m_uidlsAppend)
        m_uidlsAppend = openUidlsForAppend();
    QFile *file = m_uidlsAppend.get();
    QByteArray line = QByteArray::number(number) + ' ' + uidl.toUtf8() + '\n';
    // A new file needs the first line that the reader expects.
    if (file && file->pos() == 0)
        line.prepend(QByteArray::number(number - 1) + '\n');
    const bool ok = file && file->write(line) == line.size() && file->flush();
    if (!ok) {
        writeGlobalLog(accountStateTr("Unable to write UIDLs file") + QLatin1Char('\n')
                       + (file ? file->errorString() : QString()));
        // The next id opens the file afresh, its torn tail cut off.
        m_uidlsAppend.reset();
    }
}

// --- Last UID ---------------------------------------------------------------

void Account::appendLastUid(quint32 uid)
{
    if (!m_lastUidAppend) {
        auto file = std::make_unique<QFile>(lastUidFile());
        // Unbuffered: the line is in the file when the call returns. A torn
        // line (a power cut) is ended first, so the next one stands alone.
        bool ok = file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
        if (ok && file->size() > 0) {
            char last = 0;
            ok = file->seek(file->size() - 1) && file->getChar(&last)
                    && (last == '\n' || file->write("\n", 1) == 1);
        }
        if (!ok) {
            writeGlobalLog(accountStateTr("Unable to write last UID file") + QLatin1Char('\n')
                           + file->errorString());
            return;
        }
        m_lastUidAppend = std::move(file);
    }
    // One write: a kill leaves the line whole or cut off, and a cut-off
    // line is ignored.
    const QByteArray line = QByteArray::number(m_s.validity) + ' ' + QByteArray::number(uid) + '\n';
    if (m_lastUidAppend->write(line) != line.size()) {
        writeGlobalLog(accountStateTr("Unable to write last UID file") + QLatin1Char('\n')
                       + m_lastUidAppend->errorString());
        m_lastUidAppend.reset();
    }
}

void Account::clearLastUidLines()
{
    if (m_lastUidAppend) {
        // Appends go on at the new end.
        if (!m_lastUidAppend->resize(0))
            m_lastUidAppend.reset();
        return;
    }
    const QString path = lastUidFile();
    if (QFileInfo(path).size() > 0) {
        QFile file(path);
        (void)file.resize(0);
    }
}

void Account::catchUpLastUid()
{
    const QString path = lastUidFile();
    if (!QFileInfo::exists(path))
        return;
    const std::optional<QByteArray> bytes = readWholeLines(path);
    if (!bytes) {
        // The catalogue's value stands: what lies above it is fetched again
        // and recognised as stored.
        writeGlobalLog(accountStateTr("Unable to read last UID file"));
        return;
    }
    const QList<QByteArray> lines = bytes->split('\n');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QList<QByteArray> words = lines.at(i).split(' ');
        bool validityRead = false;
        bool uidRead = false;
        const quint32 validity = words.value(0).toUInt(&validityRead);
        const quint32 uid = words.value(1).toUInt(&uidRead);
        if (words.size() != 2 || !validityRead || !uidRead)
            continue;
        // Lines of an earlier UIDVALIDITY name other messages.
        if (validity == m_s.validity && uid > m_s.lastUid) {
            m_s.lastUid = uid;
            markCatalogueChanged();
        }
        return;
    }
}

bool Account::isStorableUidl(const QString &uidl)
{
    // RFC 1939 section 7: a unique id is 1 to 70 characters 0x21 to 0x7E.
    // Anything else could split the file's tokens or lines.
    return !uidl.isEmpty()
            && std::none_of(uidl.begin(), uidl.end(),
                            [](QChar c) { return c.unicode() < 0x21 || c.unicode() > 0x7e; });
}

int Account::addUidl(const QString &uidl)
{
    if (!m_uidls || !isStorableUidl(uidl))
        return 0;
    if (!m_uidlIndex.contains(uidl))
        m_uidlIndex.insert(uidl, m_uidls->size());
    m_uidls->append({++m_lastUidlNumber, uidl, true});
    // "Saved to disk immediately after download": the id too, or a kill
    // would make the next transfer store the message again.
    if (configBool(Cfg::FlushMail))
        appendUidlLine(m_lastUidlNumber, uidl);
    return m_lastUidlNumber;
}

bool Account::markUidlSeen(const QString &uidl)
{
    if (!m_uidls)
        return false;
    const auto found = m_uidlIndex.constFind(uidl);
    if (found == m_uidlIndex.cend())
        return false;
    (*m_uidls)[*found].seen = true;
    return true;
}

qint32 Account::uidlNumber(const QString &uidl) const
{
    if (!m_uidls)
        return 0;
    const auto found = m_uidlIndex.constFind(uidl);
    return found == m_uidlIndex.cend() ? 0 : m_uidls->at(*found).number;
}

bool Account::saveUidls(bool drop)
{
    if (!m_uidlsChanged) {
        if (drop)
            m_uidlsAppend.reset();
        return true;
    }
    // The whole write puts a new file in place; appends go to that one.
    m_uidlsAppend.reset();
    QByteArray data = QByteArray::number(m_lastUidlNumber) + '\n';
    if (m_uidls) {
        data.reserve(data.size() + m_uidls->size() * 32);
        for (const UidlEntry &entry : std::as_const(*m_uidls)) {
            if (entry.seen)
                data += QByteArray::number(entry.number) + ' ' + entry.uidl.toUtf8() + '\n';
        }
    }
    QString error;
    if (!writeFileAtomically(uidlsFile(), data, &error)) {
        accountWarning(accountStateTr("Unable to write UIDLs file") + QLatin1Char('\n') + error);
        return false;
    }
    if (drop)
        clearUidls();
    return true;
}

void Account::clearUidls()
{
    m_uidlsAppend.reset();
    m_uidls.reset();
    m_uidlIndex.clear();
    m_uidlsChanged = false;
}

QString Account::uidlFromFile(quint32 number) const
{
    const std::optional<QStringList> tokens = readTokens(uidlsFile());
    if (!tokens) {
        accountWarning(accountStateTr("Unable to read UIDLs file"));
        return QString();
    }
    for (qsizetype i = 1; i + 1 < tokens->size(); i += 2) {
        if (quint32(tokenNumber(*tokens, i)) == number)
            return tokens->at(i + 1);
    }
    return QString();
}

// --- News status ------------------------------------------------------------

bool Account::loadNewsStatus()
{
    m_newsStatus.reset();
    const std::optional<QStringList> tokens = readTokens(newsStatusFile());
    if (!tokens) {
        // No list stays loaded, so no later save can replace the file
        // with an empty one.
        accountWarning(accountStateTr("Unable to read newsgroup status file"));
        return false;
    }
    m_newsStatus = std::make_unique<QList<NewsStatusEntry>>();
    for (qsizetype i = 0; i + 1 < tokens->size(); i += 2) {
        const int groupId = tokenNumber(*tokens, i);
        if (Group::byId(groupId))
            m_newsStatus->append({groupId, tokens->at(i + 1).toLongLong()});
    }
    return true;
}

bool Account::lastArticle(const Group *group, qint64 &number)
{
    if (!group || (!m_newsStatus && !loadNewsStatus()))
        return false;
    number = 0;
    for (const NewsStatusEntry &entry : std::as_const(*m_newsStatus)) {
        if (entry.groupId == group->id()) {
            number = entry.lastArticle;
            break;
        }
    }
    log(accountStateTr("Last message downloaded for %1 was %2")
                .arg(group->displayName(false, false))
                .arg(number));
    return true;
}

bool Account::setLastArticle(const Group *group, qint64 number, bool force)
{
    if ((!force && number <= 0) || !group || (!m_newsStatus && !loadNewsStatus()))
        return false;
    const QString name = group->displayName(false, false);
    log(accountStateTr("Remembering last message downloaded for %1 as %2").arg(name).arg(number));
    for (NewsStatusEntry &entry : *m_newsStatus) {
        if (entry.groupId != group->id())
            continue;
        if (number >= entry.lastArticle || force) {
            entry.lastArticle = number;
            return true;
        }
        log(accountStateTr("Ignoring attempt to reset last message fetched for %1 (from %2 to %3)")
                    .arg(name)
                    .arg(entry.lastArticle)
                    .arg(number));
        return false;
    }
    m_newsStatus->append({group->id(), number});
    return true;
}

bool Account::saveNewsStatus()
{
    if (!m_newsStatus)
        return true;
    QByteArray data;
    for (const NewsStatusEntry &entry : std::as_const(*m_newsStatus))
        data += QByteArray::number(entry.groupId) + ' ' + QByteArray::number(entry.lastArticle)
                + '\n';
    QString error;
    if (!writeFileAtomicallyIfChanged(newsStatusFile(), data, &error)) {
        accountWarning(accountStateTr("Unable to write newsgroup status file") + QLatin1Char('\n') + error);
        return false;
    }
    return true;
}

void Account::setLastArticleForAll(const Group *group, qint64 number)
{
    for (Account *account : accounts(false)) {
        if (!account->isNews())
            continue;
        if (group && (account->m_newsStatus || account->loadNewsStatus())) {
            account->log(accountStateTr("Remembering last message downloaded for %1 as %2")
                                 .arg(group->displayName(false, false))
                                 .arg(number));
            auto &list = *account->m_newsStatus;
            auto found = std::find_if(list.begin(), list.end(), [group](const auto &entry) {
                return entry.groupId == group->id();
            });
            if (found != list.end())
                found->lastArticle = number;
            else
                list.append({group->id(), number});
        }
        account->saveNewsStatus();
    }
}

void Account::clearNewsStatus()
{
    m_newsStatus.reset();
}

// --- Identifiers to fetch or delete ------------------------------------------

QStringList Account::readFetchIDs(bool deleteList) const
{
    return readIdLines(deleteList ? deleteIDsFile() : fetchIDsFile()).value_or(QStringList());
}

bool Account::writeFetchIDs(const QStringList &list, bool deleteList)
{
    for (const QString &id : list) {
        if (holdsLineBreak(id) || id.contains(QLatin1Char('\t')))
            return false;
    }
    if (!writeFileAtomically(deleteList ? deleteIDsFile() : fetchIDsFile(),
                             list.join(QLatin1Char('\n')).toUtf8() + '\n')) {
        accountInformation(accountStateTr("Unable to write fetch IDs file"));
        return false;
    }
    return true;
}

bool Account::queueFetchIDs(const QStringList &list)
{
    if (!isNews())
        return false;
    // A file that exists but cannot be read is never overwritten with the
    // new identifiers alone.
    const std::optional<QStringList> current = readIdLines(fetchIDsFile());
    return current && writeFetchIDs(*current + list, false);
}

void Account::removeFetchID(const QString &id, bool deleteList)
{
    std::optional<QStringList> current = readIdLines(deleteList ? deleteIDsFile() : fetchIDsFile());
    if (!current)
        return;
    current->removeAll(id);
    writeFetchIDs(*current, deleteList);
}

void Account::fetchIDDone(const QString &id, bool retrieved)
{
    removeFetchID(id, false);
    if (retrieved)
        return;
    const QString text = accountStateTr("Message %1 could not be retrieved").arg(id);
    // The news engine calls this from its socket slot, where no box may
    // open: the timer shows the queued text.
    if (UnattendedScope::isActive())
        queueWarning(text);
    else
        accountInformation(text);
}

void Account::fetchMessagesByID(const QStringList &list, QWidget *parent)
{
    if (list.isEmpty())
        return;
    if (!hasNewsAccount()) {
        accountMessage(1, accountStateTr("There are no news accounts set up to retrieve messages"), parent);
        return;
    }
    const auto &choose = accountDialogs().getFetchAccount;
    Account *account = choose ? choose(list) : nullptr;
    if (account && account->queueFetchIDs(list))
        accountMessage(1, accountStateTr("The message(s) will be retrieved on the account's next fetch"),
                       parent);
}

void Account::fetchMessageByID(const QString &id, QWidget *parent)
{
    fetchMessagesByID(QStringList{id}, parent);
}

// --- Group lists ------------------------------------------------------------

QString Account::groupListPath(bool newOnly) const
{
    if (newOnly)
        return isNews() ? newNewsgroupsFile() : QString();
    if (m_s.type == OfflineImap || m_s.type == OnlineImap)
        return foldersFile();
    return isNews() ? newsgroupsFile() : QString();
}

bool Account::readGroupList(QStringList &list, bool wholeLines, bool newOnly) const
{
    const QString path = groupListPath(newOnly);
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        accountWarning(accountStateTr("Unable to open account's list of groups"));
        return false;
    }
    const QStringList lines
            = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('"'))) {
            list.append(quotedName(line));
            continue;
        }
        // Most lines hold no escape: they are taken as they are, without a
        // copy (a full list has a hundred thousand of them).
        const QString text = line.contains(QLatin1Char('\\')) ? unquoteString(line, false) : line;
        if (wholeLines) {
            list.append(text);
        } else {
            qsizetype end = 0;
            while (end < text.size() && text.at(end) != QLatin1Char(' ')
                   && text.at(end) != QLatin1Char('\t'))
                ++end;
            list.append(text.left(end));
        }
    }
    return newOnly ? true : readGroupList(list, wholeLines, true);
}

bool Account::addToGroupList(const QString &line)
{
    if (holdsLineBreak(line))
        return false;
    const QString path = groupListPath(false);
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        accountWarning(accountStateTr("Unable to open account's list of groups"));
        return false;
    }
    QByteArray data = file.readAll();
    file.close();
    if (!data.endsWith('\n'))
        data += '\n';
    data += line.toUtf8() + '\n';
    if (!writeFileAtomically(path, data)) {
        accountWarning(accountStateTr("Unable to open account's list of groups"));
        return false;
    }
    return sortFileLines(path);
}

bool Account::removeFromGroupList(const QString &prefix)
{
    const QString path = groupListPath(false);
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        accountWarning(accountStateTr("Unable to open account's list of groups"));
        return false;
    }
    const QByteArray wanted = prefix.toUtf8();
    QByteArray kept;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith(wanted))
            kept += line + '\n';
    }
    file.close();
    return writeFileAtomically(path, kept);
}

namespace {
// What a group list looked like when read: whether it existed, its size,
// modification time in nanoseconds and inode, so that a rewrite within the
// same second is noticed too.
struct ListedFileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const ListedFileStamp &) const = default;
};

ListedFileStamp fileStamp(const QString &path)
{
    ListedFileStamp stamp;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.inode = quint64(info.st_ino);
    return stamp;
}

// The first word (up to a blank or TAB) of every line of a group list,
// read line by line: a full list can hold a hundred thousand groups.
void addListedNames(const QString &path, QSet<QString> &names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        (void)readTextFileOrWarn(path, nullptr); // its warning names the file
        return;
    }
    bool first = true;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (first && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        first = false;
        qsizetype end = 0;
        while (end < line.size() && line.at(end) != ' ' && line.at(end) != '\t'
               && line.at(end) != '\n')
            ++end;
        if (end > 0)
            names.insert(QString::fromUtf8(line.constData(), end));
    }
}
} // namespace

struct Account::ListedGroupsCache
{
    ListedFileStamp stamps[2];
    QSet<QString> names;
};

int Account::countListedGroups(const QStringList &names) const
{
    const QString paths[2] = {newsgroupsFile(), newNewsgroupsFile()};
    const ListedFileStamp stamps[2] = {fileStamp(paths[0]), fileStamp(paths[1])};
    if (!m_listedGroups || !(m_listedGroups->stamps[0] == stamps[0])
        || !(m_listedGroups->stamps[1] == stamps[1])) {
        auto cache = std::make_shared<ListedGroupsCache>();
        for (int i = 0; i < 2; ++i) {
            cache->stamps[i] = stamps[i];
            if (stamps[i].exists)
                addListedNames(paths[i], cache->names);
        }
        m_listedGroups = std::move(cache);
    }
    int count = 0;
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && m_listedGroups->names.contains(name))
            ++count;
    }
    return count;
}

bool Account::groupListsChangedSince(int type, bool newList, const QDateTime &time)
{
    if (type != Nntp)
        return false;
    for (Account *account : accounts(false)) {
        if (account->type() != type)
            continue;
        const QFileInfo info(newList ? account->newNewsgroupsFile() : account->newsgroupsFile());
        if (info.exists() && info.lastModified() >= time)
            return true;
    }
    return false;
}

QString Account::folderListLine(const QString &name, bool subscribed)
{
    if (holdsLineBreak(name))
        return QString();
    return quoteString(name, true) + (subscribed ? QLatin1String(" y") : QLatin1String(" n"));
}

// --- Forgetting ---------------------------------------------------------------

void Account::forgetTransferState(bool alsoGroups)
{
    if (alsoGroups)
        deleteGroupsOfAccount(this);
    clearUidls();
    clearNewsStatus();
    closeLog();
    m_lastUidAppend.reset();
    for (const QString &path : {uidlsFile(), newsgroupsFile(), newNewsgroupsFile(),
                                newsStatusFile(), foldersFile(), logFile(),
                                oversizedUidsFile(), lastUidFile()}) {
        QFile::remove(path);
        QFile::remove(path + QLatin1Char('~'));
    }
    QFile::remove(LogFile::olderGenerationPath(logFile()));
    QFile::remove(fetchIDsFile());
    QFile::remove(deleteIDsFile());
    m_s.flags &= ~quint32(UidlRefused);
    m_oversizedUids.clear();
    m_oversizedLoaded = true;
    markCatalogueChanged();
}

// --- Messages left on the server for their size -------------------------------

void Account::loadOversizedUids() const
{
    m_oversizedLoaded = true;
    m_oversizedUids.clear();
    QFile file(oversizedUidsFile());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Nothing is lost by going on: a message the last UID has passed
        // stays on the server until the file reads again.
        accountWarning(accountStateTr("Unable to read the list of messages left on the server "
                                      "for their size"));
        return;
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList lines
            = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1Char('"')))
            continue;
        QString rest;
        const QString folder = quotedName(line, &rest);
        const QStringList tokens = rest.split(whiteSpace, Qt::SkipEmptyParts);
        bool ok = false;
        const quint32 validity = tokens.value(0).toUInt(&ok);
        if (folder.isEmpty() || !ok || validity == 0)
            continue;
        QList<quint32> uids;
        for (qsizetype i = 1; i < tokens.size(); ++i) {
            const quint32 uid = tokens.at(i).toUInt(&ok);
            if (ok && uid > 0)
                uids.append(uid);
        }
        std::sort(uids.begin(), uids.end());
        uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
        if (!uids.isEmpty())
            m_oversizedUids.insert(folder, {validity, uids});
    }
}

bool Account::saveOversizedUids() const
{
    const QString path = oversizedUidsFile();
    if (m_oversizedUids.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    QStringList folders = m_oversizedUids.keys();
    folders.sort();
    QByteArray data;
    for (const QString &folder : std::as_const(folders)) {
        if (holdsLineBreak(folder))
            continue;
        const OversizedUids &left = m_oversizedUids.value(folder);
        data += quoteString(folder, true).toUtf8() + ' ' + QByteArray::number(left.validity);
        for (const quint32 uid : left.uids)
            data += ' ' + QByteArray::number(uid);
        data += '\n';
    }
    QString error;
    if (!writeFileAtomically(path, data, &error)) {
        accountWarning(accountStateTr("Unable to write the list of messages left on the server "
                                      "for their size")
                       + QLatin1Char('\n') + error);
        return false;
    }
    return true;
}

QList<quint32> Account::oversizedUids(const QString &folder, quint32 validity) const
{
    if (!m_oversizedLoaded)
        loadOversizedUids();
    const auto found = m_oversizedUids.constFind(folder);
    if (found == m_oversizedUids.cend() || found->validity != validity)
        return {};
    return found->uids;
}

void Account::setOversizedUids(const QString &folder, quint32 validity, const QList<quint32> &uids)
{
    if (!m_oversizedLoaded)
        loadOversizedUids();
    const auto found = m_oversizedUids.constFind(folder);
    const bool known = found != m_oversizedUids.cend();
    if (uids.isEmpty()) {
        if (!known)
            return;
        m_oversizedUids.remove(folder);
    } else {
        if (known && found->validity == validity && found->uids == uids)
            return;
        m_oversizedUids.insert(folder, {validity, uids});
    }
    (void)saveOversizedUids(); // warns itself; the list stays for the session
}
