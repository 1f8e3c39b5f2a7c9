#pragma once

#include <functional>

// Shows the wait cursor for as long as it lives, around long operations.
// Guards nest: each pushes and pops its own entry on the application's
// override-cursor stack, so the normal cursor returns only after the last
// one is gone. Call restore() before a message box so the user does not
// answer it under a wait cursor.
class BusyCursor
{
public:
    // Pushes the wait cursor when busy is set; otherwise changes nothing.
    explicit BusyCursor(bool busy = true);
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    // Pops this guard's cursor once; later calls and the destructor then
    // change nothing.
    void restore();

    bool isArmed() const { return m_armed; }

private:
    bool m_armed = false;
};

// What shows the wait cursor: push shows it and answers whether it did, pop
// takes back one push. The windows install the application's override
// cursor at start-up (widgets/Desktop.h); without them a guard changes
// nothing, as in tools and tests that run the stores without windows.
struct BusyCursorHooks
{
    std::function<bool()> push;
    std::function<void()> pop;
};
void setBusyCursorHooks(BusyCursorHooks hooks);
