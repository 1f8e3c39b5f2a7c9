#include "outgoing/OutgoingMessage.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "contacts/Contact.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "outgoing/OutboxEntry.h"
#include "outgoing/OutgoingText.h"
#include "filters/Filters.h"
#include "filters/JunkAddress.h"
#include "message/AddressList.h"
#include "message/Message.h"
#include "message/PrivateHeaders.h"
#include "message/TextRendering.h"
#include "store/BinRecord.h"
#include "store/Group.h"
#include "store/OutboxSending.h"

#include <QCoreApplication>
#include <QDateTime>

#include <ctime>
#include <limits>
#include <optional>

namespace {

// The bare addresses of an address list as typed, parsed element by
// element: a comma inside a quoted display name (or inside an encoded word
// once decoded) never splits an address. Line breaks count as blanks, as
// in the header written from the same text.
QStringList bareAddresses(const QString &list)
{
    QString text = list;
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    }
    QStringList addresses;
    for (const QString &element : splitAddressList(text)) {
        const QString bare = extractAddress(element).trimmed();
        if (!bare.isEmpty())
            addresses.append(bare);
    }
    return addresses;
}

// The bytes of whole from offset on, sharing its memory instead of copying
// it: the block lives while either array holds it, and writing to either
// detaches it as for any shared array. whole's terminating NUL ends the
// tail too.
QByteArray sharedTail(const QByteArray &whole, qsizetype offset)
{
    QByteArray holder = whole;
    QByteArray::DataPointer tail = holder.data_ptr();
    tail.setBegin(tail.data() + offset);
    tail.size -= offset;
    return QByteArray(tail);
}

// One message ready for the outbox, built before anything is stored.
struct QueuedPiece
{
    QByteArray bytes;
    Account *account = nullptr;
};

} // namespace

bool OutgoingMessage::queueMessage(const QByteArray &bytes, Group *outbox, Account *account,
                                   QPair<Group *, int> *stored)
{
    if (stored)
        *stored = {nullptr, 0};
    if (!outbox || bytes.isEmpty())
        return false;
    Message message(bytes, outbox, 0, account);
    message.setAccount(account);
    message.setRead(configBool(Cfg::MarkReadOnSend));
    // The copy for the records was filed by the send itself.
    message.setNoSentCopy(true);
    const bool news = account && account->isNews();
    Group *target = outbox;
    if (!applyFilters(message, target, true, !news, news))
        return false;
    if (!target)
        return true; // a filter disposed of it
    const int article = target->storeMessage(message, 0);
    if (article <= 0)
        return false;
    if (stored)
        *stored = {target, article};
    return true;
}

