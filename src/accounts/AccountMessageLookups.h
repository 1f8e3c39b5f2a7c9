#pragma once

// Fills in what the message model asks of the store, the accounts and the
// identities (a stored message's bytes, a group's account, type and
// identity, the identities by address, newsgroups by name), keeping the
// mailing lists' answers that are already in place. The program does this
// at start-up: without it a message never finds its account, its stored
// bytes or the identity to answer with.
void installAccountMessageLookups();
