/*
 * Decides whether a message may go out, asking the user where it is doubtful. The sender is
 * checked first, then the rules for mail, for news and for both, and the first refusal ends the
 * run. A stop can't be overridden, a question lets the user go on, and a notice refuses until its
 * check box is ticked. Ticked boxes are kept as bits of one setting, which is read afresh before
 * each such box, so a tick counts at once for later checks that share the bit.
 */
#include "composer/PreSendChecks.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "outgoing/OutgoingMessage.h"
#include "message/AddressList.h"
#include "store/Group.h"
#include "widgets/MsgBox.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A header text as a list: blanks anywhere removed, split at commas, empty
// pieces dropped ("  , ," is no list at all).
QStringList listOf(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    return QString(text).remove(blanks).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool isSwitchedOff(int bit)
{
    // Each warning has its own bit: with 5 stored, the warnings of bits 1 and 4 are off and that
    // of bit 2 is still on.
    return (configInt(Cfg::DisabledWarnings) & bit) != 0;
}

void switchOff(int bit)
{
    // Adds the bit to those already stored, so warnings switched off earlier stay off.
    setConfigInt(Cfg::DisabledWarnings, configInt(Cfg::DisabledWarnings) | bit);
}

bool stop(const OutgoingMessage &message, const QString &text)
{
    // The result is always false, so a check can return this call directly.
    showInformation(text, message.parentWidget);
    return false;
}

// True when the user goes on. Ticking the check box switches the question
// off even when the answer is to go back and edit.
bool question(const OutgoingMessage &message, int bit, const QString &text,
              const QString &goOn)
{
    bool checked = false;
    const bool go = MsgBox::ask(message.parentWidget, text, goOn, PreSendChecks::tr("&Edit"),
                                PreSendChecks::tr("Don't ask me this again"), &checked, 1);
    if (checked)
        switchOff(bit);
    return go;
}

// A notice lets the posting go only once it is switched off.
bool notice(const OutgoingMessage &message, int bit, const QString &text)
{
    bool checked = false;
    MsgBox::ask(message.parentWidget, text, PreSendChecks::tr("&OK"),
                PreSendChecks::tr("Don't warn me about this again"), &checked);
    // Unticked, the posting is held back; ticked, this same posting goes on and later ones are not
    // held up for this reason.
    if (!checked)
        return false;
    switchOff(bit);
    return true;
}

QString send()
{
    return PreSendChecks::tr("&Send");
}

QString post()
{
    return PreSendChecks::tr("&Post");
}

} // namespace

bool PreSendChecks::checkMessage(const OutgoingMessage &message)
{
    if (!isValidAddress(message.fromText))
        return stop(message, tr("Your from header is invalid"));
    // The two modes are tested separately, so a message for which both hold must pass both sets of
    // rules.
    if (message.isMailMode() && !checkMail(message))
        return false;
    if (message.isNewsMode() && !checkNews(message))
        return false;
    return checkCommon(message);
}

