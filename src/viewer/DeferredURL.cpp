#include "viewer/DeferredURL.h"

#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"

#include <QFile>
#include <QObject>

namespace {
const QString urlsFileName = QStringLiteral("URLs");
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

void DeferredURL::add(const QString &url, const QString &description)
{
    all().append({url, description});
    changed() = true;
}

bool DeferredURL::removeAt(int index)
{
    if (index < 0 || index >= all().size())
        return false;
    all().removeAt(index);
    changed() = true;
    return true;
}

QList<DeferredURL> DeferredURL::parse(const QString &text, bool &complete)
{
    complete = false;
    QList<DeferredURL> records;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line == u"end") {
            complete = true;
            break;
        }
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 2)
            continue;
        records.append({fields.at(0), fields.at(1)});
    }
    return records;
}

QByteArray DeferredURL::serialise(const QList<DeferredURL> &records)
{
    QString text;
    for (const DeferredURL &record : records)
        text += record.url + u'\t' + record.description + u'\n';
    text += u"end\n";
    return text.toLocal8Bit();
}

bool DeferredURL::load(bool fromBackup)
{
    QString path = urlsFileName;
    if (!configFilePath(path, false))
        return false;
    if (fromBackup)
        path += u".backup";
    QFile file(path);
    if (!file.exists())
        return fromBackup ? true : load(true);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QObject::tr("Unable to read URLs file") + u'\n' + file.errorString());
        return false;
    }
    bool complete = false;
    all() = parse(QString::fromLocal8Bit(file.readAll()), complete);
    changed() = false;
    if (fromBackup)
        return true;
    // A file cut short (a crash while it was written by an older program)
    // gives way to the last complete copy, when there is one.
    if (!complete)
        return load(true);
    file.close();
    if (!copyFile(path, path + u".backup", false))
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
    changed() = false;
    return true;
}
