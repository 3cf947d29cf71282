/*
 * Keeps a package's files in one folder under a root, and counts a file as cached only when it
 * matches its check. Names pass RequirePlain before they become paths, so a bad one throws
 * ArgumentException. Store replaces a file through a temporary name, while IsCached goes by the
 * marker beside the file and reads the bytes only when that does not settle it. Load checks
 * nothing, so a caller that needs a verified file asks IsCached first.
 */
#include "Packages/Net/PackageCache.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "Packages/Net/DurableFiles.h"
#include "Runtime/Exceptions.h"

namespace Packages::Net {

namespace fs = std::filesystem;

bool IsPlainFileName(std::string_view name) {
    // The ban on a leading dot rules out "." and ".." and keeps names apart from the
    // ".<name>.part" and ".<name>.ok" files.
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters; the cast lets UTF-8 names pass.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

namespace {

void RequirePlain(std::string_view name, const char* what) {
    if (!IsPlainFileName(name)) {
        throw Runtime::ArgumentException(std::string(what) + " \"" + std::string(name) +
                                         "\" is not a plain file name and could leave the cache folder");
    }
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

PackageCache::PackageCache(fs::path root, std::string packageName) : packageName_(std::move(packageName)) {
    RequirePlain(packageName_, "package name");
    folder_ = std::move(root) / packageName_;
}

fs::path PackageCache::PathOf(std::string_view fileName) const {
    RequirePlain(fileName, "file name");
    return folder_ / std::string(fileName);
}

// Can change the folder: it writes a marker after a full check that passes, and deletes a file
// that fails or cannot be read.
bool PackageCache::IsCached(std::string_view fileName, const FileCheck& check) const {
    const auto path = PathOf(fileName);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    if (CheckProblem(check).empty() && IsMarkedVerified(path, check)) return true;
    const auto digest = DigestOfFile(path);
    if (digest && CheckMismatch(check, *digest).empty()) {
        MarkVerified(path, check);
        return true;
    }
    // A file that fails its check is worth nothing: delete it so it gets fetched again.
    Remove(fileName);
    return false;
}

void PackageCache::Store(std::string_view fileName, std::string_view bytes) const {
    const auto path = PathOf(fileName);
    const auto temporary = TemporaryPathOf(path);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) throw Runtime::IOException("could not create " + folder_.string() + ": " + ec.message());
    // On the disk before the rename, and the rename on the disk after it: a power loss leaves
    // the old file or the new one, never an empty or torn one under the final name.
    if (auto why = WriteFlushed(temporary, bytes); !why.empty()) throw Runtime::IOException(why);
    // Removed before the rename, so the old file's marker never stands beside the new file.
    fs::remove(VerifiedMarkPathOf(path), ec);
    fs::rename(temporary, path, ec);
    if (ec) {
        // Copied first, because the clean-up below overwrites `ec`.
        const auto why = ec.message();
        fs::remove(temporary, ec);
        throw Runtime::IOException("could not move " + temporary.string() + " into place: " + why);
    }
    FlushFolderToDisk(folder_);
}

// An empty file gives an empty string; none means it could not be opened or read.
std::optional<std::string> PackageCache::Load(std::string_view fileName) const {
    std::ifstream in(PathOf(fileName), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The answer is about the file alone: false when it was not there, even if a marker was removed.
bool PackageCache::Remove(std::string_view fileName) const {
    const auto path = PathOf(fileName);
    std::error_code ec;
    fs::remove(VerifiedMarkPathOf(path), ec);
    return fs::remove(path, ec);
}

// Deletes ".a.part" but not "a.part". It cannot tell a leftover from a temporary in use, so run it
// while nothing is being written here. A missing folder gives 0.
int PackageCache::RemoveTemporaries() const {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() > 1 && name.front() == '.' && EndsWith(name, ".part")) {
            // Kept apart from `ec`, so one file that cannot be deleted does not end the loop.
            std::error_code removeError;
            if (fs::remove(it->path(), removeError)) ++removed;
        }
    }
    return removed;
}

}  // namespace Packages::Net
