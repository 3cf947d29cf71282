#pragma once
// The device's cache of one package: a folder "<root>/<package name>" of plain file names.
//
// A file counts as cached only after its size, CRC-32 and SHA-256 were checked. The check is
// remembered in a marker beside the file (FileCheck.h) that records the file's size and
// modification time; while both are unchanged the marker is trusted, so start-up does not read
// every bundle again, and any change to the file makes the next look check its bytes afresh.
// A cached file that fails its check is deleted and counts as missing.
//
// Names: a package or file name must be a plain name: not empty, no "/" or "\", no control
// character, and no leading "." (so neither "." nor ".."; dotted names are the cache's own
// temporary files and markers). Anything else is rejected with Runtime::ArgumentException.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Packages/Net/FileCheck.h"

namespace Packages::Net {

// True for a name that stays inside the folder it is joined to (see above).
bool IsPlainFileName(std::string_view name);

class PackageCache {
public:
    // The cache of `packageName` under `root`; the folder is created when first written.
    PackageCache(std::filesystem::path root, std::string packageName);

    const std::filesystem::path& Folder() const { return folder_; }
    const std::string& PackageName() const { return packageName_; }

    // Where the file of that name lives in the cache.
    std::filesystem::path PathOf(std::string_view fileName) const;

    // True when the file is in the cache and passes `check`; a file that fails it is deleted.
    bool IsCached(std::string_view fileName, const FileCheck& check) const;

    // Writes a file in whole (a manifest, its hash, the saved version): under a temporary name
    // first, flushed to the disk, then renamed into place and the folder flushed, so a reader
    // (even after a power loss) sees the old file or the new one. Raises Runtime::IOException.
    void Store(std::string_view fileName, std::string_view bytes) const;
    // The bytes of a file in the cache; none when it is not there.
    std::optional<std::string> Load(std::string_view fileName) const;
    // Deletes a file and its marker; true when there was a file.
    bool Remove(std::string_view fileName) const;

    // Deletes the temporary files an interrupted run left behind; returns how many. Call it while
    // no download writes into this package's folder (at start-up).
    int RemoveTemporaries() const;

private:
    std::filesystem::path folder_;
    std::string packageName_;
};

}  // namespace Packages::Net
