#include "message/MessageId.h"

#include "app/HostLookup.h"
#include "message/MessageLookups.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <atomic>
#include <cstring>

namespace {

// Base 36 with lower-case letters, padded on the left with "0" to width and
// cut to its leading width digits when longer.
QString base36Digits(quint64 value, int width)
{
    QString digits = QString::number(value, 36);
    if (digits.size() > width)
        digits.truncate(width);
    return digits.rightJustified(width, QLatin1Char('0'));
}

// RFC 5322 atext.
bool isAtomCharacter(QChar c)
{
    if (c.unicode() > 0x7E)
        return false;
    const char b = char(c.unicode());
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
        return true;
    return b != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", b) != nullptr;
}

// The text reduced to a dot-atom: atext characters only, no empty pieces
// between dots. Empty when nothing usable is left.
QString dotAtom(const QString &text)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
        } else if (isAtomCharacter(c)) {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char('.'));
}

} // namespace

quint64 nextMessageIdTicks()
{
    // 36^6 leaves room for about 7.6e10 ids before the count would need an
    // eighth digit.
    static std::atomic<quint64> counter(QRandomGenerator::system()->bounded(quint64(2176782336)));
    return ++counter;
}

QString generateMessageId(const QString &address, const Identity *identity, qint64 time,
                          quint64 ticks, int sequence)
{
    if (time == 0)
        time = QDateTime::currentSecsSinceEpoch();
    if (ticks == 0)
        ticks = nextMessageIdTicks();
    QString left = QLatin1String("quil.") + QString::number(quint64(time), 36)
            + base36Digits(ticks, 7) + base36Digits(quint64(QCoreApplication::applicationPid()), 4);
    if (sequence != 0)
        left += QLatin1Char('.') + QString::number(sequence);

    QString right;
    if (identity) {
        if (const auto &hostName = messageLookups().identityHostName)
            right = dotAtom(hostName(identity));
    }
    if (right.isEmpty()) {
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        if (at > 0 && at + 1 < address.size()) {
            const QString localPart = dotAtom(address.left(at));
            const QString domain = dotAtom(address.mid(at + 1));
            if (!domain.isEmpty()) {
                if (!localPart.isEmpty())
                    left += QLatin1Char('.') + localPart;
                right = domain;
            }
        }
    }
    if (right.isEmpty())
        right = dotAtom(localHostName());
    if (right.isEmpty())
        right = QStringLiteral("localhost");
    return QLatin1Char('<') + left + QLatin1Char('@') + right + QLatin1Char('>');
}

QString limitReferences(const QString &text)
{
    const QString simplified = text.simplified();
    QStringList ids;
    bool escaped = false;
    bool quoted = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < simplified.size(); ++i) {
        const QChar c = simplified.at(i);
        if (!escaped && c == QLatin1Char('\\')) {
            escaped = true;
            continue;
        }
        if (!escaped && c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!escaped && !quoted) {
            if (c == QLatin1Char('<') && start < 0) {
                start = i;
            } else if (c == QLatin1Char('>') && start >= 0) {
                const QString candidate = simplified.mid(start, i - start + 1);
                if (candidate.contains(QLatin1Char('@')))
                    ids.append(candidate);
                start = -1;
            }
        }
        escaped = false;
    }

    // The joined length is tracked by arithmetic, so a hostile header of
    // thousands of ids is trimmed in linear time. While 15 or more ids are
    // left the id at index 5 goes each time: the first five stay and the
    // ids after them leave from the front.
    const qsizetype limit = 998;
    qsizetype length = 0;
    for (const QString &id : std::as_const(ids))
        length += id.size();
    if (!ids.isEmpty())
        length += ids.size() - 1;
    qsizetype firstKeptTail = 5;
    qsizetype count = ids.size();
    while (length > limit && count >= 15) {
        length -= ids.at(firstKeptTail).size() + 1;
        ++firstKeptTail;
        --count;
    }
    if (firstKeptTail > 5)
        ids.remove(5, firstKeptTail - 5);
    while (length > limit && ids.size() >= 2) {
        const qsizetype n = ids.size();
        const qsizetype index = n == 2 ? 0 : (n <= 11 ? 1 : n - 10);
        length -= ids.at(index).size() + 1;
        ids.removeAt(index);
    }
    return ids.join(QLatin1Char(' '));
}
