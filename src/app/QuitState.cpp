#include "app/QuitState.h"

#include <atomic>

bool exitPending = false;

namespace {
// Set from the SIGTERM handler, hence a lock-free atomic and nothing more.
std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
bool quitting = false;
} // namespace

void noteTerminationRequest()
{
    terminationRequested.store(true, std::memory_order_relaxed);
}

bool isQuitRequested()
{
    return quitting || terminationRequested.load(std::memory_order_relaxed);
}

void noteQuitStarted()
{
    quitting = true;
}

bool isQuitting()
{
    return quitting;
}
