#pragma once

// A sender identity. Only the store-wide load and save exist so far; the
// start-up and the timer call them in their fixed places.
class Identity
{
public:
    // So far an identity is its id; every identity made is found by find()
    // until it is destroyed.
    explicit Identity(int id);
    ~Identity();
    Identity(const Identity &) = delete;
    Identity &operator=(const Identity &) = delete;

    int id() const { return m_id; }
    // The identity with that id; null when none.
    static Identity *find(int id);

    // Reads "Identities/Index"; false only after its own message.
    static bool loadAll(bool fromBackup);
    // Writes the identities when they changed.
    static bool saveAll(bool force);

private:
    int m_id = 0;
};
