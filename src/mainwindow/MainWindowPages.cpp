// The pages of the tabs are message lists: what the window asks of them, and
// what they tell the window as its message-list host.
#include "mainwindow/MainWindow.h"

#include "app/ProductInfo.h"
#include "folders/GroupList.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "viewer/MsgViewer.h"
#include "widgets/kQTabWidget.h"

#include <QTabBar>

GroupViewer *MainWindow::pageList(QWidget *page)
{
    return qobject_cast<GroupViewer *>(page);
}

Group *MainWindow::pageGroup(QWidget *page) const
{
    const GroupViewer *list = pageList(page);
    return list ? list->group() : nullptr;
}

bool MainWindow::pageLocked(QWidget *page) const
{
    const GroupViewer *list = pageList(page);
    return list && list->isLocked();
}

void MainWindow::setPageLocked(QWidget *page, bool locked)
{
    if (GroupViewer *list = pageList(page))
        list->setLocked(locked);
}

void MainWindow::setPageGroup(QWidget *page, Group *group, int mode)
{
    GroupViewer *list = pageList(page);
    if (!list)
        return;
    // A group whose summaries cannot be read leaves the page as it was;
    // the list has said why.
    (void)list->setGroup(group, mode, false);
    updateActions();
}

QWidget *MainWindow::addPage()
{
    auto *page = new GroupViewer(nullptr, false, true, this);
    m_tabs->addTab(page, QIcon(), QString());
    return page;
}

QString MainWindow::pageStatusText(QWidget *page) const
{
    const GroupViewer *list = pageList(page);
    return list && list->group() ? list->statusText() : QString();
}

// ---- the folder tree's host ----

QWidget *MainWindow::showInPane(Group *group)
{
    if (!m_tabs || !group)
        return nullptr;
    QWidget *page = currentPage();
    if (!page || pageLocked(page))
        page = unlockedGroupViewer();
    if (!page)
        return nullptr;
    setPageGroup(page, group, 0);
    return page;
}

void MainWindow::showModeChanged(bool allGroups)
{
    if (QAction *toggle = action(QStringLiteral("ToggleAllGroups"))) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(allGroups);
    }
    setWindowTitle((allGroups ? tr("%1 (All groups)") : tr("%1 (Unread groups)"))
                           .arg(productName()));
}

// ---- the message lists' host ----

void MainWindow::setTabGroup(GroupViewer *pane, Group *group)
{
    groupShown(pane, group);
}

void MainWindow::setGroupingChecks(int kind, bool threaded, bool showAll)
{
    setGroupingChecked(kind, threaded);
    if (QAction *toggle = action(QStringLiteral("ToggleAllMessages"))) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(showAll);
    }
}

void MainWindow::closeForDeletedGroup()
{
    if (!m_tree)
        deleteLater();
}

void MainWindow::viewMessage(Group *group, int article, GroupViewer *pane)
{
    if (!m_viewer)
        return;
    // The viewer follows the list that chose the message for next and
    // previous; it updates the actions itself.
    m_viewer->viewMessage(group, article, false, pane);
}

void MainWindow::openMessageWindow(Group *group, int article, GroupViewer *pane)
{
    if (!group || !article)
        return;
    // A message already open in a window of its own is raised, not opened
    // twice.
    if (QWidget *window = MsgViewer::findWindow(group, article)) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    (new MainWindow(group, article, pane))->show();
}

GroupViewer *MainWindow::showNextGroup(Group *group, bool unreadOnly, bool skipCurrent)
{
    if (!m_tree || !m_tabs)
        return nullptr;
    Group *next = m_tree->selectNextGroup(group, unreadOnly, skipCurrent);
    return next ? pageList(showGroup(next, 0)) : nullptr;
}
