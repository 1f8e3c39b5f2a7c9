#pragma once

#include <QList>

class Group;
class Overview;

// What the store needs of an open message list: it hands the list the
// summaries of a group one by one, drives the list's progress indicator
// while it loads them, and tells every open list when a message changed or
// left a group. A list registers itself for the whole of its life.
class GroupViewer
{
public:
    GroupViewer();
    virtual ~GroupViewer();
    GroupViewer(const GroupViewer &) = delete;
    GroupViewer &operator=(const GroupViewer &) = delete;

    // Inserts one summary; a null summary ends a fill. The list owns a
    // summary that does not belong to a group's loaded set and deletes it
    // with its row; summaries of a loaded set stay the group's.
    virtual void addMessage(Overview *summary, int flag) = 0;

    // The progress indicator of a load.
    virtual void setProgressMaximum(int maximum) { Q_UNUSED(maximum); }
    virtual void setProgressValue(int value) { Q_UNUSED(value); }
    virtual void resetProgress() { }

    // article 0: the group as a whole (its status line) changed; otherwise
    // that article's rows are to be repainted.
    virtual void refresh(Group *group, int article)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
    }
    // The article left the group: its rows go.
    virtual void removeArticle(Group *group, int article)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
    }

    // Every list open now, in the order they were opened.
    static const QList<GroupViewer *> &openViewers();
};

// Every open message list refreshes the article's rows (0: the status line).
void refreshGroupViewers(Group *group, int article);
// Every open message list drops the article's rows.
void removeFromGroupViewers(Group *group, int article);
