#include "addressbook/AddressBookWindow.h"

#include "addressbook/Contact.h"
#include "widgets/ManagerWindow.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<ManagerWindow> openAddressBook;

QString addressBookText(const char *text)
{
    return QCoreApplication::translate("AddressBook", text);
}

QList<ManagerWindow::Row> contactRows()
{
    QList<ManagerWindow::Row> rows;
    for (const Contact *contact : Contact::all()) {
        const QString origin =
                contact->isAutomatic() ? addressBookText("Added automatically") : QString();
        rows.append({{contact->displayName(false), contact->address(), origin}, contact->address()});
    }
    return rows;
}

} // namespace

void showAddressBook(QWidget *parent)
{
    if (!openAddressBook) {
        openAddressBook = new ManagerWindow(
                addressBookText("Address Book"),
                {addressBookText("Name"), addressBookText("E-mail address"),
                 addressBookText("Origin")},
                contactRows, parent);
    }
    openAddressBook->present();
}

ManagerWindow *addressBookWindow()
{
    return openAddressBook;
}

void addressBookChanged()
{
    if (openAddressBook)
        openAddressBook->refresh();
}
