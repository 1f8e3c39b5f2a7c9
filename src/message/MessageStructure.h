#pragma once

#include "message/ClearSignedText.h"
#include "message/HeaderValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The MIME structure of one message: its leaf parts and the uuencoded and
// yEnc blocks inside its text, as positions into the text it was built from
// (LF line ends only). Nothing here copies a part's body; the functions at
// the end cut and decode a part on demand. Positions are valid only for
// that text: a message whose working text changes builds a new structure.
//
// Parts are numbered for the viewer, the composer and the save commands
// from 1: MIME parts first, then blocks.

// The kind of a part; the high byte is the family.
enum PartKind : qint32 {
    KindPlainText = 0x101, // text/plain, a bare "text", and every part without Content-Type
    KindHtml = 0x102,
    KindVCard = 0x103, // text/x-vcard, text/directory with profile=vcard
    KindOtherText = 0x104, // other text/ subtypes, and text in a charset without a codec
    KindData = 0x202, // everything not listed; unknown transfer encodings
    KindPgpEncryptedControl = 0x203, // application/pgp-encrypted
    KindPgpSignature = 0x204, // application/pgp-signature
    KindImage = 0x300,
    KindMultipartDigest = 0x601,
    KindMultipartMixed = 0x602, // also any multipart subtype not listed
    KindMultipartAlternative = 0x603,
    KindMultipartEncrypted = 0x604,
    KindMultipartSigned = 0x605,
    KindMessage = 0x701, // message/rfc822, message/delivery-status, a bare "message"
    KindPartialMessage = 0x702,
    KindNewsArticle = 0x703,
};

// A part's Content-Transfer-Encoding. 1 to 3 mean the body is used as it
// stands.
enum TransferEncoding : qint32 {
    Encoding7Bit = 1, // also every value not recognised
    Encoding8Bit = 2, // also a part without the field
    EncodingBinary = 3,
    EncodingQuotedPrintable = 4,
    EncodingBase64 = 5,
    EncodingUuencode = 6, // "x-uuencode"
};

// The family of a kind: 0x100 text, 0x200 data, 0x300 image, 0x600
// multipart, 0x700 attached message.
constexpr qint32 partFamily(qint32 kind)
{
    return kind & 0xFF00;
}

// One leaf part, or the whole message when it is not multipart.
struct MessagePart
{
    // Content-Disposition's "filename" when present and non-empty, else
    // Content-Type's "name". Handed out as the sender wrote it: pass it
    // through safeAttachmentFileName before it becomes part of a path.
    QString name;
    QString description; // Content-Description, decoded and trimmed
    HeaderValue contentType; // value lower-cased; empty without the field
    // "charset" of a text type as written; "iso-8859-1" for a missing, empty
    // or us-ascii one; empty for other types and without Content-Type.
    QString charset;
    QString contentId; // angle brackets kept
    QString contentLocation; // blanks and TABs removed
    qint32 transferEncoding = 0;
    qint32 kind = 0;
    qint32 headerStart = 0; // first header line (the line after the delimiter)
    qint32 bodyStart = 0; // first body line (after the blank line)
    qint32 bodyLength = 0; // up to, not including, the LF before the next delimiter
    // Inline PGP armour or the start of a uuencoded or yEnc block was seen.
    bool hasInlineContent = false;
};

// A uuencoded or yEnc block inside body text.
struct EncodedBlock
{
    enum Kind : qint32 { Uuencode = 6, YEnc = 7 };

    QString name; // from the block's first line, raw (see MessagePart::name)
    qint32 partEncoding = 0; // transferEncoding of the part the block starts in
    qint32 start = 0; // its "begin " or "=ybegin " line, or a "table" line before "begin "
    qint32 length = 0; // through the LF of its "end" or "=yend " line
    qint32 kind = 0;
};

class MessageStructure
{
public:
    // Fills this new structure from message text with LF line ends. Never
    // fails: malformed input gives some structure, and no input makes the
    // parser crash, loop or read outside the text.
    void parse(QByteArrayView text);

    // Reads one Content-Type value into part; a multipart type opens its
    // boundary in boundaries (innermost first) unless this is a
    // multipart/signed message, whose signed content stays one part.
    void parseContentType(const QString &value, MessagePart &part,
                          QList<QByteArray> &boundaries) const;

    QList<MessagePart> parts; // in the order their ends are met
    QList<EncodedBlock> blocks; // in the order their last lines are met
    // The kind of the whole message: fixed at the first delimiter or the
    // end; raised to multipart/alternative when one occurs anywhere inside a
    // message that is not multipart/signed.
    qint32 kind = 0;
    bool pgpSigned = false; // multipart/signed, or a clear-signed body
    bool pgpEncrypted = false; // multipart/encrypted, or an armoured PGP message body

    // Nested multiparts deeper than this open no boundary of their own: a
    // hostile message cannot make every line compare against thousands of
    // boundaries. Real mail nests a handful deep.
    static constexpr int maxNesting = 64;
};

// Whether parse would find the text to be one text part used as it
// stands, decided from its header lines alone: no Content-Type, or one
// plain text type (no quotes, encoded words or RFC 2231 parameters) whose
// charset is none, us-ascii, iso-8859-1 or utf-8; no Content-Transfer-
// Encoding other than 7bit, 8bit or binary; a blank line ending the header.
// Then *body views that part's body in text: where its bytes are ASCII its
// text is those bytes, one character each. False, and nothing set, for any
// other text, which needs parse; a false answer says nothing of the text.
bool singlePlainTextBody(QByteArrayView text, QByteArrayView *body);
// The same for a caller that knows where firstBlankLine(text) is: the
// header lines are not walked twice.
bool singlePlainTextBody(QByteArrayView text, qsizetype blank, QByteArrayView *body);

// Content-Disposition: only a non-empty "filename" is used, as part.name.
void parseContentDisposition(const QString &value, MessagePart &part);

// Sets part.transferEncoding from a lower-cased, trimmed field value; an
// unrecognised value makes the part data (kind 0x202), since its body
// cannot be read as text.
void setTransferEncoding(const QString &value, MessagePart &part);

// 2 when the line is the closing delimiter of an open boundary, 1 when it
// is a delimiter, 0 otherwise; white space around the line is ignored and
// the first open boundary (innermost) that matches decides.
int boundaryType(QByteArrayView line, const QList<QByteArray> &boundaries);

// All cutting clamps to the text: positions past its end give fewer or no
// bytes.

// The part's own header lines and the blank line after them.
QByteArray partHeaderBytes(const QByteArray &text, const MessagePart &part);

// With withHeader the header bytes first; then the body, unchanged with raw,
// else decoded by its transfer encoding.
QByteArray decodePart(const QByteArray &text, const MessagePart &part, bool withHeader, bool raw);

// The block's bytes uudecoded or yEnc-decoded; empty for another kind.
QByteArray decodeEncodedBlock(const QByteArray &text, const EncodedBlock &block);

// The decoded body as text in the part's charset. With strip, uuencoded and
// yEnc blocks are left out (an unterminated uuencoded block stays in).
QString partText(const QByteArray &text, const MessagePart &part, bool strip);

// partText with strip, and in covered the runs of it whose bytes lie inside
// ranges (offsets into text), as character offsets into the result, in
// order: the decoding and the stripping that made the text map them. A
// body in a transfer encoding is covered only when one range holds all of
// it; where the mapping is not certain nothing is covered.
QString partTextCovered(const QByteArray &text, const MessagePart &part,
                        const QList<TextRange> &ranges, QList<TextRange> &covered);
