#include "folders/GroupViewer.h"

namespace {
QList<GroupViewer *> &viewers()
{
    static QList<GroupViewer *> list;
    return list;
}
} // namespace

GroupViewer::GroupViewer()
{
    viewers().append(this);
}

GroupViewer::~GroupViewer()
{
    viewers().removeAll(this);
}

const QList<GroupViewer *> &GroupViewer::openViewers()
{
    return viewers();
}

void refreshGroupViewers(Group *group, int article)
{
    // A copy: a list may close itself while it refreshes.
    const QList<GroupViewer *> open = viewers();
    for (GroupViewer *viewer : open) {
        if (viewers().contains(viewer))
            viewer->refresh(group, article);
    }
}

void removeFromGroupViewers(Group *group, int article)
{
    const QList<GroupViewer *> open = viewers();
    for (GroupViewer *viewer : open) {
        if (viewers().contains(viewer))
            viewer->removeArticle(group, article);
    }
}
