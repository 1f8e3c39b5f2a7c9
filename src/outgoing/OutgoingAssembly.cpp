#include "outgoing/OutgoingMessage.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "outgoing/OutgoingAttachment.h"
#include "outgoing/OutgoingBody.h"
#include "outgoing/OutgoingText.h"
#include "message/Charsets.h"
#include "message/EncodedWords.h"
#include "message/TextRendering.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString utf8Name = QStringLiteral("utf-8");

// Whether the charset can carry the text. US-ASCII is checked by hand: its
// codec is often Latin-1 in disguise and would take any 8-bit character.
bool canCarry(const QString &charset, QTextCodec *codec, const QString &text)
{
    if (charset.compare(u"us-ascii", Qt::CaseInsensitive) == 0) {
        for (const QChar c : text) {
            if (c.unicode() > 0x7F)
                return false;
        }
        return true;
    }
    return codec && codec->canEncode(text);
}

// The bytes of text in the charset; without a codec its Latin-1 bytes.
// Always ends in LF.
QByteArray convert(QTextCodec *codec, const QString &text)
{
    QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

// Text outside ASCII in an unstructured value as encoded words of at most
// 75 characters each, cut between characters; the blanks between words
// are dropped by readers, so the text comes back exactly.
QByteArray encodedUnstructured(const QString &value)
{
    QList<QByteArray> words;
    QString chunk;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A surrogate pair stays in one word.
        const qsizetype length = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString next = chunk + value.mid(i, length);
        if (!chunk.isEmpty() && encodeWord(next, utf8Name).size() > 75) {
            words.append(encodeWord(chunk, utf8Name));
            chunk = value.mid(i, length);
        } else {
            chunk = next;
        }
        i += length - 1;
    }
    if (!chunk.isEmpty())
        words.append(encodeWord(chunk, utf8Name));
    return words.join(' ');
}

bool isAddressHeader(QStringView name)
{
    static const QStringList names{u"from"_s,
                                   u"to"_s,
                                   u"cc"_s,
                                   u"bcc"_s,
                                   u"reply-to"_s,
                                   u"sender"_s,
                                   u"resent-from"_s,
                                   u"resent-to"_s,
                                   u"mail-followup-to"_s,
                                   u"disposition-notification-to"_s,
                                   u"return-receipt-to"_s};
    return names.contains(name.trimmed().toString().toLower());
}

// The header block as the user edited it, ending in LF: without empty
// lines (one would end the block early), every header on a line of its
// own, and text outside ASCII as encoded words in UTF-8 (address lists
// keep their addresses bare), folded, so nothing becomes a "?".
QByteArray editedHeaderBlock(const QString &text)
{
    QString plain = text;
    plain.remove(u'\r');
    plain.replace(QChar(0), u' ');
    // Continuation lines join their header first.
    QStringList headers;
    for (const QString &line : plain.split(u'\n', Qt::SkipEmptyParts)) {
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !headers.isEmpty())
            headers.last() += u' ' + line.trimmed();
        else if (!line.trimmed().isEmpty())
            headers.append(line);
    }
    QByteArray block;
    for (const QString &header : std::as_const(headers)) {
        const bool ascii = std::all_of(header.cbegin(), header.cend(),
                                       [](QChar c) { return c.unicode() < 0x80; });
        const qsizetype colon = header.indexOf(u':');
        if (ascii || colon <= 0) {
            block += ascii ? header.toLatin1() : header.toUtf8();
        } else {
            const QString name = header.left(colon);
            const QString value = header.mid(colon + 1).trimmed();
            const QByteArray encoded = isAddressHeader(name) ? encodeAddressList(value, utf8Name)
                                                             : encodedUnstructured(value);
            block += OutgoingMessage::foldHeaderLine(name.toUtf8() + ": " + encoded);
        }
        block += '\n';
    }
    return block;
}

} // namespace

int countBodyLines(const QByteArray &body)
{
    const qsizetype blank = body.startsWith('\n') ? 0 : body.indexOf("\n\n");
    if (blank < 0)
        return 0;
    QByteArrayView content = QByteArrayView(body).sliced(blank == 0 ? 1 : blank + 2);
    while (content.endsWith('\n'))
        content.chop(1);
    if (content.isEmpty())
        return 0;
    return int(content.count('\n')) + 1;
}

