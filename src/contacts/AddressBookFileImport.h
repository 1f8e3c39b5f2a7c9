#pragma once

#include <QString>

// Readers of other programs' address-book files. Every record becomes a new
// entry at once, without the import selection dialog and without looking
// for entries that already hold the same address. A file is read as UTF-8
// (or the encoding its byte-order mark names), and as Windows-1252 when it
// is not valid UTF-8. Each returns false only when the file cannot be read,
// after the warning "Unable to read address book file"; lines that fit no
// rule are skipped without a word.

// The Agent newsreader's address-book export: records of "Name: ",
// "Addresses: " and "Comments: " lines, comments continued on lines that
// begin with a blank.
bool importAgentAddressBook(const QString &path);
// The RISC OS tab-separated address book: name, address, alias, three
// ignored fields and a group, which files the entry in the root folder of
// that name (made when missing) and is also its organisation.
bool importRiscOsAddressBook(const QString &path);
// Pluto's comma-separated export: name, address, alias; no quoting.
bool importPlutoCsv(const QString &path);
