#pragma once

// A sender identity. Only the store-wide load and save exist so far; the
// start-up and the timer call them in their fixed places.
class Identity
{
public:
    // Reads "Identities/Index"; false only after its own message.
    static bool loadAll(bool fromBackup);
    // Writes the identities when they changed.
    static bool saveAll(bool force);
};
