// The tabs of message lists: finding or giving a group its page, closing
// pages, the tab bar's mouse handling and context menu, and saved tabs.
#include "mainwindow/MainWindow.h"

#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "store/Group.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQTabWidget.h"

#include <QActionGroup>
#include <QCursor>
#include <QMouseEvent>
#include <QTabBar>

// The list is a copy in tab order, so a caller may add or remove tabs while walking it. A window
// without tabs gives an empty list.
QList<QWidget *> MainWindow::pages() const
{
    QList<QWidget *> list;
    if (m_tabs) {
        for (int i = 0; i < m_tabs->count(); ++i)
            list.append(m_tabs->widget(i));
    }
    return list;
}

QWidget *MainWindow::currentPage() const
{
    return m_tabs ? m_tabs->currentWidget() : nullptr;
}

// Not a pure lookup: a hit also becomes the current tab and brings the tab bar back. A null group
// is refused first, because an empty page has a null group too and would match.
QWidget *MainWindow::findGroupViewer(Group *group)
{
    if (!group)
        return nullptr;
    for (QWidget *page : pages()) {
        if (pageGroup(page) == group) {
            m_tabs->setCurrentWidget(page);
            m_tabs->tabBar()->show();
            return page;
        }
    }
    return nullptr;
}

QWidget *MainWindow::unlockedGroupViewer() const
{
    for (QWidget *page : pages()) {
        if (!pageLocked(page))
            return page;
    }
    return nullptr;
}

// Takes the page that already shows the group, else the first empty page, else a new one. The lock
// argument applies only to a page filled here; a page found with the group keeps the lock it has.
QWidget *MainWindow::openGroupViewer(Group *group, int mode, bool locked)
{
    if (!m_tabs || !group)
        return nullptr;
    if (QWidget *found = findGroupViewer(group))
        return found;
    QWidget *page = nullptr;
    for (QWidget *candidate : pages()) {
        if (!pageGroup(candidate)) {
            page = candidate;
            break;
        }
    }
    if (!page)
        page = addPage();
    setPageLocked(page, locked);
    setPageGroup(page, group, mode);
    return page;
}

// Reuses pages before adding one. With A current and locked and B unlocked, showing C replaces B;
// if B is locked as well, openGroupViewer supplies an empty or new page.
QWidget *MainWindow::showGroup(Group *group, int mode)
{
    if (!m_tabs || !group)
        return nullptr;
    if (QWidget *found = findGroupViewer(group)) {
        found->setFocus();
        return found;
    }
    QWidget *page = currentPage();
    if (page && pageLocked(page))
        page = unlockedGroupViewer();
    if (page)
        setPageGroup(page, group, mode);
    else
        page = openGroupViewer(group, mode, false);
    page->setFocus();
    return page;
}

void MainWindow::groupShown(QWidget *page, Group *group)
{
    if (!m_tabs)
        return;
    // A page that is not in the tab widget gives -1 and is ignored.
    const int index = m_tabs->indexOf(page);
    if (index < 0)
        return;
    if (group) {
        m_tabs->setTabIcon(index, group->icon(true));
        m_tabs->setTabText(index, group->displayName(true, false));
        m_tabs->tabBar()->show();
        m_tabs->setCurrentIndex(index);
    } else {
        m_tabs->setTabIcon(index, QIcon());
        m_tabs->setTabText(index, QString());
        m_tabs->tabBar()->hide();
    }
    setLockTexts(group && group->type() == 17);
}

void MainWindow::closeGroupTab()
{
    closeGroupTab(currentPage());
}

// A locked page refuses to close, whichever way the call comes; it has to be unlocked first.
void MainWindow::closeGroupTab(QWidget *page)
{
    if (!m_tabs || m_tabs->count() == 0 || !page || pageLocked(page))
        return;
    if (m_tabs->count() > 1) {
        m_tabs->removeTab(m_tabs->indexOf(page));
        // removeTab takes the page out without deleting it, so the deletion is asked for here. It
        // waits for the event loop, so calls still running in the page can finish.
        page->deleteLater();
    } else if (m_viewer || m_tree) {
        // A window that holds the folder tree is the program's primary
        // window: its last tab only empties, so the window and with it the
        // quit sequence stay.
        setPageGroup(page, nullptr, 0);
    } else {
        // With neither m_viewer nor m_tree, the window goes with its last tab. The deletion must
        // be deferred, since updateActions still runs on this object below.
        deleteLater();
    }
    updateActions();
}

