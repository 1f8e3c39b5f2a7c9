#include "message/ClearSignedText.h"

#include "message/MessageText.h"

#include <QByteArrayView>
#include <QList>

namespace {

enum class Armour { None, SignedMessage, Signature, Other };

QByteArrayView withoutTrailingBlanks(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.chop(1);
    return line;
}

// An armour header line: "-----BEGIN PGP " label "-----" and only white
// space after it. Any "BEGIN PGP" label counts, not just the ones GnuPG
// knows: one it skips then makes this program cover less, never more.
Armour armourHeader(QByteArrayView line)
{
    line = withoutTrailingBlanks(line);
    static constexpr QByteArrayView dashes("-----");
    static constexpr QByteArrayView begin("-----BEGIN PGP ");
    if (line.size() < begin.size() + dashes.size() || !line.startsWith(begin)
        || !line.endsWith(dashes))
        return Armour::None;
    const QByteArrayView label = line.sliced(dashes.size(), line.size() - 2 * dashes.size());
    if (label.contains(dashes))
        return Armour::None;
    if (label == "BEGIN PGP SIGNED MESSAGE")
        return Armour::SignedMessage;
    if (label == "BEGIN PGP SIGNATURE")
        return Armour::Signature;
    return Armour::Other;
}

bool isSignatureTail(QByteArrayView line)
{
    return withoutTrailingBlanks(line) == "-----END PGP SIGNATURE-----";
}

// A line of the signature's radix-64 data or its checksum.
bool isRadix64(QByteArrayView line)
{
    for (const char c : line) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                || c == '+' || c == '/' || c == '=';
        if (!ok)
            return false;
    }
    return !line.isEmpty();
}

// The armour headers RFC 4880 section 6.2 defines; any other "Key: value"
// line in a signature's armour is text someone put there.
bool isArmourHeader(QByteArrayView line)
{
    for (const QByteArrayView key :
         {QByteArrayView("Version: "), QByteArrayView("Comment: "), QByteArrayView("MessageID: "),
          QByteArrayView("Hash: "), QByteArrayView("Charset: ")}) {
        if (line.startsWith(key))
            return true;
    }
    return false;
}

} // namespace

QByteArray unsignedTextStart()
{
    return QByteArrayLiteral("----- Text not covered by the signature -----");
}

QByteArray unsignedTextEnd()
{
    return QByteArrayLiteral("----- End of text not covered by the signature -----");
}

bool containsOpenPgpArmour(const QByteArray &text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (armourHeader(QByteArrayView(text).sliced(start, end - start)) != Armour::None)
            return true;
        start = end + 1;
    }
    return false;
}

QByteArray stripClearSignature(const QByteArray &text, bool markUnsigned, bool *unsignedFound,
                               QList<TextRange> *signedRanges)
{
    if (unsignedFound)
        *unsignedFound = false;
    if (signedRanges)
        signedRanges->clear();
    const QList<QByteArray> lines = splitLines(text, true);
    struct Line
    {
        QByteArray text;
        bool isSigned;
    };
    QList<Line> kept;
    // Lines that are not signed text, held until the run ends so that a run
    // of blank lines needs no marks.
    QList<QByteArray> outside;
    bool outsideHasText = false;
    bool sawArmour = false;
    // Text with no armour at all is left as it is: there is no signature it
    // could be mistaken to be covered by.
    auto endOutsideRun = [&] {
        const bool marked = outsideHasText && markUnsigned && sawArmour;
        if (marked)
            kept.append({unsignedTextStart(), false});
        for (QByteArray &line : outside) {
            if (marked && line.startsWith("-----"))
                line.prepend("- ");
            kept.append({std::move(line), false});
        }
        if (marked)
            kept.append({unsignedTextEnd(), false});
        if (outsideHasText && unsignedFound)
            *unsignedFound = true;
        outside.clear();
        outsideHasText = false;
    };
    auto notCovered = [&](const QByteArray &line) {
        outside.append(line);
        if (!line.trimmed().isEmpty())
            outsideHasText = true;
    };

    enum class State { Before, ClearHeader, Cleartext, SignatureHeader, SignatureData, After };
    State state = State::Before;
    for (const QByteArray &line : lines) {
        const QByteArrayView bare = withoutTrailingBlanks(line);
        switch (state) {
        case State::Before: {
            const Armour armour = armourHeader(line);
            if (armour == Armour::SignedMessage) {
                sawArmour = true;
                endOutsideRun();
                state = State::ClearHeader;
            } else if (armour != Armour::None) {
                // GnuPG reads this armour, not a clear-signed text after it.
                sawArmour = true;
                state = State::After;
                notCovered(line);
            } else {
                notCovered(line);
            }
            break;
        }
        case State::ClearHeader:
            // "Hash:" headers up to the first blank line; GnuPG refuses
            // any other header, so nothing here is ever signed text.
            if (bare.isEmpty())
                state = State::Cleartext;
            break;
        case State::Cleartext:
            if (line.startsWith("-----")) {
                // GnuPG ends the signed text here even when the line is not
                // the signature's begin line, and reads on as the signature.
                state = State::SignatureHeader;
                if (armourHeader(line) != Armour::Signature)
                    notCovered(line);
            } else {
                kept.append({line.startsWith("- ") ? line.mid(2) : line, true});
            }
            break;
        case State::SignatureHeader:
        case State::SignatureData:
            if (bare.isEmpty()) {
                state = State::SignatureData;
            } else if (bare.startsWith("-----")) {
                if (!isSignatureTail(bare))
                    notCovered(line);
                state = State::After;
            } else if (state == State::SignatureHeader && isArmourHeader(bare)) {
                // stays in the header
            } else if (isRadix64(bare)) {
                state = State::SignatureData;
            } else {
                notCovered(line);
            }
            break;
        case State::After:
            notCovered(line);
            break;
        }
    }
    endOutsideRun();

    QByteArray out;
    out.reserve(text.size());
    bool started = false;
    bool inSignedRun = false;
    for (const Line &line : std::as_const(kept)) {
        if (!started && line.text.isEmpty())
            continue;
        if (started)
            out.append('\n');
        if (signedRanges) {
            if (line.isSigned && inSignedRun)
                signedRanges->last().length = out.size() + line.text.size()
                        - signedRanges->last().start;
            else if (line.isSigned)
                signedRanges->append({out.size(), line.text.size()});
        }
        inSignedRun = line.isSigned;
        out.append(line.text);
        started = true;
    }
    // A run of empty signed lines covers no byte.
    if (signedRanges)
        signedRanges->removeIf([](const TextRange &range) { return range.length == 0; });
    return out;
}
