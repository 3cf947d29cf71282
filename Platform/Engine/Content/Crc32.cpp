#include "Engine/Content/Crc32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Engine {

namespace {

std::uint32_t ZlibCrc(const std::uint8_t* p, std::size_t size, std::uint32_t crc) {
    uLong value = crc;
    while (size > 0) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        value = crc32(value, p, n);
        p += n;
        size -= n;
    }
    return static_cast<std::uint32_t>(value);
}

#if defined(__x86_64__)

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const std::uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}
// Moves 128 bits of remainder forward by the distance that `k` holds the factors for.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The 32-bit CRC state of a 128-bit remainder, with the 32 zero bits of the message's end added.
__attribute__((target("pclmul,sse2"))) inline std::uint32_t Reduce128(__m128i x1) {
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124ll);
    const __m128i poly = _mm_set_epi64x(0x1f7011641ll, 0x1db710641ll);  // mu' (high), P' (low): Barrett reduction
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    // 128 -> 64 bits.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k128, x1, 0x01), _mm_srli_si128(x1, 8));
    // 64 -> 32 bits.
    __m128i x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), x2);
    // Barrett reduction to the 32-bit remainder.
    x2 = x1;
    x1 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10), mask32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, poly, 0x00), x2);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// CRC-32 by folding with carry-less multiplication (Gopal et al., "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", Intel, 2009), for the reflected zlib
// polynomial. Works on the raw CRC state (zlib's value, inverted); `size` is at least 64 and a
// multiple of 16 (at least 16 suffices for this code). zlib's byte-wise tables reach about 3 GB/s, which would make the bundle CRC
// check several times slower than reading the bundle.
__attribute__((target("pclmul,sse2"))) std::uint32_t FoldClmul(const std::uint8_t* p, std::size_t size, std::uint32_t state) {
    // Each constant pair is (x^(d-32) mod P, x^(d+32) mod P), bit-reflected, for a fold over d bits.
    const __m128i k1024 = _mm_set_epi64x(0x14a7fe880ll, 0x1e88ef372ll);  // eight lanes of 128 bits
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);   // one lane

    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    if (size >= 128) {
        // Eight independent lanes keep the multiplier busy while each fold waits on its last one.
        // (Written out: as an array the compiler keeps them in memory.)
        __m128i l0 = x1, l1 = Load(p + 16), l2 = Load(p + 32), l3 = Load(p + 48);
        __m128i l4 = Load(p + 64), l5 = Load(p + 80), l6 = Load(p + 96), l7 = Load(p + 112);
        p += 128;
        size -= 128;
        while (size >= 128) {
            l0 = _mm_xor_si128(Fold(l0, k1024), Load(p));
            l1 = _mm_xor_si128(Fold(l1, k1024), Load(p + 16));
            l2 = _mm_xor_si128(Fold(l2, k1024), Load(p + 32));
            l3 = _mm_xor_si128(Fold(l3, k1024), Load(p + 48));
            l4 = _mm_xor_si128(Fold(l4, k1024), Load(p + 64));
            l5 = _mm_xor_si128(Fold(l5, k1024), Load(p + 80));
            l6 = _mm_xor_si128(Fold(l6, k1024), Load(p + 96));
            l7 = _mm_xor_si128(Fold(l7, k1024), Load(p + 112));
            p += 128;
            size -= 128;
        }
        x1 = l0;
        for (__m128i next : {l1, l2, l3, l4, l5, l6, l7}) x1 = _mm_xor_si128(Fold(x1, k128), next);
    } else {
        p += 16;
        size -= 16;
    }
    while (size >= 16) {
        x1 = _mm_xor_si128(Fold(x1, k128), Load(p));
        p += 16;
        size -= 16;
    }
    return Reduce128(x1);
}

bool HasClmulBase() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return has;
}

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i Fold512(__m512i x, __m512i k) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

// The same folding, sixteen lanes at a time in four 512-bit registers; `size` is at least 256 and a
// multiple of 16.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse2"))) std::uint32_t FoldClmul512(const std::uint8_t* p, std::size_t size,
                                                                                      std::uint32_t state) {
    // (Set lane by lane: g++ 12's broadcast and extract intrinsics trip its own uninitialised-value warning.)
    const __m512i k2048 = _mm512_set_epi64(0x1322d1430ll, 0x11542778all, 0x1322d1430ll, 0x11542778all, 0x1322d1430ll, 0x11542778all,
                                           0x1322d1430ll, 0x11542778all);
    const __m512i k512 = _mm512_set_epi64(0x1c6e41596ll, 0x154442bd4ll, 0x1c6e41596ll, 0x154442bd4ll, 0x1c6e41596ll, 0x154442bd4ll,
                                          0x1c6e41596ll, 0x154442bd4ll);
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(state))));
    __m512i z1 = _mm512_loadu_si512(p + 64), z2 = _mm512_loadu_si512(p + 128), z3 = _mm512_loadu_si512(p + 192);
    p += 256;
    size -= 256;
    while (size >= 256) {
        z0 = _mm512_xor_si512(Fold512(z0, k2048), _mm512_loadu_si512(p));
        z1 = _mm512_xor_si512(Fold512(z1, k2048), _mm512_loadu_si512(p + 64));
        z2 = _mm512_xor_si512(Fold512(z2, k2048), _mm512_loadu_si512(p + 128));
        z3 = _mm512_xor_si512(Fold512(z3, k2048), _mm512_loadu_si512(p + 192));
        p += 256;
        size -= 256;
    }
    z0 = _mm512_xor_si512(Fold512(z0, k512), z1);
    z0 = _mm512_xor_si512(Fold512(z0, k512), z2);
    z0 = _mm512_xor_si512(Fold512(z0, k512), z3);
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
    __m128i x = _mm512_maskz_extracti32x4_epi32(0xf, z0, 0);
    x = _mm_xor_si128(Fold(x, k128), _mm512_maskz_extracti32x4_epi32(0xf, z0, 1));
    x = _mm_xor_si128(Fold(x, k128), _mm512_maskz_extracti32x4_epi32(0xf, z0, 2));
    x = _mm_xor_si128(Fold(x, k128), _mm512_maskz_extracti32x4_epi32(0xf, z0, 3));
    // The rest, 16 bytes at a time, and the reduction to 32 bits.
    while (size >= 16) {
        x = _mm_xor_si128(Fold(x, k128), Load(p));
        p += 16;
        size -= 16;
    }
    return Reduce128(x);
}

