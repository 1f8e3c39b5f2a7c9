#pragma once

#include <memory>

// A reference to a calendar record (an entry, a category) that reads null
// once the record is destroyed, for windows that outlive what they show: a
// task pad row, a due-events row, an editor. The records are plain objects
// owned by their process-wide lists, so QPointer cannot watch them; each
// record instead hands out one shared cell holding its own address, and
// its destructor empties the cell before anything else runs, so nothing
// its destruction triggers (refreshes, notifications) can reach it through
// a handle.
//
// T provides `std::shared_ptr<T *> guardCell()`.
template<typename T>
class GuardedPointer
{
public:
    GuardedPointer() = default;
    GuardedPointer(T *target) : m_cell(target ? target->guardCell() : nullptr) { }

    T *get() const { return m_cell ? *m_cell : nullptr; }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // True while the record lives and is the one given.
    bool refersTo(const T *target) const { return target && get() == target; }

private:
    std::shared_ptr<T *> m_cell;
};
