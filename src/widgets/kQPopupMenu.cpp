#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QActionEvent>

kQPopupMenu::kQPopupMenu(QWidget *parent) : QMenu(parent)
{
    connect(this, &QMenu::triggered, this, &kQPopupMenu::actionTriggered);
}

kQPopupMenu::~kQPopupMenu() = default;

void kQPopupMenu::addAction(QAction *action, int id)
{
    if (!action)
        return;
    // Added first: adding an action the menu already holds removes it and
    // adds it again, which would drop an id recorded before.
    QWidget::addAction(action);
    if (id == -1)
        return;
    idToAction.insert(id, action);
    actionToId.insert(action, id);
}

void kQPopupMenu::insertItem(const QString &text, int id)
{
    addAction(new QAction(text, this), id);
}

void kQPopupMenu::addMenu(const QString &title, kQPopupMenu *submenu, int id)
{
    if (!submenu)
        return;
    QMenu::addMenu(submenu);
    submenu->setTitle(title);
    addAction(submenu->menuAction(), id);
    subMenus.append({submenu, submenu, submenu->menuAction()});
}

void kQPopupMenu::setItemEnabled(int id, bool enabled)
{
    if (QAction *action = actionForId(id))
        action->setEnabled(enabled);
}

void kQPopupMenu::setItemChecked(int id, bool checked)
{
    if (QAction *action = actionForId(id)) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

int kQPopupMenu::exec(const QPoint &pos)
{
    // The chosen action may have been deleted by its own triggered()
    // handlers; idForAction only compares the pointer, never follows it.
    return idForAction(QMenu::exec(pos, nullptr));
}

QAction *kQPopupMenu::actionForId(int id) const
{
    const auto found = idToAction.constFind(id);
    if (found != idToAction.constEnd())
        return found.value();
    for (const SubMenu &submenu : subMenus) {
        if (!submenu.guard)
            continue;
        if (QAction *action = submenu.menu->actionForId(id))
            return action;
    }
    return nullptr;
}

int kQPopupMenu::idForAction(const QAction *action) const
{
    if (!action)
        return -1;
    const auto found = actionToId.constFind(action);
    if (found != actionToId.constEnd())
        return found.value();
    for (const SubMenu &submenu : subMenus) {
        if (!submenu.guard)
            continue;
        const int id = submenu.menu->idForAction(action);
        if (id != -1)
            return id;
    }
    return -1;
}

void kQPopupMenu::actionEvent(QActionEvent *event)
{
    QMenu::actionEvent(event);
    // Also sent while an action is being destroyed: only its address is
    // used here.
    if (event->type() == QEvent::ActionRemoved)
        forget(event->action());
}

void kQPopupMenu::forget(const QObject *action)
{
    const auto found = actionToId.constFind(action);
    if (found != actionToId.constEnd()) {
        const auto byId = idToAction.constFind(found.value());
        if (byId != idToAction.constEnd() && byId.value() == action)
            idToAction.erase(byId);
        actionToId.erase(found);
    }
    // A submenu whose entry left this menu is no longer part of it.
    subMenus.removeIf([action](const SubMenu &submenu) {
        return submenu.guard.isNull() || submenu.action == action;
    });
}

void kQPopupMenu::actionTriggered(QAction *action)
{
    const int id = idForAction(action);
    if (id != -1)
        emit activated(id);
}
