/*
 * Maps message keys to record numbers and those to stored locations, and keeps the tables in step
 * with two files: a text journal that each write-through store appends to, and a binary snapshot
 * of everything. At start-up loadMessageIdDatabase reads the snapshot or has rebuildMessageIdIndex
 * replay the journal. Later addMessageId changes the tables, the look-ups test what they find
 * against the groups, and writeMessageIdIndex saves after a quiet time. expireMessageIds shortens
 * the journal, then rebuilds. They all share the one Database from db(), whose single journal
 * handle is open either for appending or for reading.
 */
#include "store/MessageIdDatabase.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "store/Group.h"
#include "store/IndexCache.h"
#include "store/Overview.h"
#include "store/StoreObserver.h"

#include <QDataStream>
#include <QFileInfo>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace {
// What is known of one key. Locations stand in the order they were recorded, and findSummaryById
// tries them in that order.
struct Record
{
    QList<MessageRef> locations;
    // Kept as read and written back unchanged.
    quint32 reserved = 0;
    QList<quint32> reservedList;
};

enum class JournalMode { Closed, Append, Read };

// The tables and the journal handle. A key leads to its locations in two steps, ids giving the
// number and records the entry under it. The journal mode is Closed whenever the pointer is null.
struct Database
{
    QHash<QString, quint32> ids;
    QHash<quint32, Record> records;
    quint32 counter = 0;
    bool changed = false;
    quint32 lastActivity = 0;
    std::unique_ptr<QFile> journal;
    JournalMode journalMode = JournalMode::Closed;
};

Database &db()
{
    static Database database;
    return database;
}

// Empty when there is no configuration directory; callers must test for that before they use the
// path.
QString filePath(const QString &name)
{
    const QString directory = configDirectory();
    return directory.isEmpty() ? QString() : directory + QLatin1Char('/') + name;
}

QString journalPath()
{
    return filePath(QStringLiteral("MsgIDs"));
}

QString snapshotPath()
{
    return filePath(QStringLiteral("MsgIDIndex"));
}

// The journal puts a blank between key and location, so a key must not contain one: "a@b x"
// becomes "a@b".
QString cutAtBlank(const QString &id)
{
    const qsizetype blank = id.indexOf(QLatin1Char(' '));
    return blank < 0 ? id : id.left(blank);
}

// Takes the brackets off only as a pair: "<a@b>" becomes "a@b", while "<a@b" stays as it is.
QString stripBrackets(const QString &id)
{
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>')))
        return id.mid(1, id.size() - 2);
    return id;
}

// Restarts the quiet time that an unforced writeMessageIdIndex waits for.
void touch()
{
    db().lastActivity = indexCacheNow();
}

void closeJournal()
{
    Database &d = db();
    d.journal.reset();
    d.journalMode = JournalMode::Closed;
}

// Readies the journal in the wanted mode, swapping the handle if it is open in the other one. On
// failure it warns and leaves the journal closed.
bool openJournal(JournalMode mode)
{
    Database &d = db();
    // A run of stores opens the file once. A reader is set back to the start because the rebuild
    // and the expiry want the whole text.
    if (d.journal && d.journalMode == mode) {
        if (mode == JournalMode::Read)
            d.journal->seek(0);
        return true;
    }
    closeJournal();
    const QString path = journalPath();
    auto file = std::make_unique<QFile>(path);
    bool ok = !path.isEmpty();
    if (ok && mode == JournalMode::Append) {
        // Unbuffered: a line is in the file when the store returns, so a
        // crash right after a store still finds the message by its ID.
        ok = file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
        // A crash in the middle of an append leaves a line without its LF;
        // end it so that the next line is not glued to it.
        if (ok && file->size() > 0) {
            // The file is opened for reading too, so that its last byte can be fetched: offset 119
            // in a file of 120 bytes. The Append flag still sends the LF to the end.
            char last = 0;
            ok = file->seek(file->size() - 1) && file->getChar(&last);
            if (ok && last != '\n')
                ok = file->write("\n", 1) == 1;
        }
    } else if (ok) {
        ok = file->open(QIODevice::ReadOnly);
    }
    if (!ok) {
        showWarning(QStringLiteral("Unable to open ID file"));
        return false;
    }
    d.journal = std::move(file);
    d.journalMode = mode;
    return true;
}

