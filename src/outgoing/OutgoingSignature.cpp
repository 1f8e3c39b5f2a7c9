// The signature a message gets from its identity and its targets, and what
// changes when the user picks another identity or signature.

#include "outgoing/OutgoingMessage.h"

#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "message/AddressList.h"
#include "store/Group.h"

#include <QStringList>

namespace {

// Where the body's signature block starts: its first line that is exactly
// "-- "; -1 when there is none.
qsizetype signatureStart(const QString &body)
{
    static const QString separator = QStringLiteral("-- ");
    qsizetype from = 0;
    // After a final LF, from equals the size: the last line is then empty, and sliced still
    // accepts that position with length 0. In "Hi\n-- \nBob" the first line is "Hi", from moves to
    // 3, and 3 is returned.
    while (from <= body.size()) {
        const qsizetype end = body.indexOf(QLatin1Char('\n'), from);
        const qsizetype length = (end < 0 ? body.size() : end) - from;
        if (QStringView(body).sliced(from, length) == separator)
            return from;
        if (end < 0)
            break;
        from = end + 1;
    }
    return -1;
}

} // namespace

QString OutgoingMessage::chooseSignature(Identity *chosen, Group *group,
                                         const QList<Group *> *choices,
                                         bool *appendTagline) const
{
    if (!chosen)
        return QString();

    // A group set up for another identity speaks for that identity only.
    QList<Group *> targets;
    // Drops null groups, repeats and groups of other identities. The order of adding matters
    // later, because the first target with a usable signature name wins.
    const auto addTarget = [&](Group *target) {
        if (target && (!target->identity() || target->identity() == chosen)
            && !targets.contains(target))
            targets << target;
    };
    const auto addListFolders = [&](const QString &addresses) {
        for (const QString &piece : addresses.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString address = extractAddress(piece.trimmed());
            if (address.isEmpty())
                continue;
            if (const MailingList *list = MailingList::findByAddress(address))
                addTarget(Group::byId(list->folderId()));
        }
    };
    // A news posting looks at its newsgroups and Cc; To and Bcc count in the other branch alone.
    if (isNewsMode()) {
        for (const QString &piece : newsgroups.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = piece.trimmed();
            if (!name.isEmpty())
                addTarget(Group::findOrCreate(name, Group::NewsgroupType, nullptr, false, false));
        }
        addListFolders(cc);
    } else {
        // The commas keep the last address of one field apart from the first of the next; an empty
        // field leaves an empty piece, which the split skips.
        addListFolders(to + QLatin1Char(',') + cc + QLatin1Char(',') + bcc);
    }
    // The fallback applies when no recipient gave a target, and choices goes before group. These
    // groups bypass addTarget, so the loop below has its own null check.
    if (targets.isEmpty()) {
        if (choices)
            targets = *choices;
        else if (group)
            targets << group;
    }

    bool noSignature = false;
    bool randomSignature = false;
    QString name;
    // The loop has no early exit, since a flag on a later target still counts: with a first target
    // naming "work" and a second one flagged RandomSignature, the result is a random signature.
    for (const Group *target : std::as_const(targets)) {
        if (!target)
            continue;
        // The flag is raised here but not cleared, so the caller must set it beforehand. It stays
        // raised even when NoSignature makes the returned text empty.
        if (target->hasFlag(Group::AppendTagline) && appendTagline)
            *appendTagline = true;
        if (target->hasFlag(Group::NoSignature))
            noSignature = true;
        if (target->hasFlag(Group::RandomSignature))
            randomSignature = true;
        else if (name.isEmpty() && target->identity() && !target->signatureName().isEmpty())
            name = target->signatureName();
    }
    // NoSignature on one target outranks everything the others ask for, so it is tested before the
    // random choice and the name.
    if (noSignature)
        return QString();
    if (randomSignature)
        return chosen->randomSignature();
    const QString signatureName = name.isEmpty() ? chosen->defaultSignature() : name;
    return signatureName.isEmpty() ? QString() : chosen->signature(signatureName);
}

