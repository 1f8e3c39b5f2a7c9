// The header writer of OutgoingMessage: the header block of every message
// a compose window sends, posts, files, saves or prints.

#include "outgoing/OutgoingMessage.h"

#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/ProductInfo.h"
#include "app/TextUtils.h"
#include "outgoing/OutgoingText.h"
#include "message/AddressList.h"
#include "message/Charsets.h"
#include "message/DateParsing.h"
#include "message/HeaderValue.h"
#include "message/MessageId.h"
#include "message/TransferEncodings.h"
#include "store/Group.h"

#include <QTextCodec>

namespace {

// RFC 2047 section 2: an encoded word is at most 75 characters long.
constexpr qsizetype maxWordLength = 75;
// Where lines of encoded words are folded (RFC 5322 section 2.1.1's
// recommended limit).
constexpr qsizetype foldColumn = 78;

// Bytes of a value that is written as it is. Message-IDs and newsgroup
// names are ASCII by their rules; whatever else was typed goes out as UTF-8
// rather than losing characters.
QByteArray plainBytes(const QString &text)
{
    return text.toUtf8();
}

// The charset of the encoded words of a text: the message's own when it
// can carry the text, else UTF-8, so that no character becomes a "?".
// UTF-16 and UTF-32 put NUL bytes and byte-order marks into every piece, so
// they are never used for words.
QString wordCharset(const QString &text, int mib)
{
    const QString name = charsetName(mib);
    static const QString utf8 = QStringLiteral("utf-8");
    if (name.isEmpty() || name.size() > 40 || name.startsWith(u"utf-16", Qt::CaseInsensitive)
        || name.startsWith(u"utf-32", Qt::CaseInsensitive))
        return utf8;
    QTextCodec *codec = codecForCharset(name.toLatin1());
    return codec && codec->canEncode(text) ? name : utf8;
}

// RFC 2047 section 5 (3): the characters an encoded word may carry as
// themselves anywhere, in a phrase too. Everything else is "=XX", so no
// comma, quote or blank inside a word can split an address list or be
// taken for a place to fold.
bool wordLiteral(unsigned char u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '!'
            || u == '*' || u == '+' || u == '-' || u == '/';
}

// The text as "Q" encoded words of at most 75 characters each, cut between
// characters: a word never ends inside the bytes of one character, so each
// word decodes on its own and adjacent words decode to the text.
QList<QByteArray> encodedWords(const QString &text, const QString &charset)
{
    QTextCodec *codec = codecForCharset(charset.toLatin1());
    const QByteArray head = "=?" + charset.toLatin1() + "?q?";
    const qsizetype room = maxWordLength - head.size() - 2;
    static const char hex[] = "0123456789ABCDEF";
    QList<QByteArray> words;
    QByteArray payload;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size()
                        && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        // One character at a time, so that a stateful charset returns to
        // its initial state within every word.
        const QString character = text.mid(i, length);
        const QByteArray bytes = codec ? codec->fromUnicode(character) : character.toUtf8();
        QByteArray piece;
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (c == ' ') {
                piece += '_';
            } else if (wordLiteral(u)) {
                piece += c;
            } else {
                piece += '=';
                piece += hex[u >> 4];
                piece += hex[u & 0xF];
            }
        }
        if (!payload.isEmpty() && payload.size() + piece.size() > room) {
            words.append(head + payload + "?=");
            payload.clear();
        }
        payload += piece;
        i += length;
    }
    if (!payload.isEmpty())
        words.append(head + payload + "?=");
    return words;
}

// An unstructured header line (Subject, organisation) with its line end.
// Printable ASCII that fits on one line goes out as typed; anything else as
// encoded words, several to a line and folded between words, where readers
// drop the white space again.
QByteArray unstructuredLine(const QByteArray &name, const QString &text, int mib)
{
    QByteArray line = name + ": ";
    // Typed text that looks like an encoded word would be decoded by the
    // reader: it is encoded too, so that it reads as typed.
    if (!needsEncoding(text) && !text.contains(u"=?") && line.size() + text.size() <= MaxMessageLineLength)
        return line + text.toLatin1() + '\n';
    qsizetype column = line.size();
    bool first = true;
    for (const QByteArray &word : encodedWords(text, wordCharset(text, mib))) {
        if (!first) {
            if (column + 1 + word.size() > foldColumn) {
                line += "\n ";
                column = 1;
            } else {
                line += ' ';
                ++column;
            }
        }
        line += word;
        column += word.size();
        first = false;
    }
    return line + '\n';
}

// A display name or group name as it may stand in an address header.
QByteArray phrase(QString name, int mib)
{
    if (!needsEncoding(name))
        return name.toLatin1();
    // The quotes only protected the name's specials; the encoded words do
    // that themselves and must not carry them as text.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = unquoteString(name, true);
    return encodedWords(name, wordCharset(name, mib)).join(' ');
}

