#pragma once

#include "app/Config.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>

class OutgoingAttachment;
class QWidget;

// What the body layers read of the message being composed.
struct OutgoingBodyOptions
{
    bool useMime = true;
    // With MIME off: attachments as yEnc blocks instead of uuencoded ones.
    bool useYEnc = false;
    // The main text is HTML; with MIME on a plain alternative goes with it.
    bool richText = false;
    bool sign = false;
    bool encrypt = false;
    // The From text; its bare address is the signer.
    QString fromText;
    // The line analysis saw a character above 127 in the text.
    bool has8Bit = false;
    // In the order they are sent; not owned, they must outlive the build.
    QList<const OutgoingAttachment *> attachments;
    // Non-ASCII attachment names as RFC 2047 words inside quotes, for
    // readers that do not know RFC 2231, instead of RFC 2231 values.
    bool brokenAttachmentNames = configBool(Cfg::BrokenAttachmentNames);
};

// The body side of an outgoing message in three layers, each wrapping the
// one before: the text part, the attachments, then PGP. Each returns the
// entity's own header lines, an empty line and its content (LF line ends),
// ready to follow the message's header block.
//
// Every multipart boundary is drawn from the system's random generator and
// drawn again while it occurs anywhere in the content it wraps, so no text,
// attachment or ciphertext can end a part early.
class OutgoingBody
{
    Q_DECLARE_TR_FUNCTIONS(OutgoingBody)
public:
    // One text/plain or text/html part, or, for rich text with MIME on,
    // multipart/alternative of the plain alternative and the HTML. main is
    // the text in the charset (HTML source for rich text). quotedPrintable
    // is the caller's choice for the whole message; a part is made
    // quoted-printable on its own as well when its bytes could not travel
    // otherwise (with MIME on): a line over 998 bytes, or, unless
    // no8BitDeclaration, an 8-bit or control byte. no8BitDeclaration: a
    // news posting, whose text part never says "8bit". With MIME off and
    // PGP on, the bare content without header lines.
    static QByteArray buildTextBody(const OutgoingBodyOptions &options, const QByteArray &main,
                                    const QByteArray &plainAlternative, bool quotedPrintable,
                                    const QString &charset, bool no8BitDeclaration);
    // The text entity and the attachments: multipart/mixed with MIME on
    // (only when there is an attachment), else the text followed by one
    // uuencoded or yEnc block per attachment. Each attachment is read once.
    // Null when an attachment could not be read (its reader has warned).
    // The result begins with prefix (a message's header block, when nothing
    // wraps the body any more), so that a message of many megabytes is put
    // together with one copy of each payload.
    static QByteArray buildMixedBody(const OutgoingBodyOptions &options,
                                     const QByteArray &textEntity, const QString &charset,
                                     QWidget *parent, const QByteArray &prefix = QByteArray());
    // Encrypted (signed too when sign is on) for the bare addresses of the
    // recipient list, else signed, else the entity unchanged: PGP/MIME with
    // MIME on, inline OpenPGP without. multipart/signed names the hash
    // GnuPG signed with. Null when GnuPG failed (it has said why).
    static QByteArray applyPgp(const OutgoingBodyOptions &options, const QByteArray &entity,
                               const QString &recipients, QWidget *parent);

    // The random numbers the boundaries are made of: QRandomGenerator::
    // system() unless a test set another source; an empty function
    // restores it.
    using RandomSource = std::function<quint32()>;
    static void setRandomSource(RandomSource source);

    // A new boundary ("%d--%d--%d" of three random numbers) that occurs in
    // none of the content.
    static QByteArray newBoundary(const QList<QByteArrayView> &content);
};
