// The file forms of the encoders and the two save commands: the parts of
// the codecs that touch files and windows.

#include "message/TransferEncodings.h"

#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/SystemUtils.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

QString encodingFilesTr(const char *text)
{
    return QCoreApplication::translate("TransferEncodings", text);
}

// The whole file, or nothing after the warning the encoders share.
std::optional<QByteArray> readAttachment(const QString &path, QWidget *parent)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray data = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return data;
    }
    showWarning(encodingFilesTr("Unable to attach file '%1'").arg(path), parent);
    return std::nullopt;
}

QString fileNamePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Remembered for the run of the program, one per kind of saving, so that a
// series of parts lands where the user put the first one.
QString &lastSaveDirectory(bool yEnc)
{
    static QString uuDirectory;
    static QString yEncDirectory;
    QString &directory = yEnc ? yEncDirectory : uuDirectory;
    if (directory.isEmpty())
        directory = defaultDirectory();
    return directory;
}

enum class SaveResult { Saved, Cancelled, Failed };

// The decoded name is whatever the poster wrote: it only ever proposes the
// last component of the start path, never a directory.
SaveResult offerDecodedFile(const QString &name, const QByteArray &data, bool yEnc, QWidget *parent)
{
    QString &directory = lastSaveDirectory(yEnc);
    const QString path
            = askSaveFileName(directory + QLatin1Char('/') + safeAttachmentFileName(name),
                              encodingFilesTr("All files (*)"), parent, encodingFilesTr("Save As"));
    if (path.isEmpty())
        return SaveResult::Cancelled;
    directory = QFileInfo(path).absolutePath();
    if (!writeFileAtomically(path, data)) {
        showWarning(encodingFilesTr("Unable to save decoded file"), parent);
        return SaveResult::Failed;
    }
    return SaveResult::Saved;
}

bool isUuencodeBeginLine(QByteArrayView line)
{
    return line.size() >= 9 && line.startsWith("begin ") && line[6] >= '0' && line[6] <= '9'
            && line[7] >= '0' && line[7] <= '9' && line[8] >= '0' && line[8] <= '9';
}

} // namespace

bool appendBase64(QIODevice &device, QByteArray &out)
{
    // Below the allocator's threshold for a mapping of its own, so every
    // call reuses memory instead of taking fresh pages from the system;
    // reading from the page cache costs the same in pieces of this size.
    constexpr qint64 ChunkSize = 96 * 1024;
    Base64Writer writer(out, true);
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    qint64 read = 0;
    while ((read = device.read(chunk.data(), ChunkSize)) > 0)
        writer.add(QByteArrayView(chunk.constData(), read));
    if (read != 0)
        return false;
    if (const auto *file = qobject_cast<const QFileDevice *>(&device);
        file && file->error() != QFileDevice::NoError)
        return false;
    writer.finish();
    return true;
}

QByteArray encodeBase64File(const QString &path, QWidget *parent)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray out;
        reserveLargeBuffer(out, Base64Writer::encodedSize(file.size(), true));
        if (appendBase64(file, out))
            return out;
    }
    showWarning(encodingFilesTr("Unable to attach file '%1'").arg(path), parent);
    return QByteArray();
}

QByteArray encodeQuotedPrintableFile(const QString &path, bool encodeLineEnds, QWidget *parent)
{
    const std::optional<QByteArray> data = readAttachment(path, parent);
    return data ? encodeQuotedPrintable(*data, encodeLineEnds) : QByteArray();
}

QByteArray encodeUuencodeFile(const QString &path, QWidget *parent)
{
    const std::optional<QByteArray> data = readAttachment(path, parent);
    if (!data)
        return QByteArray();
    QString name = fileNamePart(path);
    name.remove(QLatin1Char(' '));
    return encodeUuencode(name, *data);
}

QByteArray encodeYEncFile(const QString &path, QWidget *parent)
{
    const std::optional<QByteArray> data = readAttachment(path, parent);
    if (!data)
        return QByteArray();
    QString name = fileNamePart(path);
    name.replace(QLatin1Char('"'), QLatin1Char('\''));
    return encodeYEnc(name, *data);
}

void uudecodeAndSave(const QByteArray &bytes, QWidget *parent)
{
    bool inFile = false;
    QString name;
    QByteArray data;
    qsizetype pos = 0;
    qsizetype size = bytes.size();
    while (size > 0 && bytes[size - 1] == '\n')
        --size; // trailing empty lines carry nothing
    while (pos < size) {
        qsizetype lineEnd = bytes.indexOf('\n', pos);
        if (lineEnd < 0 || lineEnd > size)
            lineEnd = size;
        const QByteArrayView line(bytes.constData() + pos, lineEnd - pos);
        pos = lineEnd + 1;
        if (!inFile) {
            if (isUuencodeBeginLine(line)) {
                name = encodedFileName(line.sliced(9)).trimmed();
                data.clear();
                inFile = true;
            }
        } else if (line == "end") {
            inFile = false;
            if (offerDecodedFile(name, data, false, parent) == SaveResult::Failed)
                return;
        } else {
            data.append(uudecodeLine(line));
        }
    }
}

bool ydecodeAndSave(const QByteArray &bytes, QWidget *parent)
{
    QString name;
    const QByteArray data = ydecode(bytes, &name);
    return offerDecodedFile(name, data, true, parent) != SaveResult::Failed;
}
