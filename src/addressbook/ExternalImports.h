/*
 * Declares the functions behind the contact import commands, one for each outside source.
 */
#pragma once

class QWidget;

void showOutlookImport(QWidget *parent);
void showWindowsAddressBookImport(QWidget *parent);
void showLDAPImport(QWidget *parent);
