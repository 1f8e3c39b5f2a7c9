#pragma once

// A mailing list bound to a folder; so far only the store-wide load and save.
class MailingList
{
public:
    static bool loadAll(bool fromBackup);
    static bool saveAll(bool force);
};