bool PreSendChecks::checkMail(const OutgoingMessage &message)
{
    // The commas keep the last address of one field from running into the first of the next. Empty
    // fields do no harm: "joe", "" and "ann" join to "joe,,ann", which gives two entries.
    if (listOf(message.to + QLatin1Char(',') + message.cc + QLatin1Char(',') + message.bcc)
                .isEmpty())
        return stop(message, tr("You have not specified any recipients"));
    // The order of the conditions matters: question opens a box, so it comes last and is reached
    // only for a blank subject whose warning is still on.
    if (message.subject.trimmed().isEmpty() && !isSwitchedOff(NoSubject)
        && !question(message, NoSubject,
                     tr("You have not specified a subject for your message.\n"
                        "Do you want to send it anyway or continue editing?"),
                     send()))
        return false;
    // No check box here: the message stays held until MIME is turned on or the characters are
    // gone.
    if ((message.has8Bit || message.hasControlChar || message.headersNeedEncoding)
        && !message.useMime)
        return stop(message, tr("Your message contains characters that require MIME encoding"));

    // An attachment is content enough for mail.
    const bool empty = message.textLines + message.quotedLines == 0
            && message.attachments.isEmpty();
    // A user who agrees to send an empty message is not asked about an unmodified reply as well.
    // With the empty warning switched off, control falls through to that second question instead.
    if (empty && !isSwitchedOff(NoContent)) {
        if (!question(message, NoContent,
                      tr("Your message contains no content.\n"
                         "Do you want to send it anyway or continue editing?"),
                      send()))
            return false;
    } else if (message.isReplyMode() && !message.textModified && !isSwitchedOff(NotModified)
               && !question(message, NotModified,
                            tr("Your message has not been modified.\n"
                               "Do you want to send it anyway or continue editing?"),
                            send())) {
        return false;
    }
    // Stands apart from the chain above, so an untouched reply that holds only the quote can bring
    // up both questions.
    if (message.textLines == 0 && message.quotedLines > 0 && !isSwitchedOff(OnlyQuotedText)
        && !question(message, OnlyQuotedText,
                     tr("Your message contains only quoted text.\n"
                        "Do you want to send it anyway or continue editing?"),
                     send()))
        return false;
    return true;
}

bool PreSendChecks::checkNews(const OutgoingMessage &message)
{
    const QStringList names = listOf(message.newsgroups);
    if (names.isEmpty())
        return stop(message, tr("You have not specified any newsgroups"));

    bool subscribed = false;
    for (const QString &name : names) {
        // One group found is enough and ends the search; the question below comes only when none
        // of the names is found.
        if (Group::findOrCreate(name.trimmed(), Group::NewsgroupType, nullptr, false, false)) {
            subscribed = true;
            break;
        }
    }
    // This question has no bit and no check box, so it comes back with each such posting.
    if (!subscribed
        && !MsgBox::ask(message.parentWidget,
                        tr("You are not subscribed to any of the newsgroups to which you are "
                           "posting.\nDo you want to post your message anyway or continue "
                           "editing?"),
                        post(), tr("&Edit"), 1))
        return false;

    // Mail only asks about a blank subject, while news refuses it until the notice is switched
    // off. Both use the same bit, so switching it off in one place covers the other.
    if (message.subject.trimmed().isEmpty() && !isSwitchedOff(NoSubject)
        && !notice(message, NoSubject, tr("You have not specified a subject")))
        return false;
    // A control message's subject: servers would take the posting for one.
    if (message.subject.startsWith(QLatin1String("cmsg ")))
        return stop(message, tr("News subjects cannot start with 'cmsg '"));
    // The word is looked for in the whole newsgroups text, so one group with it in its name is
    // enough to skip the question.
    if (!message.attachments.isEmpty() && !message.newsgroups.contains(QLatin1String("binaries"))
        && !isSwitchedOff(BinariesToTextGroups)
        && !question(message, BinariesToTextGroups,
                     tr("You are attempting to post binaries to a non-binary newsgroup.\n"
                        "Do you want to post your message anyway or continue editing?"),
                     post()))
        return false;
    // Three groups pass without a question, four bring it up.
    if (names.size() > 3 && !isSwitchedOff(CrossPostToMany)
        && !question(message, CrossPostToMany,
                     tr("You are attempting to cross-post to a large number of newsgroups.\n"
                        "Do you want to post your message anyway or continue editing?"),
                     post()))
        return false;
    // Starts at two groups, so a posting to four without followups is asked about twice, here and
    // above. A followup text of blanks and commas counts as unset.
    if (names.size() > 1 && listOf(message.followupTo).isEmpty()
        && !isSwitchedOff(CrossPostWithoutFollowups)
        && !question(message, CrossPostWithoutFollowups,
                     tr("You are cross-posting your message but haven't set followups\n"
                        "to another newsgroup.\n\n"
                        "Do you want to post your message anyway or continue editing?"),
                     post()))
        return false;

    // Attachments do not make a posting's content.
    if (message.textLines + message.quotedLines == 0 && !isSwitchedOff(NoContent)) {
        // As in mail, the empty case and the unmodified case share one chain, so at most one of
        // the two boxes opens. Here both are notices, which hold the posting until ticked.
        if (!notice(message, NoContent,
                    tr("You are attempting to post a message with no content")))
            return false;
    } else if (message.isReplyMode() && !message.textModified && !isSwitchedOff(NotModified)
               && !notice(message, NotModified,
                          tr("You are attempting to post a message which has not been "
                             "modified"))) {
        return false;
    }
    if (message.textLines == 0 && message.quotedLines > 0 && !isSwitchedOff(OnlyQuotedText)
        && !notice(message, OnlyQuotedText, tr("You are attempting to post only quoted text")))
        return false;
    // Going on here settles only the newsgroup side; rich text without MIME is still stopped at
    // the end of checkCommon.
    if (message.richText && !isSwitchedOff(RichTextToNews)
        && !question(message, RichTextToNews,
                     tr("The majority of newsgroups probibit posting in rich text (HTML) "
                        "format.\nDo you want to send your message anyway or continue "
                        "editing?"),
                     send()))
        return false;
    return true;
}

