#pragma once

#include "outgoing/OutgoingMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

class Group;

// Whether a new message is signed and encrypted with PGP, asks for a read
// receipt and may be archived: the defaults from the options and from the
// folders and newsgroups it goes to, taken once when a compose window is
// made, and the recipients' own send preferences from the address book,
// applied again whenever the addresses change. What the user chose in the
// window always wins over the recipients' preferences.

// What the defaults are decided from: the window's compose mode, its
// address texts (in news modes cc holds the mail-copy addresses), the
// folder or newsgroup it was opened from and the list of groups it was
// given. The pointers may be null; nothing here keeps them.
struct SignEncryptInput
{
    ComposeMode mode = ComposeMode::SendMail;
    QString to;
    QString cc;
    QString bcc;
    QString newsgroups;
    Group *sourceGroup = nullptr;
    const QList<Group *> *groups = nullptr;
};

struct SignEncrypt
{
    bool sign = false;
    bool encrypt = false;
};

// The sign and encrypt defaults of a new window. Without a working GnuPG
// both are off. Private messages (new, template, reply, forward and resend
// mail) take EncryptByDefault and SignPrivateByDefault; all others are
// never encrypted by default and take SignPublicByDefault. A target group
// (a known newsgroup of the posting, the folder of a mailing list among
// the recipients, else the given groups, else the window's group) that asks
// for signing turns signing on.
SignEncrypt defaultSignEncrypt(const SignEncryptInput &input);

// True when the group or any of the groups forbids public archiving; false
// when neither is given.
bool archivingForbidden(Group *group, const QList<Group *> *groups);

// The send preferences of the recipients whose address-book entries
// override the default options.
struct RecipientPreferences
{
    // Some recipient's entry overrides the defaults; without one nothing
    // below counts.
    bool found = false;
    // The bits of the last such entry in address order.
    bool requestReceipt = false;
    bool sign = false;
    bool encrypt = false;
    // The character set the first entry with a known one asks for; 0 when
    // none does.
    int charsetMib = 0;
    // Two such entries disagree on a bit or on the character set: only one
    // set of preferences is respected, and the user is told.
    bool conflict = false;
};

// The preferences of the recipients in the address texts (the To, Cc and
// Bcc fields with nicknames expanded; empty texts for missing fields).
RecipientPreferences recipientPreferences(const QStringList &addressTexts);

// The window's send options with the marks of what the user set by hand.
struct SendOptionState
{
    bool requestReceipt = false;
    bool sign = false;
    bool encrypt = false;
    bool receiptSetByUser = false;
    bool signSetByUser = false;
    bool encryptSetByUser = false;
    int charsetMib = 0;
};

// Applies the recipients' preferences to the options: an option the user
// set by hand stays as it is, and sign and encrypt change only with a
// working GnuPG; a chosen character set replaces the window's. Options
// changed here stay open to later changes of the recipients. True when the
// preferences conflicted, so the caller shows
// recipientConflictText().
bool applyRecipientPreferences(const RecipientPreferences &preferences, SendOptionState &state);

// "Your recipients have differing send option preferences." and what was
// done about it, as shown to the user.
QString recipientConflictText();
