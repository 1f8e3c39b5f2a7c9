#include "store/GroupCatalogue.h"

#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"
#include "store/Group.h"
#include "store/GroupDeletion.h"
#include "store/GroupRegistry.h"
#include "store/StoreServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>

namespace {

QString catalogueTr(const char *text)
{
    return QCoreApplication::translate("Group", text);
}

const QString catalogueName = QStringLiteral("Groups/Index");

// Marks a catalogue line whose name, columns, sort and grouping fields are
// written with escapeField. Those four were always written as they are, so
// an old file may hold a backslash in any of them (a folder called "C:\x"),
// and unescaping them unconditionally would change such names on the first
// read. A TAB, CR or LF in them could never be written intact, though: it
// split the line into forged fields or lines. So only a line with one of
// those three in one of the four fields is escaped, and says so with this
// extra field, which no old file holds and which old readers skip like any
// unknown tag. Every other line keeps the old bytes exactly.
constexpr QChar escapedMarkerTag = u'e';

bool holdsLineBreakOrTab(const QString &text)
{
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

QString quotedField(const QString &text)
{
    return QLatin1Char('"') + escapeField(text) + QLatin1Char('"');
}

QString unquotedField(const QString &value)
{
    QString text = unescapeField(value);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// A decimal number as QTextStream's operator>> would take it at the start of
// line 1: blanks skipped, an optional sign, digits; anything else is 0.
int leadingNumber(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == '-' || text.at(end) == '+'))
        ++end;
    while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
        ++end;
    return text.left(end).toInt();
}

struct CatalogueRead
{
    bool complete = false;
};

// One catalogue line, split and turned into a group. Lines with fewer than
// six fields (the name included) are skipped.
void readCatalogueLine(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    if (parts.size() < 6)
        return;

    QString name = parts.first();
    int id = 0, type = 0, messages = 0, lowest = 0, unread = 0, highest = 0, tidyDays = 0;
    int flagged = 0, parentId = 0, tidyTarget = 0, deadline = 0;
    quint32 flags = 0;
    Account *account = nullptr;
    Identity *identity = nullptr;
    QString columns, sort, grouping, sound, signature, extra;
    bool escaped = false;

    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty())
            continue;
        const QString value = part.mid(1);
        switch (part.at(0).unicode()) {
        case u'G':
            id = value.toInt();
            break;
        case u'T':
            type = value.toInt();
            break;
        case u'N':
            messages = value.toInt();
            break;
        case u'L':
            lowest = value.toInt();
            break;
        case u'U':
            unread = value.toInt();
            break;
        case u'H':
            highest = value.toInt();
            break;
        case u'A':
            account = accountById(value.toInt());
            break;
        case u'E':
            tidyDays = value.toInt();
            break;
        case u'M':
            flagged = value.toInt();
            break;
        case u'F':
            flags = value.toUInt();
            break;
        case u'P':
            parentId = value.toInt();
            break;
        case u'I':
            identity = identityById(value.toInt());
            break;
        case u'X':
            tidyTarget = value.toInt();
            break;
        case u'C':
            columns = value;
            break;
        case u'O':
            sort = value;
            break;
        case u'R':
            grouping = value;
            break;
        case u'D':
            deadline = value.toInt();
            break;
        case u'S':
            sound = unquotedField(value);
            break;
        case u'Z':
            signature = unquotedField(value);
            break;
        case u't':
            extra = unquotedField(value);
            break;
        default:
            if (part.at(0) == escapedMarkerTag)
                escaped = true;
            break;
        }
    }
    if (escaped) {
        name = unescapeField(name);
        columns = unescapeField(columns);
        sort = unescapeField(sort);
        grouping = unescapeField(grouping);
    }
    // An IMAP folder cannot live without its account; its messages stay
    // reachable as a plain folder.
    if ((type == Group::ImapMailboxType || type == Group::ImapFolderType) && !account)
        type = Group::FolderType;

    new Group(name, type, id, messages, unread, highest, account, lowest, tidyDays, flagged, flags,
              parentId, identity, tidyTarget, columns, sound, sort, signature, grouping, deadline,
              extra);
}

