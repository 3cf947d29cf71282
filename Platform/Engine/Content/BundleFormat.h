#pragma once
// The bundle archive: our own versioned format, written by the content builder and read by Bundle.
//
//   header, 40 bytes, little-endian:
//     0  "EKBUNDLE"      magic
//     8  u32 version     (1)
//     12 u32 entryCount
//     16 u64 tocSize     bytes of the table of contents that follows the header
//     24 u64 dataSize    bytes of asset data that follow the table
//     32 u64 reserved    0
//   table of contents, one record per asset, sorted by name:
//     u32 nameLength, name (UTF-8), u8 kind (AssetKind), u64 offset (into the data), u64 size, u32 crc (of the asset's bytes)
//   data
// The file is exactly header + table + data long; anything else is a damaged bundle.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Content/Asset.h"

namespace Engine {

struct BundleFormat {
    BundleFormat() = delete;
    static constexpr char Magic[9] = "EKBUNDLE";
    static constexpr std::uint32_t Version = 1;
    static constexpr std::uint64_t HeaderSize = 40;
    static constexpr std::uint32_t MaxEntries = 1u << 20;
    static constexpr std::uint32_t MaxNameLength = 4096;
    static constexpr std::uint64_t MaxTocSize = 64ull << 20;
};

// Builds a bundle's bytes from assets.
class BundleWriter {
public:
    // Adds an asset; raises Runtime::ArgumentException for an empty, overlong or repeated name.
    void Add(const std::string& name, AssetKind kind, std::vector<std::uint8_t> bytes);
    std::size_t Count() const { return entries_.size(); }
    // The bundle file's bytes.
    std::vector<std::uint8_t> Build() const;

private:
    struct Entry {
        std::string name;
        AssetKind kind;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Entry> entries_;
};

}  // namespace Engine
