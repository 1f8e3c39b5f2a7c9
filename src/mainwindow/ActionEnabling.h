#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

// What the enabling rule of a main window's actions reads from its panes:
// the message pane, the message list of the current tab and the folder
// tree. Every field is false (or 0) when the pane or object it needs is
// missing.
struct EnablingInputs
{
    // The message pane.
    bool shows = false; // it shows a message
    bool paneFocus = false;
    bool paneHasGroup = false; // the shown message is stored in a group
    bool paneGroupImap = false;
    bool paneGroupNewsgroup = false;
    bool paneMessageNews = false;
    bool paneStored = false; // with a group and an article number
    bool paneCanNavigate = false;
    bool feedingListThreaded = false;
    bool paneCanCut = false;
    bool paneCanCopy = false;
    bool paneCanPaste = false;
    bool paneEditing = false;
    bool paneCanFindAgain = false;
    bool paneBlockedImages = false;
    bool panePgpContent = false;
    bool pgpAvailable = false;

    // The message list of the current tab, counted only when it shows a
    // group.
    bool currentList = false;
    bool listFocus = false;
    int selected = 0;
    bool listGroupImap = false;
    bool listGroupNewsgroup = false;
    bool listGroupOutbox = false;
    bool listCanCopy = false;
    bool listCanPaste = false;

    // The compose modes the installed composer opens (followups, forwarding
    // as an attachment and resending as news need modes it may lack).
    QList<int> composeModes;

    // The folder tree.
    bool treeFocus = false;
    bool treeGroups = false; // a selected item stands for a group
    bool treeItems = false; // focus, and a group, account or heading selected
};

// One rule of the table: the names it sets and whether its last outcome is
// remembered (then the actions are touched only when the outcome changes,
// so a state set from elsewhere stays until then).
struct EnablingDecision
{
    int rule = 0;
    bool remembered = false;
    bool enabled = false;
    // Action object names; the names "ReplyButton", "ThreadingButton",
    // "RespondTemplateMenu", "JunkMenu", "ColumnsMenu" and
    // "SendAccountMenu" stand for the toolbar buttons and submenu entries.
    QList<const char *> names;
    // A decision that leaves its actions as they are.
    bool skip = false;
};

// The outcome of every rule for the inputs, in table order. The last
// decision always disables the waiting commands.
QList<EnablingDecision> decideEnabling(const EnablingInputs &in);

// Commands whose work belongs to parts of the program that do not exist
// yet (none at present). They stay disabled, never enabled and silent: the
// last decision turns them off whatever the rules before it say.
const QList<const char *> &waitingCommands();
bool isWaitingCommand(QStringView name);

// The remembered outcomes of a window, all true at first (new actions start
// enabled).
struct EnablingMemory
{
    QMap<int, bool> outcome;
    // True when the decision is to be applied now, recording its outcome.
    bool takes(const EnablingDecision &decision);
};
