// Reading what GnuPG reports: its status lines, the signature verdict with
// the words the user sees for it, and its colon key listings. Everything
// here is outside input: a user id is whatever the key's maker typed.

#include "message/PGP.h"

#include "app/Config.h"
#include "app/LogFile.h"

#include <cctype>

namespace {

// Only GnuPG's own status lines: its messages and anything a signed text
// could make it print never start with this.
const QLatin1String statusPrefix("[GNUPG:] ");

// The words of a status line after the prefix; empty for any other line.
QStringList statusWords(const QString &line)
{
    if (!line.startsWith(statusPrefix))
        return QStringList();
    return line.mid(statusPrefix.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// GnuPG's error values carry the source in the high bits; the low 16 bits
// are the error code. 11 is "bad passphrase", which loopback mode reports
// only in ERROR and FAILURE lines.
bool isBadPassphraseCode(const QString &word)
{
    bool ok = false;
    const qulonglong value = word.toULongLong(&ok);
    return ok && (value & 0xFFFF) == 11;
}

enum class Escapes { Percent, CStyle };

// The byte a C-style escape letter stands for, -1 for none.
int cEscape(char letter)
{
    switch (letter) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case 'f':
        return '\f';
    case 'b':
        return '\b';
    case '0':
        return 0;
    case '\\':
        return '\\';
    default:
        return -1;
    }
}

// Escaped text as one line of UTF-8 text: status lines use "%XX", colon
// listings "\xXX" and C's "\n" forms. An escape standing for a control
// character is not decoded but shown as "\xXX", so a user id cannot start
// a new line (or a forged status line) wherever it is shown. Characters
// that break or reorder a line once decoded (C1 controls, line and
// paragraph separators, bidi and other format characters) are shown as
// "\uXXXX".
QString oneLine(QByteArrayView bytes, Escapes escapes)
{
    QByteArray decoded;
    decoded.reserve(bytes.size());
    auto appendVisible = [&decoded](uchar byte) {
        if (byte < 0x20 || byte == 0x7F)
            decoded += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            decoded += char(byte);
    };
    // The byte of two hexadecimal digits at i, -1 when there are none.
    auto hexAt = [&bytes](qsizetype i) {
        if (i + 1 >= bytes.size() || !std::isxdigit(uchar(bytes.at(i)))
            || !std::isxdigit(uchar(bytes.at(i + 1))))
            return -1;
        return int(uchar(QByteArray::fromHex(bytes.sliced(i, 2).toByteArray()).at(0)));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (escapes == Escapes::Percent && c == '%' && hexAt(i + 1) >= 0) {
            appendVisible(uchar(hexAt(i + 1)));
            i += 2;
        } else if (escapes == Escapes::CStyle && c == '\\' && i + 1 < bytes.size()) {
            if (bytes.at(i + 1) == 'x' && hexAt(i + 2) >= 0) {
                appendVisible(uchar(hexAt(i + 2)));
                i += 3;
            } else if (cEscape(bytes.at(i + 1)) >= 0) {
                appendVisible(uchar(cEscape(bytes.at(i + 1))));
                i += 1;
            } else {
                appendVisible(uchar(c));
            }
        } else {
            appendVisible(uchar(c));
        }
    }
    const QString text = QString::fromUtf8(decoded);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u")
                    + QString::number(c.unicode(), 16)
                              .rightJustified(4, QLatin1Char('0'))
                              .toUpper();
        else
            out += c;
    }
    return out;
}

PGPValidity validityOfWord(const QString &keyword)
{
    if (keyword == QLatin1String("TRUST_NEVER"))
        return PGPValidity::Never;
    if (keyword == QLatin1String("TRUST_MARGINAL"))
        return PGPValidity::Marginal;
    if (keyword == QLatin1String("TRUST_FULLY"))
        return PGPValidity::Full;
    if (keyword == QLatin1String("TRUST_ULTIMATE"))
        return PGPValidity::Ultimate;
    return PGPValidity::Unknown; // TRUST_UNDEFINED and anything new
}

PGPValidity validityOfLetter(const QString &field)
{
    switch (field.isEmpty() ? '-' : field.at(0).toLatin1()) {
    case 'n':
        return PGPValidity::Never;
    case 'm':
        return PGPValidity::Marginal;
    case 'f':
        return PGPValidity::Full;
    case 'u':
        return PGPValidity::Ultimate;
    default:
        return PGPValidity::Unknown;
    }
}

// The address a user id claims: inside the angle brackets that end it, or
// the whole user id when it is a bare address.
QString addressOfUserId(const QString &userId)
{
    const QString text = userId.trimmed();
    if (text.endsWith(QLatin1Char('>'))) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
        if (open >= 0)
            return text.mid(open + 1, text.size() - open - 2).trimmed();
    }
    if (text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char(' ')))
        return text;
    return QString();
}

} // namespace

