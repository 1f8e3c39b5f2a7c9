#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One server response being assembled from the lines the socket delivers
// (RFC 3501 section 4.3): text with CR removed and LF kept at each line's
// end, and the data of each literal set aside with every CR LF made LF, its
// place in the text taken by a placeholder "{n} " (n counting the
// response's literals from 1). Handlers match patterns against the text
// only, so message data is never scanned. A literal may end anywhere inside
// a line; the rest of that line is text again and may announce another
// literal. While a literal is due, addLine also takes pieces of it that are
// not whole lines (see TSocket::deliverRaw), even one ending between a CR
// and its LF.
//
// What a server can make the client hold is capped: a literal announced
// above MaxLiteralSize, literal data above that in one response, or text
// above MaxTextSize makes addLine answer TooLarge before anything is
// allocated for it.
class IMAPResponse
{
public:
    static constexpr quint64 MaxLiteralSize = quint64(256) << 20;
    static constexpr qsizetype MaxTextSize = qsizetype(4) << 20;
    // A literal's room is reserved from its announcement up to this size.
    static constexpr quint64 LiteralReserveBytes = quint64(1) << 20;

    enum class Result { Incomplete, Complete, TooLarge };

    // White space in a response's text as the handlers take it: Latin-1's.
    static bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'
                || uchar(c) == 0x85 || uchar(c) == 0xa0;
    }

    // "KEY <number>" anywhere in a response's text, case-insensitive, the
    // key as a whole word ("UID" does not match inside "UIDNEXT"); nullopt
    // when absent or not an unsigned 32-bit number. Runs for every message
    // fetched: no copy.
    static std::optional<quint32> numberAfter(const QByteArray &text, const char *key);
    // A size after key ("RFC822.SIZE <n>"); nullopt when absent. RFC 3501
    // gives it 32 bits, but a larger number is still a size, read as the
    // largest one rather than as none: above any limit, it keeps the
    // message unfetched.
    static std::optional<quint64> sizeAfter(const QByteArray &text, const char *key);

    // One received line, LF included (CR LF from the wire).
    Result addLine(const QByteArray &line);
    void clear();

    const QByteArray &text() const { return m_text; }
    qsizetype literalCount() const { return m_literals.size(); }
    // Literal index (1-based); empty when there is none of that number.
    QByteArray literal(qsizetype index) const;
    // The literal a placeholder "{n}" found by a handler names; null when
    // the number is not one of this response's literals.
    const QByteArray *literalFor(const QByteArray &number) const;
    QByteArray takeLiteral(qsizetype index);
    bool isEmpty() const { return m_text.isEmpty() && m_literals.isEmpty(); }

    // The literal being received: announced size and bytes still due.
    bool inLiteral() const { return m_inLiteral; }
    quint64 literalSize() const { return m_literalSize; }
    quint64 literalRemaining() const { return m_remaining; }
    // Percentage of the current (or last) literal received; never
    // overflows, whatever the size.
    int literalPercent() const;
    // Why the last addLine answered TooLarge.
    QString errorString() const { return m_error; }

private:
    // Literal data into the last literal; more: the literal goes on after
    // it, so a CR at its end waits for what follows.
    void appendLiteralData(const char *data, qsizetype length, bool more);

    QByteArray m_text;
    QList<QByteArray> m_literals;
    quint64 m_literalBytes = 0;
    quint64 m_literalSize = 0;
    quint64 m_remaining = 0;
    bool m_inLiteral = false;
    // A piece of literal data ended with CR; kept back until the next one
    // tells whether LF follows.
    bool m_pendingCr = false;
    QString m_error;
};
