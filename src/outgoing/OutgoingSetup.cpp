/*
 * Fills in a new outgoing message from whatever it starts from: a mailto link, a selection of
 * folders, one folder or a stored message. setUp is the entry point; it takes the first of these
 * that applies and hands over to a helper, which writes addresses, subject and body into the
 * object's fields and may change mode. Helpers that come across a fitting identity return it.
 * setUpFinal runs last in each case, settles the identity and adds the From line and signature, so
 * it has to see the mode and body the helper left behind.
 */
#include "outgoing/OutgoingMessage.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "outgoing/OutgoingAttachment.h"
#include "message/Message.h"
#include "store/Group.h"
#include "outgoing/MailtoValue.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// The ranges are numeric values of ComposeMode, so a mode inserted or moved in that enum changes
// what is matched here. setUp uses the answer to keep a reply or forward without an article from
// being set up as a new posting to the folder.
bool isReplyOrForward(ComposeMode mode)
{
    const int value = int(mode);
    return (value >= 7 && value <= 12) || (value >= 19 && value <= 21);
}

// Asked twice: by setUp before the stored message is loaded, and by setUpFinal, through
// keepsStoredText, after the mode may have changed. The modes setUpReopened switches to must be
// listed as well, or a reopened message would get the identity's From line and another signature.
bool isReopening(ComposeMode mode)
{
    return modeIsOneOf(mode, {ComposeMode::SendMailUsingTemplate, ComposeMode::RespondUsingTemplate,
                          ComposeMode::ResendByMail, ComposeMode::ResendToMailingList,
                          ComposeMode::ResendByNews, ComposeMode::ResendStored,
                          ComposeMode::Supersede});
}

// The From line, Reply-To and signature of these come from the stored
// message as it is, never from the identity.
bool keepsStoredText(ComposeMode mode)
{
    return isReopening(mode);
}

void appendAddresses(QString &field, const QString &addresses)
{
    if (addresses.trimmed().isEmpty())
        return;
    if (!field.trimmed().isEmpty())
        field += QStringLiteral(", ");
    field += addresses.trimmed();
}

} // namespace

// For a prefix that begins with "Re", a whole run of reply markers at the front is dropped,
// counters included: "AW: Re[2]: Plan" becomes "Re: Plan". The colon is required, so "Report"
// keeps its first letters. With another prefix the markers stay: "Fw" gives "Fw: Re: Plan".
QString OutgoingMessage::prefixedSubject(const QString &prefix, const QString &subject)
{
    static const QRegularExpression earlier(
            QStringLiteral("^\\s*((re|aw|sv)\\s*(\\[\\d+\\])?\\s*:\\s*)+"),
            QRegularExpression::CaseInsensitiveOption);
    QString rest = subject;
    if (prefix.startsWith(QLatin1String("Re"), Qt::CaseInsensitive))
        rest.remove(earlier);
    return prefix + QStringLiteral(": ") + rest.trimmed();
}

void OutgoingMessage::setUp(const Message *source, const QString &mailto,
                            const QList<Group *> *selectedGroups, const QString &selectedText,
                            const QString &recipient)
{
    BusyCursor busy;
    if (selectedGroups)
        groups = *selectedGroups;

    // Stays null when the branch taken finds no identity; setUpFinal then works through its
    // fallbacks.
    Identity *found = nullptr;
    if (!mailto.isEmpty()) {
        // Only the addresses, the subject and the body are taken from a
        // link: whatever else it names (From, Reply-To, private sending
        // headers) could make the user send something other than what the
        // window shows.
        setUpFromMailto(mailto);
    } else if (!source && !sourceGroup && selectedGroups) {
        found = setUpForSelectedGroups(*selectedGroups);
    } else if (!source && sourceGroup && sourceArticle == 0 && !isReplyOrForward(mode)) {
        setUpForGroup();
    } else if (source || sourceArticle != 0) {
        // Both answers are taken before a helper runs, because setUpReply may change mode.
        const bool reply = isReplyMode();
        const bool forward =
                mode == ComposeMode::ForwardByMail || mode == ComposeMode::ForwardAsAttachment;
        if (reply || forward || isReopening(mode)) {
            // Always the stored bytes: a window made to send at once must
            // forward an encrypted message as it is, whatever a viewer
            // already decrypted in the message it was given.
            Message loaded;
            // A message handed in wins over the folder's article. Either way loaded is a fresh
            // object, so parsing it leaves the caller's message as it was.
            if (source)
                loaded = Message(source->rawData(), source->group(), source->articleNumber());
            else if (sourceGroup)
                loaded = Message(sourceGroup->messageData(sourceArticle, false), sourceGroup,
                                 sourceArticle);
            if (reply)
                found = setUpReply(loaded, selectedText);
            else if (forward)
                found = setUpForward(loaded, selectedText);
            else
                found = setUpReopened(loaded);
        }
    }
    setUpFinal(found, recipient);
}

