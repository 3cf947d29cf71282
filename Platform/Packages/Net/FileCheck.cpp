/*
 * Measures size, CRC-32 and SHA-256 in one pass, compares them with the expected values, and
 * records a passed check in a marker beside the file. FileHasher gathers the digest piece by
 * piece, DigestOf and DigestOfFile feed it a buffer or a whole file, and CheckMismatch judges the
 * result. MarkVerified and IsMarkedVerified build the same line through MarkText, so a later look
 * compares the file's size and time instead of hashing it again.
 */
#include "Packages/Net/FileCheck.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <span>
#include <vector>

#include "Engine/Content/Crc32.h"

namespace Packages::Net {

namespace fs = std::filesystem;

// Unpadded decimal, which ParseCrc32Text reads back: 255 becomes "255", not "ff".
std::string Crc32Text(std::uint32_t crc) { return std::to_string(crc); }

std::optional<std::uint32_t> ParseCrc32Text(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // Ten digits can exceed 32 bits, so the value is read into 64: 4294967295 passes, while
    // 4294967296 is refused below instead of wrapping to 0.
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool IsSha256Text(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string CheckProblem(const FileCheck& check) {
    if (check.size < 0) return "negative size " + std::to_string(check.size);
    if (!ParseCrc32Text(check.crc32)) return "bad CRC-32 text \"" + check.crc32 + "\"";
    if (!IsSha256Text(check.sha256)) return "bad SHA-256 text \"" + check.sha256 + "\"";
    return {};
}

// Gives the first difference found, or an empty string when all three agree. The CRC is compared
// as a number, so leading zeros in the expected text do not matter.
std::string CheckMismatch(const FileCheck& check, const FileDigest& digest) {
    if (digest.size != check.size) {
        return "size mismatch: expected " + std::to_string(check.size) + " bytes, got " + std::to_string(digest.size);
    }
    const auto crc = ParseCrc32Text(check.crc32);
    if (!crc) return "bad CRC-32 text \"" + check.crc32 + "\"";
    if (*crc != digest.crc32) {
        return "CRC-32 mismatch: expected " + check.crc32 + ", got " + Crc32Text(digest.crc32);
    }
    // Finish writes lowercase hex, so only the expected text needs folding.
    if (Lower(check.sha256) != digest.sha256) {
        return "SHA-256 mismatch: expected " + Lower(check.sha256) + ", got " + digest.sha256;
    }
    return {};
}

// ---- FileHasher ----

struct FileHasher::Sha {
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
    void Reset() { EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr); }
};

FileHasher::FileHasher() : sha_(std::make_unique<Sha>()) {
    sha_->Reset();
    crc_ = 0;
}
FileHasher::~FileHasher() = default;
FileHasher::FileHasher(FileHasher&&) noexcept = default;
FileHasher& FileHasher::operator=(FileHasher&&) noexcept = default;

void FileHasher::Update(std::string_view bytes) {
    if (bytes.empty()) return;
    // The running CRC goes back in as the start value, which carries it across successive pieces.
    crc_ = Engine::Crc32(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), crc_);
    EVP_DigestUpdate(sha_->ctx.get(), bytes.data(), bytes.size());
    size_ += static_cast<std::int64_t>(bytes.size());
}

FileDigest FileHasher::Finish() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(sha_->ctx.get(), md, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    FileDigest digest;
    digest.size = size_;
    digest.crc32 = crc_;
    digest.sha256.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA5 becomes "a5", and SHA-256's 32 bytes become 64
        // characters.
        digest.sha256.push_back(kHex[md[i] >> 4]);
        digest.sha256.push_back(kHex[md[i] & 0xF]);
    }
    // A finalised context takes no more data until it is initialised again; with both counters
    // cleared too, the hasher can start on another file.
    sha_->Reset();
    crc_ = 0;
    size_ = 0;
    return digest;
}

FileDigest DigestOf(std::string_view bytes) {
    FileHasher hasher;
    hasher.Update(bytes);
    return hasher.Finish();
}

std::optional<FileDigest> DigestOfFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    FileHasher hasher;
    std::vector<char> buffer(1 << 20);
    // The last read usually comes up short and sets the fail state, yet its bytes count, so gcount
    // decides what is hashed: 1.5 MiB arrives as 1048576 bytes, then 524288.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        if (got > 0) hasher.Update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // Reaching the end also stops the loop; bad() singles out a real read error, whose partial
    // digest must not be returned.
    if (in.bad()) return std::nullopt;
    return hasher.Finish();
}

// ---- names beside a file ----

fs::path TemporaryPathOf(const fs::path& path) {
    // "pack/a.bundle" gives "pack/.a.bundle.part"; staying in the same folder lets the later
    // rename be a plain move within it.
    return path.parent_path() / ("." + path.filename().string() + ".part");
}

fs::path VerifiedMarkPathOf(const fs::path& path) {
    return path.parent_path() / ("." + path.filename().string() + ".ok");
}

namespace {

// The marker's one line: what was checked and the file's size and modification time then.
std::optional<std::string> MarkText(const fs::path& path, const FileCheck& check) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return "v1 " + std::to_string(check.size) + " " + check.crc32 + " " + Lower(check.sha256) + " " +
           std::to_string(size) + " " + std::to_string(time.time_since_epoch().count()) + "\n";
}

}  // namespace

// Call this once the file is under its final name, as the size and time are read from there; false
// when they cannot be read or the marker cannot be written.
bool MarkVerified(const fs::path& path, const FileCheck& check) {
    const auto text = MarkText(path, check);
    if (!text) return false;
    // A torn marker never matches, so it needs no temporary name of its own.
    std::ofstream out(VerifiedMarkPathOf(path), std::ios::binary | std::ios::trunc);
    out << *text;
    // Closing writes out what is still buffered, so the state returned next includes late write
    // errors.
    out.close();
    return static_cast<bool>(out);
}

// Rebuilds the line from the file as it stands and wants it byte for byte: another size, time or
// expected hash, or a cut-off marker, gives false.
bool IsMarkedVerified(const fs::path& path, const FileCheck& check) {
    const auto expected = MarkText(path, check);
    if (!expected) return false;
    std::ifstream in(VerifiedMarkPathOf(path), std::ios::binary);
    if (!in) return false;
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return stored == *expected;
}

}  // namespace Packages::Net
