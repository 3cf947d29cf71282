#include "Packages/Net/FileChecker.h"

namespace Packages::Net {

FileChecker& FileChecker::Instance() {
    static FileChecker checker;
    return checker;
}

FileChecker::~FileChecker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const FileCheckJob> FileChecker::Check(std::filesystem::path path, FileCheck check) {
    auto job = std::make_shared<FileCheckJob>();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(path), std::move(check), job});
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return job;
}

void FileChecker::Run() {
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        // Nobody waits for a job whose owner has gone: skip the reading.
        if (item.job.use_count() > 1) {
            const auto digest = DigestOfFile(item.path);
            item.job->mismatch_ = digest ? CheckMismatch(item.check, *digest) : "could not read " + item.path.string();
        }
        item.job->done_.store(true, std::memory_order_release);
    }
}

}  // namespace Packages::Net