QString PGP::displayText(const QString &escaped)
{
    return oneLine(escaped.toLatin1(), Escapes::Percent);
}

int PGP::statusResult(const QString &output) const
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const bool log = configBool(Cfg::LogGnuPGOutput);
    const QString rule = QStringLiteral("GNUPG:--------------------------------------------------");
    if (log)
        writeGlobalLog(rule);
    int result = 0;
    for (const QString &line : lines) {
        if (log)
            writeGlobalLog(QStringLiteral("GNUPG: ") + line);
        const QStringList words = statusWords(line);
        if (words.isEmpty())
            continue;
        const QString &keyword = words.first();
        if (keyword == QLatin1String("NO_SECKEY"))
            result = ResultNoSecretKey;
        else if (keyword == QLatin1String("NO_PUBKEY"))
            result = ResultNoPublicKey;
        else if (keyword == QLatin1String("BAD_PASSPHRASE"))
            result = ResultBadPassphrase;
        else if (keyword == QLatin1String("INV_RECP"))
            result = ResultInvalidRecipient;
        else if (keyword == QLatin1String("BADSIG"))
            result = ResultBadSignature;
        else if ((keyword == QLatin1String("ERROR") || keyword == QLatin1String("FAILURE"))
                 && words.size() >= 3 && isBadPassphraseCode(words.last()))
            result = ResultBadPassphrase;
    }
    if (log)
        writeGlobalLog(rule);
    return result;
}

PGPSignatureInfo PGP::signatureInfo(const QString &output)
{
    PGPSignatureInfo info;
    bool correct = false;
    bool bad = false;
    bool trustSeen = false;
    int signatures = 0;
    for (const QString &rawLine : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        const QStringList words = statusWords(line);
        if (words.isEmpty())
            continue;
        const QString &keyword = words.first();
        // The details are those of the first signature.
        const bool first = signatures <= 1;
        if (keyword == QLatin1String("NEWSIG")) {
            ++signatures;
        } else if (keyword == QLatin1String("GOODSIG") || keyword == QLatin1String("EXPSIG")
                   || keyword == QLatin1String("EXPKEYSIG")
                   || keyword == QLatin1String("REVKEYSIG")) {
            correct = true;
            if (keyword == QLatin1String("REVKEYSIG"))
                info.keyRevoked = true;
            if (first && keyword == QLatin1String("EXPKEYSIG"))
                info.keyExpired = true;
            if (first && keyword == QLatin1String("EXPSIG"))
                info.signatureExpired = true;
            // "<keyword> <long key id> <user id>": the user id may hold blanks.
            const QString rest = line.mid(statusPrefix.size());
            const qsizetype afterKeyword = rest.indexOf(QLatin1Char(' '));
            const qsizetype afterKey = rest.indexOf(QLatin1Char(' '), afterKeyword + 1);
            if (first && afterKey > 0 && info.userId.isEmpty())
                info.userId = displayText(rest.mid(afterKey + 1).trimmed());
        } else if (keyword == QLatin1String("VALIDSIG") && words.size() >= 2) {
            correct = true;
            // The last field is the primary key's fingerprint when the
            // signature was made by a subkey.
            if (first && info.fingerprint.isEmpty())
                info.fingerprint = words.size() > 10 ? words.at(10) : words.at(1);
        } else if (keyword.startsWith(QLatin1String("TRUST_"))) {
            if (first && !trustSeen)
                info.validity = validityOfWord(keyword);
            trustSeen = true;
        } else if (keyword == QLatin1String("BADSIG") || keyword == QLatin1String("ERRSIG")) {
            bad = true;
        }
    }
    info.good = correct && !bad && !info.keyRevoked;
    return info;
}

QString PGP::micalgName(const QString &output)
{
    // "SIG_CREATED <type> <public key algorithm> <hash algorithm> <class>
    // <time> <fingerprint>"; the hash is an OpenPGP algorithm number
    // (RFC 4880 section 9.4, RFC 9580 section 9.5), named as RFC 3156
    // section 5 and RFC 9580 section 10.2 ask, always in lower case.
    for (const QString &rawLine : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList words = statusWords(rawLine.trimmed());
        if (words.size() < 4 || words.first() != QLatin1String("SIG_CREATED"))
            continue;
        bool ok = false;
        const int hash = words.at(3).toInt(&ok);
        if (!ok)
            return QString();
        switch (hash) {
        case 1:
            return QStringLiteral("pgp-md5");
        case 2:
            return QStringLiteral("pgp-sha1");
        case 3:
            return QStringLiteral("pgp-ripemd160");
        case 8:
            return QStringLiteral("pgp-sha256");
        case 9:
            return QStringLiteral("pgp-sha384");
        case 10:
            return QStringLiteral("pgp-sha512");
        case 11:
            return QStringLiteral("pgp-sha224");
        case 12:
            return QStringLiteral("pgp-sha3-256");
        case 14:
            return QStringLiteral("pgp-sha3-512");
        default:
            return QString();
        }
    }
    return QString();
}

