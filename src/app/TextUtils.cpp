#include "app/TextUtils.h"

#include "app/HtmlEntities.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

const QChar backslash = u'\\';
const QChar doubleQuote = u'"';

// Decodes one reference given as a view, so that stripHtmlTags can decode
// in place without copying each reference out first.
QString decodeReference(QStringView reference)
{
    if (reference.startsWith(u'&'))
        reference = reference.mid(1);
    if (reference.endsWith(u';'))
        reference.chop(1);

    if (!reference.startsWith(u'#')) {
        const char16_t codePoint = htmlEntityCodePoint(reference);
        return codePoint ? QString(QChar(codePoint)) : QString();
    }

    QStringView digits = reference.mid(1);
    int base = 10;
    if (digits.startsWith(u'x') || digits.startsWith(u'X')) {
        base = 16;
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return QString();
    // Parsed by hand: the library number readers accept blanks, signs and
    // "0x" prefixes, none of which belong in a character reference. Stopping
    // as soon as the value passes the last code point keeps an endless run
    // of digits from overflowing.
    char32_t value = 0;
    for (const QChar c : digits) {
        const int digit = c.isDigit() && c.unicode() < 0x80                ? c.unicode() - u'0'
                : base == 16 && c.unicode() >= u'a' && c.unicode() <= u'f' ? c.unicode() - u'a' + 10
                : base == 16 && c.unicode() >= u'A' && c.unicode() <= u'F' ? c.unicode() - u'A' + 10
                                                                           : -1;
        if (digit < 0)
            return QString();
        value = value * char32_t(base) + char32_t(digit);
        if (value > 0x10FFFF)
            return QString();
    }
    // A lone surrogate would corrupt the text it is put into: every later
    // conversion to UTF-8 would turn it into a replacement character.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return QString();
    return QString::fromUcs4(&value, 1);
}

// Formats a number the way printf's "%.Nf" does in the C locale, whatever
// the user's locale: the size texts keep a "." as decimal point.
QString fixedPoint(double value, int decimals)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                      std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QString escapeField(const QString &text, const QString &specials, bool encodeBlanks)
{
    // Most fields hold nothing to escape: they are shared, not copied, which
    // keeps saving a large file free of one allocation per field.
    const auto needsEscape = [&](QChar c) {
        return c == u'\\' || c == u'\t' || c == u'\n' || c == u'\r'
                || (encodeBlanks && c == u' ') || (!specials.isEmpty() && specials.contains(c));
    };
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 8 + 1);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            result += QLatin1String("\\\\");
            break;
        case u'\t':
            result += QLatin1String("\\t");
            break;
        case u'\n':
            result += QLatin1String("\\n");
            break;
        case u'\r':
            result += QLatin1String("\\r");
            break;
        default:
            if (encodeBlanks && c == u' ') {
                result += QLatin1String("\\s");
            } else {
                if (specials.contains(c))
                    result += backslash;
                result += c;
            }
        }
    }
    return result;
}