bool PreSendChecks::checkCommon(const OutgoingMessage &message)
{
    // The checks from here on apply to mail and news alike and run only after the rules of the
    // mode have passed.
    if (message.hasTab && !isSwitchedOff(TabCharacters)
        && !question(message, TabCharacters,
                     tr("Your message contains tab characters which may appear\n"
                        "differently for other people than they look to you.\n\n"
                        "Do you want to send your message anyway or continue editing?"),
                     send()))
        return false;

    // Without MIME (and always in news) nothing protects a very long line
    // on its way; with MIME it goes quoted-printable and only the
    // netiquette question below remains.
    const bool news = message.isNewsMode();
    // At most one of the two line length questions is asked. Mail with MIME skips this branch and
    // may get the milder one below, and so does any message once this warning is switched off.
    // Rich text is left out of the milder question but not of this one.
    if (message.hasVeryLongLine && (news || !message.useMime) && !isSwitchedOff(LinesOver1024)) {
        const QString text = news
                ? tr("Your message contains long lines which breaches netiquette\n"
                     "and may be truncated during transmission.\n\n"
                     "Do you want to post your message anyway or continue editing?")
                : tr("Your message contains long lines which breaches netiquette\n"
                     "and may be truncated unless MIME encoding is used.\n\n"
                     "Do you want to send your message anyway or continue editing?");
        if (!question(message, LinesOver1024, text, news ? post() : send()))
            return false;
    } else if (message.hasLongLine && !message.richText && !isSwitchedOff(LinesOver80)
               && !question(message, LinesOver80,
                            tr("Your message breaches netiquette by containing lines longer\n"
                               "than 80 characters.\n\n"
                               "Do you want to send your message anyway or continue editing?"),
                            send())) {
        return false;
    }
    if (message.replyAboveQuote && !isSwitchedOff(ReplyAboveQuote)
        && !question(message, ReplyAboveQuote,
                     tr("Your message breaches netiquette by placing the reply above\n"
                        "the quoted text.\n\n"
                        "Do you want to send your message anyway or continue editing?"),
                     send()))
        return false;
    // Four lines are still accepted; the question starts at five.
    if (message.signatureLines > 4 && !isSwitchedOff(LongSignature)
        && !question(message, LongSignature,
                     tr("Your signature breaches netiquette by containing more than four "
                        "lines.\nDo you want to send your message anyway or continue editing?"),
                     send()))
        return false;
    // Comes last and has no check box, so no earlier answer or switched-off warning lets rich text
    // out without MIME.
    if (message.richText && !message.useMime)
        return stop(message, tr("Rich text (HTML) must be sent with MIME encoding"));
    return true;
}
