#pragma once

#include <QList>
#include <QString>

class Contact;

// The book's indexes as the look-ups read them; each gives the first entry
// in list order, as a scan would.
Contact *contactByAddressKey(const QString &lowerAddress);
Contact *contactByAliasKey(const QString &lowerAlias);
QList<Contact *> contactsBornOn(int month, int day);