void OutgoingMessage::setUpFromMailto(const QString &mailto)
{
    QString text = mailto.trimmed();
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        text = text.mid(7);
    const qsizetype question = text.indexOf(QLatin1Char('?'));
    const QString fields = question < 0 ? QString() : text.mid(question + 1);
    to.clear();
    appendAddresses(to, URL::decodeMailtoValue(question < 0 ? text : text.left(question)));
    // The text is cut at "&" and "=" before anything is decoded, so an encoded "&" in a value
    // cannot start another field: "subject=A%26B" is one field. Repeated address fields add up,
    // while a later subject or body replaces the earlier one.
    for (const QString &field : fields.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        const QString name
                = URL::decodeMailtoValue(equals < 0 ? field : field.left(equals)).toLower();
        // "+" is a blank only in HTML forms; in a mailto URL it is itself.
        const QString value
                = equals < 0 ? QString() : URL::decodeMailtoValue(field.mid(equals + 1));
        if (name == QLatin1String("to"))
            appendAddresses(to, value);
        else if (name == QLatin1String("cc"))
            appendAddresses(cc, value);
        else if (name == QLatin1String("bcc"))
            appendAddresses(bcc, value);
        else if (name == QLatin1String("subject"))
            subject = QString(value).replace(QRegularExpression(QStringLiteral("[\\r\\n]+")),
                                             QStringLiteral(" "));
        else if (name == QLatin1String("body"))
            bodyText = QString(value).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    // ResendStored is otherwise settled by setUpReopened from the stored message, which a link
    // bypasses, so mail is chosen here.
    if (mode == ComposeMode::ResendStored)
        mode = ComposeMode::ResendByMail;
}

Identity *OutgoingMessage::setUpForSelectedGroups(const QList<Group *> &selected)
{
    QList<Identity *> candidates;
    QStringList listAddresses;
    QStringList newsgroupNames;
    for (Group *group : selected) {
        if (!group)
            continue;
        if (Identity *own = group->identity())
            candidates << own;
        const int type = group->effectiveType(false);
        if (type == Group::MailingListType) {
            if (const MailingList *list = MailingList::findByGroup(group)) {
                if (!list->address().isEmpty())
                    listAddresses << list->address();
                // Prefixes add up over the selected lists: two lists with "[a]" and "[b]" start
                // the subject with "[a] [b] ".
                if (!list->subjectPrefix().isEmpty() && list->hasFlag(MailingList::AddPrefix))
                    subject += list->subjectPrefix() + QLatin1Char(' ');
            }
        } else if (type == Group::NewsgroupType) {
            newsgroupNames << group->displayName(false, false);
        }
    }

    // The identity most of the folders ask for; the earliest of equals.
    Identity *chosen = nullptr;
    qsizetype best = 0;
    // candidates holds one entry per folder, duplicates included, so the count is the number of
    // votes. The strict comparison keeps the earlier on a tie: for A, B, B, A both have two and A
    // stays.
    for (Identity *candidate : std::as_const(candidates)) {
        const qsizetype count = candidates.count(candidate);
        if (count > best) {
            best = count;
            chosen = candidate;
        }
    }
    // With newsgroups selected, the lists are only copied in Cc. With lists alone the posting
    // becomes mail, so To is filled and the mode has to follow.
    if (mode == ComposeMode::PostNews) {
        if (!newsgroupNames.isEmpty()) {
            newsgroups = newsgroupNames.join(QStringLiteral(", "));
            cc = listAddresses.join(QStringLiteral(", "));
        } else if (!listAddresses.isEmpty()) {
            to = listAddresses.join(QStringLiteral(", "));
            mode = ComposeMode::PostToMailingList;
        }
    }
    return chosen;
}

// Relies on setUp having checked that sourceGroup is set. A posting in a list folder becomes mail
// to the list, and the newsgroup test at the end sees the mode after that switch.
void OutgoingMessage::setUpForGroup()
{
    if (sourceGroup->isMailingList(false)) {
        const MailingList *list = MailingList::findByGroup(sourceGroup);
        if (list && mode == ComposeMode::PostNews) {
            mode = ComposeMode::PostToMailingList;
            to = list->address();
            if (!list->subjectPrefix().isEmpty() && list->hasFlag(MailingList::AddPrefix))
                subject += list->subjectPrefix() + QLatin1Char(' ');
        }
    }
    if (sourceGroup->type() == Group::NewsgroupType && isNewsMode())
        newsgroups = sourceGroup->displayName(false, false);
}

void OutgoingMessage::addSetUpAttachment(const QString &name, const QString &mimeType,
                                         const QByteArray &data)
{
    // attachments holds a bare pointer; the shared pointer in setUpAttachments keeps the object
    // alive. Removing an entry there alone could leave the bare pointer dangling, and get() has to
    // come before the move.
    auto attachment = std::make_shared<const OutgoingAttachment>(name, mimeType, QString(), data);
    attachments.append(attachment.get());
    setUpAttachments.append(std::move(attachment));
}

void OutgoingMessage::setUpFinal(Identity *found, const QString &recipient)
{
    // Replaces whatever To a helper or link has set, rather than adding to it.
    if (!recipient.isEmpty()
        && modeIsOneOf(mode, {ComposeMode::SendMail, ComposeMode::ForwardByMail,
                          ComposeMode::ForwardAsAttachment}))
        to = recipient;

    // Each step runs only if the ones before found nothing: the helper's identity, the folder's,
    // that of the account the article belongs to, the window's own, then the primary one.
    if (!found && sourceGroup)
        found = sourceGroup->identity();
    if (!found && sourceGroup && sourceArticle != 0) {
        if (const Account *account = sourceGroup->accountOfMessage(sourceArticle))
            found = Identity::find(account->identityId());
    }
    // A window that was given its identity keeps it when nothing above
    // decides.
    if (!found)
        found = identity;
    if (!found)
        found = Identity::primary();
    identity = found;
    // Without an identity there is nothing to take a From line or signature from, so the fields
    // stay as the helper left them.
    if (!identity)
        return;

    fileForIdentity(identity);
    if (keepsStoredText(mode)) {
        // A stored message without a From line (a template written without
        // one, say) goes as the identity: no From at all could not be sent.
        // A template being edited keeps what it has.
        if (fromText.trimmed().isEmpty() && !editingTemplate)
            fromText = identity->fromAddress();
        return;
    }
    fromText = identity->fromAddress();
    replyTo = identity->replyTo();
    // Starts as the identity's setting; chooseSignature gets its address and can change it before
    // signatureBlock uses it.
    bool appendTagline = identity->appendsTagline();
    const QString signature = chooseSignature(identity, sourceGroup,
                                              groups.isEmpty() ? nullptr : &groups,
                                              &appendTagline);
    if (!signature.isEmpty())
        bodyText += QLatin1Char('\n');
    bodyText += signatureBlock(identity, signature, appendTagline);
}
