#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>

class Message;

// The Reply, Forward, ForwardAttachment and Bounce actions of filters.
// They follow RFC 3834 so that two programs answering each other cannot
// loop: no automatic message goes out for a message that is itself
// automatic (Auto-Submitted other than "no"), bulk or list mail
// (Precedence bulk, list or junk; a List-Id) or a bounce (an empty
// Return-Path); what goes out carries "Auto-Submitted: auto-replied" or
// "auto-forwarded"; and each sender gets at most one automatic message of
// each kind and destination per day, remembered in "AutoAnswers" across
// restarts. The built message is queued in the outbox, bound to the
// account that sends for the answering identity, with its recipient in
// "X-TOVREL-RCPT-TO"; nothing is sent from inside the filter run.
class AutomaticAnswers
{
public:
    enum Kind { Reply = 22, Forward = 23, ForwardAttachment = 24, Bounce = 25 };

    // Why a message gets no automatic answer; empty when it may get one.
    static QString refusal(const Message &message);
    // The bare address automatic answers go to (Return-Path, else the
    // sender, else From), lower case; empty when there is none.
    static QString answerAddress(const Message &message);

    // Builds and queues one automatic message; argument is the template
    // name (Reply) or the address (the others). False when nothing was
    // queued (refused, already answered today, nothing to build, no
    // outbox).
    static bool run(Kind kind, const Message &message, const QString &argument);

    // The message bytes run would queue, without the daily check; empty
    // when nothing can be built. For tests and for run.
    static QByteArray build(Kind kind, const Message &message, const QString &argument);

    // The daily record: true when this kind to this destination already
    // went to the sender on that day; note marks it sent. The clock is
    // replaceable for tests.
    static bool answeredToday(Kind kind, const QString &sender, const QString &destination);
    static void noteAnswered(Kind kind, const QString &sender, const QString &destination);
    static void setToday(const QDate &date); // invalid: the real date
    // Forgets the in-memory record so it is read from the file again.
    static void forgetRecord();

    // The text of an automatic reply made from the template of that name
    // for the message answered, macros expanded on its stored text (never
    // decrypted: nobody reads the answer before it goes). Template macros
    // are the composer's, so the composer installs this at start-up;
    // without it the template's text is sent as it stands. An empty text
    // sends nothing.
    using TemplateText = std::function<QString(const QString &name, const Message &message)>;
    static void setTemplateText(TemplateText text);
};
