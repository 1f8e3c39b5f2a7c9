#pragma once

#include <QList>

class Message;
class QWidget;

// What removing attachments from a stored message came to.
enum class AttachmentRemoval {
    Removed, // the shortened message replaced the stored one
    NotStored, // a message file or an attached message: left alone
    Locked, // the message is locked; the box said so
    SinglePart, // nothing to remove from: left alone, silently
    Refused, // the cut would not be safe; a box said why, nothing changed
    Failed, // the store could not replace the message (it said why)
};

// Cuts the given parts (numbered as the viewer numbers them: MIME parts
// from 1, then uuencoded and yEnc blocks) out of the stored message shown,
// with the delimiter line that introduces each MIME part; nothing is put
// in their place and the message's own header block stays as it is.
//
// The cut is made in the stored bytes at the positions the structure of
// those same bytes gives, so a message shown decrypted or after a
// signature check (whose parts lie in other text) is refused, as is one
// whose stored text changed since it was shown. The stored message is
// replaced only when the shortened text parses into exactly the parts that
// should remain, each with the same type, name and decoded bytes (a text
// part that held a removed block keeps its type and name).
AttachmentRemoval removeAttachmentParts(const Message &shown, const QList<int> &parts,
                                        QWidget *parent);
