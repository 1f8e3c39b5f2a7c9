// The set-up of the windows that start from a stored message: replies and
// followups, forwards, and messages opened again (resends, drafts,
// templates, supersedes).

#include "outgoing/OutgoingMessage.h"

#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "outgoing/OutgoingAttachment.h"
#include "outgoing/OutgoingText.h"
#include "message/AddressList.h"
#include "message/Charsets.h"
#include "message/Message.h"
#include "message/MessageId.h"
#include "store/Group.h"

#include <QStringList>

namespace {

// Trimming makes a header of blanks count as empty, which the isEmpty tests and firstNonEmpty
// calls below depend on.
QString headerValue(const Message &message, const char *name)
{
    return message.header(QLatin1String(name), false, true, true).trimmed();
}

// The order of the arguments is the order of preference. Nothing is trimmed here, so a text of
// blanks would win over a real address after it.
QString firstNonEmpty(std::initializer_list<QString> texts)
{
    for (const QString &text : texts) {
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// Own-free To, then own-free CC, joined with ", " when both hold addresses.
QString othersOfToAndCc(const Message &source)
{
    const QString to = Identity::removeOwnAddresses(source.to());
    const QString cc = Identity::removeOwnAddresses(source.cc());
    if (!to.isEmpty() && !cc.isEmpty())
        return to + QStringLiteral(", ") + cc;
    // At most one of the two holds anything at this point, so no separator is needed.
    return to + cc;
}

// The author's answer address in a list: a Reply-To that only names the
// list itself sends the "private" reply back to the list, so the From
// address is taken then.
QString authorAddress(const Message &source, const QString &listAddress)
{
    const QString mailReplyTo = headerValue(source, "Mail-Reply-To");
    if (!mailReplyTo.isEmpty())
        return mailReplyTo;
    const QString replyTo = source.replyTo().trimmed();
    if (!replyTo.isEmpty() && extractAddress(replyTo) != listAddress)
        return replyTo;
    return source.from().trimmed();
}

// Finds which of the user's identities the message was addressed to, with To going before CC. Null
// when neither names one; setUpFinal then looks elsewhere.
Identity *identityOfRecipients(const Message &source)
{
    Identity *found = Identity::findInAddressList(source.to());
    return found ? found : Identity::findInAddressList(source.cc());
}

// Header names a reopened message never carries over: those the composer
// writes itself, the private sending headers, and those that describe how
// the stored copy travelled or was signed on its way (a second Received,
// DKIM or ARC set would be false for the new message).
bool isDroppedOnReopen(QByteArrayView name)
{
    // Several of these are read into fields by setUpReopened, so a header added to one place
    // usually concerns the other: carried over here as well, it would reach the new message twice.
    static const char *const names[] = {
            "User-Agent", "Content-Type", "Content-Transfer-Encoding", "Content-Disposition",
            "Message-ID", "Date", "Lines", "Mail-Followup-To", "To", "CC", "BCC", "From",
            "Reply-To", "Followup-To", "Newsgroups", "Archive", "X-No-Archive", "Subject",
            "MIME-Version", "Posted-And-Mailed", "X-TOVREL-SIGN", "X-TOVREL-ENCRYPT",
            "X-TOVREL-RCPT-TO", "X-TOVREL-MAIL-FROM", "References", "In-Reply-To", "Supersedes",
            "Distribution", "X-Organization", "Organization", "Disposition-Notification-To",
            "Return-Receipt-To", "Importance", "Path", "NNTP-Posting-Host", "Received",
            "Sender", "Return-Path", "Delivered-To", "DKIM-Signature", "Xref"};
    for (const char *dropped : names) {
        if (name.compare(dropped, Qt::CaseInsensitive) == 0)
            return true;
    }
    // Names in these two families are matched by their beginning, in any case: "resent-date" and
    // "ARC-Seal" are dropped. Something must follow the hyphen, and the length test also keeps
    // first() within the name.
    for (const char *prefix : {"Resent-", "ARC-"}) {
        const qsizetype length = qsizetype(qstrlen(prefix));
        if (name.size() > length && name.first(length).compare(prefix, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The header lines of block that survive a reopening, continuation lines
// kept with their header, each line ending in LF. A line that is neither a
// header nor a continuation is dropped with its continuations: carried over
// it would end the new header block early.
QByteArray headersKeptOnReopen(const QByteArray &block)
{
    QByteArray kept;
    // Remembers the fate of the last header line so its continuations share it. Starting at false
    // drops a continuation that has no header before it. "X-A: 1", a folded "2", "To: b", a folded
    // "c" and "X-B: 3" leave X-A with its "2", and X-B.
    bool keeping = false;
    for (const QByteArray &line : block.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (keeping)
                kept += line + '\n';
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = colon > 0 ? QByteArrayView(line).first(colon).trimmed()
                                              : QByteArrayView();
        // A blank inside the name marks a line that merely contains a colon, such as a mailbox
        // separator "From ann Mon Jan 1 10:20:30", whose part before the first colon is no header
        // name.
        keeping = !name.isEmpty() && !name.contains(' ') && !isDroppedOnReopen(name);
        if (keeping)
            kept += line + '\n';
    }
    return kept;
}

} // namespace

// Settles the mode first, since the attribution, the recipients and the threading fields all
// depend on it, then builds the quoted body, the addresses and the subject. Returns the identity
// the message was addressed to, or null. The signature is added below the quoted text later, by
// setUpFinal.
Identity *OutgoingMessage::setUpReply(Message &loaded, const QString &selectedText)
{
    loaded.parse(true, !sendNow);
    Identity *found = identityOfRecipients(loaded);

    const MailingList *list = nullptr;
    const bool listFolder = sourceGroup && sourceGroup->isMailingList(false);
    if (listFolder) {
        list = MailingList::findByGroup(sourceGroup);
        // In a known list's folder the general reply modes turn into their list counterparts,
        // which also keeps them out of the newsgroup rules below. If no list is found for the
        // folder, the mode stays as it was.
        if (list) {
            if (mode == ComposeMode::Followup)
                mode = ComposeMode::ReplyToList;
            else if (mode == ComposeMode::ReplyByMail)
                mode = ComposeMode::ReplyToListAuthor;
            else if (mode == ComposeMode::FollowupAndMail)
                mode = ComposeMode::ReplyToListAndAuthor;
        }
    } else if (!loaded.isNews()
               && (mode == ComposeMode::Followup || mode == ComposeMode::FollowupAndMail)) {
        // A followup needs newsgroups to go to; a mail message has none, so its whole audience is
        // answered by mail.
        mode = ComposeMode::ReplyToAll;
    }
    const QString mailCopiesTo = loaded.mailCopiesTo().trimmed().toLower();
    // The order matters: "poster" in Followup-To turns a followup into private mail, and the
    // Mail-Copies-To tests after it then no longer match. Those add a mail copy for "always" or
    // "poster" and take it away for "never" or "nobody"; any other value, an address for instance,
    // changes nothing.
    if (mode == ComposeMode::Followup
        && loaded.followupTo().trimmed().toLower() == QLatin1String("poster"))
        mode = ComposeMode::ReplyByMail;
    if (mode == ComposeMode::Followup
        && (mailCopiesTo == QLatin1String("always") || mailCopiesTo == QLatin1String("poster")))
        mode = ComposeMode::FollowupAndMail;
    if (mode == ComposeMode::FollowupAndMail
        && (mailCopiesTo == QLatin1String("never") || mailCopiesTo == QLatin1String("nobody")))
        mode = ComposeMode::Followup;

    QString attribution = loaded.attributionText(mode == ComposeMode::ReplyByMail
                                                 || mode == ComposeMode::ReplyToListAuthor);
    if (!attribution.isEmpty())
        attribution += QStringLiteral("\n\n");
    int part = 0;
    QString text = loaded.displayText(part, true, true);
    charsetMib = ::charsetMib(loaded.partCharset(part));
    // A selection replaces only the quoted text; the charset still comes from the message itself.
    if (!selectedText.isEmpty())
        text = selectedText;
    bodyText = attribution + quoteText(text, wrapColumn);

    const QString from = loaded.from().trimmed();
    const QString sourceReplyTo = loaded.replyTo().trimmed();
    const QString mailReplyTo = headerValue(loaded, "Mail-Reply-To");
    const QString mailFollowupTo = headerValue(loaded, "Mail-Followup-To");
    const QString listAddress = mailingListAddress(list);
    const QString messageId = loaded.messageId().trimmed();
    const QString poster = firstNonEmpty({mailReplyTo, sourceReplyTo, from});
    switch (mode) {
    case ComposeMode::ReplyByMail:
        inReplyTo = messageId;
        to = poster;
        break;
    case ComposeMode::ReplyToAll:
        inReplyTo = messageId;
        // Mail-Followup-To, if it names anyone but the user, decides alone. Otherwise a mail from
        // ann to the user and bob, with carl in CC, is answered to ann with "bob, carl" in Cc.
        to = Identity::removeOwnAddresses(mailFollowupTo);
        if (to.isEmpty()) {
            to = Identity::removeOwnAddresses(sourceReplyTo.isEmpty() ? from : sourceReplyTo);
            cc = othersOfToAndCc(loaded);
        }
        break;
    case ComposeMode::Followup:
    case ComposeMode::FollowupAndMail: {
        to = poster;
        // send mails a posting to its Cc addresses only, so the author has to be named here to get
        // the copy.
        if (mode == ComposeMode::FollowupAndMail)
            cc = firstNonEmpty({sourceReplyTo, from});
        // Followup-To names where the author wants the discussion to go on, so it takes the place
        // of the original newsgroups.
        newsgroups = firstNonEmpty({loaded.followupTo().trimmed(), loaded.newsgroups().trimmed()});
        distribution = loaded.header(QLatin1String("Distribution"), true, true, true).trimmed();
        // "world" sets no limit on distribution, so leaving the header out means the same.
        if (distribution.toLower() == QLatin1String("world"))
            distribution.clear();
        break;
    }
    case ComposeMode::ReplyToListAuthor:
        inReplyTo = messageId;
        to = authorAddress(loaded, listAddress);
        break;
    case ComposeMode::ReplyToList:
        inReplyTo = messageId;
        // The sender's Mail-Followup-To goes before the list's address here. With neither, the
        // reply falls back to the author, and the other recipients go to Cc.
        to = firstNonEmpty({mailFollowupTo, listAddress});
        if (to.isEmpty()) {
            to = firstNonEmpty({sourceReplyTo, from});
            cc = othersOfToAndCc(loaded);
        }
        break;
    case ComposeMode::ReplyToListAndAuthor:
        inReplyTo = messageId;
        if (!listAddress.isEmpty() || !mailFollowupTo.isEmpty()) {
            to = firstNonEmpty({listAddress, mailFollowupTo});
            cc = authorAddress(loaded, listAddress);
        } else {
            to = firstNonEmpty({sourceReplyTo, from});
            cc = othersOfToAndCc(loaded);
        }
        break;
    default:
        break;
    }
    // To has to be final before Cc is reduced by it, or an address could stay in both.
    to = subtractAddressList(to, QString());
    // A posting goes to the newsgroups, not to To: the poster named there
    // (kept for a switch to mail) must still get the mail copy in CC.
    cc = subtractAddressList(cc, isNewsMode() ? QString() : to);
    // The answered message's own ID goes last, because References runs from the oldest ancestor to
    // the direct parent.
    references = limitReferences(loaded.references() + QLatin1Char(' ') + messageId);

    QString rest = loaded.subject().trimmed();
    // One marker is taken off and one put back, so "re: Plan" becomes "Re: Plan" and the markers
    // do not pile up with each answer.
    if (rest.startsWith(QLatin1String("re:"), Qt::CaseInsensitive))
        rest = rest.mid(3);
    subject = QStringLiteral("Re: ") + rest.trimmed();
    // The list's prefix goes in front of the marker: "Re: Plan" becomes "[dev] Re: Plan". "Re:
    // [dev] Plan" already contains it and stays.
    if (list && !list->subjectPrefix().isEmpty() && list->hasFlag(MailingList::AddPrefix)
        && !subject.contains(list->subjectPrefix()))
        subject = list->subjectPrefix() + QLatin1Char(' ') + subject;

    // send files its copy in fileInGroup. Newsgroups and list folders are left out, as their
    // messages come from the server or the list.
    if (sourceGroup && configBool(Cfg::FileInSameFolder) && !sourceGroup->isNewsgroup()
        && !listFolder)
        fileInGroup = sourceGroup;
    return found;
}

// Forwards either the whole message as one attachment, leaving the body empty, or its text between
// two marker lines with the other parts attached one by one. To is left alone here; setUpFinal
// fills it from the recipient it is given.
Identity *OutgoingMessage::setUpForward(Message &loaded, const QString &selectedText)
{
    loaded.parse(true, !sendNow);
    Identity *found = identityOfRecipients(loaded);

    if (mode == ComposeMode::ForwardAsAttachment) {
        QString name = loaded.subject().trimmed();
        if (name.isEmpty())
            name = tr("Untitled");
        // The subject is cut before the extension is added, so a long one cannot lose it: the name
        // has at most 84 characters.
        name = name.left(80) + (loaded.isNews() ? QStringLiteral(".nws") : QStringLiteral(".eml"));
        QByteArray bytes = loaded.rawData();
        // Counts on the stored message having bare LF line ends; the attached one gets CRLF, the
        // line end of mail in transit.
        bytes.replace("\n", "\r\n");
        addSetUpAttachment(name, QStringLiteral("message/rfc822"), bytes);
    } else {
        QString block;
        const QString date = firstNonEmpty({loaded.date().trimmed(),
                                            headerValue(loaded, "Resent-Date")});
        const std::pair<const char *, QString> lines[] = {
                {"Date: ", date},
                {"From: ", loaded.from().trimmed()},
                {"To: ", loaded.to().trimmed()},
                {"Newsgroups: ", loaded.newsgroups().trimmed()},
                {"Cc: ", loaded.cc().trimmed()},
                {"Subject: ", loaded.subject().trimmed()}};
        // Headers the message lacks get no line, so a mail shows no empty "Newsgroups: ".
        for (const auto &[label, value] : lines) {
            if (!value.isEmpty())
                block += QLatin1String(label) + value + QLatin1Char('\n');
        }
        int part = 0;
        QString text = loaded.displayText(part, true, true);
        charsetMib = ::charsetMib(loaded.partCharset(part));
        // Only the text is narrowed to the selection; the header lines and the attachments still
        // go in full.
        if (!selectedText.isEmpty())
            text = selectedText;
        bodyText = tr("----- Begin forwarded message -----\n") + block + QLatin1Char('\n') + text
                + QLatin1Char('\n') + tr("------ End forwarded message ------\n");

        // A first part of text is taken to be in the body already, so attaching starts at 2. If
        // part 1 is an image, it starts at 1 and the image goes too. Parts are numbered from 1,
        // hence the "<=" in the loop.
        const int first =
                loaded.partContentType(1, true).startsWith(QLatin1String("text/"), Qt::CaseInsensitive)
                ? 2
                : 1;
        // A part without data (an empty or external body) is left out; the
        // parts after it still go.
        for (int n = first; n <= loaded.partCount(); ++n) {
            const QByteArray data = loaded.partData(n);
            if (data.isEmpty())
                continue;
            addSetUpAttachment(loaded.partName(n), loaded.partContentType(n, false), data);
        }
    }

    QString rest = loaded.subject().trimmed();
    if (rest.startsWith(QLatin1String("fw:"), Qt::CaseInsensitive))
        rest = rest.mid(3);
    // Takes off the other common forward marker too, so "Fw: Plan (fwd)" becomes "Fw: Plan" rather
    // than carrying both.
    if (rest.endsWith(QLatin1String("(fwd)"), Qt::CaseInsensitive))
        rest.chop(5);
    subject = QStringLiteral("Fw: ") + rest.trimmed();
    return found;
}

// Restores a stored message into the window's fields for editing or sending again. Unlike a reply
// or forward it quotes nothing, and setUpFinal adds no signature. Returns the identity loaded
// names for a reply, or null.
Identity *OutgoingMessage::setUpReopened(Message &loaded)
{
    // Must come first: the draft test and the mail and news branches below need the settled mode.
    if (mode == ComposeMode::ResendStored)
        mode = loaded.isNews() ? ComposeMode::ResendByNews : ComposeMode::ResendByMail;
    if (sourceGroup && sourceGroup->isDrafts()
        && modeIsOneOf(mode, {ComposeMode::SendMailUsingTemplate, ComposeMode::RespondUsingTemplate,
                          ComposeMode::ResendByMail, ComposeMode::ResendToMailingList,
                          ComposeMode::ResendByNews, ComposeMode::Supersede})) {
        // send deletes draftArticle from the drafts once the new message is stored, so the draft
        // does not outlive its sent version.
        keepDraft = true;
        draftArticle = sourceArticle;
    }
    // Read by replaceQueuedOriginal, which removes the queued original after the edited message is
    // in the outbox.
    if (sourceGroup && sourceGroup->isOutbox())
        replacedOutboxArticle = sourceArticle;
    loaded.parse(true, !sendNow);
    Identity *found = loaded.replyIdentity(true);

    const QString signChoice = headerValue(loaded, "X-TOVREL-SIGN");
    const QString encryptChoice = headerValue(loaded, "X-TOVREL-ENCRYPT");
    // The header's presence records that the user chose, whatever the choice: "no" gives
    // signSetByUser true and sign false, a missing header gives false for both. The headers
    // themselves are not carried over, so the choice survives only in these fields.
    signSetByUser = !signChoice.isEmpty();
    encryptSetByUser = !encryptChoice.isEmpty();
    sign = signChoice.toLower() == QLatin1String("yes");
    encrypt = encryptChoice.toLower() == QLatin1String("yes");

    extraHeaders = headersKeptOnReopen(loaded.headerBytes());

    // To and Bcc are restored for mail alone, newsgroups and Followup-To for news alone; Cc,
    // Reply-To and References below serve both.
    if (isMailMode()) {
        to = loaded.to().trimmed();
        bcc = loaded.bcc().trimmed();
        inReplyTo = loaded.inReplyTo().trimmed();
    } else if (isNewsMode()) {
        newsgroups = loaded.newsgroups().trimmed();
        followupTo = loaded.followupTo().trimmed();
        // The new article names the old one's ID as the one it replaces.
        if (mode == ComposeMode::Supersede)
            supersedes = loaded.messageId().trimmed();
    }
    fromText = loaded.from().trimmed();
    // The stored subject as written: a list folder's stripping of reply
    // markers is for showing, not for sending again.
    subject = headerValue(loaded, "Subject");
    cc = loaded.cc().trimmed();
    replyTo = loaded.replyTo().trimmed();
    references = loaded.references().trimmed();
    // Has to wait until To, Cc and Bcc are filled, since a list in any of them makes this a mail
    // to a list.
    if (mode == ComposeMode::ResendByMail
        && MailingList::findInAddressList(to + QLatin1Char(',') + cc + QLatin1Char(',') + bcc))
        mode = ComposeMode::ResendToMailingList;

    // Zero or less means no part can be shown: the body is then empty, the charset 0 and nothing
    // counts as HTML.
    const int display = loaded.displayPart(false);
    bodyText = display > 0 ? loaded.textOfPart(display, false, false) : QString();
    sourceIsHtml = display > 0 && loaded.partIsHtml(display);
    charsetMib = display > 0 ? ::charsetMib(loaded.partCharset(display)) : 0;
    // The displayed part is already the body, so attaching it would send it twice. With four parts
    // and part 2 displayed, parts 3 and 4 are attached, unless they hold no data.
    for (int n = 2; n <= loaded.partCount(); ++n) {
        if (n == display)
            continue;
        const QByteArray data = loaded.partData(n);
        if (!data.isEmpty())
            addSetUpAttachment(loaded.partName(n), loaded.partContentType(n, false), data);
    }
    return found;
}
