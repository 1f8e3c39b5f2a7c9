/*
 * Holds one attachment, either as bytes in memory or as a path, and hands out its content raw or
 * in the encoding a message needs. Most encoders go through payload, which reads the file at the
 * time of the call and reports a failure in a box. A null result means that failure, while an
 * empty attachment gives an empty array that is not null.
 */
#include "composer/OutgoingAttachment.h"

#include "app/BoxPresenter.h"
#include "app/MimeTypes.h"
#include "app/TextUtils.h"
#include "message/TransferEncodings.h"

#include <QFile>

namespace {

// A result the readers can tell from failure: QByteArray() is null, an
// encoder given nothing may hand back a null array too.
QByteArray nonNull(QByteArray bytes)
{
    if (bytes.isNull())
        return QByteArray("");
    return bytes;
}

} // namespace

OutgoingAttachment::OutgoingAttachment(const QString &name, const QString &mimeType,
                                       const QString &path, const std::optional<QByteArray> &data,
                                       int tag)
    : m_tag(tag), m_name(name), m_path(path), m_mimeType(mimeType), m_data(data)
{
    if (m_name.isEmpty())
        m_name = tr("Untitled");
    // The MIME type supplies an extension only for a name that has none.
    if (fileExtension(m_name).isEmpty())
        m_name += extensionForMimeType(m_mimeType);
}

QString OutgoingAttachment::mimeType() const
{
    return m_mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : m_mimeType;
}

std::optional<QByteArray> OutgoingAttachment::payload(QWidget *parent) const
{
    // Tests for presence, not size, so empty data in memory still counts and the path is not read.
    if (m_data)
        return m_data;
    QFile file(m_path);
    if (!m_path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        // readAll returns what it got before an error, so a partial read is told from a whole one
        // only here.
        if (file.error() == QFileDevice::NoError)
            return nonNull(std::move(bytes));
    }
    showWarning(tr("Unable to attach file '%1'").arg(m_path), parent);
    return std::nullopt;
}

QString OutgoingAttachment::fileNamePart() const
{
    // Without a slash lastIndexOf gives -1 and the whole path is kept; "/tmp/a.txt" gives 4, so
    // the name starts at 5.
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray OutgoingAttachment::rawData(QWidget *parent) const
{
    std::optional<QByteArray> bytes = payload(parent);
    if (!bytes)
        return QByteArray();
    return nonNull(bytes->replace("\r\n", "\n"));
}

QByteArray OutgoingAttachment::base64Data(QWidget *parent) const
{
    if (m_data)
        return nonNull(encodeBase64(*m_data, false));
    // A file is encoded as it is read, never held whole beside its
    // encoding; a null result has been reported.
    return encodeBase64File(m_path, parent);
}

QByteArray OutgoingAttachment::quotedPrintableData(QWidget *parent) const
{
    const std::optional<QByteArray> bytes = payload(parent);
    return bytes ? nonNull(encodeQuotedPrintable(*bytes, true)) : QByteArray();
}

QByteArray OutgoingAttachment::uuencodedData(QWidget *parent) const
{
    const std::optional<QByteArray> bytes = payload(parent);
    if (!bytes)
        return QByteArray();
    // Data in memory goes under the attachment's own name, a file under its name on disk without
    // blanks: "my file.txt" becomes "myfile.txt".
    QString blockName = m_name;
    if (!m_data) {
        blockName = fileNamePart();
        blockName.remove(QLatin1Char(' '));
    }
    return nonNull(encodeUuencode(blockName, *bytes));
}

QByteArray OutgoingAttachment::yencodedData(QWidget *parent) const
{
    const std::optional<QByteArray> bytes = payload(parent);
    if (!bytes)
        return QByteArray();
    QString blockName = m_name;
    if (!m_data) {
        blockName = fileNamePart();
        blockName.replace(QLatin1Char('"'), QLatin1Char('\''));
    }
    return nonNull(encodeYEnc(blockName, *bytes));
}
