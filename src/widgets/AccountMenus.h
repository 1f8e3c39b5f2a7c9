#pragma once

class Account;
class QIcon;
class QPixmap;
class QSize;
class QWidget;
class kQPopupMenu;

// The account menus of the main window and of the dialogs' account
// fields, built from Account::accountMenuEntries and logMenuEntries.
class AccountMenus
{
public:
    // Clears menu, or makes a new one with parent when none is given; one
    // item per account (item id: the account id), "None" first with addNone.
    static kQPopupMenu *buildAccountMenu(kQPopupMenu *menu, int type, bool addNone,
                                         QWidget *parent, bool includeDisabled);
    // The accounts that log their communication, or "No logs available".
    static kQPopupMenu *buildLogMenu(kQPopupMenu *menu, QWidget *parent);

    // The account's icon from the icon registry; null for type 0.
    static QIcon icon(const Account *account, bool disabledVariant);
    static QPixmap pixmap(const Account *account, const QSize &size);
};
