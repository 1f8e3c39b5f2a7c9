/*
 * Builds automatic replies, forwards and bounces for filters and queues them in the outbox, with
 * checks that keep mail programs from answering each other in a loop. run ties it together: it
 * asks refusal, then the daily record, has build make the message bytes, stores them and only then
 * notes the answer. Empty bytes from build mean that nothing is sent. The day's record and the
 * installed template function are shared by the whole process; the record is also kept in a file,
 * which is read again when the day changes.
 */
#include "filters/AutomaticAnswers.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "filters/FilterServices.h"
#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/EncodedWords.h"
#include "message/EnvelopeAddress.h"
#include "message/Message.h"
#include "message/MessageId.h"
#include "message/PrivateHeaders.h"
#include "message/TransferEncodings.h"
#include "store/Group.h"

#include <QFile>
#include <QHash>
#include <QSet>

namespace {

// The keys hold only while loaded is set and day is today; loadAnswerRecord refills them
// otherwise. fakeToday outlives forgetRecord, so a test keeps its date across a reload.
struct AnswerRecord
{
    bool loaded = false;
    QDate fakeToday;
    QDate day;              // the day the keys below belong to
    QSet<QString> keys;     // kind, destination and sender, TAB-separated
};

AnswerRecord &answerRecord()
{
    static AnswerRecord record;
    return record;
}

QDate answerToday()
{
    const AnswerRecord &record = answerRecord();
    return record.fakeToday.isValid() ? record.fakeToday : QDate::currentDate();
}

QString answerRecordPath()
{
    QString path = QStringLiteral("AutoAnswers");
    return configFilePath(path, false) ? path : QString();
}

// "AutoAnswers": line 1 the day (yyyyMMdd), then one key a line. Only
// today's keys matter, so a file of another day reads as empty.
void loadAnswerRecord()
{
    AnswerRecord &record = answerRecord();
    const QDate today = answerToday();
    // Comparing the day makes a program that runs past midnight drop yesterday's keys at the next
    // question.
    if (record.loaded && record.day == today)
        return;
    // Set before the file is read, so a missing or unreadable file counts as an empty record and
    // is not tried again at every call.
    record.loaded = true;
    record.day = today;
    record.keys.clear();
    QFile file(answerRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || QDate::fromString(QString::fromLatin1(lines.first()), QStringLiteral("yyyyMMdd")) != today)
        return;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        if (!lines.at(n).isEmpty())
            record.keys.insert(QString::fromUtf8(lines.at(n)));
    }
}

// For a reply the sender is also the destination and stands in the key twice. The kind goes in as
// its number, so changing the values of Kind makes keys already on file stop matching.
QString answerKey(AutomaticAnswers::Kind kind, const QString &sender, const QString &destination)
{
    // Header texts cannot carry a line break into the record: the key
    // parts are bare addresses or template names with controls dropped.
    QString key = QString::number(int(kind)) + QLatin1Char('\t') + destination.toLower()
            + QLatin1Char('\t') + sender.toLower();
    key.remove(QLatin1Char('\n'));
    key.remove(QLatin1Char('\r'));
    return key;
}

// Keeps the part before any parameters: "No; x=1" becomes "no".
QString headerWord(const QString &value)
{
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    return (semicolon < 0 ? value : value.left(semicolon)).trimmed().toLower();
}

QByteArray encodedHeaderText(const QString &text)
{
    return needsEncoding(text) ? encodeWord(text, QStringLiteral("utf-8")) : text.toUtf8();
}

// The identity that answers: the one the message was sent to, else the
// primary one.
const Identity *answeringIdentity(const Message &message)
{
    // Both build and run ask here, so the From line and the choice of sending account start from
    // the same identity.
    return message.replyIdentity(true);
}

// A null identity or one without an address gives no From line at all; commonHeaders still goes
// on.
QByteArray fromLine(const Identity *identity)
{
    if (!identity || identity->address().isEmpty())
        return QByteArray();
    return "From: " + encodeAddressList(identity->fromAddress(), QStringLiteral("utf-8")) + '\n';
}

