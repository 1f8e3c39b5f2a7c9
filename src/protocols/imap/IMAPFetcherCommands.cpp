// Folder commands of the lasting IMAPFetcher: queued by the store, run one
// at a time in the right folder (RFC 3501 sections 6.3 and 6.4).

#include "protocols/imap/IMAPFetcher.h"

#include "accounts/Account.h"
#include "app/TextUtils.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"

#include <QRegularExpression>

namespace {
// Kinds of queued folder command, held as a plain int in FolderCommand::kind. The numbers carry
// meaning: actsInFolder tests 1 to 6 as a range, and sendFolderCommand uses 1 to 4 as an index
// into its flag names. A new kind belongs at the end, with a case in sendFolderCommand, since the
// default there drops the command.
enum Kind {
    SeenKind = 1,
    AnsweredKind = 2,
    FlaggedKind = 3,
    DeletedKind = 4,
    AddJunkKind = 5,
    RemoveJunkKind = 6,
    CreateKind = 7,
    DeleteKind = 8,
    RenameKind = 9,
    ExpungeKind = 10,
    AppendKind = 11,
    CopyKind = 12,
    ReselectKind = 13,
    PresenceKind = 14,
};

// True for commands that name a message by UID, or EXPUNGE, which the server applies to the
// selected folder. CREATE, DELETE, RENAME, LIST and APPEND carry a mailbox name instead. An
// append's group is only the source of the message, so it must not cause a SELECT.
bool actsInFolder(int kind)
{
    return (kind >= SeenKind && kind <= RemoveJunkKind) || kind == ExpungeKind || kind == CopyKind;
}

// The message in stored form (LF line ends) as APPEND sends it: CR LF after
// every line, trailing empty lines dropped, one empty line at the end.
QByteArray appendForm(const QByteArray &data)
{
    // Strips the line ends at the tail first, so exactly one empty line can be added at the end.
    // "a\n\nb\n\n" is cut to "a\n\nb" and becomes "a\r\n\r\nb\r\n\r\n"; empty data gives a single
    // "\r\n".
    qsizetype end = data.size();
    while (end > 0 && (data.at(end - 1) == '\n' || data.at(end - 1) == '\r'))
        --end;
    QByteArray out;
    // Only a guess that spares reallocations: each bare LF grows by one byte, and text with
    // shorter lines simply makes the array grow.
    out.reserve(end + end / 32 + 4);
    qsizetype start = 0;
    while (start < end) {
        qsizetype lineEnd = data.indexOf('\n', start);
        // The last line has no LF, or one beyond the trimmed end. With "b\r\n" the text ends at 1
        // while the LF is found at 2, so it is clamped to 1.
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        qsizetype textEnd = lineEnd;
        // A CR already before the LF is left out, so data with CR LF line ends does not get the CR
        // doubled.
        if (textEnd > start && data.at(textEnd - 1) == '\r')
            --textEnd;
        out.append(data.constData() + start, textEnd - start);
        out += "\r\n";
        start = lineEnd + 1;
    }
    out += "\r\n";
    return out;
}

// The local IMAP folder group of account with that name; none when missing.
Group *localFolder(Account *account, const QString &name)
{
    if (!account)
        return nullptr;
    for (Group *group : Group::registry()) {
        if (group->isImap() && group->accountId() == account->id() && group->name() == name)
            return group;
    }
    return nullptr;
}

// Drops the local group and the folder's entry in the account's list. The two steps are
// independent: the entry is removed even when no local group has that name. Used after a
// successful DELETE and when a presence check finds nothing.
void forgetFolder(Account *account, const QString &name)
{
    if (Group *group = localFolder(account, name)) {
        Group::deleteGroup(group, false, true);
        reparentImapFolders(true);
    }
    if (account)
        account->removeFromGroupList(quoteString(name, true) + QLatin1Char(' '));
}
} // namespace

namespace {
// An IMAP folder numbers its local articles by server UID, so the article number goes on the wire
// unchanged.
IMAPFetcher::FolderCommand messageCommand(int kind, Group *group, int article, bool set)
{
    IMAPFetcher::FolderCommand command;
    command.kind = kind;
    command.group = group;
    command.uid = quint32(article);
    command.set = set;
    return command;
}
} // namespace

