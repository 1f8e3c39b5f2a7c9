// The classifier's view of a message: its headers and text parts, and the
// tokens the junk classifier trains and scores on. Training, un-training
// and scoring all go through classifierTokens, so one message always yields
// the same tokens.

#include "message/JunkTokens.h"

#include "message/Message.h"
#include "message/MessageStructure.h"
#include "message/MessageText.h"

#include <cstring>

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

constexpr char16_t poundSign = 0xA3;

// word and token are the caller's buffers, reused from word to word so that
// only a token not seen before costs an allocation.
void finishWord(QString &word, QString &token, QStringView prefix, QStringList &tokens,
                QSet<QString> &seen)
{
    qsizetype start = 0;
    qsizetype end = word.size();
    while (start < end && !isAsciiLetterOrDigit(word.at(start)))
        ++start;
    while (end > start && !isAsciiLetterOrDigit(word.at(end - 1)))
        --end;
    const qsizetype length = end - start;
    if (length >= 3 && length <= 15) {
        const QStringView core = QStringView(word).mid(start, length);
        bool digitsOnly = true;
        for (const QChar c : core) {
            if (!isAsciiDigit(c)) {
                digitsOnly = false;
                break;
            }
        }
        if (!digitsOnly) {
            token.truncate(0);
            token.append(prefix);
            token.append(core);
            if (!seen.contains(token)) {
                // Copies, so that the buffer's next use does not write
                // into the stored token.
                const QString stored(token.constData(), token.size());
                seen.insert(stored);
                tokens.append(stored);
            }
        }
    }
    // truncate keeps the capacity; clear would free it at every word.
    word.truncate(0);
}

// A lower-case header name of letters and "-" only; the empty name counts.
bool isPlainHeaderName(QStringView name)
{
    for (const QChar c : name) {
        if (!isAsciiLetter(c) && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

} // namespace

namespace {

// word and token: buffers the caller keeps from line to line. The line is
// UTF-16 text or Latin-1 header bytes, read as they are: a header of many
// megabytes is not made twice its size in UTF-16 first.
template<typename View>
void tokenizeLine(View line, QStringView prefix, QStringList &tokens, QSet<QString> &seen,
                  QString &word, QString &token)
{
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c(line.at(i));
        // Between a digit and a number: "-" splits a range, "," and "."
        // belong to the number.
        const auto betweenNumbers = [&] {
            return !word.isEmpty() && isAsciiDigit(word.back()) && i + 1 < size
                    && QChar(line.at(i + 1)).isNumber();
        };
        if (isAsciiLetter(c)) {
            word += QChar(char16_t(c.unicode() | 0x20)); // ASCII lower case
        } else if (isAsciiDigit(c) || c == QLatin1Char('!') || c == QLatin1Char('$')
                   || c == QLatin1Char('\'') || c.unicode() == poundSign) {
            word += c;
        } else if (c == QLatin1Char('-')) {
            if (betweenNumbers())
                finishWord(word, token, prefix, tokens, seen);
            else
                word += c;
        } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (betweenNumbers())
                word += c;
            else
                finishWord(word, token, prefix, tokens, seen);
        } else if (!word.isEmpty()) {
            finishWord(word, token, prefix, tokens, seen);
        }
    }
    finishWord(word, token, prefix, tokens, seen);
}

} // namespace

void addClassifierTokens(QStringView line, QStringView prefix, QStringList &tokens,
                         QSet<QString> &seen)
{
    QString word;
    QString token;
    tokenizeLine(line, prefix, tokens, seen, word, token);
}

namespace {

// Each output is left out when null: the classifier's own text does not
// need a copy of the whole body, and a filter asking only for the text of
// the parts needs none of the header bytes.
bool collectClassifierParts(Message &message, QByteArray *headers, QByteArray *partHeaders,
                            QString *text, QByteArray *body)
{
    if (headers)
        headers->clear();
    if (partHeaders)
        partHeaders->clear();
    if (text)
        text->clear();
    if (body)
        body->clear();
    const MessageStructure *structure = message.buildStructure(false);
    if (!structure)
        return false;
    if (headers)
        *headers = message.headerBytes();
    if (body)
        *body = message.bodyBytes();
    if (!partHeaders && !text)
        return true;
    const QByteArray working = message.workingText();
    const bool multiple = structure->parts.size() > 1;
    for (const MessagePart &part : structure->parts) {
        if (multiple && partHeaders)
            *partHeaders += partHeaderBytes(working, part);
        if (text && (part.kind & 0x100)) {
            *text += partText(working, part, true);
            *text += QLatin1Char('\n');
        }
    }
    return true;
}

} // namespace

