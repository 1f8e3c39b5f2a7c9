#pragma once

#include "contacts/ContactCard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Contact;
class QWidget;

// vCard texts (RFC 2426 for 3.0, the versit 2.1 format, and what real
// programs write of both and of 4.0) in and out of the address book.

enum class VCardVersion {
    V30, // folded at 75 octets, every text value escaped
    V21, // never folded; a line with text outside ASCII says CHARSET=UTF-8
};

// One vCard of the entry, every line ended by CR LF. The entry's flags are
// not looked at: a folder is written with its name as the given name, a
// list or a shared entry with its address field as the preferred e-mail.
QString exportVCard(const Contact &contact, VCardVersion version);
// The same from the fields of a card.
QString exportVCard(const ContactCard &card, VCardVersion version);
// The fields of an entry that a vCard can carry.
ContactCard contactCardOf(const Contact &contact);

// Every card of the text, one per BEGIN..END (a text without BEGIN is one
// card); cards that give no field at all are left out. Lines that cannot
// be used are skipped, never fatal.
QList<ContactCard> parseVCards(const QString &text);
// The same from the bytes of a file or an attachment: a byte-order mark
// names the encoding, else UTF-8, or Windows-1252 when the bytes are not
// valid UTF-8; a CHARSET parameter decides for its own value.
QList<ContactCard> parseVCardBytes(const QByteArray &bytes);
// The first card of the text into card, which is replaced as a whole.
// False, with an empty card, when the text holds none.
bool parseVCard(const QString &text, ContactCard &card);

// One new entry per card of each file, files in list order. A file that
// cannot be read or holds no card is named in a warning over parent and
// the others are still read. True when every file gave at least one card.
bool importVCardFiles(const QStringList &paths, QWidget *parent = nullptr);
