#pragma once

class Message;
class QString;
class QWidget;

// New address-book entries from addresses met in mail. Each opens a
// contact editor (nothing is stored before its Apply) for addresses no
// entry owns yet, or says that the book has them already.

// The sender of the message, from its From and Reply-To headers; asks
// which one when both are new and differ.
void deriveContact(const Message &message, QWidget *parent);
// One address taken from a link, unchanged; no look-up is made.
void deriveContactFromAddress(const QString &address, QWidget *parent);
// One editor for every address of the header (To, CC, Reply-To) that no
// entry owns and that is none of the user's identities.
void deriveContactsFromHeader(const Message &message, const QString &headerName, QWidget *parent);
