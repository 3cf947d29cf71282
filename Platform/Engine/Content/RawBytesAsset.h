#pragma once
// A raw-byte asset: a file's bytes as stored (code modules, map text, anything without a kind of its own).
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Content/Asset.h"

namespace Engine {

class RawBytesAsset final : public Asset {
public:
    RawBytesAsset(std::string name, std::vector<std::uint8_t> bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}
    // The bytes as stored.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // The bytes as text (no decoding; UTF-8 files come out as UTF-8).
    std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace Engine
