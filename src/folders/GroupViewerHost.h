#pragma once

#include <QString>

class Group;
class GroupViewer;
class QWidget;

// What a message-list pane asks of the window that holds it (status line,
// progress bar, tab label, title, action enabling and the check marks of
// the grouping commands) and of the message viewer beside it. The main
// window implements it and hands itself to the panes it makes; panes of
// the search, new-mail and history windows have none. The defaults do
// nothing, so a host overrides only what it shows.
class GroupViewerHost
{
public:
    virtual ~GroupViewerHost() = default;

    // The window the pane sits in (titles, closing an untabbed window).
    virtual QWidget *hostWindow() { return nullptr; }

    // permanent: the base status ("Ready" when empty); temporary: a passing
    // message; neither: the status label.
    virtual void setStatus(const QString &text, bool temporary, bool permanent)
    {
        Q_UNUSED(text);
        Q_UNUSED(temporary);
        Q_UNUSED(permanent);
    }
    virtual void setProgressMaximum(int maximum) { Q_UNUSED(maximum); }
    virtual void setProgressValue(int value) { Q_UNUSED(value); }
    virtual void resetProgress() { }
    // The enabled state of the window's actions follows the list.
    virtual void updateActions() { }
    // A tabbed pane shows a group (null: none) on its tab.
    virtual void setTabGroup(GroupViewer *pane, Group *group)
    {
        Q_UNUSED(pane);
        Q_UNUSED(group);
    }
    // The check marks of the grouping commands and of "Show Unread/&All
    // Messages" follow the pane that was filled last.
    virtual void setGroupingChecks(int kind, bool threaded, bool showAll)
    {
        Q_UNUSED(kind);
        Q_UNUSED(threaded);
        Q_UNUSED(showAll);
    }
    // The lock commands read "&Hold Message" and "Relea&se Message" while
    // the outbox is shown.
    virtual void setOutboxShown(bool outbox) { Q_UNUSED(outbox); }
    // The group's window closes (an untabbed pane's group was deleted).
    virtual void closeForDeletedGroup() { }

    // The viewer beside the pane: show a message (null group: nothing).
    virtual bool hasViewer() const { return false; }
    virtual void viewMessage(Group *group, int article, GroupViewer *pane)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
        Q_UNUSED(pane);
    }
    // A message of a row the pane has no viewer for: its own window.
    virtual void openMessageWindow(Group *group, int article, GroupViewer *pane)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
        Q_UNUSED(pane);
    }
    // The next group after group in the folder tree's order (unreadOnly:
    // with unread messages) is shown; the pane showing it, null when none.
    virtual GroupViewer *showNextGroup(Group *group, bool unreadOnly, bool skipCurrent)
    {
        Q_UNUSED(group);
        Q_UNUSED(unreadOnly);
        Q_UNUSED(skipCurrent);
        return nullptr;
    }
};
