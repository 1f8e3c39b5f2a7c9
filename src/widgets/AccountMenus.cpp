/*
 * Builds popup menus from the entry lists that Account supplies, and turns an account's icon name
 * into an icon or pixmap from the registry.
 */
#include "widgets/AccountMenus.h"

#include "accounts/Account.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

namespace {
// Refills a given menu in place, ignoring parent then. The actions are children of the menu, so
// clear() or the menu's destruction also disposes of them.
kQPopupMenu *fillAccountMenu(kQPopupMenu *menu, QWidget *parent, const QList<Account::MenuEntry> &entries)
{
    if (menu)
        menu->clear();
    else
        menu = new kQPopupMenu(parent);
    for (const Account::MenuEntry &entry : entries) {
        auto *action = new QAction(entry.text, menu);
        if (!entry.iconName.isEmpty())
            action->setIcon(namedIcon(entry.iconName));
        menu->addAction(action, entry.id);
    }
    return menu;
}
} // namespace

kQPopupMenu *AccountMenus::buildAccountMenu(kQPopupMenu *menu, int type, bool addNone,
                                            QWidget *parent, bool includeDisabled)
{
    return fillAccountMenu(menu, parent, Account::accountMenuEntries(type, addNone, includeDisabled));
}

kQPopupMenu *AccountMenus::buildLogMenu(kQPopupMenu *menu, QWidget *parent)
{
    return fillAccountMenu(menu, parent, Account::logMenuEntries());
}

QIcon AccountMenus::icon(const Account *account, bool disabledVariant)
{
    const QString name = account ? account->iconName(disabledVariant) : QString();
    return name.isEmpty() ? QIcon() : namedIcon(name);
}

// A null account, an empty icon name and a name the registry lacks all give a null pixmap, which
// callers can test with isNull() to show a substitute.
QPixmap AccountMenus::pixmap(const Account *account, const QSize &size)
{
    const QString name = account ? account->iconName(false) : QString();
    if (name.isEmpty())
        return QPixmap();
    const QPixmap *found = namedPixmap(name, size);
    return found ? *found : QPixmap();
}