// The recipients of an answer as the outbox's envelope header takes them,
// or empty when one of them could break out of that header: the sender's
// address comes from the message, where a decoded header can hold a line
// break, and the filter's own address list is typed by hand.
QString envelopeRecipients(const QString &to)
{
    if (to.contains(QLatin1Char('\r')) || to.contains(QLatin1Char('\n')) || to.contains(QChar(0)))
        return QString();
    // One unusable address rejects the whole list rather than sending to the others; blank entries
    // are just passed over.
    QStringList bare;
    for (const QString &address : extractAddresses(to)) {
        const QString trimmed = address.trimmed();
        if (trimmed.isEmpty())
            continue;
        // A blank cannot stand in an SMTP address either: the sender would
        // refuse the message later, after it had been counted as answered.
        if (!isEnvelopeAddress(trimmed) || trimmed.contains(QLatin1Char(' '))
            || trimmed.contains(QLatin1Char('\t')))
            return QString();
        bare.append(trimmed);
    }
    return bare.join(QStringLiteral(", "));
}

// Empty when the recipients are not usable: nothing is then sent.
QByteArray commonHeaders(const Identity *identity, const QString &to, const QByteArray &autoKind)
{
    const QString envelope = envelopeRecipients(to);
    if (envelope.isEmpty())
        return QByteArray();
    // These lines stop short of the blank line that closes a header, so build can add Subject and
    // threading lines before the body.
    QByteArray out = fromLine(identity);
    out += "To: " + encodeAddressList(to, QStringLiteral("utf-8")) + '\n';
    out += "Date: " + currentRfc822Date().toLatin1() + '\n';
    out += "Message-ID: "
            + generateMessageId(identity ? identity->address() : QString(), identity).toLatin1()
            + '\n';
    out += "Auto-Submitted: " + autoKind + '\n';
    out += "X-TOVREL-RCPT-TO: " + envelope.toUtf8() + '\n';
    return out;
}

AutomaticAnswers::TemplateText &installedTemplateText()
{
    static AutomaticAnswers::TemplateText text;
    return text;
}

QString templateText(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // A name from the filter must not reach outside the templates folder.
    QString path = QStringLiteral("Templates/") + safeAttachmentFileName(name);
    if (!configFilePath(path, false))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Ends the headers with its blank line, so it has to come after the last header.
QByteArray textBody(const QString &text)
{
    QByteArray body = text.toUtf8();
    if (!body.endsWith('\n'))
        body += '\n';
    return "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
           "Content-Transfer-Encoding: 8bit\n\n"
            + body;
}

// The prefix is compared with its blank and without regard to case: "RE: Lunch" stays, "Lunch"
// becomes "Re: Lunch".
QString replySubject(const QString &prefix, const QString &subject)
{
    return subject.startsWith(prefix, Qt::CaseInsensitive) ? subject : prefix + subject;
}

} // namespace

// A Return-Path that is present settles the matter, even when it yields no address; Sender and
// From are used only when the header is missing or blank.
QString AutomaticAnswers::answerAddress(const Message &message)
{
    const QString returnPath = message.header("Return-Path", true, true, false);
    if (!returnPath.trimmed().isEmpty())
        return extractAddress(returnPath).toLower();
    QString fallback = message.header("Return-Path", false, false, true).trimmed();
    if (!fallback.isEmpty())
        return QString(); // "<>": a bounce
    fallback = message.sender();
    if (fallback.trimmed().isEmpty())
        fallback = message.from();
    return extractAddress(fallback).toLower();
}