QString OutgoingMessage::signatureBlock(const Identity *owner, const QString &signature,
                                        bool appendTagline)
{
    // The block is either empty or ends with LF. Signature "Bob" with the separator gives "--
    // \nBob\n", and a tagline then starts on its own line.
    QString block;
    if (!signature.isEmpty()) {
        // Without an owner the separator is written; a tagline, in contrast, needs an owner to
        // supply it.
        if (!owner || owner->usesSignatureSeparator())
            block += QStringLiteral("-- \n");
        block += signature;
        if (!block.endsWith(QLatin1Char('\n')))
            block += QLatin1Char('\n');
    }
    if (appendTagline && owner) {
        QString tagline = owner->randomTagline();
        if (!tagline.isEmpty()) {
            if (!tagline.endsWith(QLatin1Char('\n')))
                tagline += QLatin1Char('\n');
            block += tagline;
        }
    }
    return block;
}

void OutgoingMessage::applySignature(const Identity *owner, const QString &signature,
                                     bool appendTagline)
{
    const QString block = signatureBlock(owner, signature, appendTagline);
    // Everything from the separator to the end of the body is replaced, including text typed below
    // it. With "Hi\n\n-- \nBob\n" start is 4: a new block follows "Hi\n\n", while an empty one
    // leaves "Hi\n".
    const qsizetype start = signatureStart(bodyText);
    if (start >= 0) {
        bodyText.truncate(start);
        // The empty line the set-up put before the block goes with it.
        if (block.isEmpty() && bodyText.endsWith(QLatin1String("\n\n")))
            bodyText.chop(1);
        bodyText += block;
        return;
    }
    if (block.isEmpty())
        return;
    // This LF finishes an open last line and the next one makes the empty line before the block:
    // "Hi" becomes "Hi\n\n-- \nBob\n".
    if (!bodyText.isEmpty() && !bodyText.endsWith(QLatin1Char('\n')))
        bodyText += QLatin1Char('\n');
    bodyText += QLatin1Char('\n') + block;
}

void OutgoingMessage::fileForIdentity(const Identity *chosen)
{
    // A reply filed beside the message it answers stays there whoever
    // sends it.
    if (fileInGroup && fileInGroup == sourceGroup && configBool(Cfg::FileInSameFolder))
        return;
    // This may leave fileInGroup null, which identityChanged relies on to pick the program's own
    // sent folder. The identity is used unchecked, so callers must pass one that is not null.
    fileInGroup = isMailMode() ? chosen->sentMailGroup() : chosen->sentNewsGroup();
}

void OutgoingMessage::identityChanged(Identity *chosen)
{
    if (!chosen)
        return;
    identity = chosen;
    // Starts from the identity's own setting; chooseSignature can then turn the tagline on for a
    // target that wants it.
    bool appendTagline = chosen->appendsTagline();
    // An empty list is passed as null on purpose: a pointer to it would take precedence over
    // sourceGroup and leave no target at all.
    const QString signature = chooseSignature(chosen, sourceGroup,
                                              groups.isEmpty() ? nullptr : &groups,
                                              &appendTagline);
    applySignature(chosen, signature, appendTagline);
    // Replaces whatever Reply-To the message had, also when the new identity's value is empty.
    replyTo = chosen->replyTo();

    fileForIdentity(chosen);
    if (!fileInGroup) {
        // The identity names no sent folder: the program's own, while the
        // settings keep copies.
        if (isMailMode() && configBool(Cfg::KeepSentMail))
            fileInGroup = Group::sentMail();
        else if (isNewsMode() && configBool(Cfg::KeepSentNews))
            fileInGroup = Group::sentNews();
    }
}

Identity *OutgoingMessage::fromIdentity() const
{
    // Goes by the From text as it stands, not by the identity member, so the two can differ.
    const QString address = extractAddress(fromText);
    return address.isEmpty() ? nullptr : Identity::findByAddress(address);
}

bool OutgoingMessage::signatureChosen(const QString &name)
{
    Identity *owner = fromIdentity();
    if (!owner)
        return false;
    // The user's pick goes straight into the body without chooseSignature, so flags of the target
    // groups have no say here and the tagline follows the identity alone.
    applySignature(owner, owner->signature(name), owner->appendsTagline());
    return true;
}
