/*
 * Runs the window that lists the identities and turns its buttons, double clicks and context menu
 * into wizard runs, editors and removals. The actions do not touch the rows themselves: a made or
 * destroyed identity is reported to the free functions at the end, which add or delete its row in
 * the open window. Actions on the selection work from ids and look each identity up again right
 * before using it. The guarded pointer openIdentityManager ties the free functions to the window
 * and is null while none is open.
 */
#include "settings/identities/IdentityManager.h"

#include "accounts/Identity.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "settings/identities/IdentityEditor.h"
#include "settings/identities/IdentityManagerListItem.h"
#include "settings/identities/IdentityWizard.h"
#include "widgets/RemovalWalk.h"
#include "widgets/TovrelListView.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCursor>
#include <QPointer>
#include <QPushButton>

namespace {

QPointer<IdentityManager> openIdentityManager;

// DisabledConfirmations: remove identities without asking.
constexpr int noRemoveIdentityQuestion = 0x100;

// These ids tie the context menu's actions to the switch in slotShowMenu, which does nothing for
// other results.
enum IdentityMenuId { IdentityMenuProperties = 1, IdentityMenuRemove = 2 };

} // namespace

IdentityManager::IdentityManager(QWidget *parent) : kQDialog(parent)
{
    setWindowTitle(tr("Identities"));
    m_list = ManagerLayout::makeList(this, {tr("Name"), tr("E-mail address")}, {150, 200});
    m_buttons = ManagerLayout::build(this, m_list, tr("&Add"), tr("&Remove"), tr("&Properties"));
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &IdentityManager::slotEditIdentity);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &IdentityManager::slotSelectionChanged);
    // The position is dropped because slotShowMenu opens the menu at the mouse cursor.
    connect(m_list, &kQTreeWidget::contextMenuRequested, this,
            [this](QTreeWidgetItem *item, const QPoint &) { slotShowMenu(item); });
    connect(m_buttons.add, &QPushButton::clicked, this, &IdentityManager::slotAddIdentity);
    connect(m_buttons.remove, &QPushButton::clicked, this, &IdentityManager::slotRemoveIdentity);
    connect(m_buttons.properties, &QPushButton::clicked, this,
            &IdentityManager::slotEditIdentity);

    // With column -1 addIdentity skips its own sort, so filling the list does not sort once per
    // row; the second call then orders everything by name.
    m_list->sortByColumn(-1, true);
    for (Identity *identity : Identity::identities())
        addIdentity(identity);
    m_list->sortByColumn(0, true);
    m_list->setMinimumSize(m_list->sizeHint());
    slotSelectionChanged();
}

IdentityManager::~IdentityManager()
{
    // Cleared here rather than left to the base destructors, so notifications that arrive during
    // the rest of the teardown no longer reach this window. The comparison spares a guard that
    // points to another window.
    if (openIdentityManager == this)
        openIdentityManager = nullptr;
}

void IdentityManager::addIdentity(Identity *identity)
{
    // The list owns the row from here on, so the pointer need not be kept.
    new IdentityManagerListItem(m_list, identity);
    // The row had no name while it was inserted: place it now.
    if (m_list->sortColumn() >= 0)
        m_list->sort();
}

void IdentityManager::removeIdentity(const Identity *identity)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        auto *row = static_cast<IdentityManagerListItem *>(m_list->topLevelItem(i));
        if (row->identity() == identity) {
            delete row;
            // Brings the buttons in line with what is still selected, without relying on the
            // deletion to signal it.
            slotSelectionChanged();
            return;
        }
    }
}

QList<int> IdentityManager::selectedIdentityIds() const
{
    QList<int> ids;
    for (QTreeWidgetItem *item : m_list->selectedItemsInOrder())
        ids.append(static_cast<IdentityManagerListItem *>(item)->identity()->id());
    return ids;
}

void IdentityManager::slotSelectionChanged()
{
    ManagerLayout::followSelection(m_buttons, m_list->selectedCount());
}

void IdentityManager::slotAddIdentity()
{
    // The new identity's row arrives through identityManagerIdentityAdded.
    (void)runIdentityWizard(this);
}

void IdentityManager::slotEditIdentity()
{
    // The editors are shown without waiting for them to close, so several selected identities get
    // one editor each; an id that no longer resolves is skipped.
    for (int id : selectedIdentityIds()) {
        if (Identity *identity = Identity::find(id))
            (new IdentityEditor(this, identity))->show();
    }
}

void IdentityManager::slotRemoveIdentity()
{
    // Fixed before the walk, because each removal also deletes a row: with ids 4, 7 and 9, index 1
    // still means 7 after 4 is gone.
    const QList<int> ids = selectedIdentityIds();
    RemovalWalk walk(this, noRemoveIdentityQuestion, tr("&Remove"), tr("&Don't Remove"));
    walk.find = [&ids](qsizetype index) -> std::optional<RemovalWalk::Record> {
        const Identity *identity = Identity::find(ids.at(index));
        if (!identity)
            return std::nullopt;
        RemovalWalk::Record record;
        record.question = tr("Please confirm that you wish to remove the identity '%1'.")
                                  .arg(identity->name());
        if (const Filter *filter = filterReferencingIdentity(identity))
            record.blocker = tr("Identity '%1' is referenced by filter '%2' and cannot be deleted")
                                     .arg(identity->name(), filter->name());
        return record;
    };
    walk.remove = [&ids](qsizetype index) {
        // Its row and its open editors go through identityManagerIdentityDeleted;
        // its signature and taglines files stay on disk.
        delete Identity::find(ids.at(index));
    };
    walk.run(ids.size());
    // A confirmed removal is on the disk at once: a crash before the next
    // periodic save would bring the identity back.
    (void)Identity::saveAll();
}

void IdentityManager::slotShowMenu(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Both menu commands act on the selection, so it is first narrowed to the clicked row;
    // otherwise Remove would also take rows selected earlier.
    m_list->clearSelection();
    item->setSelected(true);
    m_list->setCurrentItem(item);

    kQPopupMenu menu(this);
    menu.addAction(new QAction(tr("&Remove"), &menu), IdentityMenuRemove);
    menu.addAction(new QAction(tr("&Properties"), &menu), IdentityMenuProperties);
    switch (menu.exec(QCursor::pos())) {
    case IdentityMenuProperties:
        slotEditIdentity();
        break;
    case IdentityMenuRemove:
        slotRemoveIdentity();
        break;
    default:
        break;
    }
}

void showIdentityManager(QWidget *parent)
{
    if (!openIdentityManager)
        openIdentityManager = new IdentityManager(parent);
    ManagerLayout::showAgain(openIdentityManager);
}

IdentityManager *identityManagerWindow()
{
    return openIdentityManager;
}

void identityManagerIdentityAdded(Identity *identity)
{
    if (openIdentityManager)
        openIdentityManager->addIdentity(identity);
}

void identityManagerIdentityDeleted(Identity *identity)
{
    if (openIdentityManager)
        openIdentityManager->removeIdentity(identity);
    // Outside the check above, since editors must close even when no manager window is open.
    IdentityEditor::identityDeleted(identity);
}
