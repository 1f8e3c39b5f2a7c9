#pragma once

#include <QByteArray>

#include <functional>

class QWidget;
struct MessagePart;

// Opening a vCard attached to a message: the address book offers each card
// as a new contact. The viewer's attachment handling asks here first; the
// address book is tied in at start-up (the program's wiring installs the
// opener), and tests put in their own.

// Whether the part is a vCard: marked so by the message model (text/x-vcard,
// text/directory with profile=vcard) or named "*.vcf".
bool isVCardPart(const MessagePart &part);

// Receives the part's decoded body.
using VCardOpener = std::function<void(const QByteArray &body, QWidget *parent)>;
// An empty function leaves vCards to the ordinary attachment handling.
void setVCardOpener(VCardOpener opener);

// Hands a vCard part's decoded body to the opener and returns true; false
// for any other part, or when no opener is installed, so the caller opens
// it as it opens every attachment.
bool openVCardAttachment(const MessagePart &part, const QByteArray &body, QWidget *parent);
