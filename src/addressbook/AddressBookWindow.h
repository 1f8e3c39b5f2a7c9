#pragma once

class ContactManager;
class QWidget;

// Shows the one "Address Book" window, making it when none is open; an
// open one is shown again where it is.
void showAddressBook(QWidget *parent);
// The open window, or null.
ContactManager *addressBookWindow();
// The window's destructor lets go of it.
void forgetAddressBookWindow(ContactManager *window);
