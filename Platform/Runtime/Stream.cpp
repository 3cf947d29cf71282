/*
 * Implements byte streams over files and over memory, with argument errors raised before any byte
 * moves. A file stream validates its arguments, opens a descriptor, registers a claim in a
 * process-wide share table and then truncates if the mode asks for it. It keeps its own position
 * and passes it to pread and pwrite, so the kernel's file offset plays no part. Reads try the
 * mapping, then the buffer, then the file, while writes and length changes discard the buffer
 * first. Closing releases the claim, which removes its table entry. The memory stream follows the
 * same contract over a growable vector.
 */
#include "Runtime/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Runtime/Exceptions.h"
#include "Runtime/Immortal.h"
#include "Runtime/StreamMapping.h"

namespace Runtime {

// ---- Stream ----

void Stream::RaiseRangeError(const void* data, int offset, int count) {
    // The order of the tests decides which error is reported when several arguments are bad. The
    // last throw is reached when each value is fine alone but the range runs past the end, such as
    // offset 8 and count 5 in an array of 10.
    if (data == nullptr) throw ArgumentNullException("array");
    if (offset < 0) throw ArgumentOutOfRangeException("Non-negative number required. (Parameter 'offset')");
    if (count < 0) throw ArgumentOutOfRangeException("Non-negative number required. (Parameter 'count')");
    throw ArgumentException(
        "Offset and length were out of bounds for the array or count is greater than the number of elements "
        "from index to the end of the source collection.");
}

// ---- Sharing among the file streams of this process ----

// One open stream's claim on a file: what it does and what it lets others do.
struct FileShareEntry {
    // Device and inode together identify the file, so two paths that lead to one file, such as
    // hard links, meet under the same key.
    dev_t device;
    ino_t inode;
    FileAccess access;
    FileShare share;
};

namespace {

struct ShareTable {
    std::mutex mutex;
    // The pointers are weak so that the table never keeps a claim alive; the streams own them. A
    // multimap is needed because several compatible streams may hold one file at once.
    std::multimap<std::pair<dev_t, ino_t>, std::weak_ptr<FileShareEntry>> entries;
};

// Streams may still be closed by static destructors at exit, after a plain static would be gone.
ShareTable& Shares() {
    static Immortal<ShareTable> table;
    return table.Get();
}

// Whether a stream with (access, share) may open a file that `other` has open.
bool Compatible(FileAccess access, FileShare share, const FileShareEntry& other) {
    // The test runs both ways: the first two lines ask whether the other stream tolerates this
    // access, the next two whether this one tolerates the other's. With a writer open that shares
    // Read, a new reader sharing Read passes the first pair but fails on the last, since it does
    // not allow the existing Write.
    if (HasFlag(access, FileAccess::Read) && !HasFlag(other.share, FileShare::Read)) return false;
    if (HasFlag(access, FileAccess::Write) && !HasFlag(other.share, FileShare::Write)) return false;
    if (HasFlag(other.access, FileAccess::Read) && !HasFlag(share, FileShare::Read)) return false;
    if (HasFlag(other.access, FileAccess::Write) && !HasFlag(share, FileShare::Write)) return false;
    return true;
}

// Runs from the deleter of a claim. It sweeps every expired entry under the key, so when two
// claims on one file end together, either call may remove both entries and the other finds nothing
// left to do.
void ForgetExpired(std::pair<dev_t, ino_t> key) {
    auto& table = Shares();
    std::lock_guard lock(table.mutex);
    auto [begin, end] = table.entries.equal_range(key);
    for (auto it = begin; it != end;) {
        // Erasing invalidates the iterator, so the loop continues from the one erase returns.
        it = it->second.expired() ? table.entries.erase(it) : std::next(it);
    }
}

// Checks the new stream against every live claim on the file and registers it, all under one lock;
// otherwise two conflicting opens could both pass the check before either was recorded.
std::shared_ptr<FileShareEntry> ClaimShare(const std::string& path, const struct stat& st, FileAccess access, FileShare share) {
    auto& table = Shares();
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    // Entries locked here are released only after the mutex, since releasing the last one takes it again.
    std::vector<std::shared_ptr<FileShareEntry>> others;
    std::unique_lock lock(table.mutex);
    auto [begin, end] = table.entries.equal_range(key);
    for (auto it = begin; it != end; ++it) {
        // An entry whose claim has just ended may still be in the table until its deleter gets the
        // mutex; lock() yields null for it and it is skipped.
        if (auto entry = it->second.lock()) others.push_back(std::move(entry));
    }
    for (const auto& other : others) {
        if (!Compatible(access, share, *other)) {
            lock.unlock();
            throw IOException("The process cannot access the file '" + path + "' because it is being used by another stream.");
        }
    }
    // The deleter ties the table entry to the claim's lifetime. The key is copied out before the
    // delete because the cleanup needs it afterwards, and by then the weak pointer already counts
    // as expired.
    auto claim = std::shared_ptr<FileShareEntry>(new FileShareEntry{st.st_dev, st.st_ino, access, share}, [](FileShareEntry* e) {
        const auto k = std::make_pair(e->device, e->inode);
        delete e;
        ForgetExpired(k);
    });
    table.entries.emplace(key, claim);
    lock.unlock();
    return claim;
}

const char* ModeName(FileMode mode) {
    switch (mode) {
        case FileMode::CreateNew: return "CreateNew";
        case FileMode::Create: return "Create";
        case FileMode::Open: return "Open";
        case FileMode::OpenOrCreate: return "OpenOrCreate";
        case FileMode::Truncate: return "Truncate";
        case FileMode::Append: return "Append";
    }
    return "?";
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

// ---- FileStream ----

FileStream::FileStream(const std::string& path, FileMode mode)
    : FileStream(path, mode, mode == FileMode::Append ? FileAccess::Write : FileAccess::ReadWrite, FileShare::Read) {}

// Nothing is opened until the arguments have passed, and the file's contents are not touched until
// the share check has.
FileStream::FileStream(const std::string& path, FileMode mode, FileAccess access, FileShare share)
    : path_(path), access_(access) {
    if (path.empty()) throw ArgumentException("Empty path name is not legal. (Parameter 'path')");
    if (static_cast<int>(mode) < 1 || static_cast<int>(mode) > 6) throw ArgumentOutOfRangeException("Enum value was out of legal range. (Parameter 'mode')");
    if (static_cast<int>(access) < 1 || static_cast<int>(access) > 3) throw ArgumentOutOfRangeException("Enum value was out of legal range. (Parameter 'access')");
    const bool writes = HasFlag(access, FileAccess::Write);
    // Read access goes with Open and OpenOrCreate; the other modes imply writing. Append with Read
    // is refused here, so the next test is left to catch Append with ReadWrite.
    if (!writes && mode != FileMode::Open && mode != FileMode::OpenOrCreate) {
        throw ArgumentException(std::string("Combining FileMode: ") + ModeName(mode) + " with FileAccess: Read is invalid.");
    }
    if (mode == FileMode::Append && access != FileAccess::Write) {
        throw ArgumentException("Append access can be requested only in write-only mode.");
    }

    // Close-on-exec keeps the descriptor from leaking into programs this process starts.
    int flags = O_CLOEXEC;
    flags |= access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
    switch (mode) {
        // O_EXCL makes the existence check and the creation one atomic step, so an existing file
        // surfaces as EEXIST below.
        case FileMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
        case FileMode::Create: flags |= O_CREAT; break;  // truncated after the share check
        case FileMode::Open: break;
        case FileMode::OpenOrCreate: flags |= O_CREAT; break;
        case FileMode::Truncate: break;  // truncated after the share check
        case FileMode::Append: flags |= O_CREAT; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        // errno is saved at once, because building the messages may call functions that change it.
        const int error = errno;
        if (error == ENOENT) {
            if (mode == FileMode::Open || mode == FileMode::Truncate) {
                // A missing folder on the way is a missing file too, but say which it was.
                throw FileNotFoundException("Could not find file '" + path + "'.");
            }
            // The remaining modes create a missing file, so ENOENT here points to a missing folder
            // on the path.
            throw IOException("Could not find a part of the path '" + path + "'.");
        }
        if (error == EEXIST) throw IOException("The file '" + path + "' already exists.");
        if (error == EACCES || error == EPERM || error == EISDIR || error == EROFS) {
            throw IOException("Access to the path '" + path + "' is denied.");
        }
        throw IOException("Could not open '" + path + "': " + ErrnoText(error) + ".");
    }
    struct stat st {};
    // The descriptor is examined rather than the path, so the identity belongs to the file
    // actually opened. A directory can be opened for reading without error and is turned away
    // here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw IOException("Access to the path '" + path + "' is denied.");
    }
    // The destructor does not run for a constructor that throws, so a refused claim must close the
    // descriptor by hand.
    try {
        shareEntry_ = ClaimShare(path, st, access, share);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Emptying the file waits until the claim is granted; with O_TRUNC in the open call, an open
    // that is then refused would already have wiped a file another stream is using.
    if (mode == FileMode::Create || mode == FileMode::Truncate) {
        if (::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            shareEntry_.reset();
            throw IOException("Could not truncate '" + path + "': " + ErrnoText(error) + ".");
        }
    }
    fd_ = fd;
    if (mode == FileMode::Append) {
        // Length() needs fd_, so this follows its assignment. The end found here becomes the floor
        // for Seek and SetLength, which protects the data that was there before.
        position_ = Length();
        appendStart_ = position_;
    }
}

FileStream::~FileStream() { Close(); }

namespace {
// Kept out of line and marked cold so that the check in front of each operation stays a single
// cheap comparison.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseClosedFile() { throw ObjectDisposedException("Cannot access a closed file."); }
}  // namespace

void FileStream::CheckOpen() const {
    if (fd_ < 0) [[unlikely]] RaiseClosedFile();
}

bool FileStream::CanRead() const { return fd_ >= 0 && HasFlag(access_, FileAccess::Read); }
bool FileStream::CanSeek() const { return fd_ >= 0; }
bool FileStream::CanWrite() const { return fd_ >= 0 && HasFlag(access_, FileAccess::Write); }

std::int64_t FileStream::Length() const {
    CheckOpen();
    struct stat st {};
    // The size is asked of the system on each call, so growth or truncation made elsewhere shows
    // up at once.
    if (::fstat(fd_, &st) != 0) throw IOException("Could not read the length of '" + path_ + "': " + ErrnoText(errno) + ".");
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileStream::Position() const {
    CheckOpen();
    return position_;
}

// Returns after one source has supplied something, so a result below count does not mean the end
// of the file; callers that need all the bytes must loop until 0.
int FileStream::Read(std::span<std::uint8_t> array, int offset, int count) {
    CheckRange(array.data(), array.size(), offset, count);
    CheckOpen();
    if (!HasFlag(access_, FileAccess::Read)) throw NotSupportedException("Stream does not support reading.");
    if (count == 0) return 0;
    std::uint8_t* out = array.data() + offset;

    // Small reads of a read-only stream copy straight from the file's pages, one copy per byte.
    if (!mapTried_ && count < kBufferSize && access_ == FileAccess::Read) MapFile();
    // With 1000 bytes mapped, a read of 50 at position 990 returns 10; the next one, at 1000,
    // falls through to the file and finds any bytes added since.
    if (mapping_ && position_ < mapping_->Length()) {
        const std::int64_t n = std::min<std::int64_t>(count, mapping_->Length() - position_);
        if (!mapping_->CopyOut(position_, out, static_cast<std::size_t>(n))) {
            // The position has not moved, so a retry starts at the same place. mapTried_ stays
            // set, so no new mapping is made and later reads go through pread.
            mapping_.reset();
            throw IOException("Could not read '" + path_ + "': the file was cut short while it was read.");
        }
        position_ += n;
        return static_cast<int>(n);
    }

    // Serve from the buffer when the position lies in it.
    const std::int64_t inBuffer = position_ - bufferFileStart_;
    // Seek leaves the buffer alone, so the position may lie before or after it. With 100 bytes
    // buffered from 65536 and the position at 65600, inBuffer is 64 and at most 36 bytes are
    // served.
    if (bufferLength_ > 0 && inBuffer >= 0 && inBuffer < bufferLength_) {
        const std::int64_t n = std::min<std::int64_t>(count, bufferLength_ - inBuffer);
        std::memcpy(out, buffer_.get() + inBuffer, static_cast<std::size_t>(n));
        position_ += n;
        return static_cast<int>(n);
    }
    // Emptied before the file is read, so a failed read or the end of the file leaves no stale
    // range behind.
    DropBuffer();
    // Large reads skip the buffer; small ones refill it.
    if (count >= kBufferSize) {
        ssize_t n;
        // A signal can interrupt the call before anything is read; that is no error and the read
        // is repeated.
        do {
            n = ::pread(fd_, out, static_cast<std::size_t>(count), position_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) throw IOException("Could not read '" + path_ + "': " + ErrnoText(errno) + ".");
        position_ += n;
        return static_cast<int>(n);
    }
    if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
    ssize_t n;
    do {
        n = ::pread(fd_, buffer_.get(), kBufferSize, position_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw IOException("Could not read '" + path_ + "': " + ErrnoText(errno) + ".");
    if (n == 0) return 0;
    bufferFileStart_ = position_;
    bufferLength_ = n;
    const std::int64_t take = std::min<std::int64_t>(count, n);
    std::memcpy(out, buffer_.get(), static_cast<std::size_t>(take));
    position_ += take;
    return static_cast<int>(take);
}

void FileStream::MapFile() {
    // Set before anything can fail, so each stream tries once; a file that is empty at that moment
    // stays unmapped for this stream even if it grows.
    mapTried_ = true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return;
    mapping_ = detail::ReadMapping::Map(fd_, static_cast<std::int64_t>(st.st_size));
    if (mapping_) DropBuffer();
}

void FileStream::Write(std::span<const std::uint8_t> array, int offset, int count) {
    CheckRange(array.data(), array.size(), offset, count);
    CheckOpen();
    if (!HasFlag(access_, FileAccess::Write)) throw NotSupportedException("Stream does not support writing.");
    // The buffer may hold the bytes about to be overwritten, and a ReadWrite stream would
    // otherwise read back the old ones.
    DropBuffer();
    const std::uint8_t* in = array.data() + offset;
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0) {
        // pwrite may accept part of the data: of 100 bytes it may take 60, and the next round
        // writes the other 40. The position advances with each part, so after an exception it
        // stands just behind what was written.
        const ssize_t n = ::pwrite(fd_, in, left, position_);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IOException("Could not write '" + path_ + "': " + ErrnoText(errno) + ".");
        }
        in += n;
        left -= static_cast<std::size_t>(n);
        position_ += n;
    }
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    CheckOpen();
    std::int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Begin: base = 0; break;
        case SeekOrigin::Current: base = position_; break;
        case SeekOrigin::End: base = Length(); break;
        default: throw ArgumentException("Invalid seek origin. (Parameter 'origin')");
    }
    // The limit is compared by subtraction because base + offset could overflow a signed integer.
    // A negative offset cannot overflow, as base is never negative. With length 100, End and -10
    // give 90, while -101 gives -1 and throws.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) {
        throw IOException("An attempt was made to move the position before the beginning of the stream.");
    }
    const std::int64_t target = base + offset;
    if (appendStart_ >= 0 && target < appendStart_) {
        throw IOException("Unable seek backward to overwrite data that previously existed in a file opened in Append mode.");
    }
    // Assigned after all the checks, so a refused seek leaves the position as it was. A target
    // past the end is accepted; reads there return 0.
    position_ = target;
    return position_;
}

void FileStream::SetLength(std::int64_t length) {
    CheckOpen();
    if (length < 0) throw ArgumentOutOfRangeException("Non-negative number required. (Parameter 'value')");
    if (!HasFlag(access_, FileAccess::Write)) throw NotSupportedException("Stream does not support writing.");
    if (appendStart_ >= 0 && length < appendStart_) {
        throw IOException("Unable to truncate data that previously existed in a file opened in Append mode.");
    }
    // Cut-off bytes might still be in the buffer and would be served after the file has lost them.
    DropBuffer();
    if (::ftruncate(fd_, length) != 0) throw IOException("Could not set the length of '" + path_ + "': " + ErrnoText(errno) + ".");
    // Shrinking pulls the position back to the new end; growing leaves it where it is.
    if (position_ > length) position_ = length;
}

// Write hands its bytes to the system directly, so nothing is pending here and the call just
// reports a closed stream. It does not force data to disk.
void FileStream::Flush() { CheckOpen(); }

void FileStream::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    mapping_.reset();
    buffer_.reset();
    DropBuffer();
    // The claim goes last, after the descriptor and mapping, so a conflicting stream cannot be
    // admitted while this one still holds the file.
    shareEntry_.reset();
}

// ---- MemoryStream ----

MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes, bool writable) : bytes_(std::move(bytes)), writable_(writable) {}

void MemoryStream::CheckOpen() const {
    if (closed_) throw ObjectDisposedException("Cannot access a closed Stream.");
}

std::int64_t MemoryStream::Length() const {
    CheckOpen();
    return static_cast<std::int64_t>(bytes_.size());
}

std::int64_t MemoryStream::Position() const {
    CheckOpen();
    return position_;
}

int MemoryStream::Read(std::span<std::uint8_t> array, int offset, int count) {
    CheckRange(array.data(), array.size(), offset, count);
    CheckOpen();
    const auto size = static_cast<std::int64_t>(bytes_.size());
    // The position may lie past the end after a seek, which counts as the end of the stream and
    // keeps the subtraction below positive.
    if (position_ >= size || count == 0) return 0;
    const std::int64_t n = std::min<std::int64_t>(count, size - position_);
    std::memcpy(array.data() + offset, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return static_cast<int>(n);
}

void MemoryStream::Write(std::span<const std::uint8_t> array, int offset, int count) {
    CheckRange(array.data(), array.size(), offset, count);
    CheckOpen();
    if (!writable_) throw NotSupportedException("Stream does not support writing.");
    // An empty write returns before the resize, so it does not extend the stream even when the
    // position is past the end.
    if (count == 0) return;
    const auto end = static_cast<std::size_t>(position_) + static_cast<std::size_t>(count);
    // Resizing fills any gap with zeros: with 4 bytes held and the position at 10, writing 2 gives
    // 12 bytes, of which 4 to 9 are zero.
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, array.data() + offset, static_cast<std::size_t>(count));
    position_ = static_cast<std::int64_t>(end);
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    CheckOpen();
    std::int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Begin: base = 0; break;
        case SeekOrigin::Current: base = position_; break;
        case SeekOrigin::End: base = static_cast<std::int64_t>(bytes_.size()); break;
        default: throw ArgumentException("Invalid seek origin. (Parameter 'origin')");
    }
    // A positive offset may lead no further than 2147483647, although positions are 64-bit.
    if ((offset > 0 && base > std::numeric_limits<std::int32_t>::max() - offset) || base + offset < 0) {
        throw IOException("An attempt was made to move the position before the beginning of the stream.");
    }
    position_ = base + offset;
    return position_;
}

void MemoryStream::SetLength(std::int64_t length) {
    CheckOpen();
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) {
        throw ArgumentOutOfRangeException("Stream length must be non-negative and less than 2^31 - 1 - origin. (Parameter 'value')");
    }
    if (!writable_) throw NotSupportedException("Stream does not support writing.");
    // Bytes gained by growing are zero, and the position moves just when the new end falls before
    // it.
    bytes_.resize(static_cast<std::size_t>(length));
    if (position_ > length) position_ = length;
}

void MemoryStream::Close() {
    // The bytes are kept, since ToArray returns them without checking this flag.
    closed_ = true;
}

}  // namespace Runtime
