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
// The same through zlib alone (the reference the fast paths are tested against).
std::uint32_t Crc32Reference(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The ways Crc32 computes: folding by carry-less multiplication 512, 256 or 128 bits at a time,
// or zlib's tables. Crc32 takes the widest the processor has, chosen at run time.
enum class CrcPath { Clmul512, Clmul256, Clmul128, Table };
// Whether this processor can take `path`.
bool CrcPathAvailable(CrcPath path);
// The CRC-32 of `bytes` through `path` (zlib's tables for a range too short for it, and for the
// bytes after its last whole 16-byte block, or where the processor lacks it).
std::uint32_t Crc32Through(CrcPath path, std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The CRC as eight lower-case hexadecimal digits ("0a1b2c3d").
std::string CrcText(std::uint32_t crc);

// The CRC written by CrcText; none for any other text (case-sensitive, exactly eight digits).
std::optional<std::uint32_t> ParseCrcText(std::string_view text);

}  // namespace Engine