QString unescapeField(const QString &text, bool decodeBlanks)
{
    if (!text.contains(backslash))
        return text;
    QString result;
    result.reserve(text.size());
    bool escapePending = false;
    for (const QChar c : text) {
        if (!escapePending) {
            if (c == backslash)
                escapePending = true;
            else
                result += c;
            continue;
        }
        escapePending = false;
        switch (c.unicode()) {
        case u'n':
            result += u'\n';
            break;
        case u'r':
            result += u'\r';
            break;
        case u't':
            result += u'\t';
            break;
        case u's':
            result += decodeBlanks ? u' ' : u's';
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString quoteString(const QString &text, bool addQuotes)
{
    QString result;
    result.reserve(text.size() + 2);
    if (addQuotes)
        result += doubleQuote;
    for (const QChar c : text) {
        if (c == doubleQuote || c == backslash)
            result += backslash;
        result += c;
    }
    if (addQuotes)
        result += doubleQuote;
    return result;
}

QString unquoteString(const QString &text, bool stripQuotes)
{
    QStringView body(text);
    if (stripQuotes && body.startsWith(doubleQuote) && body.endsWith(doubleQuote))
        body = body.size() < 2 ? QStringView() : body.mid(1, body.size() - 2);

    QString result;
    result.reserve(body.size());
    bool literalNext = false;
    for (const QChar c : body) {
        if (!literalNext && c == backslash) {
            literalNext = true;
            continue;
        }
        literalNext = false;
        result += c;
    }
    return result;
}

QString joinEscapedList(const QStringList &items)
{
    QStringList escaped;
    escaped.reserve(items.size());
    for (const QString &item : items)
        escaped += escapeField(item);
    return escapeField(escaped.join(u'\t'));
}

QStringList splitEscapedList(const QString &text)
{
    QStringList items = unescapeField(text).split(u'\t', Qt::KeepEmptyParts);
    for (QString &item : items)
        item = unescapeField(item);
    return items;
}

QStringList splitOutsideQuotes(const QString &separator, const QString &text, bool keepEmpty)
{
    // One pass with a piece start index: the pieces come out as if the text
    // before each split were cut off and the scan restarted on the rest, but
    // without copying the rest at every separator.
    QStringList pieces;
    const QStringView view(text);
    qsizetype pieceStart = 0;
    bool insideQuotes = false;
    bool lastStepWasSplit = false;
    for (qsizetype i = 0; i < view.size();) {
        if (view[i] == doubleQuote) {
            insideQuotes = !insideQuotes;
            lastStepWasSplit = false;
            ++i;
            continue;
        }
        // An empty separator would match everywhere without consuming
        // anything and never let the scan move on.
        if (!insideQuotes && !separator.isEmpty() && view.mid(i).startsWith(separator)) {
            if (keepEmpty || i > pieceStart)
                pieces += text.mid(pieceStart, i - pieceStart);
            i += separator.size();
            pieceStart = i;
            lastStepWasSplit = true;
            continue;
        }
        lastStepWasSplit = false;
        ++i;
    }
    if (!lastStepWasSplit && (keepEmpty || pieceStart < text.size()))
        pieces += text.mid(pieceStart);
    return pieces;
}

QString stripQuotes(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(doubleQuote) && text.endsWith(doubleQuote))
        return text.mid(1, text.size() - 2);
    return text;
}

QString safeFileName(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        switch (c.unicode()) {
        case u' ':
            c = u'_';
            break;
        case u'"':
            c = u'\'';
            break;
        case u'*':
            c = u'+';
            break;
        case u'/':
        case u'\\':
            c = u'-';
            break;
        case u':':
        case u'|':
            c = u';';
            break;
        case u'<':
            c = u'(';
            break;
        case u'>':
            c = u')';
            break;
        case u'?':
            c = u'#';
            break;
        default:
            break;
        }
    }
    return result;
}

QString withoutLeadingDash(const QString &name)
{
    if (!name.startsWith(QLatin1Char('-')))
        return name;
    QString result = name;
    result[0] = QLatin1Char('_');
    return result;
}

QString asciiOnly(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x7F)
            result += c;
    }
    return result;
}

QString lowerCase(const QString &text)
{
    qsizetype firstUpper = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80)
            return text.toLower();
        if (firstUpper < 0 && c >= u'A' && c <= u'Z')
            firstUpper = i;
    }
    if (firstUpper < 0)
        return text;
    // Below U+0080 lowering maps A-Z to a-z and nothing else.
    QString result = text;
    char16_t *chars = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = firstUpper; i < result.size(); ++i) {
        if (chars[i] >= u'A' && chars[i] <= u'Z')
            chars[i] = char16_t(chars[i] + (u'a' - u'A'));
    }
    return result;
}

QString forwardSlashes(const QString &path)
{
    QString result = path;
    result.replace(backslash, u'/');
    return result;
}

QString textAfterLast(const QString &text, const QString &separator)
{
    const qsizetype position = text.lastIndexOf(separator);
    return position < 0 ? text : text.mid(position + separator.size());
}

QString textBeforeLast(const QString &text, const QString &separator)
{
    const qsizetype position = text.lastIndexOf(separator);
    return position < 0 ? text : text.left(position);
}

QString directoryPart(const QString &path)
{
    return textBeforeLast(path, QStringLiteral("/"));
}

bool splitAtLast(const QString &text, const QString &separator, QString &before, QString &after)
{
    if (separator.isEmpty())
        return false;
    // Both outputs may alias text, so compute before assigning.
    const bool found = text.contains(separator);
    QString newBefore = textBeforeLast(text, separator);
    QString newAfter = textAfterLast(text, separator);
    before = std::move(newBefore);
    after = std::move(newAfter);
    return found;
}

QString fileExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    const qsizetype length = name.size() - dot;
    return length >= 2 && length <= 5 ? name.mid(dot) : QString();
}

QString textBetween(const QString &text, const QString &startMarker, const QString &endMarker,
                    qsizetype from)
{
    const qsizetype start = text.indexOf(startMarker, from);
    if (start < 0)
        return QString();
    const qsizetype contentStart = start + startMarker.size();
    const qsizetype end = text.indexOf(endMarker, contentStart);
    if (end < 0)
        return QString();
    return text.mid(contentStart, end - contentStart);
}

QString escapeRegExp(const QString &text)
{
    static const QString specials = QStringLiteral("$()*+.?[\\]^{|}");
    QString result;
    result.reserve(text.size() + text.size() / 4 + 1);
    for (const QChar c : text) {
        if (specials.contains(c))
            result += backslash;
        result += c;
    }
    return result;
}

