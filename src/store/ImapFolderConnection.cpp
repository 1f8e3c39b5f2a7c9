/*
 * Holds one replaceable callback through which the store reaches an account's IMAP connection.
 */
#include "store/ImapFolderConnection.h"

namespace {
ImapFolderConnection::Provider &provider()
{
    // Built on first call, so even another file's static initialiser finds it constructed.
    static ImapFolderConnection::Provider installed;
    return installed;
}
} // namespace

void ImapFolderConnection::setProvider(Provider installed)
{
    provider() = std::move(installed);
}

ImapFolderConnection *ImapFolderConnection::of(Account *account, Group *group, bool select)
{
    if (!account || !provider())
        return nullptr;
    return provider()(account, group, select);
}
