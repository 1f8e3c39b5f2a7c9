#pragma once

#include <QString>

class Group;
class GroupViewer;
class QWidget;

// What a message viewer asks of the window that holds it: the status line,
// the enabling of the window's actions, the check marks of its source and
// edit toggles, and the window to close or raise. The main window
// implements it; a viewer without a host works alone and reports nothing.
// The defaults do nothing.
class MsgViewerHost
{
public:
    virtual ~MsgViewerHost() = default;

    // The top-level window the viewer sits in (closing a message window,
    // parent of the viewer's dialogs).
    virtual QWidget *hostWindow() { return nullptr; }
    virtual void setStatus(const QString &text, bool temporary, bool permanent)
    {
        Q_UNUSED(text);
        Q_UNUSED(temporary);
        Q_UNUSED(permanent);
    }
    virtual void updateActions() { }
    // Opens a message window of its own for a stored message (a double
    // click on the header strip of the main window's pane). The main
    // window's override serves its message lists as well.
    virtual void openMessageWindow(Group *group, int article, GroupViewer *list)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
        Q_UNUSED(list);
    }
    // "Message S&ource" and "Ed&it Message" follow the viewer's state.
    virtual void setViewerChecks(bool sourceMode, bool editing)
    {
        Q_UNUSED(sourceMode);
        Q_UNUSED(editing);
    }
};
