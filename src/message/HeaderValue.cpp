#include "message/HeaderValue.h"

#include "app/TextUtils.h"
#include "message/Charsets.h"
#include "message/PercentEscapes.h"

#include <QSet>
#include <QTextCodec>

namespace {

struct ExtendedValue
{
    QString charset;
    QString value;
};

// "charset'language'percent-encoded" of RFC 2231. Writers put unescaped
// apostrophes into the value itself ("O'Brien.txt"), so everything after
// the second apostrophe is the value. Without two apostrophes the whole
// text is the value, in no charset.
ExtendedValue splitExtendedValue(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char('\''));
    const qsizetype second = first < 0 ? -1 : text.indexOf(QLatin1Char('\''), first + 1);
    if (second < 0)
        return {QString(), decodePercentEscapes(text)};
    return {text.left(first).trimmed(), decodePercentEscapes(text.mid(second + 1))};
}

bool fitsInBytes(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// The joined value holds one byte per character wherever a piece was
// percent-decoded. With a known charset the bytes are read in it; without
// one they are read as UTF-8 when they form it, else kept as Latin-1. Text
// that already holds characters beyond one byte was never encoded and stays
// as it is.
QString convertJoinedValue(const QString &joined, const QString &charset, bool anyEncoded)
{
    if (!fitsInBytes(joined))
        return joined;
    if (QTextCodec *codec = codecForCharset(charset.toLatin1()))
        return codec->toUnicode(joined.toLatin1());
    if (anyEncoded || !charset.isEmpty())
        return textFromUnlabelledBytes(joined.toLatin1());
    return joined;
}

// Joins RFC 2231 pieces into one parameter per base name. Names are taken
// in sorted order, so a plain "name" comes before "name*..." and the
// joined value replaces it. Only pieces found by counting up from 0 are
// joined: the loop is bounded by the pieces present, never by a number
// written in the header. Starred names left over (a gap in the numbers, a
// suffix that is no number, a second form of a base already joined) keep
// their value under their own name.
QMap<QString, QString> joinContinuations(const QMap<QString, QString> &params)
{
    QMap<QString, QString> result;
    QSet<QString> consumed;
    QSet<QString> joinedBases;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const QString &name = it.key();
        if (consumed.contains(name))
            continue;
        const qsizetype star = name.indexOf(QLatin1Char('*'));
        if (star < 0) {
            result.insert(name, it.value());
            continue;
        }
        const QString base = name.left(star);
        if (joinedBases.contains(base)) {
            result.insert(name, it.value());
            continue;
        }

        QString charset;
        QString joined;
        bool anyEncoded = false;
        bool gathered = false;
        const QString single = base + QLatin1Char('*');
        const auto singleValue = params.constFind(single);
        if (singleValue != params.constEnd()) {
            const ExtendedValue extended = splitExtendedValue(singleValue.value());
            charset = extended.charset;
            joined = extended.value;
            anyEncoded = true;
            gathered = true;
            consumed.insert(single);
        } else {
            for (qsizetype n = 0; n < params.size(); ++n) {
                const QString plainName = single + QString::number(n);
                const QString encodedName = plainName + QLatin1Char('*');
                const auto encoded = params.constFind(encodedName);
                if (encoded != params.constEnd()) {
                    if (n == 0) {
                        const ExtendedValue extended = splitExtendedValue(encoded.value());
                        charset = extended.charset;
                        joined += extended.value;
                    } else {
                        joined += decodePercentEscapes(encoded.value());
                    }
                    anyEncoded = true;
                    consumed.insert(encodedName);
                } else {
                    const auto plain = params.constFind(plainName);
                    if (plain == params.constEnd())
                        break;
                    joined += plain.value();
                    consumed.insert(plainName);
                }
                gathered = true;
            }
        }
        if (!gathered) {
            result.insert(name, it.value());
            continue;
        }
        joinedBases.insert(base);
        result.insert(base, convertJoinedValue(joined, charset, anyEncoded));
    }
    return result;
}

// A parameter's value with backslash escapes resolved. A quoted value is
// the quoted string alone: mailers write junk after the closing quote
// ('charset="utf-8"rn'), and an unclosed quote runs to the end of the
// value. Either way the quote characters never become part of the value.
QString parameterValue(QStringView text)
{
    const bool quoted = text.startsWith(QLatin1Char('"'));
    QString result;
    result.reserve(text.size());
    bool literalNext = false;
    for (qsizetype i = quoted ? 1 : 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!literalNext && c == QLatin1Char('\\')) {
            literalNext = true;
            continue;
        }
        if (quoted && !literalNext && c == QLatin1Char('"'))
            break;
        literalNext = false;
        result += c;
    }
    return result;
}

} // namespace

bool HeaderValue::parse(const QString &text)
{
    const QStringList pieces = splitOutsideQuotes(QStringLiteral(";"), text, false);
    if (pieces.isEmpty())
        return false;
    value = pieces.first().trimmed();
    if (value.isEmpty())
        return false;

    bool anyStarred = false;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = piece.left(equals).trimmed().toLower();
        const QString parameter = parameterValue(QStringView(piece).sliced(equals + 1).trimmed());
        if (name.contains(QLatin1Char('*')))
            anyStarred = true;
        params.insert(name, parameter);
    }
    if (anyStarred)
        params = joinContinuations(params);
    return true;
}

QString HeaderValue::param(const QString &name) const
{
    return params.value(name.toLower());
}

QString singleLineHeaderText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    }
    return text;
}
