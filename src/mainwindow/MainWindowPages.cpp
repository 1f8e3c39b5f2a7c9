// The pages of the tabs. Until the message list pane is a widget of its
// own, a page is an empty widget and the window keeps its group and lock.
#include "mainwindow/MainWindow.h"

#include "store/Group.h"
#include "widgets/kQTabWidget.h"

Group *MainWindow::pageGroup(QWidget *page) const
{
    return m_pageStates.value(page).group;
}

bool MainWindow::pageLocked(QWidget *page) const
{
    return m_pageStates.value(page).locked;
}

void MainWindow::setPageLocked(QWidget *page, bool locked)
{
    if (page)
        m_pageStates[page].locked = locked;
}

void MainWindow::setPageGroup(QWidget *page, Group *group, int mode)
{
    Q_UNUSED(mode);
    if (!page)
        return;
    PageState &state = m_pageStates[page];
    disconnect(state.groupGone);
    state.group = group;
    if (group) {
        // A deleted group empties its page instead of leaving a stale tab.
        QPointer<QWidget> guarded(page);
        state.groupGone = connect(group, &QObject::destroyed, this, [this, guarded] {
            if (guarded)
                groupShown(guarded, nullptr);
        });
    }
    groupShown(page, group);
    updateActions();
}

QWidget *MainWindow::addPage()
{
    auto *page = new QWidget;
    page->setFocusPolicy(Qt::StrongFocus);
    m_tabs->addTab(page, QIcon(), QString());
    return page;
}

void MainWindow::forgetPage(QWidget *page)
{
    disconnect(m_pageStates.value(page).groupGone);
    m_pageStates.remove(page);
}

QString MainWindow::pageStatusText(QWidget *page) const
{
    Group *group = pageGroup(page);
    return group ? tr("%1 messages, %2 unread").arg(group->messageCount()).arg(group->unreadCount())
                 : QString();
}
