#pragma once

#include "store/MessageListSink.h"

#include <QList>

class Group;
class Overview;

// An open message list: a load hands it the summaries of a group one by one
// and drives its progress indicator (MessageListSink); the store's observer
// in the windows tells every open list when a message changed or left a
// group. A list registers itself for the whole of its life.
class GroupViewer : public MessageListSink
{
public:
    GroupViewer();
    ~GroupViewer() override;
    GroupViewer(const GroupViewer &) = delete;
    GroupViewer &operator=(const GroupViewer &) = delete;

    // Inserts one summary, as MessageListSink describes.
    void addMessage(Overview *summary, int flag) override = 0;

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
