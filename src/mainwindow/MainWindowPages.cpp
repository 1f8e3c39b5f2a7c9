// The pages of the tabs: message list panes. The window keeps each page's
// group guarded as well, so a group deleted while a page shows it leaves
// the page empty instead of pointing at nothing.
#include "mainwindow/MainWindow.h"

#include "folders/GroupViewer.h"
#include "folders/GroupListView.h"
#include "mainwindow/MessagePane.h"
#include "store/Group.h"
#include "widgets/kQTabWidget.h"

namespace {
GroupViewer *paneOf(QWidget *page)
{
    return qobject_cast<GroupViewer *>(page);
}
} // namespace

Group *MainWindow::pageGroup(QWidget *page) const
{
    return m_pageStates.value(page).group;
}

bool MainWindow::pageLocked(QWidget *page) const
{
    const GroupViewer *pane = paneOf(page);
    return pane && pane->isLocked();
}

void MainWindow::setPageLocked(QWidget *page, bool locked)
{
    if (GroupViewer *pane = paneOf(page))
        pane->setLocked(locked);
}

void MainWindow::setPageGroup(QWidget *page, Group *group, int mode)
{
    GroupViewer *pane = paneOf(page);
    if (!pane)
        return;
    PageState &state = m_pageStates[page];
    disconnect(state.groupGone);
    state.group = group;
    if (group) {
        QPointer<QWidget> guarded(page);
        state.groupGone = connect(group, &QObject::destroyed, this, [this, guarded] {
            if (guarded)
                groupShown(guarded, nullptr);
        });
    }
    (void)pane->setGroup(group, mode, false);
    groupShown(page, group);
    updateActions();
}

void MainWindow::setTabGroup(GroupViewer *pane, Group *group)
{
    m_pageStates[pane].group = group;
    groupShown(pane, group);
}

QWidget *MainWindow::addPage()
{
    auto *pane = new GroupViewer(nullptr, false, true, this);
    m_tabs->addTab(pane, QIcon(), QString());
    return pane;
}

void MainWindow::forgetPage(QWidget *page)
{
    disconnect(m_pageStates.value(page).groupGone);
    m_pageStates.remove(page);
}

QString MainWindow::pageStatusText(QWidget *page) const
{
    const GroupViewer *pane = paneOf(page);
    return pane ? pane->statusText() : QString();
}

GroupViewer *MainWindow::currentList() const
{
    QWidget *page = currentPage();
    return page && pageGroup(page) ? paneOf(page) : nullptr;
}

void MainWindow::setGroupingChecks(int kind, bool threaded, bool showAll)
{
    setGroupingChecked(kind, threaded);
    if (QAction *all = action(QStringLiteral("ToggleAllMessages"))) {
        const QSignalBlocker blocker(all);
        all->setChecked(showAll);
    }
}

void MainWindow::viewMessage(Group *group, int article, GroupViewer *pane)
{
    Q_UNUSED(pane);
    if (m_viewer)
        m_viewer->showArticle(group, article);
    updateActions();
}

void MainWindow::openMessageWindow(Group *group, int article, GroupViewer *pane)
{
    if (group)
        (new MainWindow(group, article, pane))->show();
}
