/*
 * Tells whether one byte string occurs in another by comparing the needle's first and last bytes
 * at many places at once and calling memcmp only where both agree. The search goes through 32
 * places at a time where the processor has AVX2, then 16 with SSE2, then one by one. The stages
 * share the offset start: everything before it has been ruled out, so each stage carries on where
 * the previous one stopped.
 */
#include "filters/FilterBytes.h"

#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__GNUC__) && defined(__x86_64__)
// The same search thirty-two places at a time, on processors that have
// AVX2 (the build assumes only SSE2). From start on; the last places left
// to the caller.
__attribute__((target("avx2"))) size_t searchWide(const char *data, size_t n, const char *wanted,
                                                  size_t m, size_t start, bool *found)
{
    const __m256i first = _mm256_set1_epi8(wanted[0]);
    const __m256i last = _mm256_set1_epi8(wanted[m - 1]);
    // The load at start + m - 1 reaches furthest, so the bound is set by it. With n = 40 and m = 3
    // the round at 0 needs 34 bytes and runs; the next would need 66, so places 32 to 37 are left
    // over.
    for (; start + m - 1 + 32 <= n; start += 32) {
        const __m256i heads
                = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + start));
        const __m256i tails
                = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + start + m - 1));
        unsigned places = unsigned(_mm256_movemask_epi8(
                _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, last))));
        while (places != 0) {
            const size_t at = start + size_t(std::countr_zero(places));
            // For m = 2 the length is 0 and memcmp reports equality, which is right as both bytes
            // have been compared.
            if (std::memcmp(data + at + 1, wanted + 1, m - 2) == 0) {
                *found = true;
                return start;
            }
            // Clears the lowest set bit: 10100 becomes 10000, and the next candidate comes up.
            places &= places - 1;
        }
    }
    return start;
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

bool bytesContain(QByteArrayView text, QByteArrayView needle)
{
    const size_t n = size_t(text.size());
    const size_t m = size_t(needle.size());
    if (m == 0)
        return true;
    // Keeps the unsigned n - m below from wrapping around.
    if (m > n)
        return false;
    const char *data = text.data();
    const char *wanted = needle.data();
    // The later stages use m - 2 as a length, so a single byte must be answered here.
    if (m == 1)
        return std::memchr(data, wanted[0], n) != nullptr;
    size_t start = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (haveAvx2) {
        bool found = false;
        start = searchWide(data, n, wanted, m, start, &found);
        if (found)
            return true;
    }
#endif
#ifdef __SSE2__
    // Sixteen places at a time whose first and last bytes both fit; each
    // load stays within the text.
    const __m128i first = _mm_set1_epi8(wanted[0]);
    const __m128i last = _mm_set1_epi8(wanted[m - 1]);
    for (; start + m - 1 + 16 <= n; start += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + start));
        const __m128i tails
                = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + start + m - 1));
        unsigned places = unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        while (places != 0) {
            const size_t at = start + size_t(std::countr_zero(places));
            if (std::memcmp(data + at + 1, wanted + 1, m - 2) == 0)
                return true;
            places &= places - 1;
        }
    }
#endif
    // The places left, fewer than sixteen (or all without SSE2).
    for (const size_t end = n - m; start <= end; ++start) {
        if (data[start] == wanted[0] && data[start + m - 1] == wanted[m - 1]
            && std::memcmp(data + start + 1, wanted + 1, m - 2) == 0)
            return true;
    }
    return false;
}