// Adds without logging or touching the activity time; the rebuild's path.
void addLocation(const QString &key, Group *group, int article)
{
    Database &d = db();
    auto it = d.ids.constFind(key);
    quint32 number;
    if (it != d.ids.constEnd()) {
        number = it.value();
    } else {
        number = ++d.counter;
        d.ids.insert(key, number);
    }
    // The journal may name one place twice (recovery adds the IDs of the
    // records it brings back, which a kill may already have journalled):
    // it is still one message.
    QList<MessageRef> &locations = d.records[number].locations;
    const MessageRef ref(group, article);
    if (!locations.contains(ref))
        locations.append(ref);
    d.changed = true;
}

// Null for an unknown key. The pointer leads into the hash, so it holds only until the tables
// change; lookupMessageId copies the list at once.
const Record *findRecord(const QString &key)
{
    Database &d = db();
    auto it = d.ids.constFind(key);
    if (it == d.ids.constEnd())
        return nullptr;
    // A key can have a number but no record when the snapshot broke off after its first table.
    auto record = d.records.constFind(it.value());
    return record == d.records.constEnd() ? nullptr : &record.value();
}

// Reads a run of digits and moves p behind it; true when there was at least one. An overlong
// number is still read to its last digit, so the caller finds the "," or ")" in its place.
bool parseNumber(const char *&p, const char *end, qint64 &value)
{
    const char *start = p;
    value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Numbers too large for an int read as 0, which names nothing.
        if (value <= 0x7fffffff)
            value = value * 10 + (*p - '0');
        ++p;
    }
    // "2147483648" is one above the limit and becomes 0. The test before each step lets the value
    // pass the limit once, to at most 21474836479, which 64 bits hold.
    if (value > 0x7fffffff)
        value = 0;
    return p > start;
}

// Matches "(digits,digits)" at p.
bool matchLocation(const char *p, const char *end, int &group, int &article)
{
    if (p >= end || *p != '(')
        return false;
    ++p;
    qint64 first = 0;
    qint64 second = 0;
    if (!parseNumber(p, end, first) || p >= end || *p != ',')
        return false;
    ++p;
    if (!parseNumber(p, end, second) || p >= end || *p != ')')
        return false;
    group = int(first);
    article = int(second);
    return true;
}

// The first "(g,a)" in [p, end).
bool firstLocation(const char *p, const char *end, int &group, int &article)
{
    for (; p < end; ++p) {
        if (*p == '(' && matchLocation(p, end, group, article))
            return true;
    }
    return false;
}

// The numbers of ".+ \((\d+),(\d+)\)" on a line: the last " (g,a)" that has
// at least one character before it.
bool lastLocation(const char *begin, const char *end, int &group, int &article)
{
    // Searching from the end lets earlier text look like a location: "x (1,2) (3,17)" gives 3 and
    // 17.
    for (const char *p = end - 1; p > begin; --p) {
        if (*p == '(' && p[-1] == ' ' && p - 1 > begin && matchLocation(p, end, group, article))
            return true;
    }
    return false;
}

// Calls handle with the bounds of each line, LF excluded. A last line without LF is handed over
// too; an empty text gives no call.
template<typename LineHandler>
void forEachLine(const QByteArray &text, LineHandler handle)
{
    const char *p = text.constData();
    const char *end = p + text.size();
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        handle(p, lineEnd);
        p = lineEnd + 1;
    }
}

// Reads the snapshot's tables from stream. A table that ends early or is
// damaged stays empty, and so do the ones after it; false then.
bool readSnapshot(QDataStream &in)
{
    Database &d = db();
    quint32 counter = 0;
    in >> counter;
    if (in.status() != QDataStream::Ok)
        return false;
    // Only ever raised, so a number issued before the load is not issued again.
    d.counter = std::max(d.counter, counter);

    QHash<QString, quint32> ids;
    quint32 idCount = 0;
    in >> idCount;
    // Counts come from the file: never reserve by them, and stop at the
    // first read past the end.
    for (quint32 i = 0; i < idCount && in.status() == QDataStream::Ok; ++i) {
        QString key;
        quint32 number = 0;
        in >> key >> number;
        // The status stays bad after a failed read, so this test keeps half-read values out and
        // the loop condition then ends the loop.
        if (in.status() == QDataStream::Ok)
            ids.insert(key, number);
    }
    if (in.status() != QDataStream::Ok)
        return false;
    d.ids = std::move(ids);

    QHash<quint32, Record> records;
    quint32 highest = 0;
    quint32 recordCount = 0;
    in >> recordCount;
    for (quint32 i = 0; i < recordCount && in.status() == QDataStream::Ok; ++i) {
        quint32 number = 0;
        quint32 locationCount = 0;
        in >> number >> locationCount;
        Record record;
        for (quint32 n = 0; n < locationCount && in.status() == QDataStream::Ok; ++n) {
            MessageRef ref;
            in >> ref;
            record.locations.append(ref);
        }
        quint32 listCount = 0;
        in >> record.reserved >> listCount;
        for (quint32 n = 0; n < listCount && in.status() == QDataStream::Ok; ++n) {
            quint32 value = 0;
            in >> value;
            record.reservedList.append(value);
        }
        if (in.status() == QDataStream::Ok) {
            highest = std::max(highest, number);
            records.insert(number, std::move(record));
        }
    }
    if (in.status() != QDataStream::Ok)
        return false;
    d.records = std::move(records);
    // Numbers are never reused, even when a damaged counter says otherwise.
    d.counter = std::max(d.counter, highest);
    return true;
}

