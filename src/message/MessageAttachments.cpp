#include "message/Message.h"

#include "app/BoxPresenter.h"
#include "app/MimeTypes.h"
#include "app/TextUtils.h"
#include "message/MessageStructure.h"
#include "message/TransferEncodings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Creates path as a new file and writes data; never opens an existing file
// and never follows a link at the last component. False when the name is
// taken (errno EEXIST) or the write failed (the file is removed again).
bool writeNewAttachmentFile(const QString &path, const QByteArray &data, bool &taken)
{
    taken = false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        taken = errno == EEXIST || errno == ELOOP;
        return false;
    }
    const char *cursor = data.constData();
    qint64 left = data.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        cursor += written;
        left -= written;
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(native.constData());
    return ok;
}

// The name with " (n)" before its extension.
QString numberedAttachmentName(const QString &name, int n)
{
    const QString extension = fileExtension(name);
    const QString stem = extension.isEmpty() ? name : name.left(name.size() - extension.size());
    return stem + QStringLiteral(" (%1)").arg(n) + extension;
}

} // namespace

QString Message::attachmentFileName(int n) const
{
    MessagePart part;
    EncodedBlock block;
    bool isMime = false;
    if (!partInfo(n, part, block, isMime))
        return QString();
    if (isMime && part.kind == KindPlainText && part.name.isEmpty())
        return QString();
    // One component only: separators, "..", NUL and other controls, leading
    // dots and over-long names never reach a path.
    QString name = safeAttachmentFileName(isMime ? part.name : block.name);
    if (fileExtension(name).isEmpty()) {
        const QString extension = extensionForMimeType(partContentType(n, false));
        if (!extension.isEmpty())
            name = safeAttachmentFileName(name + extension);
    }
    return name;
}

QString Message::savePartAsNewFile(int n, const QString &directory, const QString &name,
                                   QWidget *parent) const
{
    const QByteArray data = savedPartData(n, name);
    if (!data.isNull() && !name.isEmpty()) {
        for (int attempt = 1; attempt < 1000; ++attempt) {
            const QString candidate = attempt == 1 ? name : numberedAttachmentName(name, attempt);
            const QString path = directory + QLatin1Char('/') + candidate;
            bool taken = false;
            if (writeNewAttachmentFile(path, data, taken))
                return path;
            if (!taken)
                break;
        }
    }
    if (parent)
        showMessage(2, QCoreApplication::translate("Message", "Unable to save attachment"), parent);
    return QString();
}

int Message::extractAttachments(const QString &directory) const
{
    const QString canonicalDirectory = QFileInfo(directory).canonicalFilePath();
    if (canonicalDirectory.isEmpty() || !QFileInfo(canonicalDirectory).isDir())
        return 0;
    int written = 0;
    for (int n = 1; n <= partCount(); ++n) {
        const QString name = attachmentFileName(n);
        if (name.isEmpty())
            continue;
        const QByteArray data = partData(n);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const QString candidate = attempt == 0 ? name : numberedAttachmentName(name, attempt);
            const QString path = canonicalDirectory + QLatin1Char('/') + candidate;
            bool taken = false;
            if (!writeNewAttachmentFile(path, data, taken)) {
                if (taken)
                    continue;
                break;
            }
            // The directory may hold a link put there meanwhile; what was
            // written must really lie inside it.
            const QString real = QFileInfo(path).canonicalFilePath();
            if (QFileInfo(real).path() != canonicalDirectory) {
                QFile::remove(path);
                break;
            }
            ++written;
            break;
        }
    }
    return written;
}