// Only the lasting engine takes commands. An idle engine starts at once, before this returns, and
// an unconnected one logs in first. In any other state the command just waits, until the end of
// the running one calls runNextCommand. True therefore means queued, not done.
bool IMAPFetcher::queueCommand(const FolderCommand &command)
{
    if (m_job != 4)
        return false;
    m_commandQueue.append(command);
    if (state() == Idle)
        runNextCommand(true);
    else if (state() == NotConnected)
        connectToServer();
    return true;
}

// Reaches waiting commands only; the one already taken into m_current runs on.
void IMAPFetcher::removeQueued(int kind, Group *group)
{
    m_commandQueue.removeIf([&](const FolderCommand &command) {
        return command.kind == kind && command.group == group;
    });
}

// Keeps at most one waiting reselect per folder and moves it to the back. Two copies into the same
// folder thus leave copy, copy, reselect, and the folder is synchronised once, after both.
void IMAPFetcher::replaceReselect(Group *target)
{
    removeQueued(ReselectKind, target);
    FolderCommand reselect;
    reselect.kind = ReselectKind;
    reselect.group = target;
    queueCommand(reselect);
}

bool IMAPFetcher::setSeen(Group *group, int article, bool on)
{
    return queueCommand(messageCommand(SeenKind, group, article, on));
}

bool IMAPFetcher::setAnswered(Group *group, int article, bool on)
{
    return queueCommand(messageCommand(AnsweredKind, group, article, on));
}

bool IMAPFetcher::setFlagged(Group *group, int article, bool on)
{
    return queueCommand(messageCommand(FlaggedKind, group, article, on));
}

bool IMAPFetcher::setDeleted(Group *group, int article, bool on)
{
    return queueCommand(messageCommand(DeletedKind, group, article, on));
}

// Two commands, because the opposite keyword has to go as well. For junk = true the first sends
// -FLAGS ($NotJunk) and the second +FLAGS ($Junk); for false they send -FLAGS ($Junk) and +FLAGS
// ($NotJunk). The negated set in the first call picks the opposite keyword.
bool IMAPFetcher::setJunk(Group *group, int article, bool junk)
{
    if (!queueCommand(messageCommand(RemoveJunkKind, group, article, !junk)))
        return false;
    return queueCommand(messageCommand(AddJunkKind, group, article, junk));
}

bool IMAPFetcher::createFolder(const QString &name)
{
    FolderCommand command;
    command.kind = CreateKind;
    command.name = name;
    return queueCommand(command);
}

bool IMAPFetcher::deleteFolder(const QString &name)
{
    FolderCommand command;
    command.kind = DeleteKind;
    command.name = name;
    return queueCommand(command);
}

bool IMAPFetcher::renameFolder(const QString &oldName, const QString &newName)
{
    FolderCommand command;
    command.kind = RenameKind;
    command.name = oldName;
    command.newName = newName;
    return queueCommand(command);
}

bool IMAPFetcher::expunge(Group *group)
{
    FolderCommand command;
    command.kind = ExpungeKind;
    command.group = group;
    return queueCommand(command);
}

bool IMAPFetcher::checkPresence(const QString &name)
{
    FolderCommand command;
    command.kind = PresenceKind;
    command.name = name;
    return queueCommand(command);
}

// The source folder and article are not needed for the APPEND itself. They ride along so that
// messageAppended can tell which local message was stored and, through move, whether it was to be
// moved.
bool IMAPFetcher::appendMessage(Group *target, const QByteArray &data, bool seen, bool answered,
                                bool flagged, quint32 date, Group *source, int sourceArticle,
                                bool move)
{
    if (m_job != 4 || !target)
        return false;
    FolderCommand command;
    command.kind = AppendKind;
    command.group = source;
    command.uid = quint32(sourceArticle);
    command.set = move;
    command.data = data;
    command.target = target;
    command.seen = seen;
    command.answered = answered;
    command.flagged = flagged;
    command.date = qint64(date);
    if (!queueCommand(command))
        return false;
    // Queued after the append, so the target is selected again once the new message is in it.
    replaceReselect(target);
    return true;
}

