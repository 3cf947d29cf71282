#pragma once
// Checks downloaded files on a background thread, so the frame's thread only moves data:
// hashing a file costs about as much as receiving it. The thread only reads files; every
// rename and delete stays with the caller on the main thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Packages/Net/FileCheck.h"

namespace Packages::Net {

// The outcome of one check; read `mismatch` only once IsDone() answers true.
class FileCheckJob {
public:
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Why the file failed (see CheckMismatch), or why it could not be read; empty when it passed.
    const std::string& Mismatch() const { return mismatch_; }

private:
    friend class FileChecker;
    std::atomic<bool> done_{false};
    std::string mismatch_;
};

class FileChecker {
public:
    // The process's checker; its thread starts with the first check.
    static FileChecker& Instance();
    ~FileChecker();
    FileChecker(const FileChecker&) = delete;
    FileChecker& operator=(const FileChecker&) = delete;

    // Queues a check of the file at `path` against `check`; checks run in the order queued.
    std::shared_ptr<const FileCheckJob> Check(std::filesystem::path path, FileCheck check);

private:
    FileChecker() = default;
    struct Item {
        std::filesystem::path path;
        FileCheck check;
        std::shared_ptr<FileCheckJob> job;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace Packages::Net
