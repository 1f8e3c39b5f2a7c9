#pragma once

#include <QString>

// The nicknames and distribution lists of the address book, as the address
// fields expand them. The contact store registers each one (a nickname
// stands for one address, a list for its members' address list).

// Registers name (matched ignoring case) as standing for addresses, an
// address-list text that may itself name further aliases. An empty text
// removes the alias.
void setAddressAlias(const QString &name, const QString &addresses);
void clearAddressAliases();

// The list with every alias replaced by the addresses it stands for, all
// joined by ", ". An alias that names itself, directly or through others,
// is expanded once and then kept as written, with a warning; resetMarks
// starts the detection afresh (the address fields pass true).
QString expandAliases(const QString &text, bool resetMarks);
