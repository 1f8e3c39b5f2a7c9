#pragma once

// Reads "Contacts"; false only after its own message.
bool loadContacts(bool fromBackup);
// Writes "Contacts" when it changed.
bool saveContacts(bool force);