QByteArray OutgoingMessage::buildMessage(const QString &body, bool mailCopy,
                                         const QString &recipients, bool final, bool quiet,
                                         bool savedCopy, const QByteArray &leading)
{
    // Nobody may be asked: whatever would have opened a box (an attachment
    // that cannot be read, GnuPG's reports) goes to the queued warnings and
    // the log.
    std::optional<UnattendedScope> unattended;
    if (quiet)
        unattended.emplace();

    const bool mailBuild = isMailMode() || mailCopy;
    const bool newsBuild = isNewsMode() && !mailCopy;

    QString charset = charsetName(charsetMib);
    QTextCodec *codec = charset.isEmpty() ? nullptr : codecForCharset(charset.toLatin1());

    QString checkText = body + fromText + cc + replyTo + subject;
    if (isMailMode())
        checkText += to + bcc;
    if (isNewsMode())
        checkText += followupTo + newsgroups;
    for (const OutgoingAttachment *attachment : std::as_const(attachments))
        checkText += attachment->name();

    int mibUsed = charsetMib;
    if (!canCarry(charset, codec, checkText)) {
        if (quiet || savedCopy || !codec) {
            // A copy kept for later, one nobody can be asked about, or one
            // without a usable charset must not lose text: it goes in
            // UTF-8.
            charset = utf8Name;
            codec = codecForCharset("utf-8");
            mibUsed = ::charsetMib(utf8Name);
        } else {
            const int suggestion = charsetForText(checkText);
            QString text = tr("Your message contains characters that can't be encoded in the "
                              "selected character set.\n");
            if (suggestion != 0)
                text += tr("The '%1' character set would appear to be more suitable.\n")
                                .arg(charsetName(suggestion));
            text += tr("Would you like to change the character set or continue with the "
                       "current setting?");
            const QString select = tr("&Select Character Set Manually");
            const QString keep = tr("&Continue With Current Setting");
            if (suggestion != 0) {
                const int answer
                        = askQuestion3(parentWidget, text, tr("&Use Suggested Character Set"),
                                       select, keep, QString(), nullptr, 2);
                if (answer == 2)
                    return QByteArray();
                if (answer == 1) {
                    charsetMib = suggestion;
                    mibUsed = suggestion;
                    charset = charsetName(suggestion);
                    codec = codecForCharset(charset.toLatin1());
                }
            } else if (askQuestion3(parentWidget, text, select, keep, QString(), QString(), nullptr,
                                    1)
                       == 1) {
                return QByteArray();
            }
        }
    }

    QByteArray main = convert(codec, body);
    QByteArray plainAlternative;
    if (richText)
        plainAlternative = convert(codec, hardWrap(htmlToPlainText(body), 76));
    if (isNewsMode() && !newsgroups.trimmed().isEmpty() && !cc.trimmed().isEmpty() && !richText)
        main.prepend(tr("[Posted and mailed]\n\n").toLatin1());

    QByteArray headers;
    if (headerEditing) {
        headers = editedHeaderBlock(headerText);
    } else if (mibUsed != charsetMib) {
        OutgoingMessage copy = *this;
        copy.charsetMib = mibUsed;
        headers = copy.buildHeaders(mailBuild, newsBuild);
    } else {
        headers = buildHeaders(mailBuild, newsBuild);
    }

    if (final) {
        if (mailBuild && !recipients.isEmpty()) {
            QByteArray list = recipients.toUtf8();
            for (char &c : list) {
                if (c == '\r' || c == '\n' || c == '\0')
                    c = ' ';
            }
            headers += "X-TOVREL-RCPT-TO: " + list + '\n';
        }
    } else if (savedCopy) {
        if (sign)
            headers += "X-Tovrel-Sign: Yes\n";
        else if (signSetByUser)
            headers += "X-Tovrel-Sign: No\n";
        if (encrypt)
            headers += "X-Tovrel-Encrypt: Yes\n";
        else if (encryptSetByUser)
            headers += "X-Tovrel-Encrypt: No\n";
    }
    if (useMime || has8Bit || richText)
        headers += "MIME-Version: 1.0\n";

    OutgoingBodyOptions options;
    options.useMime = useMime;
    options.useYEnc = useYEnc;
    options.richText = richText;
    options.sign = sign;
    options.encrypt = encrypt;
    options.fromText = fromText;
    options.has8Bit = has8Bit;
    options.attachments = attachments;

    const bool quotedPrintable = mailBuild && useMime
            && (has8Bit || hasControlChar || hasVeryLongLine || sign || configBool(Cfg::ForceQP));
    const QByteArray entity = OutgoingBody::buildTextBody(options, main, plainAlternative,
                                                          quotedPrintable, charset, newsBuild);
    // Nothing wraps a body that is neither signed nor encrypted, and only
    // news counts its lines: the header block then goes in front of it as
    // it is built, saving a copy of the whole message.
    if (!sign && !encrypt && !newsBuild)
        return OutgoingBody::buildMixedBody(options, entity, charset, parentWidget,
                                            leading.isEmpty() ? headers : leading + headers);
    QByteArray content = OutgoingBody::buildMixedBody(options, entity, charset, parentWidget);
    if (content.isNull())
        return QByteArray();
    if (final) {
        content = OutgoingBody::applyPgp(options, content, recipients, parentWidget);
        if (content.isNull())
            return QByteArray();
    } else if (!useMime && (sign || encrypt)) {
        content.prepend('\n');
    }
    if (newsBuild)
        headers += "Lines: " + QByteArray::number(countBodyLines(content)) + '\n';
    return leading + headers + content;
}

void OutgoingMessage::analyseText(const QString &text)
{
    const LineAnalysis lines = analyseLines(text);
    textLines = lines.textLines;
    signatureLines = lines.signatureLines;
    quotedLines = lines.quotedLines;
    hasTab = lines.hasTab;
    has8Bit = lines.has8Bit;
    hasControlChar = lines.hasControlChar;
    hasLongLine = lines.hasLongLine;
    hasVeryLongLine = lines.hasVeryLongLine;
    replyAboveQuote = lines.replyAboveQuote;
}

QByteArray OutgoingMessage::buildSavedCopy(bool quiet, bool savedCopy, const QByteArray &leading)
{
    // For rich text this analyses the HTML source, so a saved copy is
    // encoded for the bytes it holds.
    analyseHeaders();
    analyseText(bodyText);
    return buildMessage(bodyText, false, QString(), false, quiet, savedCopy, leading);
}
