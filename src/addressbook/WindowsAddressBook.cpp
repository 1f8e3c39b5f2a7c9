#include "addressbook/ExternalImports.h"

#include "app/BoxPresenter.h"

#include <QObject>

// The Windows Address Book exists only on Windows, and nothing else keeps
// its personal address book: there is nothing to connect to, so the user
// sees the warning and no dialog.
void showWindowsAddressBookImport(QWidget *parent)
{
    Q_UNUSED(parent);
    showWarning(QObject::tr("Unable to connect to Windows Address Book"));
}