// Builds the file in memory in the layout readSnapshot expects. A change to one must be made in
// the other, the stream version included.
QByteArray snapshotBytes()
{
    const Database &d = db();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << d.counter;

    QList<QString> keys = d.ids.keys();
    // A hash has no fixed order; sorting makes equal tables give equal bytes.
    std::sort(keys.begin(), keys.end(), std::greater<QString>());
    out << quint32(keys.size());
    for (const QString &key : std::as_const(keys))
        out << key << d.ids.value(key);

    QList<quint32> numbers = d.records.keys();
    std::sort(numbers.begin(), numbers.end(), std::greater<quint32>());
    out << quint32(numbers.size());
    for (quint32 number : std::as_const(numbers)) {
        const Record &record = d.records.value(number);
        out << number << quint32(record.locations.size());
        for (const MessageRef &ref : record.locations)
            out << ref;
        out << record.reserved << quint32(record.reservedList.size());
        for (quint32 value : record.reservedList)
            out << value;
    }
    return bytes;
}

bool removeIfExists(const QString &path)
{
    return !QFile::exists(path) || QFile::remove(path);
}
} // namespace

bool addMessageId(const QString &id, Group *group, int article, bool writeThrough)
{
    if (id.isEmpty())
        return true;
    // Cut first, strip second: "<a@b> x" does not end in ">", so stripping first would leave the
    // brackets on. This order gives "a@b".
    const QString key = stripBrackets(cutAtBlank(id));
    addLocation(key, group, article);
    // Without write-through no journal line is written here, so a rebuild brings this location
    // back only if the journal names it already.
    if (!writeThrough)
        return true;
    touch();
    if (!openJournal(JournalMode::Append))
        return false;
    // Key "a@b" in group 3 as article 17 gives "a@b (3,17)" and LF, the form the rebuild and the
    // expiry parse.
    const QByteArray line = key.toUtf8() + ' ' + '(' + QByteArray::number(group ? group->id() : 0)
            + ',' + QByteArray::number(article) + ')' + '\n';
    // After a short write the file may end in half a line. Closing it sends the next store through
    // openJournal's tail check, which ends that line.
    if (db().journal->write(line) != line.size()) {
        showWarning(QStringLiteral("Unable to open ID file"));
        closeJournal();
        return false;
    }
    return true;
}

// Strips brackets but does not cut at a blank, so callers holding raw header text apply cutAtBlank
// first, as isDuplicateMessage does.
bool lookupMessageId(const QString &id, QList<MessageRef> &locations)
{
    locations.clear();
    if (id.isEmpty())
        return true;
    writeGlobalLog(QStringLiteral("Looking up ID %1...").arg(id));
    touch();
    const Record *record = findRecord(stripBrackets(id));
    if (!record)
        return false;
    locations = record->locations;
    return true;
}

QList<MessageRef> findMessagesById(const QString &id)
{
    QList<MessageRef> locations;
    lookupMessageId(id, locations);
    return locations;
}

std::unique_ptr<Overview> findSummaryById(const QString &id)
{
    for (const MessageRef &ref : findMessagesById(id)) {
        Group *group = ref.group.data();
        if (!group)
            continue;
        // overview() answers null for a removed entry or a missing line.
        if (std::unique_ptr<Overview> summary{group->overview(ref.articleNumber, true)})
            return summary;
    }
    return nullptr;
}