bool IMAPFetcher::copyMessage(Group *group, int article, Group *target, bool move)
{
    if (m_job != 4 || !target)
        return false;
    FolderCommand command;
    command.kind = CopyKind;
    command.group = group;
    command.uid = quint32(article);
    command.set = move;
    command.target = target;
    if (!queueCommand(command))
        return false;
    replaceReselect(target);
    // The target's reselect comes first and this one last, so the engine ends up back in the
    // folder it had selected. The member is read after queueCommand, which on an idle engine may
    // already have switched it to the copy's source.
    if (m_selectedGroup && m_selectedGroup != target)
        replaceReselect(m_selectedGroup.data());
    return true;
}

// With take the next queued command becomes m_current; without it m_current is tried again, after
// a SELECT, a CLOSE or a wait for another engine. Waiting folder commands go before waiting
// bodies, and the engine goes idle only when both queues are empty.
void IMAPFetcher::runNextCommand(bool take)
{
    if (take) {
        if (m_commandQueue.isEmpty()) {
            if (!m_bodyQueue.isEmpty())
                nextBody();
            else
                goIdle();
            return;
        }
        m_current = m_commandQueue.takeFirst();
    }
    if (actsInFolder(m_current.kind)) {
        Group *group = m_current.group.data();
        // A message command whose folder has gone must not land on whatever
        // folder is selected now.
        if (!group || !group->isImap()) {
            runNextCommand(true);
            return;
        }
        // The command stays in m_current while its folder is being selected, and is then run again
        // with take false.
        if (group != m_selectedGroup) {
            // The target changes before the signal, because engines waiting for the old folder
            // look again at once and would otherwise still find this one on it.
            m_targetGroup = group;
            emit leftGroup();
            selectForCommand();
            return;
        }
    }
    sendFolderCommand();
}

void IMAPFetcher::selectForCommand()
{
    // Two engines do not work in one folder at the same time. Nothing is sent here while another
    // holds it; its leftGroup signal brings the command back. The unique connection keeps repeated
    // waits from running the command twice.
    if (IMAPFetcher *other = engineOnGroup(m_targetGroup.data(), this)) {
        connect(other, &IMAPFetcher::leftGroup, this, &IMAPFetcher::slotLeftGroupCommand,
                Qt::UniqueConnection);
        return;
    }
    m_commandLiterals.clear();
    const QByteArray mailbox = quoteArgument(encodeMailboxName(m_targetGroup->name()),
                                             m_commandLiterals);
    // Set before the server has answered, and the counts and UID map are emptied with it. Sequence
    // numbers of the previous folder mean nothing in the new one and would point to wrong
    // messages.
    m_selectedGroup = m_targetGroup;
    m_exists = 0;
    m_existsAtSelect = 0;
    m_sequenceUids.clear();
    setState(CommandSelectSent);
    setStatus(tr("Selecting folder..."));
    sendCommandWithLiterals("SELECT " + mailbox);
}

// Goes through runNextCommand rather than straight to SELECT, so the checks are repeated: the
// folder may have been deleted during the wait, or yet another engine may have taken it.
void IMAPFetcher::slotLeftGroupCommand()
{
    if (auto *other = qobject_cast<IMAPFetcher *>(sender()))
        disconnect(other, &IMAPFetcher::leftGroup, this, &IMAPFetcher::slotLeftGroupCommand);
    if (state() == NotConnected)
        return;
    runNextCommand(false);
}

// Leaves the selected folder before it is deleted or renamed. The tagged OK runs m_current again;
// nothing is selected by then, so the second pass sends the real command. By RFC 3501, CLOSE also
// removes the folder's messages marked \Deleted for good.
void IMAPFetcher::closeFolder()
{
    setState(CloseSent);
    emit leftGroup();
    m_selectedGroup = nullptr;
    m_targetGroup = nullptr;
    m_sequenceUids.clear();
    sendCommand("CLOSE");
}

