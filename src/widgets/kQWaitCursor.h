#pragma once

// Shows the busy cursor for its lifetime. Constructed with false it does
// nothing, so callers can guard only the slow branch of a shared path.
// restore() gives the cursor back early; the destructor never pops twice.
class kQWaitCursor
{
public:
    explicit kQWaitCursor(bool busy = true);
    ~kQWaitCursor();
    kQWaitCursor(const kQWaitCursor &) = delete;
    kQWaitCursor &operator=(const kQWaitCursor &) = delete;

    void restore();

private:
    bool m_cursorSet = false;
};
