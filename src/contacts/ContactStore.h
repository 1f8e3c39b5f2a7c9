#pragma once

#include "contacts/Contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The "Contacts" file: the whole address book as UTF-8 text, rewritten
// whole when the book changed, with a copy of the last good file under
// "Contacts.backup". Layout, one item a line, each ending in a line feed
// (a CR before it is accepted on reading):
//
//   <lastContactId>
//   contact <id>            |
//   flags <bits>             |  one record per entry, in list order;
//   parent <id or 0>         |  "birthdate " only when set, in the text
//   [birthdate <Www Mmm d yyyy>]  date form with English names;
//   [<keyword> <value>]...   |  then each non-empty text field, in the
//   endcontact              /   fixed keyword order, escaped
//   end
//
// Values escape backslash, tab, LF and CR as \\ \t \n \r. Keywords match
// case-sensitively at the very start of a line; other lines are ignored.
// A file without its "end" line is damaged.
//
// The legacy "AddressBook" (read only): the highest id on the first line,
// then per entry id, display name, address, organisation, alias and tagged
// fields ("F" flags, "S" sound) separated by tabs, then "end".

// Reads the book at start-up: "Contacts", else its backup, else the legacy
// files; false only when a file exists but cannot be read (start-up then
// stops). fromBackup reads the backup (the loader's own fallback).
bool loadContacts(bool fromBackup);
// Writes "Contacts" when the book changed; true when nothing needed
// writing or the file was written. A failure warns "Unable to write address
// book" and leaves the book changed, so the next tick tries again.
bool saveContacts();
// Reads "AddressBook" (or its backup); the same result as loadContacts.
bool loadLegacyAddressBook(bool fromBackup);

// The book as the text of the file.
QByteArray contactsFileText();
// Text of a file that should be UTF-8: an old file or one written by
// another program that is not valid UTF-8 is taken as Windows-1252.
QString decodeContactText(const QByteArray &data);
// The extras among lines of a record of the file, as a load reads them (an
// entry's stored lines): each keyword's last line wins, other lines are
// passed over.
Contact::Extras readContactExtras(QByteArrayView lines);