// Reads one catalogue file into the (emptied) registry; complete when its
// "end" line was met.
CatalogueRead readCatalogueFile(const QByteArray &data)
{
    CatalogueRead result;
    QList<QByteArray> lines = data.split('\n');
    // The text after the last line end is a line only when it is not empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Nothing after the first number: damaged.
    if (lines.size() < 2)
        return result;
    Group::setHighestGroupId(leadingNumber(lines.first()));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == "end") {
            result.complete = true;
            break;
        }
        readCatalogueLine(QString::fromUtf8(line));
    }
    return result;
}

} // namespace

// ---- paths ----

QString Group::directory() const
{
    return configPathOrEmpty(QStringLiteral("Groups/%1").arg(m_id), true);
}

namespace {
QString pathInGroupDirectory(const QString &directory, const QString &file)
{
    return directory.isEmpty() ? QString() : directory + file;
}
} // namespace

QString Group::groupFilePath() const
{
    return pathInGroupDirectory(directory(), QStringLiteral("/Group"));
}

QString Group::imapPath() const
{
    return pathInGroupDirectory(directory(), QStringLiteral("/IMAP"));
}

QString Group::indexPath() const
{
    return pathInGroupDirectory(directory(), QStringLiteral("/Index"));
}

QString Group::overviewPath() const
{
    return pathInGroupDirectory(directory(), QStringLiteral("/Overview"));
}

QString Group::binPath(int bin) const
{
    return pathInGroupDirectory(directory(), QStringLiteral("/Bin") + QString::number(bin));
}

QString groupFilePathForId(int id)
{
    return pathInGroupDirectory(configPathOrEmpty(QStringLiteral("Groups/%1").arg(id), true),
                                QStringLiteral("/Group"));
}

// ---- "/Group" ----

bool Group::writeGroupFile() const
{
    // The file is read line by line when a lost group is recovered, so a
    // line break from a server's folder name must not forge the type and
    // account lines; the catalogue keeps the exact name.
    QString name = m_name;
    name.replace(QLatin1Char('\r'), QLatin1Char(' '));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString text = name + QLatin1Char('\n') + QString::number(m_type) + QLatin1Char('\n')
            + QString::number(m_accountId) + QLatin1Char('\n');
    const QString path = groupFilePath();
    QString error;
    if (path.isEmpty() || !writeFileAtomically(path, text.toUtf8(), &error)) {
        if (!error.isEmpty())
            qWarning("Group file not written: %s", qPrintable(error));
        showWarning(catalogueTr("Unable to write group details to group"));
        return false;
    }
    return true;
}

// ---- "Groups/Index" ----

QString catalogueLine(const Group *group)
{
    const bool escaped = holdsLineBreakOrTab(group->name())
            || holdsLineBreakOrTab(group->storedColumns())
            || holdsLineBreakOrTab(group->storedSortOrder())
            || holdsLineBreakOrTab(group->grouping());
    const auto text
            = [escaped](const QString &value) { return escaped ? escapeField(value) : value; };
    const QChar tab = QLatin1Char('\t');
    QString line = text(group->name());
    line += tab + QLatin1Char('G') + QString::number(group->id());
    line += tab + QLatin1Char('T') + QString::number(group->type());
    line += tab + QLatin1Char('N') + QString::number(group->messageCount());
    line += tab + QLatin1Char('L') + QString::number(group->lowestArticle());
    line += tab + QLatin1Char('U') + QString::number(group->unreadCount());
    line += tab + QLatin1Char('H') + QString::number(group->highestArticle());
    line += tab + QLatin1Char('A') + QString::number(group->accountId());
    line += tab + QLatin1Char('E') + QString::number(group->tidyDays());
    line += tab + QLatin1Char('M') + QString::number(group->flaggedCount());
    line += tab + QLatin1Char('F') + QString::number(group->flags());
    line += tab + QLatin1Char('P') + QString::number(group->parentId());
    line += tab + QLatin1Char('I') + QString::number(group->identityId());
    line += tab + QLatin1Char('X') + QString::number(group->tidyTargetId());
    line += tab + QLatin1Char('C') + text(group->storedColumns());
    line += tab + QLatin1Char('O') + text(group->storedSortOrder());
    line += tab + QLatin1Char('R') + text(group->grouping());
    line += tab + QLatin1Char('D') + QString::number(group->deadlineSeconds());
    line += tab + QLatin1Char('S') + quotedField(group->arrivalSound());
    line += tab + QLatin1Char('Z') + quotedField(group->signatureName());
    line += tab + QLatin1Char('t') + quotedField(group->extraText());
    if (escaped)
        line += tab + escapedMarkerTag + QLatin1Char('1');
    return line;
}