bool OutgoingMessage::send()
{
    // A window that sends at once asks nothing: its failures go to the
    // queued warnings and the log.
    const bool quiet = sendNow;
    std::optional<UnattendedScope> unattended;
    if (quiet)
        unattended.emplace();
    const bool wasBusy = busy;
    busy = true;
    struct Restore
    {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restoreBusy{busy, wasBusy};

    // Every build of this send shares the Message-ID's inputs.
    messageTime = QDateTime::currentSecsSinceEpoch();
    messageTicks = quint64(std::clock());
    messageSequence = 0;

    const QString text = bodyText;
    analyseHeaders();
    analyseText(richText ? hardWrap(htmlToPlainText(text), 76) : text);

    Group *outbox = Group::outbox();
    if (!outbox) {
        showWarning(tr("Unable to locate outbox"), parentWidget);
        return false;
    }
    const QString fromAddress = extractAddress(fromText).trimmed();
    Identity *sender = fromAddress.isEmpty() ? nullptr : Identity::findByAddress(fromAddress);

    const bool mailing = isMailMode() || isPostedAndMailed();
    Account *mailAccount = nullptr;
    if (mailing) {
        mailAccount = Account::sendAccountForIdentity(sender);
        if (!mailAccount) {
            showWarning(tr("There is no suitable mail account set up for sending this message"),
                        parentWidget);
            if (!sendNow)
                return false;
        }
    }
    Account *newsAccount = nullptr;
    if (isNewsMode()) {
        newsAccount = Account::newsAccountForGroups(newsgroups, sender,
                                                    configBool(Cfg::RequireAllNewsgroups));
        if (!newsAccount) {
            showWarning(tr("There is no suitable news account set up for sending this message"),
                        parentWidget);
            if (!sendNow)
                return false;
        }
    }

    // Everything is built before anything is stored: a build abandoned
    // half-way (the charset question, an attachment, GnuPG) leaves nothing
    // behind for a second Send to file or send again.
    // Plain mail that is neither signed nor encrypted goes out as it is
    // filed: the pieces take the filed copy's bytes instead of building
    // the whole message (attachments and all) once more for each.
    const bool sentAsFiled = isMailMode() && !sign && !encrypt && !richText;
    // A limit below 1 is none: every recipient of a group in one piece.
    const int limit = configInt(Cfg::MaxSMTPRecipients);
    const qsizetype most = limit < 1 ? std::numeric_limits<qsizetype>::max() : limit;
    // When that mail goes out in one piece, its envelope lines are built in
    // front of the filed copy, in one buffer: the outbox piece is that
    // buffer and the filed copy its tail, one message in memory instead of
    // two. Anything else takes the piece by piece road below.
    std::optional<QByteArray> leading;
    if (sentAsFiled && mailing) {
        const QStringList recipients = bareAddresses(to) + bareAddresses(cc) + bareAddresses(bcc);
        if (!recipients.isEmpty() && recipients.size() <= most)
            leading = OutboxEntry::envelopeLines({fromAddress, recipients});
    }
    QByteArray queuedWhole;
    // One compression of the message serves the outbox piece and the
    // filed copy; it lives until both are stored.
    CompressedRecordReuse compressedOnce;

    QByteArray filed;
    const bool encryptMail = encrypt && isMailMode();
    if (encryptMail) {
        // The copy kept here is as private as the mail: encrypted to the
        // recipients and to the sender's own key, so the sender can read it.
        OutgoingMessage filing = *this;
        filing.sign = false;
        filing.analyseText(text);
        QStringList keys = bareAddresses(to) + bareAddresses(cc) + bareAddresses(bcc);
        if (!fromAddress.isEmpty())
            keys.append(fromAddress);
        filed = filing.buildMessage(text, false, keys.join(u','), true, quiet, false);
        charsetMib = filing.charsetMib;
        removePrivateHeaders(filed);
    } else if (leading && !leading->isEmpty()) {
        queuedWhole = buildSavedCopy(quiet, false, *leading);
        if (queuedWhole.isEmpty())
            return false;
        filed = sharedTail(queuedWhole, leading->size());
        // Headers of the envelope's kind typed into the message give way
        // to the envelope's own: the piece is then made as for any other.
        if (hasPrivateHeaders(filed))
            queuedWhole = QByteArray();
    } else {
        filed = buildSavedCopy(quiet, false);
    }
    if (filed.isEmpty())
        return false;
    if (sentAsFiled)
        compressedOnce.compressAhead(filed, binCompressionThreshold(outbox));
    // The send encodes for the text as it goes out (the plain rendering of
    // rich text); the saved copy's analysis looked at the HTML source.
    analyseText(richText ? hardWrap(htmlToPlainText(text), 76) : text);

    Message filedCopy(filed, outbox, 0, isNewsMode() ? newsAccount : mailAccount);
    filedCopy.setRead(configBool(Cfg::MarkReadOnSendFile));
    {
        Group *target = outbox;
        if (!applyFilters(filedCopy, target, true, !isNewsMode(), isNewsMode()))
            return false;
    }

    QList<QueuedPiece> pieces;
    if (isNewsMode()) {
        const QByteArray posting = buildMessage(text, false, QString(), true, quiet, false);
        if (posting.isEmpty())
            return false;
        // A news server takes the article as it stands: no envelope.
        pieces.append({OutboxEntry::withEnvelope(posting, {}), newsAccount});
    }
    if (mailing) {
        QList<QStringList> groups;
        if (isNewsMode()) {
            groups.append(bareAddresses(cc));
        } else if (encrypt) {
            // Each Bcc recipient gets a piece of its own, encrypted to that
            // recipient alone, so nobody learns of another.
            groups.append(bareAddresses(to) + bareAddresses(cc));
            for (const QString &address : bareAddresses(bcc))
                groups.append({address});
        } else {
            groups.append(bareAddresses(to) + bareAddresses(cc) + bareAddresses(bcc));
        }
        OutboxEntry::Envelope envelope;
        envelope.mailFrom = fromAddress;
        for (const QStringList &group : std::as_const(groups)) {
            for (qsizetype first = 0; first < group.size(); first += most) {
                const QStringList piece = group.mid(first, most);
                const QByteArray bytes = sentAsFiled
                        ? filed
                        : buildMessage(text, isNewsMode(), piece.join(u','), true, quiet, false);
                if (bytes.isEmpty())
                    return false;
                envelope.recipients = piece;
                const QByteArray queued = !queuedWhole.isEmpty()
                        ? queuedWhole
                        : OutboxEntry::withEnvelope(bytes, envelope);
                if (queued.isEmpty()) {
                    showWarning(tr("A recipient's address cannot be used: please correct it"),
                                parentWidget);
                    return false;
                }
                pieces.append({queued, mailAccount});
            }
            ++messageSequence;
        }
    }

    // Now store: the outbox first, the filed copy last. Should anything
    // fail, what this send stored is removed again.
    QList<QPair<Group *, int>> stored;
    const auto undo = [&stored] {
        for (const auto &[group, article] : std::as_const(stored))
            (void)group->deleteMessage(article, false, false, true);
    };
    for (const QueuedPiece &piece : std::as_const(pieces)) {
        QPair<Group *, int> where;
        const bool queued = queueMessage(piece.bytes, outbox, piece.account, &where);
        if (where.first)
            stored.append(where);
        if (!queued) {
            undo();
            return false;
        }
    }
    if (fileInGroup && !fileInGroup->addMessage(filedCopy)) {
        showWarning(tr("Unable to file copy of message"), parentWidget);
        undo();
        return false;
    }

    // Before any transfer starts: the original must not be picked up
    // beside its replacement.
    replaceQueuedOriginal(outbox);

    if (configBool(Cfg::AutoSend)) {
        if (mailAccount)
            mailAccount->transfer(true, true);
        if (newsAccount)
            newsAccount->transfer(true, true);
    }

    const bool autoAdd = configBool(Cfg::AutoAddAddresses) && isReplyMode();
    const bool whitelist = configBool(Cfg::JunkAutoWhitelist);
    if (isMailMode() && (autoAdd || whitelist)) {
        QStringList unknown;
        for (const QString &element : splitAddressList(QStringList{to, cc, bcc}.join(u','))) {
            const QString bare = extractAddress(element).trimmed();
            if (bare.isEmpty() || Identity::findInAddressList(element)
                || MailingList::findByAddress(bare))
                continue;
            if (autoAdd && !findContactByAddress(bare))
                unknown.append(element);
            if (whitelist)
                addAutomaticSender(bare);
        }
        if (!unknown.isEmpty())
            addAddressesToAddressBook(unknown.join(u", "));
    }

    if (sourceGroup && sourceArticle != 0 && isReplyMode()) {
        sourceGroup->setReplied(sourceArticle, true);
        if (configBool(Cfg::UnflagOnReply) && sourceGroup->isFlagged(sourceArticle))
            sourceGroup->setFlagged(sourceArticle, false);
    }

    if (draftArticle != 0) {
        if (Group *drafts = Group::drafts())
            (void)drafts->deleteMessage(draftArticle, false, false, quiet);
        draftArticle = 0;
    }
    modified = false;
    return true;
}

void OutgoingMessage::replaceQueuedOriginal(Group *outbox)
{
    const int original = replacedOutboxArticle;
    replacedOutboxArticle = 0;
    if (original == 0 || !outbox || outbox->isDeleted(original, false))
        return;
    // A transfer handing the original to its server cannot be stopped
    // half-way: it stays, and the user learns that both go.
    if (OutboxSending::isBeingSent(outbox, original)) {
        showWarning(tr("The original message was being sent while you edited it: both it and "
                       "the edited message will be sent"),
                    parentWidget);
        return;
    }
    // Holding a queued message is how it is kept back while it is edited:
    // held or not, the edited message takes its place.
    if (outbox->isLocked(original) && !outbox->setLocked(original, false))
        return;
    (void)outbox->deleteMessage(original, false, false, true);
}
