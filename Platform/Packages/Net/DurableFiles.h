#pragma once
// Writes into the cache that survive a power loss: a file is written under a temporary name,
// flushed to the disk, renamed into place, and then its folder is flushed so that the rename
// itself is on the disk. Without the two flushes a power loss shortly after the rename can
// leave an empty or torn file under the final name.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace Packages::Net {

// Flushes the stream's buffers and asks the system to put the file's bytes on the disk; false
// (errno set) when either fails.
bool FlushToDisk(std::FILE* file);

// Asks the system to put the folder's entries (a rename into it) on the disk. A file system
// that cannot flush a folder is not an error: there is nothing more that could be done.
void FlushFolderToDisk(const std::filesystem::path& folder);

// Writes `bytes` to `temporary` (replacing it) and flushes it to the disk; the reason when it
// could not, with `temporary` removed.
std::string WriteFlushed(const std::filesystem::path& temporary, std::string_view bytes);

}  // namespace Packages::Net
