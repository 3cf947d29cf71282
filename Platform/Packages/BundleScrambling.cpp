#include "Packages/BundleScrambling.h"

#include <cstring>

namespace Packages {

void XorBytes(std::span<std::uint8_t> bytes, std::uint8_t key) {
    // Eight bytes at a time: g++ vectorises a byte loop only at -O3.
    const std::uint64_t wide = 0x0101010101010101ull * key;
    std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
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
