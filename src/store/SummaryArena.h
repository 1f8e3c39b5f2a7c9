#pragma once

#include <cstddef>
#include <vector>

// Memory for the summaries of a group's loaded set. Loading a folder of a
// hundred thousand messages makes as many small allocations; taken one by
// one from the heap, each new page costs a fault of its own, which on a
// virtual machine is most of the load. The arena maps what the load will
// need in one piece, asks for huge pages and has the pages made present in
// one call. A summary in the arena is never freed on its own: its memory
// goes back when the arena is released, after the set's summaries are gone.
class SummaryArena
{
public:
    SummaryArena() = default;
    ~SummaryArena();
    SummaryArena(const SummaryArena &) = delete;
    SummaryArena &operator=(const SummaryArena &) = delete;

    // Maps one more block of at least bytes for the allocations to come.
    // False when the system refuses; the allocations then come from the heap.
    bool reserve(std::size_t bytes);
    // Size bytes at the given alignment from the current block; null when
    // they do not fit (the caller uses the heap instead).
    void *allocate(std::size_t size, std::size_t alignment);
    // Unmaps every block. Nothing allocated from the arena may be used after.
    void release();

    std::size_t reservedBytes() const;

private:
    struct Block
    {
        char *base = nullptr;
        std::size_t size = 0;
    };
    std::vector<Block> m_blocks;
    char *m_next = nullptr;
    char *m_end = nullptr;
};