QString PGP::signatureStatus(const PGPSignatureInfo &info, const QStringList &fromAddresses,
                             QString *signer)
{
    if (signer)
        signer->clear();
    if (info.keyRevoked) {
        return tr("Bad signature: the key of %1 has been revoked (fingerprint %2)")
                .arg(info.userId, info.fingerprint);
    }
    if (!info.good)
        return tr("The signature does not match the message content");

    // The user ids that speak for the key: with a certified key only those
    // GnuPG finds valid too, since anyone can add a user id to their own
    // key; without certification none does, and all of them are claims.
    const bool certified = info.isCertified();
    QStringList candidates;
    for (const PGPUserId &userId : info.keyUserIds) {
        if (!userId.revoked && (!certified || userId.validity >= PGPValidity::Marginal))
            candidates.append(userId.text);
    }
    if (candidates.isEmpty())
        candidates.append(info.userId);
    QString name;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString address = addressOfUserId(candidate);
        if (!address.isEmpty() && fromAddresses.contains(address, Qt::CaseInsensitive)) {
            name = candidate;
            break;
        }
    }
    const bool fromMatches = !name.isEmpty() || fromAddresses.isEmpty();
    if (name.isEmpty())
        name = certified ? candidates.first() : info.userId;
    if (name.isEmpty())
        name = info.fingerprint;
    if (signer)
        *signer = name;

    QStringList buts;
    if (info.keyExpired)
        buts << tr("the key has expired");
    if (info.signatureExpired)
        buts << tr("the signature has expired");
    if (!certified)
        buts << tr("the key is not certified (fingerprint %1)").arg(info.fingerprint);
    if (!fromMatches) {
        buts << tr("the message was signed by another address than the sender's (%1)")
                        .arg(fromAddresses.join(QLatin1String(", ")));
    }
    if (buts.isEmpty())
        return tr("Good signature from %1").arg(name);
    const QString who = certified ? name : tr("a key that claims to be %1").arg(name);
    return tr("Correct signature from %1, but %2").arg(who, buts.join(QLatin1String("; ")));
}

QList<PGPKey> PGP::parseKeyListing(const QString &listing)
{
    // "pub" starts a key; its "fpr" record follows at once (a later "fpr"
    // belongs to a subkey), and GnuPG 2 puts the names in "uid" records.
    QList<PGPKey> keys;
    PGPKey *current = nullptr;
    bool fingerprintOpen = false;
    auto fieldText
            = [](const QString &field) { return oneLine(field.toLatin1(), Escapes::CStyle); };
    for (QString line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line.remove(QLatin1Char('\r'));
        const QStringList fields = line.split(QLatin1Char(':'));
        if (line.startsWith(QLatin1String("pub"))) {
            current = nullptr;
            if (fields.size() < 10)
                continue;
            PGPKey key;
            key.userId = fieldText(fields.at(9));
            key.keyId = fields.at(4);
            const QString validity = fields.at(1);
            key.validity = validityOfLetter(validity);
            key.revoked = validity == QLatin1String("r");
            key.expired = validity == QLatin1String("e");
            key.disabled = validity == QLatin1String("d") || validity == QLatin1String("i");
            const QString capabilities = fields.value(11);
            // Capital letters: what the key with its subkeys can do now.
            key.canEncrypt = capabilities.contains(QLatin1Char('E'));
            if (capabilities.contains(QLatin1Char('D')))
                key.disabled = true;
            keys.append(key);
            current = &keys.last();
            fingerprintOpen = true;
        } else if (!current) {
            continue;
        } else if (fields.first() == QLatin1String("fpr")) {
            if (fingerprintOpen && fields.size() >= 10)
                current->fingerprint = fields.at(9);
            fingerprintOpen = false;
        } else if (fields.first() == QLatin1String("uid")) {
            fingerprintOpen = false;
            if (fields.size() < 10)
                continue;
            const QString text = fieldText(fields.at(9));
            if (current->userId.isEmpty())
                current->userId = text;
            current->userIds.append(PGPUserId{text, validityOfLetter(fields.at(1)),
                                              fields.at(1) == QLatin1String("r")});
        } else {
            fingerprintOpen = false;
        }
    }
    return keys;
}
