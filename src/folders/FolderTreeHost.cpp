/*
 * Keeps a plain pointer to the primary host, which it does not own, and two hook objects returned
 * by reference so callers can install functions.
 */
#include "folders/FolderTreeHost.h"

namespace {
FolderTreeHost *primaryTreeHost = nullptr;
} // namespace

FolderTreeHost::GroupWindowOpener &FolderTreeHost::groupWindowOpener()
{
    static GroupWindowOpener opener;
    return opener;
}

FolderTreeHost::Windows &FolderTreeHost::windows()
{
    static Windows hooks;
    return hooks;
}

FolderTreeHost *FolderTreeHost::primary()
{
    return primaryTreeHost;
}

void FolderTreeHost::setPrimary(FolderTreeHost *host)
{
    primaryTreeHost = host;
}
