/*
 * Sorts compose modes into mail, news and reply sets, and uses the first two to decide which
 * header texts count. The mail and news sets share no mode, while the reply set draws from both.
 * analyseHeaders reads the record's texts as they stand, so it must run again after they change.
 */
#include "outgoing/OutgoingMessage.h"

#include "outgoing/OutgoingText.h"
#include "message/TransferEncodings.h"

bool OutgoingMessage::isMailMode(ComposeMode mode)
{
    switch (mode) {
    case ComposeMode::SendMail:
    case ComposeMode::SendMailUsingTemplate:
    case ComposeMode::RespondUsingTemplate:
    case ComposeMode::ReplyByMail:
    case ComposeMode::ReplyToAll:
    case ComposeMode::ForwardByMail:
    case ComposeMode::ForwardAsAttachment:
    case ComposeMode::ResendByMail:
    case ComposeMode::ResendToMailingList:
    case ComposeMode::SendMailTo:
    case ComposeMode::PostToMailingList:
    case ComposeMode::ReplyToListAuthor:
    case ComposeMode::ReplyToList:
    case ComposeMode::ReplyToListAndAuthor:
        return true;
    default:
        return false;
    }
}

// FollowupAndMail belongs here and not to the mail set; its mail copy depends on Cc, through
// isPostedAndMailed.
bool OutgoingMessage::isNewsMode(ComposeMode mode)
{
    switch (mode) {
    case ComposeMode::PostNews:
    case ComposeMode::Followup:
    case ComposeMode::FollowupAndMail:
    case ComposeMode::ResendByNews:
    case ComposeMode::Supersede:
        return true;
    default:
        return false;
    }
}

// RespondUsingTemplate is not counted as a reply, though it is a mail mode.
bool OutgoingMessage::isReplyMode(ComposeMode mode)
{
    switch (mode) {
    case ComposeMode::ReplyByMail:
    case ComposeMode::ReplyToAll:
    case ComposeMode::Followup:
    case ComposeMode::FollowupAndMail:
    case ComposeMode::ReplyToListAuthor:
    case ComposeMode::ReplyToList:
    case ComposeMode::ReplyToListAndAuthor:
        return true;
    default:
        return false;
    }
}

bool OutgoingMessage::isPostedAndMailed() const
{
    // Blanks alone, or a stray line break, are no address to mail.
    return isNewsMode() && !cc.trimmed().isEmpty();
}

void OutgoingMessage::analyseHeaders()
{
    QList<const QString *> texts{&fromText, &cc, &replyTo, &subject};
    if (isMailMode())
        texts << &to << &bcc;
    if (isNewsMode())
        texts << &followupTo << &newsgroups;
    // Reset on each run, so the flag drops again once the last text needing encoding is gone.
    headersNeedEncoding = false;
    for (const QString *text : texts) {
        if (needsEncoding(*text)) {
            headersNeedEncoding = true;
            break;
        }
    }

    // Only ever cleared here: archiving the user switched off stays off.
    if (!allowArchiving)
        return;
    // Empty fields leave empty entries: To "a@x", no Cc and Bcc "b@x" give "a@x, , b@x". Outside
    // the mail modes To and Bcc are left out, so text left in them has no say.
    const QString recipients
            = isMailMode() ? to + QStringLiteral(", ") + cc + QStringLiteral(", ") + bcc : cc;
    if (recipientsForbidArchiving(recipients, isNewsMode() ? newsgroups : QString()))
        allowArchiving = false;
}
