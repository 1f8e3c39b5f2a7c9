#pragma once

#include <QStringList>

class Message;
class QWidget;

// New address-book entries from addresses met in mail. Each opens a
// contact editor (nothing is stored before its Apply) for addresses no
// entry owns yet, or says that the book has them already.

// The sender of the message, from its From and Reply-To headers; asks
// which one when both are new and differ.
void deriveContact(const Message &message, QWidget *parent);
// The addresses of a mail link (the text after "mailto:", the scheme
// itself allowed): the part before "?", split at commas, each
// percent-decoded and trimmed; empty parts dropped.
QStringList mailtoAddresses(const QString &link);
// An editor for each address of a mail link; no look-up is made.
void deriveContactFromAddress(const QString &address, QWidget *parent);
// One editor for every address of the header (To, CC, Reply-To) that no
// entry owns and that is none of the user's identities; more than five
// such addresses are listed in one "Import Contacts" window instead.
void deriveContactsFromHeader(const Message &message, const QString &headerName, QWidget *parent);
