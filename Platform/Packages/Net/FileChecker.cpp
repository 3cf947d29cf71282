/*
 * Carries file bytes from the calling thread to background threads that write, hash and flush
 * them. Append copies into the Sink's current block; a full block goes through PushBlock to the
 * queue of the one writer picked for that file, where Process writes and hashes it. Finish is
 * queued behind the last block, so the check covers the whole file, and a file that passes moves
 * on to a flusher that syncs and closes it before completing the job. Handle and queued items
 * share the Sink, which therefore lives until the last of them is gone.
 */
#include "Packages/Net/FileChecker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Packages/Net/DurableFiles.h"

namespace Packages::Net {

namespace fs = std::filesystem;

namespace {

// The pieces a transfer delivers (a TLS record, 16 KiB) are gathered into blocks of this size
// before they go to a writer: one hand-over and one write per block.
constexpr std::size_t kBlockBytes = 256 * 1024;
// At most this many bytes wait for the writers; beyond it Append waits.
constexpr std::size_t kMaxQueuedBytes = 32u << 20;
// After this many bytes of a file the writer asks the system to start putting them on the disk,
// so the flush at the end of the file has little left to do.
constexpr std::int64_t kWritebackBytes = 1 << 20;

// A buffer holds kBlockBytes, of which `size` are filled. Null data means no buffer is held.
struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

std::string WriteError(const fs::path& path, int error) {
    return "could not write " + path.string() + ": " + std::strerror(error);
}

// Writes all of `size` bytes; the errno of the failure otherwise.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take less than asked: if 100000 of 262144 bytes go out, the next round
        // continues with the other 162144.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Only a head start, so its result is ignored; the fsync in FlushFile is what puts the file on the
// disk.
void StartWriteback(int fd, std::int64_t offset, std::int64_t bytes) {
#ifdef __linux__
    (void)::sync_file_range(fd, offset, bytes, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)bytes;
#endif
}

}  // namespace

// `worker` stays the same for the file's whole life, so its blocks and its end pass through one
// first-in, first-out queue. That is why the hasher and the counters need no lock: one thread at a
// time uses them.
struct FileWrite::Sink {
    // Not owned: the checker must outlive an open FileWrite, whose destructor still uses it.
    FileChecker::Impl* impl = nullptr;
    std::size_t worker = 0;
    int fd = -1;
    fs::path path;
    FileCheck check;
    // The main thread's block being filled.
    Block current;
    // The writer's side.
    FileHasher hasher;
    std::int64_t written = 0;
    // The file offset up to which writing to the disk has been requested; never beyond `written`.
    std::int64_t writebackStarted = 0;
    std::string error;  // set before `failed`
    std::atomic<bool> failed{false};
    // Set by the main thread when the FileWrite is dropped; blocks still queued are then skipped.
    std::atomic<bool> abandoned{false};

    // Closes the file when no item got to do it, as for a Sink left in a queue when the threads
    // stop.
    ~Sink() {
        if (fd >= 0) ::close(fd);
    }
};

struct FileChecker::Impl {
    // Block uses `sink` and `block`; Finish and FlushFile use `sink` and `job`; Abandon uses
    // `sink`; FlushFolder uses `job` and `folder`.
    struct Item {
        enum class Kind { Block, Finish, Abandon, FlushFile, FlushFolder };
        Kind kind = Kind::Block;
        std::shared_ptr<FileWrite::Sink> sink;
        Block block;
        std::shared_ptr<FileCheckJob> job;
        fs::path folder;
    };
    // The mutex guards the queue, `stopping` and the start of the thread. Workers are held by
    // pointer because a mutex cannot move and Run keeps a reference.
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Item> queue;
        bool stopping = false;
        std::thread thread;
    };

    // The writers first, then the flushers: a flush waits for the disk, which must not hold up
    // the writing of the other files a writer has.
    std::vector<std::unique_ptr<Worker>> workers;
    std::size_t writers = 0;
    std::size_t nextWriter = 0;   // main thread only
    // Atomic because writer threads pick a flusher too, when a file passes its check.
    std::atomic<std::size_t> nextFlusher{0};

    std::mutex blocksMutex;
    std::vector<std::unique_ptr<char[]>> freeBlocks;

    std::mutex queuedMutex;
    std::condition_variable drained;
    // Includes blocks being written at the moment, since a block is subtracted only after its
    // write.
    std::size_t queuedBytes = 0;

    Impl() {
        // A few writers: each file stays with one, so its blocks are written in order, and several
        // files are hashed and written at once.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // One core is left for the main thread, within 1 to 4: 1 core gives 1 writer, 3 give 2, 8
        // give 4.
        writers = std::clamp<std::size_t>(cores - 1, 1, 4);
        for (std::size_t i = 0; i < writers + kFlushers; ++i) workers.push_back(std::make_unique<Worker>());
    }

    // All workers are told to stop before the first join, so they wind down side by side. The flag
    // is set under the mutex so that a worker about to wait cannot miss it.
    ~Impl() {
        for (auto& w : workers) {
            {
                std::lock_guard lock(w->mutex);
                w->stopping = true;
            }
            w->wake.notify_all();
        }
        for (auto& w : workers) {
            if (w->thread.joinable()) w->thread.join();
        }
    }

