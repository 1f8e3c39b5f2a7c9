#include "store/SummaryArena.h"

#include <sys/mman.h>

#include <cstdint>

SummaryArena::~SummaryArena()
{
    release();
}

bool SummaryArena::reserve(std::size_t bytes)
{
    if (bytes == 0)
        return true;
    // A large block takes whole huge pages, so its last one is not left to
    // small pages; a small folder's block stays small.
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    constexpr std::size_t Page = 4096;
    const bool huge = bytes >= HugePage;
    const std::size_t unit = huge ? HugePage : Page;
    const std::size_t size = (bytes + unit - 1) / unit * unit;
    void *base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return false;
        // Both are hints: without huge pages or the populate call (older
        // kernels) the pages simply fault in as they are first written.
#ifdef MADV_HUGEPAGE
    if (huge)
        ::madvise(base, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    ::madvise(base, size, MADV_POPULATE_WRITE);
#endif
    m_blocks.push_back({static_cast<char *>(base), size});
    m_next = static_cast<char *>(base);
    m_end = m_next + size;
    return true;
}

void *SummaryArena::allocate(std::size_t size, std::size_t alignment)
{
    if (!m_next)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(m_next);
    const std::uintptr_t aligned = (address + alignment - 1) & ~std::uintptr_t(alignment - 1);
    char *start = reinterpret_cast<char *>(aligned);
    if (start > m_end || std::size_t(m_end - start) < size)
        return nullptr;
    m_next = start + size;
    return start;
}

void SummaryArena::release()
{
    for (const Block &block : m_blocks)
        ::munmap(block.base, block.size);
    m_blocks.clear();
    m_next = nullptr;
    m_end = nullptr;
}

std::size_t SummaryArena::reservedBytes() const
{
    std::size_t total = 0;
    for (const Block &block : m_blocks)
        total += block.size;
    return total;
}
