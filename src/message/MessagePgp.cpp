// Taking PGP layers off a message: each pass verifies or decrypts one
// layer, replaces the working text by what was inside and parses again, so
// a signature inside encryption (or the other way round) is met on the next
// pass. The stored bytes are never touched.

#include "message/Message.h"

#include "app/Config.h"
#include "message/AddressList.h"
#include "message/MessageLookups.h"
#include "message/MessageStructure.h"
#include "message/MessageText.h"
#include "message/PGP.h"

namespace {

// Real mail nests a signature and an encryption or two; a message that
// claims more layers than this is not processed further.
constexpr int maxPgpLayers = 16;

bool lineStartsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size()
            && qstrnicmp(text.data(), prefix.size(), prefix.data(), prefix.size()) == 0;
}

bool isContinuation(const QByteArray &line)
{
    return !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t');
}

// The message's header lines without empty lines and without the
// "Content-" fields (with their continuation lines), joined with LF and
// without a final one: the inner content brings its own MIME fields.
QByteArray headerLinesWithoutContentFields(const QByteArray &working, qsizetype bodyOffset)
{
    const QByteArray header = bodyOffset >= 2 ? working.first(bodyOffset - 2) : working;
    QList<QByteArray> kept;
    bool skipping = false;
    for (const QByteArray &line : header.split('\n')) {
        if (isContinuation(line)) {
            if (!skipping)
                kept.append(line);
            continue;
        }
        skipping = lineStartsWithNoCase(line, "content-");
        if (line.isEmpty() || skipping)
            continue;
        kept.append(line);
    }
    return kept.join('\n');
}

// A part's header lines with its transfer encoding declared as 8bit: the
// body that follows them has been decoded already and must not be decoded
// a second time when the text is parsed again.
QByteArray withDecodedTransferEncoding(const QByteArray &header)
{
    QList<QByteArray> lines = header.split('\n');
    QList<QByteArray> out;
    bool skipping = false;
    for (const QByteArray &line : std::as_const(lines)) {
        if (isContinuation(line) && skipping)
            continue;
        skipping = lineStartsWithNoCase(line, "content-transfer-encoding:");
        out.append(skipping ? QByteArrayLiteral("Content-Transfer-Encoding: 8bit") : line);
    }
    return out.join('\n');
}

} // namespace

bool Message::parse(bool rebuild, bool doPGP)
{
    return parseLayers(rebuild, doPGP, 0);
}

bool Message::parseLayers(bool rebuild, bool doPGP, int depth)
{
    if (m_structure && !rebuild)
        return true;
    buildStructure(true);
    if (!doPGP)
        return true;
    return processPgp(depth);
}