bool Message::classifierParts(QByteArray &headers, QByteArray &partHeaders, QString &text,
                              QByteArray &body)
{
    return collectClassifierParts(*this, &headers, &partHeaders, &text, &body);
}

bool Message::filterTexts(QByteArray *headers, QByteArray *partHeaders, QString *text)
{
    return collectClassifierParts(*this, headers, partHeaders, text, nullptr);
}

QString Message::classifierText()
{
    QByteArray headers;
    QByteArray partHeaders;
    QString text;
    if (!collectClassifierParts(*this, &headers, &partHeaders, &text, nullptr))
        return QString();
    if (!partHeaders.isEmpty())
        headers += partHeaders;
    QByteArray allHeaders = unfoldHeaderBlock(headers);
    allHeaders.replace("\n\n", "\n");
    return QLatin1StringView(allHeaders) % QLatin1Char('\n') % text;
}

QStringList Message::classifierTokens(const QSet<QString> &ignoredHeaderNames)
{
    QStringList tokens;
    QSet<QString> seen;
    tokens.reserve(256);
    seen.reserve(256);
    QString word;
    QString token;
    word.reserve(32);
    token.reserve(64);
    // The lines of classifierText, in its order; the first empty one ends
    // the headers.
    bool inHeaders = true;
    const auto tokenizeTextLine = [&](auto line) {
        if (line.isEmpty()) {
            inHeaders = false;
            return;
        }
        if (!inHeaders) {
            tokenizeLine(line, {}, tokens, seen, word, token);
            return;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            tokenizeLine(line, {}, tokens, seen, word, token);
            return;
        }
        const QString name = line.first(colon).toString().toLower();
        if (ignoredHeaderNames.contains(name) || !isPlainHeaderName(name))
            return;
        tokenizeLine(line.sliced(colon), QString(name + QLatin1Char('*')), tokens, seen, word,
                     token);
    };

    QByteArray partHeaders;
    QString text;
    if (!collectClassifierParts(*this, nullptr, &partHeaders, &text, nullptr))
        return tokens;
    // The header lines of classifierText, without making that text: for a
    // message of one part they are the unfolded header block the message
    // already holds (the block ends with its LF and holds no empty line, so
    // removing empty lines leaves it as it is); otherwise they are built as
    // classifierText builds them. Read as Latin-1 bytes, which is what
    // classifierText makes of them.
    QByteArray allHeaders;
    if (partHeaders.isEmpty() && m_bodyOffset < 0) {
        // No empty line: no header lines either (headerBytes is empty).
    } else if (partHeaders.isEmpty() && m_headerBlock.endsWith('\n')
               && !m_headerBlock.contains("\n\n")) {
        allHeaders = m_headerBlock;
    } else {
        allHeaders = headerBytes() + partHeaders;
        allHeaders = unfoldHeaderBlock(allHeaders);
        allHeaders.replace("\n\n", "\n");
    }
    if (!allHeaders.isEmpty() && !allHeaders.endsWith('\n')) {
        // The last header line runs on into the first line of the text.
        const QString whole = QLatin1StringView(allHeaders) % QLatin1Char('\n') % text;
        for (const QStringView line : QStringView(whole).split(QLatin1Char('\n')))
            tokenizeTextLine(line);
        return tokens;
    }
    const char *data = allHeaders.constData();
    for (qsizetype start = 0; start < allHeaders.size();) {
        const void *lf = std::memchr(data + start, '\n', size_t(allHeaders.size() - start));
        const qsizetype end = static_cast<const char *>(lf) - data;
        tokenizeTextLine(QLatin1StringView(data + start, end - start));
        start = end + 1;
    }
    // The line between the headers and the text.
    tokenizeTextLine(QStringView());
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        tokenizeTextLine(line);
    return tokens;
}
