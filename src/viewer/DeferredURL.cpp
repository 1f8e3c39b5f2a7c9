/*
 * Holds the kept URLs in one static list and carries them to and from a text file with a backup
 * copy beside it. A successful add, update or remove sets the shared changed flag and then calls
 * the one registered listener. A load that reads a file replaces the list, clears the flag and
 * notifies too, while a save writes only when the flag is set. Ids come from a single counter,
 * whether a record is added or parsed from a file.
 */
#include "viewer/DeferredURL.h"

#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"

#include <QFile>
#include <QObject>

namespace {

const QString urlsFileName = QStringLiteral("URLs");
const QByteArray escapedMarker = QByteArrayLiteral("escaped");

// Callers increment before use, so the first record gets 1 and the default id 0 of a fresh
// DeferredURL never finds a record in the list.
quint64 &lastId()
{
    static quint64 id = 0;
    return id;
}

std::function<void()> &changeListener()
{
    static std::function<void()> listener;
    return listener;
}

// Calling an empty std::function throws, so with no listener set the change passes unannounced.
void notifyChange()
{
    if (changeListener())
        changeListener()();
}

} // namespace

QList<DeferredURL> &DeferredURL::all()
{
    static QList<DeferredURL> records;
    return records;
}

bool &DeferredURL::changed()
{
    static bool flag = false;
    return flag;
}

quint64 DeferredURL::add(const QString &url, const QString &description)
{
    const quint64 id = ++lastId();
    all().append({url, description, id});
    changed() = true;
    notifyChange();
    return id;
}

// The pointer leads into the list itself, so it must not be kept across an add, a removal or a
// load.
DeferredURL *DeferredURL::find(quint64 id)
{
    for (DeferredURL &record : all()) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

bool DeferredURL::update(quint64 id, const QString &url, const QString &description)
{
    DeferredURL *record = find(id);
    if (!record)
        return false;
    record->url = url;
    record->description = description;
    changed() = true;
    notifyChange();
    return true;
}

bool DeferredURL::remove(quint64 id)
{
    const qsizetype removed
            = all().removeIf([id](const DeferredURL &record) { return record.id == id; });
    if (removed == 0)
        return false;
    changed() = true;
    notifyChange();
    return true;
}

bool DeferredURL::removeAt(int index)
{
    if (index < 0 || index >= all().size())
        return false;
    // Going through the id leaves the flag and the notification to remove().
    return remove(all().at(index).id);
}

void DeferredURL::setChangeListener(std::function<void()> listener)
{
    changeListener() = std::move(listener);
}

QList<DeferredURL> DeferredURL::parse(const QByteArray &bytes, bool &complete)
{
    complete = false;
    QList<DeferredURL> records;
    QList<QByteArray> lines = bytes.split('\n');
    const bool escaped = !lines.isEmpty() && lines.first() == escapedMarker;
    if (escaped)
        lines.removeFirst();
    // The text "escaped", "u TAB d", "end", each closed by LF, gives one record; the empty piece
    // after the last LF is never reached.
    for (const QByteArray &line : std::as_const(lines)) {
        if (line == "end") {
            complete = true;
            break;
        }
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2)
            continue;
        DeferredURL record;
        if (escaped) {
            record.url = unescapeField(QString::fromUtf8(fields.at(0)));
            record.description = unescapeField(QString::fromUtf8(fields.at(1)));
        } else {
            record.url = QString::fromLocal8Bit(fields.at(0));
            record.description = QString::fromLocal8Bit(fields.at(1));
        }
        // Ids are not stored in the file, so an id held from before a load finds nothing
        // afterwards.
        record.id = ++lastId();
        records.append(record);
    }
    return records;
}

QByteArray DeferredURL::serialise(const QList<DeferredURL> &records)
{
    // An empty list still gives the marker and the "end" line, so it reads back as complete and
    // does not bring the backup into use.
    QByteArray bytes = escapedMarker + '\n';
    for (const DeferredURL &record : records) {
        bytes += escapeField(record.url).toUtf8();
        bytes += '\t';
        bytes += escapeField(record.description).toUtf8();
        bytes += '\n';
    }
    bytes += "end\n";
    return bytes;
}

bool DeferredURL::load(bool fromBackup)
{
    QString path = urlsFileName;
    if (!configFilePath(path, false))
        return false;
    if (fromBackup)
        path += u".backup";
    QFile file(path);
    // A missing file leads to the backup; a missing backup ends the search as a success with the
    // list untouched.
    if (!file.exists())
        return fromBackup ? true : load(true);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QObject::tr("Unable to read URLs file") + u'\n' + file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    bool complete = false;
    all() = parse(bytes, complete);
    changed() = false;
    notifyChange();
    // Stopping here keeps the backup from being copied to a backup of its own and limits the
    // recursion to one step.
    if (fromBackup)
        return true;
    // A file cut short (a crash while it was written by an older program)
    // gives way to the last complete copy, when there is one.
    if (!complete)
        return load(true);
    // The backup is the file just read, written from the bytes in hand.
    if (!writeFileAtomicallyIfChanged(path + u".backup", bytes))
        showWarning(QObject::tr("Unable to backup URLs file"));
    return true;
}

bool DeferredURL::save()
{
    if (!changed())
        return true;
    QString path = urlsFileName;
    if (!configFilePath(path, false))
        return false;
    QString error;
    if (!writeFileAtomically(path, serialise(all()), &error)) {
        showWarning(QObject::tr("Unable to write URLs file") + u'\n' + error);
        return false;
    }
    // Reached only after a successful write, so a failed save is tried again by the next call.
    changed() = false;
    return true;
}
