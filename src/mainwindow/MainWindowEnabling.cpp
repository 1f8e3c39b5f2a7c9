// Enabling a main window's actions from what its panes show and hold.
#include "mainwindow/MainWindow.h"
#include "folders/GroupList.h"
#include "folders/GroupViewer.h"
#include "message/PGP.h"
#include "store/Group.h"
#include "viewer/MsgViewer.h"
#include "widgets/kQPopupMenu.h"

#include <QToolButton>

namespace {
bool isImap(const Group *group)
{
    // A null group answers false, so callers can pass m_viewer->group() without testing it first.
    // Types 80 and 81 give true; type 97, tested separately below, gives false.
    return group && (group->type() == 80 || group->type() == 81);
}
} // namespace

// Takes one snapshot of the window and changes nothing in it. A missing pane, or a page without a
// group, leaves its fields at the values EnablingInputs starts with, so the deciding code needs no
// pointers to the panes.
EnablingInputs MainWindow::enablingInputs() const
{
    EnablingInputs in;
    if (m_viewer) {
        in.shows = m_viewer->shows();
        // Keyboard focus usually rests on a widget inside the viewer, where the viewer's own
        // hasFocus() is false; hence the ancestor test.
        in.paneFocus = m_viewer->hasFocus() || m_viewer->isAncestorOf(focusWidget());
        Group *group = m_viewer->group();
        in.paneHasGroup = group != nullptr;
        in.paneGroupImap = isImap(group);
        in.paneGroupNewsgroup = group && group->type() == 97;
        in.paneMessageNews = m_viewer->isNews();
        // Both parts are needed: article 12 in a group counts as stored, while article 0, or a
        // viewer without a group, does not.
        in.paneStored = group && m_viewer->article() != 0;
        // A viewer shown without a list (a row opened elsewhere) is fed by
        // the current list when that list shows its group.
        const GroupViewer *feeding = feedingList();
        in.paneCanNavigate = m_viewer->canNavigate() || feeding != nullptr;
        // The viewer's own answer wins when it can navigate by itself. Otherwise the feeding list
        // decides, and with no feeding list the result is false.
        in.feedingListThreaded = m_viewer->canNavigate() ? m_viewer->listIsThreaded()
                                                         : feeding && feeding->isThreaded();
        in.paneCanCopy = m_viewer->canCopy();
        in.paneCanCut = m_viewer->canCut();
        in.paneCanPaste = m_viewer->canPaste();
        in.paneEditing = m_viewer->isEditing();
        in.paneCanFindAgain = m_viewer->canFindAgain();
        in.paneBlockedImages = m_viewer->hasBlockedImages();
        in.panePgpContent = m_viewer->hasPgpContent();
    }
    in.pgpAvailable = PGP::instance() && PGP::instance()->isAvailable();
    if (QWidget *page = currentPage(); page && pageGroup(page)) {
        Group *group = pageGroup(page);
        in.currentList = true;
        in.listFocus = page->hasFocus() || page->isAncestorOf(focusWidget());
        in.listGroupImap = isImap(group);
        in.listGroupNewsgroup = group->type() == 97;
        in.listGroupOutbox = group->type() == 17;
        // A page may have a group but no list; currentList is then true while the selection fields
        // stay untouched.
        if (const GroupViewer *list = pageList(page)) {
            in.selected = list->selectedCount();
            in.listCanCopy = list->canCopy();
            in.listCanPaste = list->canPaste();
        }
    }
    in.composeModes = GroupViewer::composeModes();
    if (m_tree) {
        in.treeFocus = m_tree->hasFocus();
        in.treeGroups = m_tree->selectedCount(true, false, false) > 0;
        // Unlike treeGroups, which counts whether or not the tree has the focus, this is true only
        // while the tree has it.
        in.treeItems = in.treeFocus && m_tree->selectedCount(true, true, true) > 0;
    }
    return in;
}

void MainWindow::updateActions()
{
    applyEnabling(enablingInputs());
}

void MainWindow::applyEnabling(const EnablingInputs &inputs)
{
    const QList<EnablingDecision> decisions = decideEnabling(inputs);
    for (const EnablingDecision &decision : decisions) {
        // A decision that takes() turns down is skipped as a whole, so none of its names is
        // touched.
        if (!m_remembered.takes(decision))
            continue;
        for (const char *name : decision.names)
            setEnabledIf(name, decision.enabled);
    }
}

// Six names stand for buttons or submenus held in members; other names are looked up as actions. A
// name this window lacks is ignored, so one set of decisions serves windows with different panes.
void MainWindow::setEnabledIf(const char *name, bool enabled)
{
    const QLatin1String key(name);
    if (key == QLatin1String("ReplyButton")) {
        if (m_replyButton)
            m_replyButton->setEnabled(enabled);
    } else if (key == QLatin1String("ThreadingButton")) {
        if (m_toggleThreading)
            m_toggleThreading->setEnabled(enabled);
    } else if (key == QLatin1String("RespondTemplateMenu")) {
        // Disabling the menuAction() greys the submenu's entry in its parent menu and leaves the
        // actions inside as they are.
        if (m_otherSendMenu && m_respondTemplateMenu)
            m_respondTemplateMenu->menuAction()->setEnabled(enabled);
    } else if (key == QLatin1String("JunkMenu")) {
        if (m_utilitiesMenu && m_junkMenu)
            m_junkMenu->menuAction()->setEnabled(enabled);
    } else if (key == QLatin1String("ColumnsMenu")) {
        if (m_viewMenu && m_columnsMenu)
            m_columnsMenu->menuAction()->setEnabled(enabled);
    } else if (key == QLatin1String("SendAccountMenu")) {
        if (m_utilitiesMenu && m_sendAccountMenu)
            m_sendAccountMenu->menuAction()->setEnabled(enabled);
    } else if (QAction *found = action(key)) {
        found->setEnabled(enabled);
    }
}
