/*
 * Works out which commands of a main window should be enabled from a plain snapshot of its panes,
 * without touching an action itself. The snapshot is first reduced to a target, the shown message
 * or the list's selection, and a fixed table of numbered decisions is then built from it. A
 * window's memory filters these decisions, so that a remembered rule passes just when its outcome
 * changes. The decisions must be applied in table order, because a name may occur in several rules
 * and the later one has the last word.
 */
#include "mainwindow/ActionEnabling.h"

const QList<const char *> &waitingCommands()
{
    // Static because callers get a reference, which must outlive the call.
    static const QList<const char *> names;
    return names;
}

bool isWaitingCommand(QStringView name)
{
    for (const char *waiting : waitingCommands()) {
        // Case is ignored here, so a name matches however its caller spells it.
        if (name.compare(QLatin1String(waiting), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<EnablingDecision> decideEnabling(const EnablingInputs &in)
{
    // A shown message gives way to a list selection unless the pane has the focus. With a message
    // shown, three rows selected and no focus in either, the list is the target; with no rows
    // selected, the pane is.
    const bool paneTarget = in.shows && (in.paneFocus || !in.currentList || in.selected == 0);
    // Excludes paneTarget as long as paneFocus and listFocus are not both set. The conditionals
    // below ask for paneTarget first.
    const bool listTarget = in.currentList && in.selected >= 1
            && (in.listFocus || !(in.shows && in.paneFocus));
    const bool target = paneTarget || listTarget;
    // The group of the target: the pane's for the pane target, the list's
    // for the list target.
    const bool targetImap = paneTarget ? in.paneGroupImap : listTarget && in.listGroupImap;
    // A list target needs no check of its own, since currentList is set only for a list that shows
    // a group.
    const bool targetHasGroup = paneTarget ? in.paneHasGroup : listTarget;
    const bool oneMessage = paneTarget || (listTarget && in.selected == 1);
    const bool anyFocus = (in.paneFocus && in.shows) || (in.currentList && in.listFocus)
            || in.treeFocus;
    // Wider than targetImap: an IMAP group on either side counts, whichever side is the target.
    const bool imapInvolved = (in.shows && in.paneGroupImap) || (in.currentList && in.listGroupImap);
    const bool groupTarget = (paneTarget && in.paneHasGroup) || listTarget;

    QList<EnablingDecision> out;
    int rule = 0;
    // The number comes from the position in the table and is the key of EnablingMemory. Each rule
    // must therefore be added on every call, with a false outcome rather than left out; a skipped
    // one would shift the rules after it onto each other's remembered outcomes.
    const auto add = [&](bool remembered, bool enabled, QList<const char *> names) {
        out.append({++rule, remembered, enabled, std::move(names), false});
    };
    add(true, in.shows && in.paneMessageNews, {"SendCancel", "Supersede"});
    add(true, groupTarget,
        {"MarkRead", "MarkUnread", "ToggleRead", "ToggleFlagged", "MarkReplied", "MarkUnreplied",
         "FlagMessage", "UnflagMessage", "ResetColour", "DeleteMessage", "PermanentDelete",
         "UndeleteMessage", "MoveMessage"});
    add(true, groupTarget && imapInvolved, {"MarkJunk", "MarkNotJunk"});
    add(true, target,
        {"Reply", "ReplyAll", "Forward", "ResendMail", "Bounce", "CopyMessage", "DeriveFilter",
         "ReplyButton", "RespondTemplateMenu"});
    // A local target group: neither IMAP nor a newsgroup.
    const bool localPaneGroup = in.paneHasGroup && !in.paneGroupImap && !in.paneGroupNewsgroup;
    // Asks for paneHasGroup as well, because a message stored nowhere also has both kind flags
    // false and would pass for local.
    const bool localGroup = paneTarget ? localPaneGroup
                                       : listTarget && !in.listGroupImap && !in.listGroupNewsgroup;
    add(true, target && localGroup, {"CorrectJunk", "JunkLearn", "JunkUnlearn", "JunkMenu"});
    add(true, target && targetHasGroup && !targetImap,
        {"LockMessage", "LockAsUnread", "UnlockMessage", "ToggleLocked"});
    add(true, in.currentList,
        {"GroupIntoThreads", "GroupByDate", "GroupByNewsgroup", "GroupBySender",
         "GroupByRecipient", "GroupByAccount", "GroupByGroup", "ToggleAllMessages", "Refresh",
         "Expunge", "ExpandContract", "ThreadingButton", "ColumnsMenu"});
    add(true, in.shows && in.paneCanNavigate, {"PreviousMessage", "NextMessage", "NextUnreadMessage"});
    add(true, in.shows && in.paneCanNavigate && in.feedingListThreaded,
        {"PreviousThread", "NextThread", "SkipThread"});
    // These commands work from a single message, so a selection of two or more rows turns them
    // off.
    add(true, oneMessage,
        {"KillSubject", "KillSender", "KillDescendants", "DeriveList", "DeriveContact",
         "DeriveSender"});
    // Decoding joins the selected messages, so a message target in the pane is not enough.
    add(true, listTarget, {"UUDecode", "YDecode"});
    add(true, anyFocus, {"SelectAll", "ClearSelection"});
    add(true, in.treeGroups && in.treeFocus, {"RenameFolder", "DeleteFolder"});
    add(true, in.shows,
        {"FindText", "ReplaceText", "ViewSource", "LaunchURL", "Rot13", "Print", "PrintPreview"});
    // Find again repeats the view's last search; Show Images shows what was
    // refused. Neither has anything to do before that.
    add(false, in.shows && in.paneCanFindAgain, {"FindNext"});
    add(false, in.shows && in.paneBlockedImages, {"ShowImages"});
    add(false, in.shows && in.paneCanCut, {"Cut"});
    add(false, (in.shows && (in.paneCanCut || in.paneCanCopy)) || in.listCanCopy, {"Copy"});
    add(false, (in.shows && in.paneCanPaste) || in.listCanPaste, {"Paste"});
    add(false, in.shows || listTarget, {"Save"});
    add(false, in.treeItems, {"Properties"});
    add(false, in.shows && in.paneEditing, {"RewrapParagraph"});
    // With the focus in the tree, the tree's selection decides alone: a current list does not help
    // when no group is selected there.
    add(false, (in.currentList && !in.treeFocus) || (in.treeGroups && in.treeFocus), {"Catchup"});
    // Without GnuPG there is nothing to check with: the command stays off
    // rather than keeping whatever state it had.
    add(false, in.shows && in.panePgpContent && in.pgpAvailable, {"VerifySig"});
    add(false, in.shows && in.paneStored, {"EditMessage"});
    add(false, (paneTarget && in.paneMessageNews) || (listTarget && in.listGroupNewsgroup),
        {"RequestBody"});
    add(false, (paneTarget && localPaneGroup) || (listTarget && in.selected == 1),
        {"JunkScore"});
    add(false, in.treeGroups, {"Repair", "RepairUndelete"});
    add(false, target || in.treeGroups, {"ExportBatch"});
    add(false, in.currentList && in.listGroupOutbox && in.selected == 1, {"SendAccountMenu"});
    // The compose commands of the target whose mode the composer may not
    // open: without it they would do nothing.
    add(true, target && in.composeModes.contains(9), {"Followup"});
    add(true, target && in.composeModes.contains(10), {"FollowupCC"});
    add(true, target && in.composeModes.contains(12), {"ForwardAttachment"});
    add(true, target && in.composeModes.contains(15), {"ResendNews"});
    add(true, in.shows && in.paneMessageNews && in.composeModes.contains(22), {"Supersede"});
    // Last, so that it overrides the rules above that name them.
    out.append({++rule, false, false, waitingCommands(), false});
    return out;
}

bool EnablingMemory::takes(const EnablingDecision &decision)
{
    if (decision.skip)
        return false;
    if (!decision.remembered)
        return true;
    // An unseen rule counts as enabled, as new actions are. Outcomes true, false, false, true for
    // one rule thus return false, true, false, true.
    const bool before = outcome.value(decision.rule, true);
    if (before == decision.enabled)
        return false;
    // Recorded before the caller acts, so a true result must be applied: asking again with the
    // same decision returns false.
    outcome.insert(decision.rule, decision.enabled);
    return true;
}