QByteArray mailboxes(const QStringList &elements, int mib)
{
    QList<QByteArray> items;
    for (const QString &element : elements) {
        QByteArray item = phrase(extractDisplayName(element, false, false), mib);
        if (!item.isEmpty())
            item += ' ';
        item += '<' + extractAddress(element, false).toUtf8() + '>';
        items.append(item);
    }
    return items.join(", ");
}

// An address list for writing. Printable ASCII goes out exactly as typed;
// a list with anything else is rewritten as "name <address>" elements with
// the names that need it as encoded words, groups kept as groups.
QByteArray addressList(const QString &text, int mib)
{
    if (!needsEncoding(text))
        return text.toLatin1();
    QList<QByteArray> items;
    for (const AddressGroup &entry : splitAddressGroups(text)) {
        QByteArray item = mailboxes(entry.members, mib);
        if (entry.isGroup) {
            QByteArray group = phrase(entry.name, mib) + ':';
            if (!item.isEmpty())
                group += ' ' + item;
            item = group + ';';
        }
        items.append(item);
    }
    return items.join(", ");
}

bool isPrivateHeader(QByteArrayView name)
{
    return name.size() >= 9
            && QByteArrayView(name.first(9)).compare("X-Tovrel-", Qt::CaseInsensitive) == 0;
}

// The headers this writer and the message assembly write themselves: a
// second one from the extra block would make the message ambiguous.
bool isOwnHeader(QByteArrayView name)
{
    static const char *const names[] = {"Path",
                                        "Date",
                                        "From",
                                        "Newsgroups",
                                        "To",
                                        "Cc",
                                        "Bcc",
                                        "Subject",
                                        "Message-ID",
                                        "In-Reply-To",
                                        "References",
                                        "Supersedes",
                                        "Distribution",
                                        "Reply-To",
                                        "Followup-To",
                                        "Mail-Followup-To",
                                        "Organization",
                                        "X-Organization",
                                        "Archive",
                                        "X-No-Archive",
                                        "Disposition-Notification-To",
                                        "Return-Receipt-To",
                                        "Importance",
                                        "Posted-And-Mailed",
                                        "User-Agent",
                                        "MIME-Version",
                                        "Content-Type",
                                        "Content-Transfer-Encoding",
                                        "Content-Disposition",
                                        "Lines"};
    for (const char *own : names) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// RFC 5322 section 2.2: a field name is printable ASCII without the colon.
bool isFieldName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126)
            return false;
    }
    return true;
}

// The header lines carried over from a reopened message, as far as they
// are well-formed header lines that are not the program's private ones nor
// written again by this writer. A continuation line stays with the header
// it continues; a line without a colon, an empty line (which would end the
// block) and a continuation without a header before it are dropped.
QByteArray carriedHeaders(const QByteArray &block)
{
    QByteArray result;
    bool keeping = false;
    for (QByteArray line : block.split('\n')) {
        line.replace('\r', ' ');
        line.replace('\0', ' ');
        if (line.trimmed().isEmpty())
            continue;
        if (line.front() == ' ' || line.front() == '\t') {
            if (keeping)
                result += line + '\n';
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name
                = colon > 0 ? QByteArrayView(line).first(colon) : QByteArrayView();
        keeping = isFieldName(name) && !isPrivateHeader(name) && !isOwnHeader(name);
        if (keeping)
            result += line + '\n';
    }
    return result;
}

} // namespace

QByteArray OutgoingMessage::foldHeaderLine(const QByteArray &line)
{
    QByteArray result;
    result.reserve(line.size() + line.size() / 40);
    bool pastColon = false;
    bool quoted = false;
    bool escaped = false;
    bool valueSeen = false; // some visible character after the colon in this piece
    qsizetype pieceStart = 0;
    qsizetype breakAt = -1;
    for (qsizetype pos = 0; pos < line.size(); ++pos) {
        const char c = line.at(pos);
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if ((c == ' ' || c == '\t' || c == ',') && !quoted && valueSeen) {
            breakAt = pos;
        }
        if (pastColon && c != ' ' && c != '\t')
            valueSeen = true;
        if (c == ':')
            pastColon = true;
        if (pos - pieceStart >= 80 && breakAt >= 0) {
            result += QByteArrayView(line).sliced(pieceStart, breakAt + 1 - pieceStart);
            result += "\n ";
            pieceStart = breakAt + 1;
            // The scan goes on right after the break, in the state it had
            // there: outside quotes, nothing escaped, past the colon.
            pos = breakAt;
            breakAt = -1;
            quoted = false;
            escaped = false;
            pastColon = true;
            valueSeen = false;
        }
    }
    result += QByteArrayView(line).sliced(pieceStart);
    return result;
}

