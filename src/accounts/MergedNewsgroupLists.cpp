#include "accounts/MergedNewsgroupLists.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

QString windowTr(const char *text)
{
    // The texts are the subscription window's: it is what loads the lists.
    return QCoreApplication::translate("SubsWindow", text);
}

bool isSeparator(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7f;
}

// One line of an account's list in entry form, in place: the server's
// separator (a TAB, or several blanks) becomes one blank, control
// characters in the description become blanks, white space at the end
// goes. False when the line names no group.
bool normaliseEntry(QString &line)
{
    const qsizetype size = line.size();
    const qsizetype name = MergedNewsgroupLists::nameLength(line);
    if (name == 0)
        return false;
    qsizetype start = name;
    while (start < size && isSeparator(line.at(start)))
        ++start;
    if (start == size) {
        if (name != size)
            line.truncate(name);
        return true;
    }
    qsizetype end = size;
    while (end > start && isSeparator(line.at(end - 1)))
        --end;
    bool clean = start == name + 1 && end == size;
    for (qsizetype i = start; clean && i < end; ++i)
        clean = !isSeparator(line.at(i)) || line.at(i) == QLatin1Char(' ');
    if (clean) {
        // Most lines: one separator character, replaced where it stands.
        if (line.at(name) != QLatin1Char(' '))
            line[name] = QLatin1Char(' ');
        return true;
    }
    QString entry;
    entry.reserve(name + 1 + (end - start));
    entry.append(QStringView(line).left(name));
    entry.append(QLatin1Char(' '));
    for (qsizetype i = start; i < end; ++i)
        entry.append(isSeparator(line.at(i)) ? QChar(u' ') : line.at(i));
    line = std::move(entry);
    return true;
}

// Reads the whole merged file; nothing after the warning.
std::optional<QStringList> readMerged(const QString &path, const char *failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(windowTr(failure));
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool writeMerged(const QString &path, const QStringList &entries, const char *failure)
{
    if (writeFileAtomically(path, entries.join(QLatin1Char('\n')).toUtf8()))
        return true;
    showWarning(windowTr(failure));
    return false;
}

// The list of one kind merged from every news account, appended to
// entries, sorted, merged and written to path. False after a warning.
bool rebuild(MergedNewsgroupLists::Kind kind, const QString &path, QStringList &entries,
             const char *failure)
{
    bool anyAccount = false;
    for (const Account *account : Account::accounts(false)) {
        if (!account->isNews())
            continue;
        anyAccount = true;
        // An unreadable list was reported by the account code; the merge
        // goes on without it.
        (void)MergedNewsgroupLists::appendAccountList(
                account, kind == MergedNewsgroupLists::Kind::New, entries);
    }
    MergedNewsgroupLists::sortAndMerge(entries);
    if (!anyAccount)
        return true; // nothing to merge, nothing written
    return writeMerged(path, entries, failure);
}

} // namespace

QString MergedNewsgroupLists::fileName(Kind kind)
{
    return kind == Kind::All ? QStringLiteral("Newsgroups") : QStringLiteral("NewNewsgroups");
}

QString MergedNewsgroupLists::filePath(Kind kind)
{
    QString path = fileName(kind);
    return configFilePath(path, false) ? path : QString();
}

bool MergedNewsgroupLists::isCurrent(Kind kind)
{
    const QString path = filePath(kind);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() || info.size() < 1)
        return false;
    // The merged list of all groups holds the accounts' new groups as well:
    // a new-groups check makes it stale too.
    const QDateTime written = info.lastModified();
    if (Account::groupListsChangedSince(Account::Nntp, true, written))
        return false;
    return kind == Kind::New || !Account::groupListsChangedSince(Account::Nntp, false, written);
}

qsizetype MergedNewsgroupLists::nameLength(const QString &entry)
{
    const qsizetype size = entry.size();
    qsizetype length = 0;
    while (length < size && !isSeparator(entry.at(length)))
        ++length;
    return length;
}

bool MergedNewsgroupLists::appendAccountList(const Account *account, bool newOnly,
                                             QStringList &into)
{
    QStringList lines;
    const bool read = account->readGroupList(lines, true, newOnly);
    into.reserve(into.size() + lines.size());
    // Views into the lines' text, which stays where it is while the lines
    // are moved into the result.
    QSet<QStringView> described;
    qsizetype bare = 0;
    for (QString &line : lines) {
        if (!normaliseEntry(line)) {
            line.clear();
            continue;
        }
        const qsizetype name = nameLength(line);
        if (name < line.size())
            described.insert(QStringView(line).left(name));
        else
            ++bare;
    }
    for (QString &line : lines) {
        if (line.isEmpty())
            continue;
        // The full listing names a described group a second time, bare.
        if (bare > 0 && !described.isEmpty() && nameLength(line) == line.size()
            && described.contains(QStringView(line)))
            continue;
        into.append(std::move(line));
    }
    return read;
}

void MergedNewsgroupLists::sortAndMerge(QStringList &entries)
{
    // QString's ordering compares UTF-16 code values; one sort of the
    // whole list, then one pass: the entries of one name lie together,
    // since a name ends at the first character that sorts below every
    // character a name may hold.
    std::sort(entries.begin(), entries.end());
    qsizetype kept = 0;
    QStringView last; // before the first entry: the empty name
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &entry = entries.at(i);
        const QStringView name = QStringView(entry).left(nameLength(entry));
        if (name == last)
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        last = QStringView(entries.at(kept)).left(name.size());
        ++kept;
    }
    entries.resize(kept);
}

bool MergedNewsgroupLists::load(QStringList &allEntries, QStringList &newEntries)
{
    allEntries.clear();
    newEntries.clear();

    const QString newPath = filePath(Kind::New);
    if (newPath.isEmpty())
        return false;
    if (isCurrent(Kind::New)) {
        std::optional<QStringList> read = readMerged(newPath, QT_TRANSLATE_NOOP("SubsWindow", "Unable to read new newsgroups file"));
        if (!read)
            return false;
        newEntries = std::move(*read);
    } else if (!rebuild(Kind::New, newPath, newEntries, QT_TRANSLATE_NOOP("SubsWindow", "Unable to write new newsgroups file"))) {
        return false;
    }

    allEntries = newEntries;
    const QString allPath = filePath(Kind::All);
    if (allPath.isEmpty())
        return false;
    if (isCurrent(Kind::All)) {
        std::optional<QStringList> read = readMerged(allPath, QT_TRANSLATE_NOOP("SubsWindow", "Unable to open newsgroups file"));
        if (!read)
            return false;
        allEntries = std::move(*read);
        return true;
    }
    return rebuild(Kind::All, allPath, allEntries, QT_TRANSLATE_NOOP("SubsWindow", "Unable to write newsgroups file"));
}

bool MergedNewsgroupLists::catchUp()
{
    const QString path = filePath(Kind::New);
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        showWarning(windowTr(QT_TRANSLATE_NOOP("SubsWindow", "Unable to delete new groups file")));
        return false;
    }
    Account::deleteNewGroupsFiles(Account::Nntp);
    return true;
}

void MergedNewsgroupLists::forget()
{
    for (const Kind kind : {Kind::All, Kind::New}) {
        const QString path = configPathOrEmpty(fileName(kind), false);
        if (!path.isEmpty())
            QFile::remove(path);
    }
}