QString stripHtmlTags(const QString &html)
{
    QString result;
    result.reserve(html.size());
    const QStringView view(html);
    qsizetype i = 0;
    while (i < view.size()) {
        const QChar c = view[i];
        if (c == u'<') {
            const qsizetype close = html.indexOf(u'>', i + 1);
            if (close < 0)
                break;
            i = close + 1;
        } else if (c == u'&') {
            const qsizetype semicolon = html.indexOf(u';', i + 1);
            const qsizetype end = semicolon < 0 ? view.size() : semicolon + 1;
            result += decodeReference(view.mid(i, end - i));
            i = end;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

QString decodeEntity(const QString &reference)
{
    return decodeReference(reference);
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

QString formatSize(quint64 bytes)
{
    // The placeholders are filled in here rather than passing the translated
    // text to a printf: a translation is data and must not act as a format.
    if (bytes <= 1024) {
        return QCoreApplication::translate("extlib", "%d B")
                .replace(QLatin1String("%d"), QString::number(bytes));
    }
    if (bytes <= 1048576) {
        return QCoreApplication::translate("extlib", "%.0f KB")
                .replace(QLatin1String("%.0f"), fixedPoint(bytes / 1024.0, 0));
    }
    if (bytes <= 1073741824) {
        return QCoreApplication::translate("extlib", "%.2f MB")
                .replace(QLatin1String("%.2f"), fixedPoint(bytes / 1048576.0, 2));
    }
    return QCoreApplication::translate("extlib", "%.2f GB")
            .replace(QLatin1String("%.2f"), fixedPoint(bytes / 1073741824.0, 2));
}

int todayNumber()
{
    const QDate today = QDate::currentDate();
    return today.year() * 10000 + today.month() * 100 + today.day();
}

int utcOffsetMinutes()
{
    return utcOffsetMinutes(qint64(std::time(nullptr)));
}

int utcOffsetMinutes(qint64 secondsSinceEpoch)
{
    const std::time_t instant = std::time_t(secondsSinceEpoch);
    // localtime_r need not read TZ again; a zone change while running
    // should show in the next Date header.
    tzset();
    std::tm local{};
    std::tm utc{};
    if (!localtime_r(&instant, &local) || !gmtime_r(&instant, &utc))
        return 0;
    int minutes = (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    // On 1 January the local day of the year is 0 while UTC may still be at
    // 364 or 365: across a year boundary the later year is the later day.
    int dayDifference = 0;
    if (local.tm_year != utc.tm_year)
        dayDifference = local.tm_year > utc.tm_year ? 1 : -1;
    else if (local.tm_yday != utc.tm_yday)
        dayDifference = local.tm_yday > utc.tm_yday ? 1 : -1;
    return minutes + dayDifference * 1440;
}

void shuffleList(QList<int> &list)
{
    // Each draw takes the value at position rand() % size of the list as it
    // stands after the earlier draws removed their values. A Fenwick tree
    // over the original positions finds that position and removes all
    // occurrences of a value in logarithmic time, so a long queue is not
    // shifted down once per draw.
    const qsizetype count = list.size();
    if (count == 0)
        return;

    std::vector<qsizetype> tree(size_t(count) + 1, 0);
    for (qsizetype i = 1; i <= count; ++i) {
        tree[size_t(i)] += 1;
        const qsizetype parent = i + (i & -i);
        if (parent <= count)
            tree[size_t(parent)] += tree[size_t(i)];
    }
    const auto removePosition = [&tree, count](qsizetype position) {
        for (qsizetype i = position + 1; i <= count; i += i & -i)
            tree[size_t(i)] -= 1;
    };
    qsizetype highestStep = 1;
    while (highestStep * 2 <= count)
        highestStep *= 2;

    QHash<int, QList<qsizetype>> positionsOfValue;
    for (qsizetype i = 0; i < count; ++i)
        positionsOfValue[list[i]].append(i);

    QList<int> result;
    result.reserve(positionsOfValue.size());
    qsizetype remaining = count;
    while (remaining > 0) {
        // Find the original position of the (r + 1)-th value still present.
        qsizetype wanted = qsizetype(std::rand()) % remaining + 1;
        qsizetype position = 0;
        for (qsizetype step = highestStep; step > 0; step /= 2) {
            if (position + step <= count && tree[size_t(position + step)] < wanted) {
                position += step;
                wanted -= tree[size_t(position)];
            }
        }
        const int value = list[position];
        result.append(value);
        const QList<qsizetype> positions = positionsOfValue.take(value);
        for (const qsizetype p : positions)
            removePosition(p);
        remaining -= positions.size();
    }
    list = std::move(result);
}
