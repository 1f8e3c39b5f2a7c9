#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <memory>
#include <optional>

class QFile;
class QWidget;

// One attachment of a message being composed: a file on disk, or bytes
// held in memory (a forwarded or dropped message, a part taken from another
// message). The payload readers produce the bytes in the transfer encoding
// the body builder chose; a file is read when the reader is called, not
// when it was attached, so a file changed in between goes out as it is at
// sending time. The readers keep no cache: each call reads the file once.
class OutgoingAttachment
{
    Q_DECLARE_TR_FUNCTIONS(OutgoingAttachment)
public:
    // name: shown and sent; an empty one becomes "Untitled", and a name
    // without an extension of 1 to 4 characters gets the one the type
    // has, when it has one. data, when given, is copied and read in place
    // of the file. tag is kept as it is for the caller; copies keep it.
    OutgoingAttachment(const QString &name, const QString &mimeType, const QString &path,
                       const std::optional<QByteArray> &data = std::nullopt, int tag = 0);

    int tag() const { return m_tag; }
    // Never empty.
    QString name() const { return m_name; }
    // The file read when no data is held; may be empty when data is held.
    QString path() const { return m_path; }
    // The type given at creation, "application/octet-stream" when that was
    // empty.
    QString mimeType() const;
    bool holdsData() const { return m_data.has_value(); }
    // The bytes held in memory, exactly as given; nullopt for a file.
    const std::optional<QByteArray> &heldData() const { return m_data; }

    // Payload readers. A null result means the file could not be read; the
    // warning "Unable to attach file '%1'" has then been shown over parent.
    // Held data never fails. An empty file gives an empty, not a null,
    // payload.

    // The bytes unencoded with every CR LF turned into LF, for "8bit"
    // message/* parts. A file is read as bytes, never as text in some
    // local encoding, so a forwarded message keeps every byte.
    QByteArray rawData(QWidget *parent) const;
    // Base64 in lines of 72 characters, each ending in LF.
    QByteArray base64Data(QWidget *parent) const;

    // base64Data written straight into a message being put together, so
    // that an attachment of many megabytes is encoded once, into its final
    // place, and never held in a buffer of its own. The file is opened
    // when the source is made: a build learns which attachments cannot be
    // read, in their order, before it writes anything, and reserves the
    // message's room once from the encoded size.
    class Base64Source
    {
    public:
        // The length of the encoding when the file keeps its present size
        // (room to reserve; more is taken should the file grow).
        qint64 encodedSize() const;
        // Appends the encoding to out; false after the warning when the
        // file could not be read to its end.
        bool appendTo(QByteArray &out, QWidget *parent);

    private:
        friend class OutgoingAttachment;
        Base64Source(const OutgoingAttachment *attachment, std::unique_ptr<QFile> file);

        const OutgoingAttachment *m_attachment;
        std::shared_ptr<QFile> m_file;
    };
    // Null after the warning "Unable to attach file '%1'" when the file
    // cannot be opened; held data never fails.
    std::optional<Base64Source> base64Source(QWidget *parent) const;
    // Quoted-printable in binary mode: line ends are encoded too, so the
    // bytes come back exactly.
    QByteArray quotedPrintableData(QWidget *parent) const;
    // One uuencoded block, named after the attachment for held data and
    // after the file (blanks removed) for a file.
    QByteArray uuencodedData(QWidget *parent) const;
    // One yEnc block, named after the attachment for held data and after
    // the file (double quotes made single) for a file.
    QByteArray yencodedData(QWidget *parent) const;

private:
    // The held data or the file's whole bytes; nullopt after the warning.
    std::optional<QByteArray> payload(QWidget *parent) const;
    QString fileNamePart() const;

    int m_tag = 0;
    QString m_name;
    QString m_path;
    QString m_mimeType;
    std::optional<QByteArray> m_data;
};
