#pragma once

#include <QStringView>

class Message;
class QString;
class QWidget;

// The junk filter's address prompt, "Add New Address": a one-line input
// showing text first. A non-empty answer becomes an approved entry of the
// own addresses (own) or of the senders, replacing an entry of the same
// text there, so approving an address twice leaves one entry. Cancel or an
// empty answer does nothing; an answer the senders file cannot hold is
// refused with a warning. True when an entry was added.
bool addApprovedAddress(const QString &text, bool own, QWidget *parent);
// Whether the text names one address as it stands: it holds an "@" and
// none of the wildcard characters "*", "?" and "[".
bool isLiteralAddress(QStringView address);
// The prompt for an address met in a message or a link; nothing for an
// empty one. One that is not literal (see above) is refused with an
// information box before any prompt: such an address is taken as written,
// never as a pattern.
bool approveSenderAddress(const QString &address, QWidget *parent);
// The prompt filled with the bare address of the message's From header.
bool approveSender(const Message &message, QWidget *parent);
