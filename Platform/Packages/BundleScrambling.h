#pragma once
// Scrambled bundle files: every byte of the bundle XOR one key byte, no header, exactly as long
// as the bundle. The content builder scrambles the bundles it is told to with its key setting
// (DefaultKey unless changed); the layer's bundle read stream must descramble with the same key.
#include <cstdint>
#include <span>

namespace Packages {

struct BundleScrambling {
    BundleScrambling() = delete;
    // The key the content builder uses unless told otherwise.
    static constexpr std::uint8_t DefaultKey = 0xA7;
};

// XORs every byte of `bytes` with `key`, in place (its own inverse); sixteen bytes at a time where it can.
void XorBytes(std::span<std::uint8_t> bytes, std::uint8_t key);

}  // namespace Packages
