#pragma once

class ManagerWindow;
class QWidget;

// The single "Address Book" window: every entry with its name and address,
// and whether the program added it by itself.
void showAddressBook(QWidget *parent);
// The open window, or null (tests).
ManagerWindow *addressBookWindow();
// The open window reads the entries again.
void addressBookChanged();
