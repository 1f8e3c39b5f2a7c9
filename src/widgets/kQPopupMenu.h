#pragma once

#include <QList>
#include <QMap>
#include <QMenu>
#include <QPointer>

class QAction;
class QActionEvent;

// A menu whose items can carry integer ids. Callers fill it with actions or
// texts and ids, enable, disable and check items by id, run it with exec()
// and switch on the id it returns, or connect to activated(int), which
// reports the id of every triggered item. Ids are looked up through the
// submenus added with addMenu() too, depth first.
//
// Any integer except -1 is an id; -1 marks an item without one (menu-bar
// actions with their own triggered() connections, submenu titles). Two
// actions may share an id: look-ups by id find the later one, while either
// action still reports the id.
//
// The id tables never own the actions; an action that leaves the menu
// (removed, cleared away or destroyed) leaves the tables with it, so
// refilling a menu in place never finds items of its earlier filling.
class kQPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit kQPopupMenu(QWidget *parent = nullptr);
    ~kQPopupMenu() override;

    using QMenu::addAction;
    using QMenu::addMenu;

    // Adds the action to the menu and, unless id is -1, records it under id.
    void addAction(QAction *action, int id);
    // A new plain action with the text, owned by this menu.
    void insertItem(const QString &text, int id);
    // Appends submenu under the title; its menu action gets the id. The
    // submenu is searched by every look-up by id or action.
    void addMenu(const QString &title, kQPopupMenu *submenu, int id);

    // Both do nothing when no item has the id.
    void setItemEnabled(int id, bool enabled);
    void setItemChecked(int id, bool checked);

    // Runs the menu modally at the screen position with no item
    // preselected. Returns the chosen item's id, or -1 when the menu was
    // closed without a choice or the chosen item has no id. The item has
    // been triggered by then (activated() included). Hides QMenu::exec,
    // whose action result callers here never want.
    int exec(const QPoint &pos);

    // The action with the id, here or in a submenu; null when none.
    QAction *actionForId(int id) const;
    // The id of the action, here or in a submenu; -1 when none (and for
    // null).
    int idForAction(const QAction *action) const;

signals:
    // The id of a triggered item; never -1.
    void activated(int id);

protected:
    void actionEvent(QActionEvent *event) override;

private slots:
    void actionTriggered(QAction *action);

private:
    void forget(const QObject *action);

    QMap<int, QAction *> idToAction;
    QMap<const QObject *, int> actionToId;
    // A submenu and the action that shows it here. Guarded: a submenu may
    // be deleted by its owner while this menu lives, and its action is
    // compared without asking the submenu, which may be half destroyed.
    struct SubMenu
    {
        kQPopupMenu *menu = nullptr; // used only while guard is set
        QPointer<QObject> guard; // QObject: never cast while it dies
        const QAction *action = nullptr;
    };
    QList<SubMenu> subMenus; // in the order they were added
};