bool writeGroupsIndex()
{
    if (!Group::isRegistryLoaded() || !Group::isCatalogueDirty())
        return true;
    // A warning box below runs a nested event loop whose timer ticks flush
    // again; the inner call leaves the work to this one.
    static bool writing = false;
    if (writing)
        return false;
    writing = true;
    const auto done = qScopeGuard([] { writing = false; });

    const QString path = configPathOrEmpty(catalogueName, false);
    if (path.isEmpty())
        return false;

    QString text = QString::number(Group::highestGroupId()) + QLatin1Char('\n');
    for (const Group *group : Group::registry()) {
        if (!group->m_beingDeleted)
            text += catalogueLine(group) + QLatin1Char('\n');
    }
    text += QLatin1String("end\n");

    QString error;
    if (!writeFileAtomically(path, text.toUtf8(), &error)) {
        qWarning("Groups file not written: %s", qPrintable(error));
        // A failed final rename is left to the next flush without a box,
        // like the other stores do; anything before it is shown.
        if (!error.startsWith(QLatin1String("Cannot replace")))
            showWarning(catalogueTr("Unable to write groups file"));
        return false;
    }
    // Cleared before the IMAP details: a change made while one of their
    // warnings is open must stay marked for the next flush.
    Group::setCatalogueDirty(false);

    QList<QPointer<Group>> imapGroups;
    for (Group *group : Group::registry()) {
        // A group being deleted would have its directory made again.
        if (group->isImap() && !group->m_beingDeleted)
            imapGroups.append(group);
    }
    for (const QPointer<Group> &group : std::as_const(imapGroups)) {
        if (!group)
            continue;
        const qint64 numbers
                = (qint64(quint32(group->imapUidValidity())) << 32) | quint32(group->imapLastUid());
        if (numbers == group->m_imapWritten)
            continue;
        const QString imapPath = group->imapPath();
        const QByteArray content = QByteArray::number(group->imapUidValidity()) + '\n'
                + QByteArray::number(group->imapLastUid()) + '\n';
        if (imapPath.isEmpty() || !writeFileAtomically(imapPath, content)) {
            showWarning(QCoreApplication::translate("Group", "Unable to write IMAP details"));
            continue;
        }
        if (group)
            group->m_imapWritten = numbers;
    }
    return true;
}

bool readGroupsIndex(bool fromBackup)
{
    const QString mainPath = configPathOrEmpty(catalogueName, false);
    if (mainPath.isEmpty())
        return false;
    const QString backupPath = mainPath + QStringLiteral(".backup");
    const QString path = fromBackup ? backupPath : mainPath;

    QFile file(path);
    if (!file.exists()) {
        if (!fromBackup)
            return readGroupsIndex(true);
        // A first start: neither file exists.
        Group::clearRegistry();
        Group::setRegistryLoaded(true);
        return ensureDefaultFolders();
    }
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        showWarning(catalogueTr("Unable to read groups file"));
        return false;
    }
    file.close();

    // Groups made while reading neither mark the catalogue changed nor
    // reach the views.
    Group::clearRegistry();
    Group::setRegistryLoaded(false);
    Group::setCatalogueDirty(false);
    const CatalogueRead read = readCatalogueFile(data);

    if (!fromBackup) {
        if (!read.complete) {
            // Cut off (a crash while it was written by an older version, a
            // full disk): the backup holds the last complete read. Without
            // a backup, the lines read are all there is, so they stay.
            if (QFile::exists(backupPath))
                return readGroupsIndex(true);
        } else if (!copyFile(mainPath, backupPath, false)) {
            showWarning(catalogueTr("Unable to backup groups file"));
        }
    }

    Group::setRegistryLoaded(true);
    Group::setCatalogueDirty(false);
    // Only a complete catalogue says for sure which groups exist: a backup
    // may still name a group whose deletion the damaged file recorded.
    if (!fromBackup && read.complete)
        removeFilesOfDeletedGroups();
    reparentImapFolders(false);
    // The walks up the parent links have no step limit; a loop in a damaged
    // or hand-edited catalogue would hang them.
    Group::cutParentLoops();
    if (!ensureDefaultFolders())
        return false;
    Group::sortRegistry();
    return true;
}