QByteArray OutgoingMessage::buildHeaders(bool mail, bool news) const
{
    const QString from = singleLineHeaderText(fromText).trimmed();
    const QString toText = singleLineHeaderText(to).trimmed();
    const QString ccText = singleLineHeaderText(cc).trimmed();
    const QString bccText = singleLineHeaderText(bcc).trimmed();
    const QString replyToText = singleLineHeaderText(replyTo).trimmed();
    QString groupsText = singleLineHeaderText(newsgroups).trimmed();
    groupsText.remove(u' ');
    groupsText.remove(u'\t');

    QByteArray block;
    // Lines the rules leave unfolded are folded all the same when they
    // would pass the longest line a message may have.
    const auto add = [&block](const char *name, const QByteArray &value, bool fold) {
        const QByteArray line = name + QByteArrayLiteral(": ") + value;
        block += fold || line.size() > MaxMessageLineLength ? foldHeaderLine(line) : line;
        block += '\n';
    };

    if (news)
        block += "Path: not-for-mail\n";
    add("Date", currentRfc822Date().toLatin1(), false);
    if (!from.isEmpty())
        add("From", addressList(from, charsetMib), false);
    if (isNewsMode() && !groupsText.isEmpty())
        add("Newsgroups", plainBytes(groupsText), false);
    if (mail && !toText.isEmpty())
        add("To", addressList(toText, charsetMib), true);
    if (!ccText.isEmpty())
        add("Cc", addressList(ccText, charsetMib), true);
    if (mail && !bccText.isEmpty())
        add("Bcc", addressList(bccText, charsetMib), true);
    if (const QString text = singleLineHeaderText(subject).trimmed(); !text.isEmpty())
        block += unstructuredLine("Subject", text, charsetMib);

    const QString fromAddress = extractAddress(from);
    const Identity *sender = fromAddress.isEmpty() ? nullptr : Identity::findByAddress(fromAddress);
    add("Message-ID",
        plainBytes(
                generateMessageId(fromAddress, sender, messageTime, messageTicks, messageSequence)),
        false);
    if (const QString text = singleLineHeaderText(inReplyTo).trimmed(); !text.isEmpty())
        add("In-Reply-To", plainBytes(text), false);
    if (const QString text = singleLineHeaderText(references).trimmed(); !text.isEmpty())
        add("References", plainBytes(text), true);
    if (const QString text = singleLineHeaderText(supersedes).trimmed(); news && !text.isEmpty())
        add("Supersedes", plainBytes(text), false);
    if (const QString text = singleLineHeaderText(distribution).trimmed(); news && !text.isEmpty())
        add("Distribution", plainBytes(text), false);
    if (!replyToText.isEmpty())
        add("Reply-To", addressList(replyToText, charsetMib), false);
    if (const QString text = singleLineHeaderText(followupTo).trimmed(); news && !text.isEmpty())
        add("Followup-To", plainBytes(text), true);

    if (mail) {
        // Follow-ups go to every recipient and to the sender's reply
        // address; a message to a mailing list asks them to go to the list
        // (and the other recipients) only.
        QString list;
        const auto append = [&list](const QString &addresses) {
            if (addresses.isEmpty())
                return;
            if (!list.isEmpty())
                list += QStringLiteral(", ");
            list += addresses;
        };
        append(toText);
        append(ccText);
        const bool toMailingList = (sourceGroup && sourceGroup->isMailingList(false))
                || MailingList::findInAddressList(list);
        if (!toMailingList)
            append(!replyToText.isEmpty() ? replyToText : from);
        list = subtractAddressList(list, QString());
        if (!list.isEmpty())
            add("Mail-Followup-To", addressList(list, charsetMib), true);
    }

    if (sender) {
        const QString organisation = singleLineHeaderText(sender->organisation()).trimmed();
        if (!organisation.isEmpty())
            block += unstructuredLine(mail ? "X-Organization" : "Organization", organisation,
                                      charsetMib);
    }
    if (!allowArchiving)
        block += "Archive: no\nX-No-Archive: yes\n";
    if (mail && requestReceipt) {
        const QString receipt = !replyToText.isEmpty() ? replyToText : from;
        if (!receipt.isEmpty()) {
            const QByteArray value = addressList(receipt, charsetMib);
            add("Disposition-Notification-To", value, false);
            add("Return-Receipt-To", value, false);
        }
    }
    if (mail && highImportance)
        block += "Importance: High\n";
    else if (mail && lowImportance)
        block += "Importance: Low\n";
    if (news && !groupsText.isEmpty() && !ccText.isEmpty())
        block += "Posted-And-Mailed: yes\n";
    add("User-Agent", plainBytes(singleLineHeaderText(userAgent()).trimmed()), false);
    block += carriedHeaders(extraHeaders);
    return block;
}
