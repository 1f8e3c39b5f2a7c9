#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVarLengthArray>

class Message;

// The texts the clauses of every filter compare with, split from one
// message once and shared by all the filters that look at it on one
// occasion: the MIME structure is built and the parts decoded only the
// first time a clause needs them, and only once however many filters and
// clauses ask. Each text is made only when some clause asks for it.
class FilterMessageTexts
{
public:
    explicit FilterMessageTexts(Message &message) : m_message(message) { }

    Message &message() const { return m_message; }
    // False when the message cannot be split into its parts.
    bool split();
    // The top header block and the header blocks of the parts, as Latin-1.
    const QString &headerText();
    // The text of the text parts, white space simplified.
    const QString &bodyText();
    // The same two texts case-folded, for "contains" clauses: a search of a
    // folded text for a folded value is a plain search, many times faster
    // than a case-blind one over a long body, and done by many filters.
    const QString &foldedHeaderText();
    const QString &foldedBodyText();
    // The folded body as bytes, when the text parts are ASCII read as they
    // stand (the usual case): the same characters, one byte each. False,
    // and nothing set, for any other message.
    bool foldedAsciiBody(QByteArrayView *text);
    // A header's decoded value and the sending time, read from the message
    // the first time a clause asks: the filters of one run ask the same
    // few headers of every message again and again. The name is given as
    // Latin-1 bytes, as header names are.
    const QString &header(const QByteArray &name);
    // The same for a name whose slot headerSlot gave: no search by name.
    const QString &header(int slot, const QByteArray &name);
    // The same value as ASCII bytes viewed in the message, when the bytes
    // alone make it (Message::plainHeader): no text is made for it. False
    // when only header() has it.
    bool plainHeader(int slot, const QByteArray &name, QByteArrayView *value);
    // A small number standing for the header name, the same for every
    // spelling of it, for the whole run of the program.
    static int headerSlot(const QByteArray &name);
    qint64 sentTime();
    // Everything is read again at the next question: an action may have
    // added a header line.
    void forget();

private:
    const QString &partsText();

    Message &m_message;
    bool m_done = false;
    bool m_ok = false;
    // The working text the split looked at, kept so the views into it hold.
    QByteArray m_working;
    // One text part read as it stands, found without the MIME split.
    bool m_single = false;
    QByteArrayView m_singleBody;
    QString m_parts; // the text of the text parts as decoded
    QString m_header;
    QString m_body;
    QString m_foldedHeader;
    QString m_foldedBody;
    bool m_partsRead = false;
    bool m_headerMade = false;
    bool m_bodyMade = false;
    bool m_headerFolded = false;
    bool m_bodyFolded = false;
    QByteArray m_foldedBodyBytes;
    bool m_bodyBytesFolded = false;
    bool m_bodyBytesOk = false;
    // By slot: what was read of the header, and its value.
    struct HeaderEntry
    {
        enum State : quint8 { Unread, Bytes, Text, BytesAndText };
        State state = Unread;
        QByteArrayView bytes; // with Bytes and BytesAndText
        QString text;         // with Text and BytesAndText
    };
    HeaderEntry &headerEntry(int slot);
    // In place for the few names a run asks: no allocation per message.
    QVarLengthArray<HeaderEntry, 16> m_headers;
    qint64 m_sentTime = 0;
    bool m_sentTimeRead = false;
};