    static constexpr std::size_t kFlushers = 2;
    std::size_t PickWriter() { return nextWriter++ % writers; }
    // With 4 writers this alternates between indexes 4 and 5.
    std::size_t PickFlusher() { return writers + nextFlusher.fetch_add(1, std::memory_order_relaxed) % kFlushers; }

    Block TakeBlock() {
        Block b;
        {
            std::lock_guard lock(blocksMutex);
            if (!freeBlocks.empty()) {
                b.data = std::move(freeBlocks.back());
                freeBlocks.pop_back();
            }
        }
        if (!b.data) b.data = std::make_unique<char[]>(kBlockBytes);
        return b;
    }

    // Does nothing without a buffer, so it may be called on a block that was already handed on.
    void GiveBack(Block& b) {
        if (!b.data) return;
        std::lock_guard lock(blocksMutex);
        freeBlocks.push_back(std::move(b.data));
    }

    void Push(std::size_t index, Item item) {
        Worker& w = *workers[index];
        {
            std::lock_guard lock(w.mutex);
            w.queue.push_back(std::move(item));
            // A thread starts with the first item of its worker. Doing this under the mutex keeps
            // two pushing threads from both starting it.
            if (!w.thread.joinable()) w.thread = std::thread([this, &w] { Run(w); });
        }
        w.wake.notify_one();
    }

    // Queues a block, first waiting while too many bytes are queued already.
    void PushBlock(const std::shared_ptr<FileWrite::Sink>& sink, Block block) {
        const std::size_t size = block.size;
        {
            std::unique_lock lock(queuedMutex);
            // The limit holds 128 full blocks of 256 KiB; the next one waits. The test for 0 lets
            // a block through an empty queue whatever its size, so the wait can always end.
            drained.wait(lock, [&] { return queuedBytes == 0 || queuedBytes + size <= kMaxQueuedBytes; });
            // Counted before the push: a fast writer could otherwise subtract first and wrap the
            // unsigned count.
            queuedBytes += size;
        }
        Item item;
        item.kind = Item::Kind::Block;
        item.sink = sink;
        item.block = std::move(block);
        Push(sink->worker, std::move(item));
    }

    void Run(Worker& w) {
        while (true) {
            // Declared inside the loop so its references to sink and job are dropped before the
            // next wait.
            Item item;
            {
                std::unique_lock lock(w.mutex);
                w.wake.wait(lock, [&] { return w.stopping || !w.queue.empty(); });
                // Stopping wins over queued items, which are then not processed.
                if (w.stopping) return;
                item = std::move(w.queue.front());
                w.queue.pop_front();
            }
            Process(item);
        }
    }

    void Process(Item& item) {
        switch (item.kind) {
            case Item::Kind::Block: {
                FileWrite::Sink& s = *item.sink;
                // Relaxed is enough for `failed`, as the file's own writer is the thread that sets
                // it.
                if (!s.abandoned.load(std::memory_order_acquire) && !s.failed.load(std::memory_order_relaxed)) {
                    if (const int error = WriteAll(s.fd, item.block.data.get(), item.block.size); error != 0) {
                        s.error = WriteError(s.path, error);
                        // The release pairs with the acquire in Append and Error, so a thread that
                        // sees the flag also sees the text.
                        s.failed.store(true, std::memory_order_release);
                    } else {
                        s.hasher.Update(std::string_view(item.block.data.get(), item.block.size));
                        s.written += static_cast<std::int64_t>(item.block.size);
                        // With full blocks the fourth one reaches 1 MiB: the range from 0 to 1 MiB
                        // is started and the next begins there.
                        if (s.written - s.writebackStarted >= kWritebackBytes) {
                            StartWriteback(s.fd, s.writebackStarted, s.written - s.writebackStarted);
                            s.writebackStarted = s.written;
                        }
                    }
                }
                // Done for skipped and failed blocks as well; otherwise their bytes would stay
                // counted and PushBlock could wait forever.
                const std::size_t size = item.block.size;
                GiveBack(item.block);
                {
                    std::lock_guard lock(queuedMutex);
                    queuedBytes -= size;
                }
                drained.notify_all();
                break;
            }
            case Item::Kind::Finish: {
                FileWrite::Sink& s = *item.sink;
                std::string mismatch;
                if (s.failed.load(std::memory_order_relaxed)) {
                    mismatch = s.error;
                } else {
                    mismatch = CheckMismatch(s.check, s.hasher.Finish());
                    // Nobody waits for a job whose owner has gone: the file is about to be removed.
                    if (mismatch.empty() && item.job.use_count() > 1) {
                        // The file stays open and travels with the sink to the flusher, which then
                        // closes it and completes the job.
                        item.kind = Item::Kind::FlushFile;
                        Push(PickFlusher(), std::move(item));
                        break;
                    }
                }
                ::close(s.fd);
                s.fd = -1;
                // Completed after the close, so a caller that sees IsDone can rename or remove a
                // file no longer held open here.
                item.job->Complete(std::move(mismatch));
                break;
            }
            case Item::Kind::FlushFile: {
                FileWrite::Sink& s = *item.sink;
                std::string mismatch;
                if (::fsync(s.fd) != 0) mismatch = WriteError(s.path, errno);
                // Closed even when fsync failed, but the first error is the one reported.
                if (::close(s.fd) != 0 && mismatch.empty()) mismatch = WriteError(s.path, errno);
                s.fd = -1;
                item.job->Complete(std::move(mismatch));
                break;
            }
            // Queued behind the file's remaining blocks, so the descriptor is not closed while one
            // of them may still use it.
            case Item::Kind::Abandon: {
                FileWrite::Sink& s = *item.sink;
                ::close(s.fd);
                s.fd = -1;
                break;
            }
            case Item::Kind::FlushFolder:
                FlushFolderToDisk(item.folder);
                item.job->Complete({});
                break;
        }
    }
};

