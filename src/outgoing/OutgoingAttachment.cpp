/*
 * Supplies an attachment's bytes, from memory or from disk, in the transfer encoding the caller
 * asks for. Most readers go through payload, which picks the source and shows the warning on
 * failure, and then pass their result through nonNull so that null is left to mean failure.
 * base64Data and Base64Source handle files apart from payload, to encode them without loading them
 * whole first.
 */
#include "outgoing/OutgoingAttachment.h"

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
    // This runs after the "Untitled" default, so a nameless attachment gets an extension too when
    // its type has one. The type is passed as given, without the fallback of mimeType().
    if (fileExtension(m_name).isEmpty())
        m_name += extensionForMimeType(m_mimeType);
}

QString OutgoingAttachment::mimeType() const
{
    return m_mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : m_mimeType;
}

std::optional<QByteArray> OutgoingAttachment::payload(QWidget *parent) const
{
    if (m_data)
        return m_data;
    QFile file(m_path);
    if (!m_path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        // readAll returns what it got even when reading broke off, so the error state is checked;
        // without that a truncated file would go out as if complete.
        if (file.error() == QFileDevice::NoError)
            return nonNull(std::move(bytes));
    }
    showWarning(tr("Unable to attach file '%1'").arg(m_path), parent);
    return std::nullopt;
}

QString OutgoingAttachment::fileNamePart() const
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name.
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray OutgoingAttachment::rawData(QWidget *parent) const
{
    std::optional<QByteArray> bytes = payload(parent);
    if (!bytes)
        return QByteArray();
    // The replacement works on the copy payload returned, so held data keeps its line ends. A lone
    // CR stays: "a\r\nb\rc" becomes "a\nb\rc".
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

// A null file means the attachment holds data; the other methods then read m_data unchecked. The
// attachment is kept by plain pointer and must outlive the source. Copies of a source share one
// open file, and with it the read position.
OutgoingAttachment::Base64Source::Base64Source(const OutgoingAttachment *attachment,
                                               std::unique_ptr<QFile> file)
    : m_attachment(attachment), m_file(std::move(file))
{ }

qint64 OutgoingAttachment::Base64Source::encodedSize() const
{
    const qint64 size = m_file ? m_file->size() : m_attachment->m_data->size();
    return Base64Writer::encodedSize(qMax<qint64>(size, 0), true);
}

bool OutgoingAttachment::Base64Source::appendTo(QByteArray &out, QWidget *parent)
{
    if (!m_file) {
        Base64Writer writer(out, true);
        writer.add(*m_attachment->m_data);
        // Base64 works in groups of three bytes, so the end of the data is known only here, after
        // the last add.
        writer.finish();
        return true;
    }
    if (appendBase64(*m_file, out))
        return true;
    showWarning(tr("Unable to attach file '%1'").arg(m_attachment->m_path), parent);
    return false;
}

std::optional<OutgoingAttachment::Base64Source>
OutgoingAttachment::base64Source(QWidget *parent) const
{
    if (m_data)
        return Base64Source(this, nullptr);
    auto file = std::make_unique<QFile>(m_path);
    if (m_path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        showWarning(tr("Unable to attach file '%1'").arg(m_path), parent);
        return std::nullopt;
    }
    return Base64Source(this, std::move(file));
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
    QString blockName = m_name;
    // Only a name taken from a path loses its blanks: "/tmp/my file.txt" gives "myfile.txt", while
    // held data keeps m_name unchanged.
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
        // A file called a"b.bin is announced as a'b.bin; as above, held data keeps its name as it
        // is.
        blockName.replace(QLatin1Char('"'), QLatin1Char('\''));
    }
    return nonNull(encodeYEnc(blockName, *bytes));
}
