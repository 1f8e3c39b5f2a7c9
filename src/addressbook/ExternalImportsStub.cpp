#include "addressbook/ExternalImports.h"

#include "app/BoxPresenter.h"

#include <QCoreApplication>

// Stand-ins until the Outlook, Windows Address Book and directory importers
// are built: the menu entries say so instead of doing nothing.

namespace {

void notAvailable(const char *text, QWidget *parent)
{
    showWarning(QCoreApplication::translate("ExternalImports", text), parent);
}

} // namespace

void showOutlookImport(QWidget *parent)
{
    notAvailable("Importing from Outlook is not available", parent);
}

void showWindowsAddressBookImport(QWidget *parent)
{
    notAvailable("Importing from the Windows Address Book is not available", parent);
}

void showLDAPImport(QWidget *parent)
{
    notAvailable("Importing from an LDAP server is not available", parent);
}
