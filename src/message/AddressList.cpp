#include "message/AddressList.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Character classes of the mailbox grammar, as the inside of a regular
// expression class. Every punctuation character is escaped, which PCRE
// reads as the character itself.
QString punctuation(const char *characters)
{
    QString result;
    for (const char *c = characters; *c; ++c) {
        result += QLatin1Char('\\');
        result += QLatin1Char(*c);
    }
    return result;
}

QString characterClass(const char *characters)
{
    return QStringLiteral("[A-Za-z0-9\\x{C0}-\\x{D6}\\x{D8}-\\x{F6}\\x{F8}-\\x{FF}")
            + punctuation(characters) + QLatin1Char(']');
}

QString atomClass()
{
    return characterClass("-#$%&'*+/=?^_`{|}~");
}

QString foldingSpace()
{
    return QStringLiteral("(?: |\\n +)");
}

// The quantifiers are possessive or atomic wherever giving characters back
// cannot lead to another match, so validating a long hostile text costs
// linear time, not backtracking.
QString addressSpecPattern()
{
    const QString atom = atomClass();
    const QString label = characterClass("-");
    return atom + QStringLiteral("++(?:\\.") + atom + QStringLiteral("++)*+@(?:") + label
            + QStringLiteral("++(?:\\.") + label
            + QStringLiteral("++)++|\\[[0-9]{1,3}(?:\\.[0-9]{1,3}){3}\\])");
}

QString mailboxPattern()
{
    const QString fs = foldingSpace();
    const QString token = characterClass("-#$%&'*+^_`{|}~");
    const QString encodedText = characterClass("-!\"#$%&'()*+,./:;<=>@\\^_`{|}~[]");
    const QString commentChar = characterClass("-!\"#$%&'*+,./:;=?@^_`{|}~[]");
    const QString quotedChar = characterClass("-!#$%&'*+,./:;=?@^_`{|}~[]");
    const QString encodedWord = QStringLiteral("=\\?") + token + QStringLiteral("++\\?") + token
            + QStringLiteral("++\\?") + encodedText + QStringLiteral("++\\?=");
    const QString comment = fs + QStringLiteral("\\((?>(?:") + encodedWord + QLatin1Char('|')
            + commentChar + QLatin1Char('|') + fs + QStringLiteral(")+)\\)");
    const QString word = QStringLiteral("(?:") + encodedWord + QLatin1Char('|') + atomClass()
            + QStringLiteral("++|\"(?:") + quotedChar + QLatin1Char('|') + fs
            + QStringLiteral(")++\")");
    const QString phrase = word + QStringLiteral("(?:") + fs + word + QStringLiteral(")*");
    const QString addrSpec = addressSpecPattern();
    return QStringLiteral("\\A(?:") + addrSpec + QStringLiteral("(?:") + comment
            + QStringLiteral(")?|(?:") + phrase + fs + QStringLiteral(")?<") + addrSpec
            + QStringLiteral(">)\\z");
}

} // namespace

namespace {

enum class ListItem { Element, GroupStart, GroupEnd };

// The positions of the "(" in s that open a comment: those a ")" closes
// later, nesting counted. Quotes count outside comments only, backslashes
// everywhere, as the scan below counts them. An opening parenthesis left
// unclosed is text, so a stray "(" cannot swallow the rest of a list.
QList<qsizetype> closedParentheses(QStringView s)
{
    QList<qsizetype> open;
    QList<qsizetype> closed;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = open.isEmpty();
        } else if (c == QLatin1Char('(')) {
            open.append(i);
        } else if (c == QLatin1Char(')') && !open.isEmpty()) {
            closed.append(open.takeLast());
        }
    }
    std::sort(closed.begin(), closed.end());
    return closed;
}

