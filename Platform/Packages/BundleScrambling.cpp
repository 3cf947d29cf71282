#include "Packages/BundleScrambling.h"

#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace Packages {

void XorBytes(std::span<std::uint8_t> bytes, std::uint8_t key) {
    std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
#if defined(__x86_64__)
    // Sixteen bytes at a time (SSE2 is part of x86-64): g++ vectorises a byte loop only at -O3.
    const __m128i k = _mm_set1_epi8(static_cast<char>(key));
    while (n >= 64) {
        auto* q = reinterpret_cast<__m128i*>(p);
        const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2), d = _mm_loadu_si128(q + 3);
        _mm_storeu_si128(q, _mm_xor_si128(a, k));
        _mm_storeu_si128(q + 1, _mm_xor_si128(b, k));
        _mm_storeu_si128(q + 2, _mm_xor_si128(c, k));
        _mm_storeu_si128(q + 3, _mm_xor_si128(d, k));
        p += 64;
        n -= 64;
    }
#endif
    // Eight bytes at a time, then the rest.
    const std::uint64_t wide = 0x0101010101010101ull * key;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        w ^= wide;
        std::memcpy(p, &w, 8);
        p += 8;
        n -= 8;
    }
    while (n-- > 0) *p++ ^= key;
}

}  // namespace Packages
