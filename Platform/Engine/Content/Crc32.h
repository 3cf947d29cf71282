#pragma once
// CRC-32 (the zlib polynomial) of byte ranges, and its text form in manifests.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// The CRC-32 of `bytes`, continuing from `crc` (0 to start): zlib's crc32, computed by carry-less
// multiplication where the processor has it.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
// The same through zlib alone (the reference the fast path is tested against).
std::uint32_t Crc32Reference(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The CRC as eight lower-case hexadecimal digits ("0a1b2c3d").
std::string CrcText(std::uint32_t crc);

// The CRC written by CrcText; none for any other text (case-sensitive, exactly eight digits).
std::optional<std::uint32_t> ParseCrcText(std::string_view text);

}  // namespace Engine