void IMAPFetcher::sendFolderCommand()
{
    // Indexed by kind, 1 to 4; the empty entry only fills index 0.
    static const char *const FlagNames[] = {"", "\\Seen", "\\Answered", "\\Flagged", "\\Deleted"};
    const FolderCommand &command = m_current;
    m_commandLiterals.clear();
    const auto mailbox = [this](const QString &name) {
        return quoteArgument(encodeMailboxName(name), m_commandLiterals);
    };
    const QByteArray uid = QByteArray::number(command.uid);
    switch (command.kind) {
    case SeenKind:
    case AnsweredKind:
    case FlaggedKind:
    case DeletedKind:
        setStatus(tr("Setting message flags..."));
        setState(FolderCommandSent);
        // UID 17 with set false and SeenKind gives "UID STORE 17 -FLAGS (\Seen)". The flags are
        // added or taken away singly, so the message's other flags stay.
        sendCommand("UID STORE " + uid + (command.set ? " +FLAGS (" : " -FLAGS (")
                    + FlagNames[command.kind] + ')');
        return;
    case AddJunkKind:
    case RemoveJunkKind:
        setStatus(tr("Setting message flags..."));
        setState(FolderCommandSent);
        sendCommand("UID STORE " + uid + (command.kind == AddJunkKind ? " +FLAGS (" : " -FLAGS (")
                    + (command.set ? "$Junk" : "$NotJunk") + ')');
        return;
    case CreateKind:
        setStatus(tr("Creating folder..."));
        setState(FolderCommandSent);
        sendCommandWithLiterals("CREATE " + mailbox(command.name));
        return;
    case DeleteKind:
        setStatus(tr("Deleting folder..."));
        if (m_selectedGroup && m_selectedGroup->name() == command.name)
            return closeFolder();
        setState(FolderCommandSent);
        sendCommandWithLiterals("DELETE " + mailbox(command.name));
        return;
    case RenameKind: {
        setStatus(tr("Renaming folder..."));
        if (m_selectedGroup && m_selectedGroup->name() == command.name)
            return closeFolder();
        // Each name is built in its own statement because either may add a literal, and the
        // literals must be stored in the order their "{n}" marks appear in the command. Within one
        // expression that order would not be guaranteed.
        const QByteArray from = mailbox(command.name);
        const QByteArray to = mailbox(command.newName);
        setState(FolderCommandSent);
        sendCommandWithLiterals("RENAME " + from + ' ' + to);
        return;
    }
    case ExpungeKind:
        setStatus(tr("Expunging deleted messages..."));
        setState(FolderCommandSent);
        sendCommand("EXPUNGE");
        // The server answers with one line per removed message, which in a large folder can exceed
        // the usual response bound.
        expectLinePerMessage();
        return;
    case AppendKind:
        return sendAppend();
    case CopyKind:
        // The target may have been deleted while the copy was waiting; the command is then dropped
        // and the queue goes on.
        if (!command.target) {
            runNextCommand(true);
            return;
        }
        setStatus(tr("Copying messages..."));
        setState(FolderCommandSent);
        sendCommandWithLiterals("UID COPY " + uid + ' ' + mailbox(command.target->name()));
        return;
    case ReselectKind:
        if (!command.group) {
            runNextCommand(true);
            return;
        }
        m_targetGroup = command.group;
        emit leftGroup();
        selectTarget();
        return;
    case PresenceKind:
        m_presenceFound = false;
        setStatus(tr("Checking presence of folders..."));
        setState(PresenceSent);
        sendCommandWithLiterals("LIST \"\" " + mailbox(command.name));
        return;
    // An unknown kind is skipped, so it cannot stall the commands behind it.
    default:
        runNextCommand(true);
        return;
    }
}