bool Message::processPgp(int depth)
{
    if (depth >= maxPgpLayers)
        return false;
    const MessageStructure &structure = *m_structure;
    PGP *pgp = PGP::instance();
    const bool available = pgp && pgp->isAvailable();

    if (structure.pgpSigned
        && (structure.kind != KindMultipartSigned || structure.parts.size() == 2)) {
        setSignatureVerdict(false, false);
        const bool verifying = configBool(Cfg::VerifySigs) && available;
        bool tested = false;
        bool good = false;
        QByteArray text;
        // What remains of a clear-signed text may hold anything the signer
        // did not sign, armour included: it is shown, never taken as
        // another layer whose verdict or plaintext would stand in for it.
        bool moreLayers = true;
        // What the signature covers, as offsets into the new working text.
        QList<TextRange> ranges;
        if (structure.kind == KindMultipartSigned) {
            const QByteArray signedBytes = decodePart(m_working, structure.parts.at(0), true, true);
            const QByteArray signature = decodePart(m_working, structure.parts.at(1), false, false);
            // An empty signature would make the check read the content as
            // clear-signed text: that is no verdict on this message.
            if (signedBytes.isEmpty() || signature.trimmed().isEmpty())
                return false;
            if (verifying)
                tested = pgp->verify(signedBytes, good, signature, false, nullptr);
            text = headerLinesWithoutContentFields(m_working, m_bodyOffset) + '\n' + signedBytes;
            ranges.append({text.size() - signedBytes.size(), signedBytes.size()});
        } else {
            if (structure.parts.isEmpty())
                return true;
            const MessagePart &part = structure.parts.first();
            const QByteArray whole = decodePart(m_working, part, true, false);
            if (whole.isEmpty())
                return true;
            if (verifying)
                tested = pgp->verify(whole, good, QByteArray(), false, nullptr);
            QByteArray header = partHeaderBytes(m_working, part);
            if (part.transferEncoding == EncodingQuotedPrintable
                || part.transferEncoding == EncodingBase64)
                header = withDecodedTransferEncoding(header);
            // Text outside the signed block is marked as such, so the
            // verdict is never shown as covering it.
            const QByteArray body = decodePart(m_working, part, false, false);
            // Armour seen where this part does not hold it (a preamble):
            // nothing to take off, and parsing again would find the same.
            if (!containsOpenPgpArmour(body)) {
                setSignatureVerdict(tested, good);
                return true;
            }
            const QByteArray replacement
                    = header + stripClearSignature(body, true, nullptr, &ranges) + '\n';
            const qsizetype start = qMin<qsizetype>(part.headerStart, m_working.size());
            const qsizetype end = qMin<qsizetype>(qsizetype(part.bodyStart) + part.bodyLength,
                                                  m_working.size());
            text = m_working.first(start) + replacement + m_working.mid(qMax(start, end));
            for (TextRange &range : ranges)
                range.start += start + header.size();
            moreLayers = false;
        }
        setSignatureVerdict(tested, good);
        // A text that stays the same would be found signed again forever
        // (armour seen where no part holds it).
        if (text == m_working)
            return true;
        setWorkingText(text);
        m_signedRanges = std::move(ranges);
        return parseLayers(true, moreLayers, depth + 1);
    }

    if (structure.pgpEncrypted && available) {
        const MessageLookups &lookups = messageLookups();
        Identity *identity = nullptr;
        if (lookups.identityInAddressList) {
            identity = lookups.identityInAddressList(to() + QLatin1Char(',') + cc());
            if (!identity)
                identity = lookups.identityInAddressList(from());
        }
        if (!identity && lookups.primaryIdentity)
            identity = lookups.primaryIdentity();
        QString keyName;
        if (identity && PGP::identityLookups().emailAddress)
            keyName = PGP::identityLookups().emailAddress(identity);

        const bool inlineMessage = structure.kind != KindMultipartEncrypted;
        QByteArray data;
        if (inlineMessage) {
            data = m_working.mid(qMax<qsizetype>(0, m_bodyOffset));
        } else {
            const MessagePart *encrypted = nullptr;
            for (const MessagePart &part : structure.parts) {
                if (part.kind == KindData) {
                    encrypted = &part;
                    break;
                }
            }
            if (!encrypted)
                return true;
            data = decodePart(m_working, *encrypted, false, false);
            if (data.isEmpty())
                return false;
        }
        const int result = pgp->decrypt(data, keyName, nullptr);
        if (result == 0) {
            // A signature inside the encryption: a correct one, or one by a
            // revoked key, which is a verdict too.
            const PGPSignatureInfo signature = pgp->lastSignature();
            if (signature.good || signature.keyRevoked)
                setSignatureVerdict(true, signature.good);
        } else if (result == PGP::ResultBadSignature) {
            setSignatureVerdict(true, false);
        } else if (result == PGP::ResultNoPublicKey) {
            setSignatureVerdict(false, false);
        } else {
            return false;
        }
        QByteArray text;
        if (inlineMessage)
            text = (m_bodyOffset >= 0 ? m_working.first(m_bodyOffset) : QByteArray()) + data;
        else
            text = headerLinesWithoutContentFields(m_working, m_bodyOffset) + '\n' + data;
        if (text == m_working)
            return true;
        setWorkingText(text);
        return parseLayers(true, true, depth + 1);
    }
    return true;
}

bool Message::checkSignature(QWidget *parent)
{
    MessageStructure structure;
    structure.parse(m_stored);
    PGP *pgp = PGP::instance();
    if (!structure.pgpSigned || !pgp || !pgp->isAvailable())
        return true;
    setSignatureVerdict(false, false);
    bool tested = false;
    bool good = false;
    if (structure.kind == KindMultipartSigned) {
        if (structure.parts.size() < 2)
            return false;
        const QByteArray signedBytes = decodePart(m_stored, structure.parts.at(0), true, true);
        const QByteArray signature = decodePart(m_stored, structure.parts.at(1), false, false);
        if (signedBytes.isEmpty() || signature.trimmed().isEmpty())
            return false;
        tested = pgp->verify(signedBytes, good, signature, true, parent);
    } else {
        if (structure.parts.isEmpty())
            return false;
        const QByteArray text = decodePart(m_stored, structure.parts.first(), true, false);
        if (text.isEmpty())
            return false;
        tested = pgp->verify(text, good, QByteArray(), true, parent);
    }
    setSignatureVerdict(tested, good);
    return true;
}

void Message::setSignatureVerdict(bool tested, bool good)
{
    setPgpFlags(true, tested, tested && good);
    m_pgpSigner.clear();
    m_pgpStatus.clear();
    const PGP *pgp = PGP::instance();
    if (!tested || !pgp)
        return;
    QStringList fromAddresses = extractAddresses(from());
    fromAddresses.removeAll(QString());
    QString signer;
    m_pgpStatus = PGP::signatureStatus(pgp->lastSignature(), fromAddresses, &signer);
    if (good)
        m_pgpSigner = signer;
}
