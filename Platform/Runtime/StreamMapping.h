#pragma once
// A read-only mapping of a file's bytes, for the file stream's reads (internal to Runtime).
//
// Reads copy straight out of the file's cached pages, one copy per byte, where a buffered read
// copies twice (file to buffer, buffer to the caller). A file can be cut short by anyone while it
// is mapped, and touching a mapped page past the file's new end raises SIGBUS: every copy out of a
// mapping is guarded, so such a copy reports that the file was cut short instead of crashing.
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Runtime::detail {

// The copy out of a mapping that a thread is making: the mapping's pages, and whether a page of
// it was found gone (the bus-error handler sets the mark).
struct GuardedCopy {
    std::uint8_t* mapBegin;
    std::uint8_t* mapEnd;
    volatile sig_atomic_t faulted;
};

// The bus-error handler reads this on the faulting thread. Initial-exec, so that reading it there
// never has to set up the thread's block of thread-local storage (which may allocate).
extern constinit thread_local GuardedCopy* activeCopy __attribute__((tls_model("initial-exec")));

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
    bool CopyOut(std::int64_t at, std::uint8_t* out, std::size_t n) {
        GuardedCopy copy{base_, base_ + mappedBytes_, 0};
        GuardedCopy* const outer = activeCopy;
        activeCopy = &copy;
        // The fences keep the compiler from moving the copy's reads outside the guarded stretch.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(out, base_ + at, n);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        activeCopy = outer;
        return copy.faulted == 0;
    }

private:
    ReadMapping(std::uint8_t* base, std::int64_t length, std::size_t mappedBytes)
        : base_(base), length_(length), mappedBytes_(mappedBytes) {}
    std::uint8_t* base_;
    std::int64_t length_;
    std::size_t mappedBytes_;  // length_ rounded up to whole pages
};

}  // namespace Runtime::detail
