#pragma once
// File checks of the package manager: size, CRC-32 (zlib) and SHA-256 (OpenSSL), the texts
// they are written in, and the names a download and a verified file keep beside the file.
//
// Texts: the CRC-32 text is the unsigned 32-bit value in plain decimal ("3632233996"); the SHA-256
// text is 64 hexadecimal digits (written in lower case, read in either case).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Packages::Net {

// What a good file must be: its size in bytes, its CRC-32 text and its SHA-256 text.
struct FileCheck {
    std::int64_t size = 0;
    std::string crc32;
    std::string sha256;
};

// What a file is: its size, CRC-32 and SHA-256 text (lower case).
struct FileDigest {
    std::int64_t size = 0;
    std::uint32_t crc32 = 0;
    std::string sha256;
};

// The CRC-32 text of a value (plain decimal).
std::string Crc32Text(std::uint32_t crc);
// The value of a CRC-32 text; none for anything but 1 to 10 decimal digits within 32 bits.
std::optional<std::uint32_t> ParseCrc32Text(std::string_view text);
// True for 64 hexadecimal digits.
bool IsSha256Text(std::string_view text);
// Why a check cannot be used (negative size, bad CRC-32 or SHA-256 text); empty when it can.
std::string CheckProblem(const FileCheck& check);
// Why `digest` fails `check` (the first mismatch, with both values); empty when it passes.
std::string CheckMismatch(const FileCheck& check, const FileDigest& digest);

// Computes size, CRC-32 and SHA-256 of bytes fed in pieces. Move-only.
class FileHasher {
public:
    FileHasher();
    ~FileHasher();
    FileHasher(FileHasher&&) noexcept;
    FileHasher& operator=(FileHasher&&) noexcept;
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    void Update(std::string_view bytes);
    // The digest of everything fed so far; the hasher then starts afresh.
    FileDigest Finish();
    std::int64_t Size() const { return size_; }

private:
    struct Sha;
    std::unique_ptr<Sha> sha_;
    std::uint32_t crc_ = 0;
    std::int64_t size_ = 0;
};

// The digest of bytes in memory.
FileDigest DigestOf(std::string_view bytes);
// The digest of a file's bytes; none when it cannot be read.
std::optional<FileDigest> DigestOfFile(const std::filesystem::path& path);

// The temporary name a file is written under before it is checked and renamed into place:
// ".<name>.part" beside it. A leading dot keeps it apart from every name a package may use.
std::filesystem::path TemporaryPathOf(const std::filesystem::path& path);
// The verification marker beside a file: ".<name>.ok".
std::filesystem::path VerifiedMarkPathOf(const std::filesystem::path& path);

// Records that the file at `path` passed `check`, together with its current size and
// modification time, so a later look can trust it without reading it again.
// Returns false when the marker could not be written (the file then simply gets re-checked).
bool MarkVerified(const std::filesystem::path& path, const FileCheck& check);
// True when the marker beside `path` records `check` and the file still has the size and
// modification time it had when it was checked.
bool IsMarkedVerified(const std::filesystem::path& path, const FileCheck& check);

}  // namespace Packages::Net
