#pragma once
// A read-only mapping of a file's bytes, for the file stream's reads (internal to Runtime).
//
// Reads copy straight out of the file's cached pages, one copy per byte, where a buffered read
// copies twice (file to buffer, buffer to the caller). A file can be cut short by anyone while it
// is mapped, and touching a mapped page past the file's new end raises SIGBUS: every copy out of a
// mapping is guarded, so such a copy reports that the file was cut short instead of crashing.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Runtime::detail {

class ReadMapping {
public:
    // Maps the first `length` bytes of the file open on `fd` (length > 0); none when the file
    // cannot be mapped (its file system does not map files, or the process is out of addresses).
    static std::unique_ptr<ReadMapping> Map(int fd, std::int64_t length);
    ~ReadMapping();
    ReadMapping(const ReadMapping&) = delete;
    ReadMapping& operator=(const ReadMapping&) = delete;

    // How many of the file's bytes are mapped.
    std::int64_t Length() const { return length_; }

    // Copies the mapped bytes [at, at + n) to `out` (the range lies within Length()). False when
    // the file was cut short under the mapping so that a page of the range is gone; `out` then
    // holds unspecified bytes in that range, and the mapping must not be read again.
    bool CopyOut(std::int64_t at, std::uint8_t* out, std::size_t n);

private:
    ReadMapping(std::uint8_t* base, std::int64_t length, std::size_t mappedBytes)
        : base_(base), length_(length), mappedBytes_(mappedBytes) {}
    std::uint8_t* base_;
    std::int64_t length_;
    std::size_t mappedBytes_;  // length_ rounded up to whole pages
};

}  // namespace Runtime::detail
