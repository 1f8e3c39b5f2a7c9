/*
 * Works out the PGP and archiving defaults of a compose window and merges in what the recipients'
 * address-book entries ask for. defaultSignEncrypt starts from the options for the compose mode,
 * then has signingTargetGroups find where the message goes, and one flagged group is enough to
 * turn signing on. recipientPreferences only collects; applyRecipientPreferences then writes the
 * collected values into the window's state, so they are called in that order. Nothing is
 * remembered here between calls: options, groups, contacts and PGP are asked anew.
 */
#include "outgoing/DefaultSigning.h"

#include "accounts/MailingList.h"
#include "contacts/Contact.h"
#include "app/Config.h"
#include "outgoing/OutgoingMessage.h"
#include "message/AddressList.h"
#include "message/Charsets.h"
#include "message/PGP.h"
#include "store/Group.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// New, template, reply, forward and resend mail go to people, not to a
// list or a newsgroup.
bool isPrivateSigningMode(ComposeMode mode)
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
    case ComposeMode::SendMailTo:
    case ComposeMode::ReplyToListAuthor:
        return true;
    default:
        return false;
    }
}

bool signingPgpAvailable()
{
    PGP *pgp = PGP::instance();
    return pgp && pgp->isAvailable();
}

// The folders of the mailing lists whose posting address is among the
// addresses; commas inside a quoted display name split nothing.
void addSigningListFolders(const QString &addresses, QList<Group *> &groups)
{
    for (const QString &address : splitAddressList(addresses)) {
        const MailingList *list = MailingList::findByAddress(extractAddress(address));
        if (!list)
            continue;
        if (Group *folder = Group::byId(list->groupId()))
            groups.append(folder);
    }
}

QList<Group *> signingTargetGroups(const SignEncryptInput &input)
{
    QList<Group *> groups;
    if (OutgoingMessage::isNewsMode(input.mode)) {
        for (const QString &part : input.newsgroups.split(u',', Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            if (Group *group
                = Group::findOrCreate(name, Group::NewsgroupType, nullptr, false, false))
                groups.append(group);
        }
        // To and Bcc are not searched in news modes, so a list named only there has no say.
        addSigningListFolders(input.cc, groups);
    } else if (OutgoingMessage::isMailMode(input.mode)) {
        addSigningListFolders(QStringList{input.to, input.cc, input.bcc}.join(u','), groups);
    }
    // The fallbacks below count only when no addressed group was found. One match is enough to
    // keep the given list and the window's group out of the decision.
    if (!groups.isEmpty())
        return groups;
    if (input.groups && !input.groups->isEmpty())
        return *input.groups;
    if (input.sourceGroup)
        groups.append(input.sourceGroup);
    return groups;
}

} // namespace

SignEncrypt defaultSignEncrypt(const SignEncryptInput &input)
{
    SignEncrypt result;
    if (!signingPgpAvailable())
        return result;
    if (isPrivateSigningMode(input.mode)) {
        result.encrypt = configBool(Cfg::EncryptByDefault);
        result.sign = configBool(Cfg::SignPrivateByDefault);
    } else {
        result.sign = configBool(Cfg::SignPublicByDefault);
    }
    const QList<Group *> groups = signingTargetGroups(input);
    // The flag can only add signing: a group without it leaves a true from the options as it is,
    // and encrypt is never touched.
    if (std::any_of(groups.cbegin(), groups.cend(), [](const Group *group) {
            return group && group->hasFlag(Group::SignWhenPosting);
        }))
        result.sign = true;
    return result;
}

bool archivingForbidden(Group *group, const QList<Group *> *groups)
{
    if (group && group->hasFlag(Group::NoArchiving))
        return true;
    if (!groups)
        return false;
    return std::any_of(groups->cbegin(), groups->cend(), [](const Group *listed) {
        return listed && listed->hasFlag(Group::NoArchiving);
    });
}

RecipientPreferences recipientPreferences(const QStringList &addressTexts)
{
    RecipientPreferences result;
    // Joining the fields makes one list, so the order of addressTexts decides which entry is first
    // or last: with To before Cc, a Cc contact's bits replace those of a To contact.
    for (const QString &address : splitAddressList(addressTexts.join(u','))) {
        const Contact *contact = findContactByAddress(extractAddress(address));
        if (!contact || !contact->hasFlag(Contact::OverrideDefaults))
            continue;
        const bool receipt = contact->hasFlag(Contact::ReceiptFlag);
        const bool sign = contact->hasFlag(Contact::SignFlag);
        const bool encrypt = contact->hasFlag(Contact::EncryptFlag);
        // Each entry is compared with the one before it, since the fields are overwritten below.
        // With sign, no sign, sign, the second entry sets conflict, which is never cleared, and
        // sign ends up true. The test of found keeps the first entry from being compared with the
        // defaults.
        if (result.found
            && (receipt != result.requestReceipt || sign != result.sign
                || encrypt != result.encrypt))
            result.conflict = true;
        result.found = true;
        result.requestReceipt = receipt;
        result.sign = sign;
        result.encrypt = encrypt;

        // A name the charset table does not know asks for nothing.
        const int mib = contact->charset().isEmpty() ? 0 : charsetMib(contact->charset());
        // The bits are already recorded here, so an entry without a usable character set still
        // counts for receipt, sign and encrypt.
        if (mib == 0)
            continue;
        // Unlike the bits, the first character set stays: UTF-8 followed by ISO-8859-1 keeps UTF-8
        // and reports a conflict.
        if (result.charsetMib == 0)
            result.charsetMib = mib;
        else if (result.charsetMib != mib)
            result.conflict = true;
    }
    return result;
}

bool applyRecipientPreferences(const RecipientPreferences &preferences, SendOptionState &state)
{
    if (!preferences.found)
        return false;
    // The SetByUser marks are read but never set here. Setting them would make a value taken from
    // a contact look like the user's choice and block the next change of recipients.
    if (!state.receiptSetByUser)
        state.requestReceipt = preferences.requestReceipt;
    if (signingPgpAvailable()) {
        if (!state.encryptSetByUser)
            state.encrypt = preferences.encrypt;
        if (!state.signSetByUser)
            state.sign = preferences.sign;
    }
    if (preferences.charsetMib != 0)
        state.charsetMib = preferences.charsetMib;
    return preferences.conflict;
}

QString recipientConflictText()
{
    return QCoreApplication::translate(
            "SendWindow",
            "Your recipients have differing send option preferences.\n"
            "Only one set of preferences has been respected.");
}
