#pragma once

#include <QString>

class Message;

// The texts the clauses of every filter compare with, split from one
// message once and shared by all the filters that look at it on one
// occasion: the MIME structure is built and the parts decoded only the
// first time a clause needs them, and only once however many filters and
// clauses ask.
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

private:
    Message &m_message;
    bool m_done = false;
    bool m_ok = false;
    QString m_header;
    QString m_body;
};
