#include "message/AddressList.h"

#include <QRegularExpression>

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

QStringList splitAddressList(const QString &text)
{
    const QString s = text.simplified();
    QStringList result;
    bool escaped = false;
    bool quoted = false;
    qsizetype start = 0;
    const auto addElement = [&](qsizetype end) {
        const QString element = s.mid(start, end - start).trimmed();
        if (!element.isEmpty())
            result.append(element);
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\') && !escaped) {
            escaped = true;
            continue;
        }
        if (c == QLatin1Char(',') && !escaped && !quoted) {
            addElement(i);
            start = i + 1;
        } else if (c == QLatin1Char('"') && !escaped) {
            quoted = !quoted;
        }
        escaped = false;
    }
    addElement(s.size());
    return result;
}

QString extractAddress(const QString &text, bool listMode)
{
    if (listMode && text.contains(QLatin1Char(','))) {
        QStringList addresses;
        for (const QString &element : splitAddressList(text))
            addresses.append(extractAddress(element, false));
        return addresses.join(QLatin1String(", "));
    }
    if (text.isEmpty())
        return QString();
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close >= 0)
            return text.mid(open + 1, close - open - 1).trimmed();
    }
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren >= 0 && text.indexOf(QLatin1Char(')'), paren + 1) >= 0)
        return text.left(paren).trimmed();
    return text.trimmed();
}

QString extractDisplayName(const QString &text, bool listMode, bool fallback)
{
    if (listMode && text.contains(QLatin1Char(','))) {
        QStringList names;
        for (const QString &element : splitAddressList(text))
            names.append(extractDisplayName(element, false, true));
        return names.join(QLatin1String(", "));
    }
    if (text.isEmpty())
        return QString();
    const qsizetype open = text.indexOf(QLatin1Char('<'));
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