bool isDuplicateMessage(const QString &id, bool countHeaderOnly, bool newsOnly)
{
    if (id.isEmpty())
        return true;
    QList<MessageRef> locations;
    if (!lookupMessageId(cutAtBlank(id), locations))
        return false;
    for (const MessageRef &ref : std::as_const(locations)) {
        // Deleting or moving a message leaves its old location here until
        // the next expiry; every location is checked against its index.
        Group *group = ref.group.data();
        if (!group)
            continue;
        if (newsOnly && !group->isNewsgroup())
            continue;
        const std::optional<IndexEntry> entry = group->findEntry(ref.articleNumber, true);
        if (!entry)
            continue;
        // A header-only copy does not make the full message a duplicate unless the caller wants it
        // counted.
        if (!countHeaderOnly && entry->hasFlag(IndexEntry::HeadersOnly))
            continue;
        return true;
    }
    return false;
}

QList<MessageRef> replaceableHeaderOnlyCopies(const QString &id, int accountId)
{
    QList<MessageRef> copies;
    if (id.isEmpty())
        return copies;
    QList<MessageRef> locations;
    if (!lookupMessageId(cutAtBlank(id), locations))
        return copies;
    for (const MessageRef &ref : std::as_const(locations)) {
        Group *group = ref.group.data();
        if (!group || group->isImap())
            continue;
        const std::optional<IndexEntry> entry = group->findEntry(ref.articleNumber, true);
        // The Message-ID is chosen by the sender; another account's copy
        // under the same ID is another message as far as we can tell.
        if (!entry || !entry->hasFlag(IndexEntry::HeadersOnly) || entry->account != accountId)
            continue;
        // addLocation keeps repeats out, but a list read from the snapshot is taken as it stands,
        // so repeats are filtered here as well.
        if (!copies.contains(ref))
            copies.append(ref);
    }
    return copies;
}

// True also when nothing was written, because nothing changed or the quiet time is not over;
// messageIdIndexChanged tells whether a write is still due.
bool writeMessageIdIndex(bool force)
{
    Database &d = db();
    if (!d.changed)
        return true;
    const quint32 now = indexCacheNow();
    // With the last activity at 100, a call at 105 waits and one at 110 writes, so a run of stores
    // does not rewrite the whole file each time.
    if (!force && now - d.lastActivity < 10)
        return true;
    // Set before the write, so after a failure an unforced retry waits out the quiet time again.
    d.lastActivity = now;
    const QString path = snapshotPath();
    QString error;
    if (path.isEmpty() || !writeFileAtomically(path, snapshotBytes(), &error)) {
        writeGlobalLog(QStringLiteral("Unable to write ID hash table: %1").arg(error));
        showWarning(QStringLiteral("Unable to write ID hash table"));
        return false;
    }
    d.changed = false;
    return true;
}

bool messageIdIndexChanged()
{
    return db().changed;
}

bool loadMessageIdDatabase()
{
    Database &d = db();
    const QString snapshot = snapshotPath();
    if (snapshot.isEmpty())
        return false;
    const QString crash = snapshot + QStringLiteral(".crash");
    // A leftover means an earlier read did not finish. That read had renamed the snapshot away, so
    // once this is deleted the size test below leads to the rebuild.
    if (QFile::exists(crash) && !QFile::remove(crash))
        return false;

    // The size is 0 for a missing file as well as for an empty one. Without a journal there is
    // nothing to rebuild from.
    if (QFileInfo(snapshot).size() == 0) {
        if (QFile::exists(journalPath()) && !rebuildMessageIdIndex())
            return false;
        // A rebuild that found no live location may have written no snapshot, as
        // writeMessageIdIndex skips unchanged tables.
        if (!QFile::exists(snapshot))
            return true;
    }
    if (QFileInfo(snapshot).size() == 0)
        return true;

    if (!replaceFile(snapshot, crash))
        return false;
    QFile file(crash);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QStringLiteral("Unable to read ID hash table"));
        return false;
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_8);
    // Bytes left over after the last record count as damage too, not only missing ones.
    const bool complete = readSnapshot(in) && in.atEnd();
    file.close();
    // The usual name comes back even for a damaged snapshot: reading it did not stop the program,
    // and the damage is dealt with below.
    if (!replaceFile(crash, snapshot))
        return false;
    d.changed = false;
    touch();

    if (!complete) {
        // The snapshot is only a cache of the journal: rebuild it rather
        // than work with tables that lost part of their content.
        const QString text = QStringLiteral("ID hash table %1 is damaged").arg(snapshot);
        writeGlobalLog(text);
        qWarning("%s", qPrintable(text));
        if (QFile::exists(journalPath()))
            return rebuildMessageIdIndex();
    }
    return true;
}