__attribute__((target("avx2,vpclmulqdq"))) inline __m256i Load256(const std::uint8_t* q) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

__attribute__((target("avx2,vpclmulqdq"))) inline __m256i Fold256(__m256i x, __m256i k) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11));
}

// The eight-lane folding of FoldClmul, two lanes to a 256-bit register, for processors with the
// wide carry-less multiply but without 512-bit registers; `size` is at least 128 and a multiple of 16.
__attribute__((target("avx2,vpclmulqdq,pclmul,sse2"))) std::uint32_t FoldClmul256(const std::uint8_t* p, std::size_t size,
                                                                                   std::uint32_t state) {
    const __m256i k1024 = _mm256_set_epi64x(0x14a7fe880ll, 0x1e88ef372ll, 0x14a7fe880ll, 0x1e88ef372ll);
    __m256i y0 = _mm256_xor_si256(Load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(state))));
    __m256i y1 = Load256(p + 32), y2 = Load256(p + 64), y3 = Load256(p + 96);
    p += 128;
    size -= 128;
    while (size >= 128) {
        y0 = _mm256_xor_si256(Fold256(y0, k1024), Load256(p));
        y1 = _mm256_xor_si256(Fold256(y1, k1024), Load256(p + 32));
        y2 = _mm256_xor_si256(Fold256(y2, k1024), Load256(p + 64));
        y3 = _mm256_xor_si256(Fold256(y3, k1024), Load256(p + 96));
        p += 128;
        size -= 128;
    }
    // The eight lanes in the order of the bytes they hold, folded into one.
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
    __m128i x = _mm256_castsi256_si128(y0);
    x = _mm_xor_si128(Fold(x, k128), _mm256_extracti128_si256(y0, 1));
    for (__m256i y : {y1, y2, y3}) {
        x = _mm_xor_si128(Fold(x, k128), _mm256_castsi256_si128(y));
        x = _mm_xor_si128(Fold(x, k128), _mm256_extracti128_si256(y, 1));
    }
    while (size >= 16) {
        x = _mm_xor_si128(Fold(x, k128), Load(p));
        p += 16;
        size -= 16;
    }
    return Reduce128(x);
}

bool HasClmul256() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq") && HasClmulBase();
    return has;
}

bool HasClmul512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") && HasClmulBase();
    return has;
}

bool HasClmul() { return HasClmulBase(); }

#endif

}  // namespace

bool CrcPathAvailable(CrcPath path) {
    switch (path) {
#if defined(__x86_64__)
        case CrcPath::Clmul512: return HasClmul512();
        case CrcPath::Clmul256: return HasClmul256();
        case CrcPath::Clmul128: return HasClmul();
#else
        case CrcPath::Clmul512:
        case CrcPath::Clmul256:
        case CrcPath::Clmul128: return false;
#endif
        case CrcPath::Table: return true;
    }
    return false;
}

std::uint32_t Crc32Through(CrcPath path, std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    const std::uint8_t* p = bytes.data();
    std::size_t size = bytes.size();
    // Each folding path takes the whole 16-byte blocks of a range long enough for it; the table
    // takes what is left.
#if defined(__x86_64__)
    const std::size_t bulk = size & ~static_cast<std::size_t>(15);
    if (path == CrcPath::Clmul512 && size >= 256 && HasClmul512()) {
        crc = ~FoldClmul512(p, bulk, ~crc);
    } else if (path == CrcPath::Clmul256 && size >= 128 && HasClmul256()) {
        crc = ~FoldClmul256(p, bulk, ~crc);
    } else if (path == CrcPath::Clmul128 && size >= 64 && HasClmul()) {
        crc = ~FoldClmul(p, bulk, ~crc);
    } else {
        return ZlibCrc(p, size, crc);
    }
    p += bulk;
    size -= bulk;
#endif
    return size == 0 ? crc : ZlibCrc(p, size, crc);
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // The widest carry-less multiply the processor has, chosen once.
    static const CrcPath widest = [] {
        for (CrcPath path : {CrcPath::Clmul512, CrcPath::Clmul256, CrcPath::Clmul128}) {
            if (CrcPathAvailable(path)) return path;
        }
        return CrcPath::Table;
    }();
    // Ranges too short for the widest fold take the next one down, as they always have.
    const std::size_t size = bytes.size();
    CrcPath path = widest;
    if (path == CrcPath::Clmul512 && size < 256) path = CrcPathAvailable(CrcPath::Clmul256) ? CrcPath::Clmul256 : CrcPath::Clmul128;
    if (path == CrcPath::Clmul256 && size < 128) path = CrcPath::Clmul128;
    return Crc32Through(path, bytes, crc);
}

std::uint32_t Crc32Reference(std::span<const std::uint8_t> bytes, std::uint32_t crc) { return ZlibCrc(bytes.data(), bytes.size(), crc); }

std::string CrcText(std::uint32_t crc) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[crc & 0xf];
        crc >>= 4;
    }
    return out;
}

std::optional<std::uint32_t> ParseCrcText(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return value;
}

}  // namespace Engine