void MainWindow::slotGroupViewerChanged(int index)
{
    Q_UNUSED(index);
    // The page's text becomes the permanent base text, to which the status line returns after
    // passing texts. An empty page leaves the former base text standing.
    if (QWidget *page = currentPage(); page && pageGroup(page))
        setStatus(pageStatusText(page), false, true);
    updateActions();
}

void MainWindow::setGroupingChecked(int grouping, bool threaded)
{
    if (m_toggleThreading) {
        // Signals are held back so that mirroring the state is not taken for a toggle by the user.
        const QSignalBlocker blocker(m_toggleThreading);
        m_toggleThreading->setChecked(threaded);
    }
    // The grouping value is the index, so the order must not change. Threading overrides it:
    // grouping 3 checks GroupBySender, but GroupIntoThreads when threaded. Value 1 and values
    // outside 0 to 7 check nothing.
    static const char *const names[] = {"NoGrouping", nullptr, "GroupByDate", "GroupBySender",
                                        "GroupByRecipient", "GroupByNewsgroup", "GroupByAccount",
                                        "GroupByGroup"};
    const char *name = threaded ? "GroupIntoThreads"
            : (grouping >= 0 && grouping < 8 ? names[grouping] : nullptr);
    if (QAction *chosen = name ? action(QLatin1String(name)) : nullptr)
        chosen->setChecked(true);
}

// Saving also locks each page it records. Empty pages are skipped and stay as they are; the ids
// keep the tab order.
void MainWindow::saveTabs()
{
    QList<int> ids;
    for (QWidget *page : pages()) {
        if (Group *group = pageGroup(page)) {
            setPageLocked(page, true);
            ids.append(group->id());
        }
    }
    storeGroupTabs(ids);
}

// Replaces the whole saved list, so an empty one clears it, as the context menu does.
void MainWindow::storeGroupTabs(const QList<int> &ids)
{
    setConfigIntList(Cfg::GroupTabs, ids);
}

// Returning true keeps the event from the tab bar's own handling; false lets it through, as for
// clicks beside the tabs.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_tabs || watched != m_tabs->tabBar())
        return kQMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QWidget *page = m_tabs->pageAt(mouse->position().toPoint());
        if (!page)
            return false;
        switch (mouse->button()) {
        case Qt::LeftButton:
            m_tabs->setCurrentWidget(page);
            page->setFocus();
            return true;
        case Qt::MiddleButton:
            closeGroupTab(page);
            return true;
        case Qt::RightButton: {
            kQPopupMenu menu(this);
            menu.insertItem(tr("&Close"), 1);
            menu.insertItem(tr("&Lock Tab"), 2);
            menu.addSeparator();
            menu.insertItem(tr("&Save Tabs"), 3);
            menu.insertItem(tr("C&lear Saved Tabs"), 4);
            menu.setItemEnabled(1, !pageLocked(page));
            menu.actionForId(2)->setCheckable(true);
            menu.setItemChecked(2, pageLocked(page));
            // The menu runs its own event loop, in which the page can be deleted. The raw pointer
            // may be used afterwards only if this guard is still set.
            QPointer<QWidget> guarded(page);
            const int chosen = menu.exec(QCursor::pos());
            if (!guarded)
                return true;
            if (chosen == 1)
                closeGroupTab(page);
            else if (chosen == 2)
                setPageLocked(page, !pageLocked(page));
            else if (chosen == 3)
                saveTabs();
            else if (chosen == 4)
                storeGroupTabs({});
            return true;
        }
        default:
            return false;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QWidget *page = m_tabs->pageAt(mouse->position().toPoint());
        if (!page || mouse->button() != Qt::LeftButton)
            return false;
        // Opens the group in a window of its own and leaves the tab in place. An empty page opens
        // nothing, but the event still counts as handled.
        if (Group *group = pageGroup(page))
            (new MainWindow(group))->show();
        return true;
    }
    return false;
}
