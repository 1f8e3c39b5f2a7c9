#pragma once

#include <functional>

class Account;
class Group;
class QWidget;

// What a folder tree asks of the main window around it: where a clicked
// folder is shown, which actions to re-enable, how to show the listing
// mode. The main window implements it; a tree without a host (the folder
// picker, a tree in a test) opens nothing and tells nobody.
class FolderTreeHost
{
public:
    virtual ~FolderTreeHost() = default;

    // The window has a message-list pane the tree opens folders into.
    virtual bool hasMessagePane() const = 0;
    // The tab already showing group, made current; null when none.
    virtual QWidget *findGroupViewer(Group *group) = 0;
    // Shows group in the message-list pane or, when that pane is locked, in
    // the first unlocked tab; null when neither can take it.
    virtual QWidget *showInPane(Group *group) = 0;
    // Shows group in a tab of its own (an empty one, else a new one).
    virtual QWidget *openGroupViewer(Group *group) = 0;
    // The enabling of the window's actions follows the selection and focus.
    virtual void updateActions() = 0;
    // The tree lists every group (true) or only groups with unread or
    // flagged messages: the window's title and check mark follow.
    virtual void showModeChanged(bool allGroups) = 0;
    // The primary window's folder commands the tree's menu offers.
    virtual void emptyWasteBasket() = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void resetProgress() = 0;

    // The program's primary window as a host: the folder commands that act
    // on the whole program (emptying the waste basket, the progress of an
    // export) go to it, whichever tree runs them. Null while there is none;
    // the primary main window sets and clears it.
    static FolderTreeHost *primary();
    static void setPrimary(FolderTreeHost *host);

    // A new separate window for group, shown. The main window installs the
    // opener that makes a group window; until then (and in tests that answer
    // instead) nothing opens.
    using GroupWindowOpener = std::function<QWidget *(Group *group)>;
    // Windows of other parts of the program the folder commands open; each
    // does nothing (the format: cancelled) until its window installs it.
    struct Windows
    {
        std::function<void(Group *group, QWidget *parent)> showSearch;
        // With an account its IMAP folder subscription, else the
        // newsgroup subscription window.
        std::function<void(Account *account, QWidget *parent)> showSubscriptionWindow;
        std::function<void(QWidget *parent)> showListManager;
        std::function<void(Group *group, QWidget *parent)> showListEditorForGroup;
        // The properties of an account (its row's "Properties").
        std::function<void(Account *account, QWidget *parent)> showAccountEditor;
        // The batch export format (1 to 4), 0 when cancelled.
        std::function<int(QWidget *parent)> exportFormat;
    };
    static Windows &windows();

    static GroupWindowOpener &groupWindowOpener();
};
