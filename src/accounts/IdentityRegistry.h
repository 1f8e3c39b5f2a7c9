#pragma once

#include <QList>

class Identity;

// The process-wide identity state: the list in creation (file) order, which
// owns its identities, the last issued id, the primary identity and the
// changed mark. Private to the identity code.
struct IdentityRegistry
{
    QList<Identity *> identities;
    int lastIssuedId = 0; // ids only grow, so one is never given twice
    Identity *primary = nullptr;
    bool changed = false;
    bool loading = false; // the file is being read: never write it now

    static IdentityRegistry &instance();
};