// One pass over a simplified address list. Double quotes and comments
// protect commas, colons and semicolons (a backslash protects a double
// quote); inside a comment a double quote is text, as RFC 5322 has it.
// Commas split elements, also inside angle brackets, except inside the
// route of an obsolete route address ("<@a.com,@b.com:user@c.com>"). RFC
// 5322 groups ("name: a, b;") are recognised: a colon outside quotes,
// brackets and comments, after a display name without "@", opens a group,
// and the next semicolon outside them closes it; a group left open runs to
// the end. report(kind, text) gets every non-empty element trimmed, and
// each group's start (with its name) and end.
template<typename Report>
void scanAddressList(QStringView s, Report &&report)
{
    const qsizetype lastClose = s.lastIndexOf(QLatin1Char('>'));
    // Sorted; the next one to meet is at nextComment.
    const QList<qsizetype> comments = closedParentheses(s);
    qsizetype nextComment = 0;
    bool escaped = false;
    bool quoted = false;
    bool inGroup = false;
    // Per element:
    int parentheses = 0;
    bool inAngle = false;
    bool inRoute = false;
    bool addressSeen = false; // an "@" or "<": what comes before no group name
    qsizetype start = 0;
    const auto endElement = [&](qsizetype end, ListItem kind) {
        const QStringView element = s.sliced(start, end - start).trimmed();
        if (kind != ListItem::Element || !element.isEmpty())
            report(kind, element);
        start = end + 1;
        parentheses = 0;
        inAngle = false;
        inRoute = false;
        addressSeen = false;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            escaped = true;
            continue;
        }
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            quoted = parentheses == 0;
            break;
        case u'(':
            if (nextComment < comments.size() && comments.at(nextComment) == i) {
                ++nextComment;
                ++parentheses;
            }
            break;
        case u')':
            if (parentheses > 0)
                --parentheses;
            break;
        case u'<':
            if (!inAngle) {
                inAngle = true;
                addressSeen = true;
                qsizetype next = i + 1;
                if (next < s.size() && s.at(next) == QLatin1Char(' '))
                    ++next;
                inRoute = lastClose > i && next < s.size() && s.at(next) == QLatin1Char('@');
            }
            break;
        case u'>':
            inAngle = false;
            inRoute = false;
            break;
        case u'@':
            addressSeen = true;
            break;
        case u':':
            if (inRoute) {
                inRoute = false;
            } else if (!inGroup && !inAngle && parentheses == 0 && !addressSeen) {
                endElement(i, ListItem::GroupStart);
                inGroup = true;
            }
            break;
        case u';':
            if (inGroup && !inAngle && parentheses == 0) {
                endElement(i, ListItem::Element);
                report(ListItem::GroupEnd, QStringView());
                inGroup = false;
            }
            break;
        case u',':
            if (!inRoute && parentheses == 0)
                endElement(i, ListItem::Element);
            break;
        default:
            break;
        }
    }
    endElement(s.size(), ListItem::Element);
    if (inGroup)
        report(ListItem::GroupEnd, QStringView());
}

// Whether list mode has to split the text: it holds more than one element,
// or a group.
bool needsSplitting(const QString &text)
{
    return text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(':'));
}

} // namespace

QStringList splitAddressList(const QString &text)
{
    QStringList result;
    scanAddressList(text.simplified(), [&result](ListItem kind, QStringView element) {
        if (kind == ListItem::Element)
            result.append(element.toString());
    });
    return result;
}

QList<AddressGroup> splitAddressGroups(const QString &text)
{
    QList<AddressGroup> result;
    bool inGroup = false;
    scanAddressList(text.simplified(), [&](ListItem kind, QStringView element) {
        switch (kind) {
        case ListItem::GroupStart:
            result.append({element.toString(), true, {}});
            inGroup = true;
            break;
        case ListItem::GroupEnd:
            inGroup = false;
            break;
        case ListItem::Element:
            if (inGroup)
                result.last().members.append(element.toString());
            else
                result.append({QString(), false, {element.toString()}});
            break;
        }
    });
    return result;
}

// The first "<" that is not inside a quoted display name ("<b>Cy</b> Ray"
// <cy@x.org>); with an unbalanced quote, the first "<" at all, so a broken
// header still gives what it can.
static qsizetype addressAngle(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char('<'));
    if (first < 0 || !text.left(first).contains(QLatin1Char('"')))
        return first;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted && c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<'))
            return i;
    }
    return quoted ? first : -1;
}

QString extractAddress(const QString &text, bool listMode)
{
    if (listMode && needsSplitting(text)) {
        QStringList addresses;
        for (const QString &element : splitAddressList(text))
            addresses.append(extractAddress(element, false));
        return addresses.join(QLatin1String(", "));
    }
    if (text.isEmpty())
        return QString();
    const qsizetype open = addressAngle(text);
    if (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close >= 0) {
            QStringView address = QStringView(text).sliced(open + 1, close - open - 1).trimmed();
            // An obsolete route ("@a.com,@b.com:") before the address names
            // relays to pass through, which no mailer uses any more.
            if (address.startsWith(QLatin1Char('@'))) {
                const qsizetype colon = address.indexOf(QLatin1Char(':'));
                if (colon >= 0)
                    address = address.sliced(colon + 1).trimmed();
            }
            return address.toString();
        }
    }
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren >= 0 && text.indexOf(QLatin1Char(')'), paren + 1) >= 0)
        return text.left(paren).trimmed();
    return text.trimmed();
}

QString extractDisplayName(const QString &text, bool listMode, bool fallback)
{
    if (listMode && needsSplitting(text)) {
        QStringList names;
        for (const QString &element : splitAddressList(text))
            names.append(extractDisplayName(element, false, true));
        return names.join(QLatin1String(", "));
    }
    if (text.isEmpty())
        return QString();
    const qsizetype open = addressAngle(text);
    if (open >= 0 && text.indexOf(QLatin1Char('>'), open + 1) >= 0) {
        // "<box>" alone: the address stands in for the missing name.
        if (open == 0)
            return extractAddress(text, false);
        return text.left(open).trimmed();
    }
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char(')'), paren + 1);
        if (close >= 0)
            return text.mid(paren + 1, close - paren - 1).trimmed();
    }
    return fallback ? text.trimmed() : QString();
}

QStringList extractAddresses(const QString &text)
{
    QStringList result;
    for (const QString &element : splitAddressList(text))
        result.append(extractAddress(element, false));
    return result;
}

bool isValidAddress(const QString &text)
{
    static const QRegularExpression mailbox(mailboxPattern());
    return mailbox.match(text).hasMatch();
}

QRegularExpression addressSpecRegExp()
{
    return QRegularExpression(addressSpecPattern());
}
