/*
 * Keeps a pointer to the single open address book, so a repeated request shows that window again.
 * The parent matters only when the window is made, and the window must be reported through
 * forgetAddressBookWindow before it goes, or the pointer would dangle.
 */
#include "addressbook/AddressBookWindow.h"

#include "addressbook/ContactManager.h"

namespace {

ContactManager *openAddressBook = nullptr;

} // namespace

void showAddressBook(QWidget *parent)
{
    if (!openAddressBook)
        openAddressBook = new ContactManager(parent);
    if (openAddressBook->isMinimized())
        openAddressBook->showNormal();
    else
        openAddressBook->show();
}

ContactManager *addressBookWindow()
{
    return openAddressBook;
}

void forgetAddressBookWindow(ContactManager *window)
{
    if (openAddressBook == window)
        openAddressBook = nullptr;
}
