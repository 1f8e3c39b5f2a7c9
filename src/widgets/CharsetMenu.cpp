#include "widgets/CharsetMenu.h"

#include "message/Charsets.h"
#include "widgets/kQPopupMenu.h"

kQPopupMenu *buildCharsetMenu(kQPopupMenu *menu, int current, QWidget *parent)
{
    // Marks the submenus made here, so a refill can tell them from any
    // other child of a menu it was given.
    static const char submenuMark[] = "charsetSubmenu";
    if (menu) {
        menu->clear();
        // The earlier filling's submenus left the menu with their entries;
        // without this every refill would leave three more hidden menus
        // behind. Later, not now: one of them may be the sender of the
        // signal that asked for this refill.
        for (kQPopupMenu *old :
             menu->findChildren<kQPopupMenu *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (old->property(submenuMark).toBool())
                old->deleteLater();
        }
    } else {
        menu = new kQPopupMenu(parent);
    }

    const auto fill = [current](kQPopupMenu *target, const QList<CharsetMenuEntry> &entries) {
        for (const CharsetMenuEntry &entry : entries) {
            if (entry.mib == 0)
                target->addSeparator();
            else
                target->insertItem(entry.label, entry.mib);
        }
        target->setItemChecked(current, true);
    };

    QList<kQPopupMenu *> submenus;
    const QList<CharsetSubmenu> layout = charsetSubmenus();
    for (const CharsetSubmenu &submenu : layout) {
        auto *made = new kQPopupMenu(menu);
        made->setProperty(submenuMark, true);
        fill(made, submenu.entries);
        submenus.append(made);
    }

    fill(menu, charsetMenuTopEntries());
    for (qsizetype i = 0; i < layout.size(); ++i)
        menu->addMenu(layout.at(i).title, submenus.at(i), -1);
    menu->setItemChecked(current, true);
    // The submenus' activated(int) is not forwarded to the menu: a submenu
    // hands each triggered action on to the menus above it (its parents),
    // so the menu already reports the id itself, and forwarding would
    // report every choice twice.
    return menu;
}