bool rebuildMessageIdIndex()
{
    Database &d = db();
    BusyCursor busy;
    writeGlobalLog(QStringLiteral("Rebuilding ID hash table..."));
    // The counter is left alone, so rebuilt records get numbers above those issued before.
    d.ids.clear();
    d.records.clear();

    if (!openJournal(JournalMode::Read))
        return false;
    // The old snapshot goes before the tables are filled: a crash during the rebuild then leaves
    // none, and the next start rebuilds again.
    const QString snapshot = snapshotPath();
    if (!removeIfExists(snapshot)) {
        busy.restore();
        showWarning(QStringLiteral("Unable to delete ID hash table"));
        return false;
    }
    // The journal stays open for reading; the next write-through store has openJournal swap it for
    // an append handle.
    const QByteArray text = d.journal->readAll();

    forEachLine(text, [](const char *begin, const char *end) {
        const char *blank = static_cast<const char *>(std::memchr(begin, ' ', size_t(end - begin)));
        if (!blank)
            return;
        const QString key = QString::fromUtf8(begin, blank - begin);
        const char *p = blank + 1;
        // Each piece between blanks is tried, so "a@b (3,17) (5,9)" adds two locations to one key.
        // The last piece may be empty, hence the "<=".
        while (p <= end) {
            const char *pieceEnd = static_cast<const char *>(std::memchr(p, ' ', size_t(end - p)));
            if (!pieceEnd)
                pieceEnd = end;
            int groupId = 0;
            int article = 0;
            // Article 0 is what parseNumber makes of an overlong number, so it is skipped.
            if (firstLocation(p, pieceEnd, groupId, article) && article != 0) {
                Group *group = Group::byId(groupId);
                if (group && !group->isDeleted(article, false))
                    addLocation(stripBrackets(key), group, article);
            }
            p = pieceEnd + 1;
        }
    });

    (void)writeMessageIdIndex(true);
    writeGlobalLog(QStringLiteral("ID hash table rebuild complete"));
    return true;
}

bool expireMessageIds(bool checkDeleted)
{
    // The file is replaced below, so no handle on the old one may stay open for later appends.
    closeJournal();
    const QString path = journalPath();
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).size() == 0)
        return true;

    if (!openJournal(JournalMode::Read))
        return false;
    const QByteArray text = db().journal->readAll();
    closeJournal();

    StoreObserver::notifyStatus(QStringLiteral("Expiring IDs..."));

    QByteArray kept;
    kept.reserve(text.size());
    forEachLine(text, [&](const char *begin, const char *end) {
        int groupId = 0;
        int article = 0;
        if (!lastLocation(begin, end, groupId, article))
            return;
        Group *group = Group::byId(groupId);
        if (!group || article < group->lowestArticle())
            return;
        if (checkDeleted && group->isDeleted(article, false))
            return;
        // Kept lines are copied byte for byte; the LF also ends a last line that had none.
        kept.append(begin, end - begin);
        kept.append('\n');
    });

    // "MsgIDs~" is written and synced, then renamed over the journal: a crash
    // leaves the old journal or the new one, never a cut one.
    const QString companion = path + QLatin1Char('~');
    {
        QFile out(companion);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(kept) != kept.size()
            || !out.flush()) {
            out.close();
            QFile::remove(companion);
            showWarning(QStringLiteral("Unable to write new MsgIDs file"));
            return false;
        }
    }
    if (!replaceFileAtomically(companion, path)) {
        showWarning(QStringLiteral("Unable to replace old MsgIDs file with new"));
        return false;
    }
    // Until this rebuild the tables still hold the locations just dropped.
    return rebuildMessageIdIndex();
}

bool clearMessageIdDatabase()
{
    Database &d = db();
    closeJournal();
    d.ids.clear();
    d.records.clear();
    d.changed = false;
    d.lastActivity = 0;
    const QString journal = journalPath();
    const QString snapshot = snapshotPath();
    if (journal.isEmpty() || snapshot.isEmpty())
        return false;
    // Both removals are tried before the results are joined, so a failure with the journal does
    // not spare the snapshot.
    const bool journalGone = removeIfExists(journal);
    const bool snapshotGone = removeIfExists(snapshot);
    return journalGone && snapshotGone;
}

// Leaves both files alone, so a following load finds them as a new process would.
void resetMessageIdDatabase()
{
    Database &d = db();
    closeJournal();
    d.ids.clear();
    d.records.clear();
    d.counter = 0;
    d.changed = false;
    d.lastActivity = 0;
}

quint32 messageIdCounter()
{
    return db().counter;
}

bool isMessageIdIndexChanged()
{
    return db().changed;
}
