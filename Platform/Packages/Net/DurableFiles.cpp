/*
 * Puts file bytes and folder entries on the disk with POSIX fsync. WriteFlushed builds on
 * FlushToDisk and stops at the flushed temporary file, so the rename and then FlushFolderToDisk
 * are left to its caller.
 */
#include "Packages/Net/DurableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace Packages::Net {

bool FlushToDisk(std::FILE* file) {
    // fsync covers only what the system already holds, so the stream's own buffer has to be handed
    // over first.
    if (std::fflush(file) != 0) return false;
    return ::fsync(::fileno(file)) == 0;
}

void FlushFolderToDisk(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

std::string WriteFlushed(const std::filesystem::path& temporary, std::string_view bytes) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string why;
    {
        std::unique_ptr<std::FILE, Closer> out(std::fopen(temporary.c_str(), "wb"));
        if (!out) return "could not open " + temporary.string() + ": " + std::strerror(errno);
        // The branch below releases the stream before fclose, so Closer cannot close it twice and
        // a failing close still counts.
        if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() || !FlushToDisk(out.get())) {
            why = "could not write " + temporary.string() + ": " + std::strerror(errno);
        } else if (std::fclose(out.release()) != 0) {
            why = "could not write " + temporary.string() + ": " + std::strerror(errno);
        }
    }
    if (!why.empty()) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
    }
    return why;
}

}  // namespace Packages::Net
