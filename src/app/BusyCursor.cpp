/*
 * Arms a guard only when the installed push hook reports success, so that each pop takes back one
 * push; one set of hooks serves all guards.
 */
#include "app/BusyCursor.h"

namespace {

BusyCursorHooks &busyCursorHooks()
{
    static BusyCursorHooks hooks;
    return hooks;
}

} // namespace

void setBusyCursorHooks(BusyCursorHooks hooks)
{
    busyCursorHooks() = std::move(hooks);
}

BusyCursor::BusyCursor(bool busy)
{
    const BusyCursorHooks &hooks = busyCursorHooks();
    if (!busy || !hooks.push || !hooks.push())
        return;
    m_armed = true;
}

BusyCursor::~BusyCursor()
{
    restore();
}

void BusyCursor::restore()
{
    if (!m_armed)
        return;
    // Cleared before the pop, so a second call cannot pop twice.
    m_armed = false;
    if (const BusyCursorHooks &hooks = busyCursorHooks(); hooks.pop)
        hooks.pop();
}
