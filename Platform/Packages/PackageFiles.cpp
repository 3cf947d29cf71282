/*
 * Builds the path of a package's built-in folder, checks names before they become parts of paths,
 * and makes and recognises SHA-256 texts.
 */
#include "Packages/PackageFiles.h"

#include <openssl/evp.h>

#include <filesystem>

#include "Engine/Application.h"
#include "Runtime/Exceptions.h"

namespace Packages {

std::string PackageFiles::BuiltinPackageFolder(const std::string& packageName) {
    return (std::filesystem::path(Engine::Application::BuiltinFolder()) / BuiltinRootFolder / packageName).string();
}

namespace {
// With no separator and no leading dot allowed, an accepted name is a single path component and
// neither "." nor "..": "a..b" passes, while "../a" and "a/b" fail.
bool SafeLetters(std::string_view name, std::size_t max) {
    if (name.empty() || name.size() > max || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}
}  // namespace

bool IsSafeName(std::string_view name) { return SafeLetters(name, 128); }
bool IsSafeFileName(std::string_view name) { return SafeLetters(name, 255); }

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        throw Runtime::InvalidOperationException("SHA-256 is not available.");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: byte 0xa3 gives 'a' then '3', so 32 bytes make 64 digits.
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0xf]);
    }
    return out;
}

// Upper-case digits fail, so an accepted text can be compared directly with what Sha256Hex
// returns.
bool IsSha256Text(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace Packages