QString AutomaticAnswers::refusal(const Message &message)
{
    const QString autoSubmitted = headerWord(message.header("Auto-Submitted", true, true, false));
    if (!autoSubmitted.isEmpty() && autoSubmitted != QLatin1String("no"))
        return QStringLiteral("the message was sent automatically");
    const QString precedence = headerWord(message.header("Precedence", true, true, false));
    if (precedence == QLatin1String("bulk") || precedence == QLatin1String("list")
        || precedence == QLatin1String("junk"))
        return QStringLiteral("the message is bulk or list mail");
    if (!message.header("List-Id", false, false, true).trimmed().isEmpty())
        return QStringLiteral("the message came through a mailing list");
    const QString rawReturnPath = message.header("Return-Path", false, false, true).trimmed();
    // Empty angle brackets are text but hold no address, which tells a bounce from a message with
    // no Return-Path; that one goes on to Sender and From in answerAddress.
    if (!rawReturnPath.isEmpty() && extractAddress(rawReturnPath).trimmed().isEmpty())
        return QStringLiteral("the message has an empty return path");
    const QString address = answerAddress(message);
    if (address.isEmpty())
        return QStringLiteral("the message names no sender");
    // Mail from the user's own addresses is never answered: two filters of
    // one user would otherwise answer each other.
    if (Identity::findByAddress(address))
        return QStringLiteral("the message comes from the user's own address");
    return QString();
}

// Makes no check of its own for refusal or the daily limit; run has done both before calling.
QByteArray AutomaticAnswers::build(Kind kind, const Message &message, const QString &argument)
{
    const Identity *identity = answeringIdentity(message);
    const QString subject = message.subject();
    switch (kind) {
    case Reply: {
        const QString to = answerAddress(message);
        const AutomaticAnswers::TemplateText &expanded = installedTemplateText();
        // An installed function has the last word: if it gives an empty text, the template file is
        // not tried and no reply is built.
        const QString text = expanded ? expanded(argument, message) : templateText(argument);
        if (to.isEmpty() || text.isEmpty())
            return QByteArray();
        QByteArray out = commonHeaders(identity, to, "auto-replied");
        if (out.isEmpty())
            return out;
        out += "Subject: " + encodedHeaderText(replySubject(QStringLiteral("Re: "), subject)) + '\n';
        const QString id = message.messageId().trimmed();
        if (!id.isEmpty()) {
            out += "In-Reply-To: " + id.toLatin1() + '\n';
            // The answered message's id goes last, after the earlier ones. simplified() removes
            // the leading blank when there were none and turns line breaks into blanks, so the
            // header stays on one line.
            out += "References: "
                    + limitReferences(message.references() + QLatin1Char(' ') + id).simplified().toLatin1()
                    + '\n';
        }
        return out + textBody(text);
    }
    case Forward: {
        if (argument.trimmed().isEmpty())
            return QByteArray();
        QByteArray out = commonHeaders(identity, argument.trimmed(), "auto-forwarded");
        if (out.isEmpty())
            return out;
        out += "Subject: " + encodedHeaderText(replySubject(QStringLiteral("Fwd: "), subject)) + '\n';
        const QString text = QStringLiteral("-------- Forwarded message --------\n")
                + message.headerSummaryText() + QLatin1Char('\n')
                + message.textOfPart(0, true, true);
        return out + textBody(text);
    }
    case ForwardAttachment: {
        if (argument.trimmed().isEmpty())
            return QByteArray();
        QByteArray out = commonHeaders(identity, argument.trimmed(), "auto-forwarded");
        if (out.isEmpty())
            return out;
        out += "Subject: " + encodedHeaderText(replySubject(QStringLiteral("Fwd: "), subject)) + '\n';
        const QByteArray boundary = "=_forward_" + QByteArray::number(nextMessageIdTicks(), 36);
        // The quotes are required because the boundary contains an equals sign.
        out += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
        out += "--" + boundary + "\nContent-Type: message/rfc822\n"
               "Content-Disposition: attachment\n\n";
        QByteArray inner = message.rawData();
        // The closing boundary is recognised only at the start of a line.
        if (!inner.endsWith('\n'))
            inner += '\n';
        out += inner + "--" + boundary + "--\n";
        return out;
    }
    case Bounce: {
        // The original From, To, Subject and Message-ID stay in place, so commonHeaders, which
        // would add a second set, is not used and the recipients are checked here.
        const QString envelope = envelopeRecipients(argument.trimmed());
        if (envelope.isEmpty())
            return QByteArray();
        // A bounce sends the message itself on, with the resending noted in
        // Resent- headers in front of it (RFC 5322 section 3.6.6).
        QByteArray out;
        if (identity && !identity->address().isEmpty())
            out += "Resent-From: " + encodeAddressList(identity->fromAddress(), QStringLiteral("utf-8")) + '\n';
        out += "Resent-To: " + encodeAddressList(argument.trimmed(), QStringLiteral("utf-8")) + '\n';
        out += "Resent-Date: " + currentRfc822Date().toLatin1() + '\n';
        out += "Resent-Message-ID: "
                + generateMessageId(identity ? identity->address() : QString(), identity).toLatin1()
                + '\n';
        out += "Auto-Submitted: auto-forwarded\n";
        out += "X-TOVREL-RCPT-TO: " + envelope.toUtf8() + '\n';
        // The bounced message's own private headers would otherwise stand
        // beside this envelope and could name other recipients.
        QByteArray original = message.rawData();
        removePrivateHeaders(original);
        // No blank line goes in between: the new lines and the original's headers form one header
        // block.
        return out + original;
    }
    }
    return QByteArray();
}