// ---- FileWrite ----

FileWrite::~FileWrite() {
    // Empty after Finish or a move: nothing to abandon.
    if (!sink_) return;
    Sink& s = *sink_;
    // Set before the Abandon item is queued, so blocks already waiting are skipped rather than
    // written.
    s.abandoned.store(true, std::memory_order_release);
    s.impl->GiveBack(s.current);
    FileChecker::Impl::Item item;
    item.kind = FileChecker::Impl::Item::Kind::Abandon;
    item.sink = sink_;
    s.impl->Push(s.worker, std::move(item));
}

FileWrite::FileWrite(FileWrite&& other) noexcept : sink_(std::move(other.sink_)) {}

FileWrite& FileWrite::operator=(FileWrite&& other) noexcept {
    if (this != &other) {
        // Takes over the current write and abandons it when this scope ends.
        FileWrite dropped(std::move(*this));
        sink_ = std::move(other.sink_);
    }
    return *this;
}

// Failures show up late: a write fails on its worker, so Append may have accepted more bytes by
// then. A 600 KiB piece on an empty block submits two full blocks and leaves 88 KiB in `current`.
bool FileWrite::Append(std::string_view bytes) {
    if (!sink_ || sink_->failed.load(std::memory_order_acquire)) return false;
    Block& b = sink_->current;
    while (!bytes.empty()) {
        if (!b.data) b = sink_->impl->TakeBlock();
        const std::size_t n = std::min(kBlockBytes - b.size, bytes.size());
        std::memcpy(b.data.get() + b.size, bytes.data(), n);
        b.size += n;
        bytes.remove_prefix(n);
        if (b.size == kBlockBytes) Submit();
    }
    return true;
}

void FileWrite::Submit() {
    Block& b = sink_->current;
    if (b.size == 0) return;
    sink_->impl->PushBlock(sink_, std::move(b));
    // The move leaves the old size behind. Without the reset, Finish after exactly 256 KiB would
    // queue a second block with no data.
    b = Block{};
}

std::string FileWrite::Error() const {
    return sink_ && sink_->failed.load(std::memory_order_acquire) ? sink_->error : std::string();
}

// An earlier write failure is reported through the job too. An empty write gets a job that is
// already done.
std::shared_ptr<const FileCheckJob> FileWrite::Finish() {
    auto job = std::make_shared<FileCheckJob>();
    if (!sink_) {
        job->Complete("the file was not being written");
        return job;
    }
    Submit();
    sink_->impl->GiveBack(sink_->current);
    FileChecker::Impl::Item item;
    item.kind = FileChecker::Impl::Item::Kind::Finish;
    item.sink = sink_;
    item.job = job;
    const std::size_t worker = sink_->worker;
    auto* impl = sink_->impl;
    // Emptied before the push, so the destructor will not abandon a finished file; `worker` and
    // `impl` are copied out first for that reason.
    sink_.reset();
    impl->Push(worker, std::move(item));
    return job;
}

// ---- FileChecker ----

FileChecker::FileChecker() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying `impl_` needs the complete Impl.
FileChecker::~FileChecker() = default;

FileChecker& FileChecker::Instance() {
    static FileChecker checker;
    return checker;
}

// The folder must already exist. `why` is left untouched on success.
FileWrite FileChecker::Write(const fs::path& path, FileCheck check, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = "could not open " + path.string() + ": " + std::strerror(errno);
        return FileWrite();
    }
    auto sink = std::make_shared<FileWrite::Sink>();
    sink->impl = impl_.get();
    sink->worker = impl_->PickWriter();
    sink->fd = fd;
    sink->path = path;
    sink->check = std::move(check);
    return FileWrite(std::move(sink));
}

std::shared_ptr<const FileCheckJob> FileChecker::FlushFolder(fs::path folder) {
    auto job = std::make_shared<FileCheckJob>();
    Impl::Item item;
    item.kind = Impl::Item::Kind::FlushFolder;
    item.job = job;
    item.folder = std::move(folder);
    impl_->Push(impl_->PickFlusher(), std::move(item));
    return job;
}

}  // namespace Packages::Net
