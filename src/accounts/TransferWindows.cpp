/*
 * Holds one process-wide set of window hooks; setting replaces the whole set, never single hooks.
 */
#include "accounts/TransferWindows.h"

namespace {
TransferWindows &hooks()
{
    static TransferWindows windows;
    return windows;
}
} // namespace

const TransferWindows &transferWindows()
{
    return hooks();
}

void setTransferWindows(const TransferWindows &windows)
{
    hooks() = windows;
}