void IMAPFetcher::sendAppend()
{
    const FolderCommand &command = m_current;
    if (!command.target) {
        runNextCommand(true);
        return;
    }
    m_commandLiterals.clear();
    const QByteArray mailbox = quoteArgument(encodeMailboxName(command.target->name()),
                                             m_commandLiterals);
    QByteArray flags;
    if (command.seen)
        flags += "\\Seen ";
    if (command.answered)
        flags += "\\Answered ";
    if (command.flagged)
        flags += "\\Flagged ";
    // Removes the separator after the last flag. Seen and flagged give "(\Seen \Flagged)"; with no
    // flag set the list is "()", which is valid.
    flags.chop(flags.endsWith(' ') ? 1 : 0);
    // Always a literal: the message holds CR and LF.
    m_commandLiterals.append(appendForm(command.data));
    // The size is that of the converted text, since the server reads exactly this many bytes:
    // "a\n" is sent as "a\r\n\r\n" and announced as {5}. This literal is added after any literal
    // for the mailbox name, matching their order in the command.
    const QByteArray message = '{' + QByteArray::number(m_commandLiterals.last().size()) + '}';
    setStatus(tr("Appending messages..."));
    setState(AppendSent);
    sendCommandWithLiterals("APPEND " + mailbox + " (" + flags + ") \""
                            + formatImapDate(command.date) + "\" " + message);
}

// Takes the replies to CLOSE, APPEND and the other folder commands, told apart by state. Local
// groups and the folder list change only after the tagged OK, so a refused command leaves them as
// they were.
void IMAPFetcher::handleFolderCommandReply()
{
    const QByteArray &text = m_response.text();
    if (text.startsWith('*'))
        return;
    Account *account = this->account();
    if (state() == CloseSent) {
        if (!isTagged())
            return;
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        // Only the CLOSE is done; the DELETE or RENAME that asked for it is still in m_current.
        runNextCommand(false);
        return;
    }
    if (state() == AppendSent) {
        if (!isTagged())
            return failImap(FetchUnexpectedResponse, responseText());
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        // A slot may delete this engine or end its connection, so both are checked before any
        // member is used to go on.
        const QPointer<IMAPFetcher> self(this);
        emit messageAppended(m_current.group.data(), int(m_current.uid), m_current.target.data(),
                             m_current.set);
        if (self && state() != NotConnected)
            runNextCommand(true);
        return;
    }
    if (!isTagged())
        return;
    // The account reports the refusal with the server's words (one box).
    if (!isTaggedOk())
        return failImap(FetchServerError, responseText());
    const FolderCommand command = m_current;
    switch (command.kind) {
    case CreateKind:
        // The group is made only when the name can be stored and no group has it yet. The folder
        // list gets its line in either case.
        if (isStorableMailboxName(command.name) && !localFolder(account, command.name)) {
            Group::findOrCreate(command.name, Group::ImapFolderType, account, true, false);
            reparentImapFolders(true);
        }
        if (account)
            account->addToGroupList(Account::folderListLine(command.name, false));
        break;
    case DeleteKind:
        forgetFolder(account, command.name);
        break;
    case RenameKind:
        if (Group *group = localFolder(account, command.name)) {
            group->rename(command.newName, true, true);
            reparentImapFolders(true);
        }
        break;
    case CopyKind: {
        const QPointer<IMAPFetcher> self(this);
        emit messageCopied(command.group.data(), int(command.uid), command.target.data(),
                           command.set);
        if (!self || state() == NotConnected)
            return;
        break;
    }
    // Flag changes and EXPUNGE need no further local step at this point.
    default:
        break;
    }
    runNextCommand(true);
}

// Each LIST line is compared with the wanted name, and the verdict waits for the tagged reply.
// Only an OK without a match removes the local folder; a refusal fails the transfer instead, so an
// error on the server does not cost the user a folder.
void IMAPFetcher::handlePresenceReply()
{
    const QByteArray &text = m_response.text();
    if (text.startsWith('*')) {
        if (text.startsWith("* LIST ")) {
            const QString name = listedName(text, nullptr);
            if (!name.isEmpty() && unquoteString(name, true) == m_current.name)
                m_presenceFound = true;
        }
        return;
    }
    if (!isTagged())
        return failImap(FetchUnexpectedResponse, responseText());
    if (!isTaggedOk())
        return failImap(FetchUnexpectedResponse, responseText());
    if (!m_presenceFound)
        forgetFolder(account(), m_current.name);
    runNextCommand(true);
}
