#pragma once
// Writes downloaded files on background threads, checking them on the way, so the frame's thread
// only receives data: it copies each piece into a block and hands the block on. A background
// thread writes the blocks in order, feeds the same bytes to the file's hasher (no second read),
// starts the disk's writing early, and at the end flushes the file to the disk and compares it
// with its check. Flushing a folder (after a rename into it) runs there too. The threads never
// rename or delete: that stays with the caller on the main thread.
//
// When the disk falls behind the network, the bytes waiting to be written are bounded: Append
// then waits for the writers, as a plain write would wait for the disk.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Packages/Net/FileCheck.h"

namespace Packages::Net {

// The outcome of one background job; read `Mismatch` only once IsDone() answers true.
class FileCheckJob {
public:
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Why the file failed (see CheckMismatch), or why it could not be written; empty when it
    // passed and is on the disk.
    const std::string& Mismatch() const { return mismatch_; }
    // Called once, by the thread that did the job.
    void Complete(std::string mismatch) {
        mismatch_ = std::move(mismatch);
        done_.store(true, std::memory_order_release);
    }

private:
    std::atomic<bool> done_{false};
    std::string mismatch_;
};

// One file being written, from the main thread. Move-only; dropping it before Finish abandons the
// file: what is still queued is not written and the background thread closes it (the caller
// removes it).
class FileWrite {
public:
    struct Sink;
    FileWrite() = default;
    explicit FileWrite(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
    ~FileWrite();
    FileWrite(FileWrite&&) noexcept;
    FileWrite& operator=(FileWrite&&) noexcept;
    FileWrite(const FileWrite&) = delete;
    FileWrite& operator=(const FileWrite&) = delete;

    explicit operator bool() const { return sink_ != nullptr; }

    // Queues a copy of `bytes`; false once an earlier write has failed (Error says why).
    bool Append(std::string_view bytes);
    // "could not write <path>: <reason>" after a failed write; empty otherwise.
    std::string Error() const;
    // No more bytes: the rest is written, the file is flushed to the disk when it passes its
    // check, and closed. The write is then over (this is empty).
    std::shared_ptr<const FileCheckJob> Finish();

private:
    void Submit();
    std::shared_ptr<Sink> sink_;
};

class FileChecker {
public:
    // The process's checker; its threads start with the first use.
    static FileChecker& Instance();
    ~FileChecker();
    FileChecker(const FileChecker&) = delete;
    FileChecker& operator=(const FileChecker&) = delete;

    // Creates (or empties) the file at `path` and returns the write that fills it and checks it
    // against `check`; on failure an empty write and `why` says why.
    FileWrite Write(const std::filesystem::path& path, FileCheck check, std::string& why);

    // Flushes a folder's entries (a rename into it) to the disk; the job never fails
    // (see FlushFolderToDisk).
    std::shared_ptr<const FileCheckJob> FlushFolder(std::filesystem::path folder);

    struct Impl;

private:
    FileChecker();
    std::unique_ptr<Impl> impl_;
};

}  // namespace Packages::Net