bool AutomaticAnswers::run(Kind kind, const Message &message, const QString &argument)
{
    if (!refusal(message).isEmpty())
        return false;
    const QString sender = answerAddress(message);
    // A reply is recorded under the sender, the other kinds under the filter's address text, so a
    // changed address can get a message on the same day.
    const QString destination = kind == Reply ? sender : argument.trimmed().toLower();
    if (answeredToday(kind, sender, destination))
        return false;
    const QByteArray bytes = build(kind, message, argument);
    Group *outbox = Group::outbox();
    if (bytes.isEmpty() || !outbox)
        return false;
    Account *account = Account::sendAccountForIdentity(answeringIdentity(message));
    if (!account)
        account = Account::defaultSMTPAccount();
    Message outgoing(bytes, outbox, 0, account);
    outgoing.setAccount(account);
    outgoing.setRead(true);
    // A result of 0 means nothing was stored. Leaving before noteAnswered lets the next message
    // from this sender try again the same day.
    if (outbox->storeMessage(outgoing, 0) == 0)
        return false;
    noteAnswered(kind, sender, destination);
    return true;
}

bool AutomaticAnswers::answeredToday(Kind kind, const QString &sender, const QString &destination)
{
    loadAnswerRecord();
    return answerRecord().keys.contains(answerKey(kind, sender, destination));
}

void AutomaticAnswers::noteAnswered(Kind kind, const QString &sender, const QString &destination)
{
    // Loading first matters when midnight has passed since answeredToday: the key then goes into
    // the new day's record instead of yesterday's.
    loadAnswerRecord();
    AnswerRecord &record = answerRecord();
    record.keys.insert(answerKey(kind, sender, destination));
    const QString path = answerRecordPath();
    if (path.isEmpty())
        return;
    // The whole set is written each time. Its order is not fixed, which does no harm, since
    // loading gives a meaning only to the position of the first line.
    QByteArray data = record.day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
    for (const QString &key : std::as_const(record.keys))
        data += key.toUtf8() + '\n';
    // Losing the record only risks a second answer today; the run goes on.
    (void)writeFileAtomically(path, data);
}

// Changes only the clock; the next load sees a different day and reads the file again.
void AutomaticAnswers::setToday(const QDate &date)
{
    answerRecord().fakeToday = date;
}

void AutomaticAnswers::forgetRecord()
{
    answerRecord().loaded = false;
    answerRecord().keys.clear();
}

// Passing an empty function goes back to sending the text of the template file.
void AutomaticAnswers::setTemplateText(TemplateText text)
{
    installedTemplateText() = std::move(text);
}
