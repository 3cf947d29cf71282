#include "Engine/Content/Crc32.h"

#include <zlib.h>

#include <algorithm>

namespace Engine {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    uLong value = crc;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        value = crc32(value, p, n);
        p += n;
        left -= n;
    }
    return static_cast<std::uint32_t>(value);
}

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
