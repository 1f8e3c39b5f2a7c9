#pragma once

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
// The prompt for an address met in a message or a link; nothing for an
// empty one.
bool approveSenderAddress(const QString &address, QWidget *parent);
// The prompt filled with the bare address of the message's From header.
bool approveSender(const Message &message, QWidget *parent);
