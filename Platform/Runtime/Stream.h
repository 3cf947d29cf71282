#pragma once
// Streams of bytes: the abstract stream, the file stream and the memory stream.
//
// Positions and lengths are 64-bit byte counts; a read or write names its range in the
// caller's array as (offset, count) and raises an argument error for a bad range before it
// reads or writes anything. Every call but Close on a closed stream raises
// ObjectDisposedException; Close itself may be called any number of times.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Runtime {

namespace detail {
class ReadMapping;
}

// Where a seek offset counts from.
enum class SeekOrigin { Begin, Current, End };

// How a file stream opens its file.
enum class FileMode {
    CreateNew = 1,     // create; an existing file is an I/O error
    Create = 2,        // create, or truncate an existing file
    Open = 3,          // open an existing file; a missing one is FileNotFoundException
    OpenOrCreate = 4,  // open, or create when missing
    Truncate = 5,      // open an existing file and empty it
    Append = 6,        // open or create, positioned at the end; writes only, no seeking back
};

// What a file stream may do with its file.
enum class FileAccess { Read = 1, Write = 2, ReadWrite = 3 };

// What other streams of this process may do with the file while this one has it open (flags).
enum class FileShare { None = 0, Read = 1, Write = 2, ReadWrite = 3, Delete = 4 };

constexpr FileShare operator|(FileShare a, FileShare b) {
    return static_cast<FileShare>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasFlag(FileShare value, FileShare flag) {
    return (static_cast<int>(value) & static_cast<int>(flag)) == static_cast<int>(flag);
}
constexpr bool HasFlag(FileAccess value, FileAccess flag) {
    return (static_cast<int>(value) & static_cast<int>(flag)) == static_cast<int>(flag);
}

// A sequence of bytes that can be read, written and positioned, as the stream allows.
class Stream {
public:
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // What the stream allows; all false once it is closed.
    virtual bool CanRead() const = 0;
    virtual bool CanSeek() const = 0;
    virtual bool CanWrite() const = 0;

    // The length in bytes (seekable streams only).
    virtual std::int64_t Length() const = 0;
    // The current position (seekable streams only).
    virtual std::int64_t Position() const = 0;
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Begin); }

    // Reads at most `count` bytes into array[offset] onwards and returns how many it read, 0 at
    // the end of the stream. A null array, a negative offset or count, or a range beyond the
    // array raises an argument error before anything is read.
    virtual int Read(std::span<std::uint8_t> array, int offset, int count) = 0;
    // Writes `count` bytes from array[offset] onwards; the same argument errors as Read.
    virtual void Write(std::span<const std::uint8_t> array, int offset, int count) = 0;
    // Moves the position and returns the new one; a position before the start is an I/O error.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    // Cuts or extends the stream to `length` bytes (writable, seekable streams only).
    virtual void SetLength(std::int64_t length) = 0;
    // Writes out anything buffered.
    virtual void Flush() = 0;
    // Releases what the stream holds; later calls but Close raise ObjectDisposedException.
    virtual void Close() = 0;
    virtual bool IsClosed() const = 0;

protected:
    Stream() = default;
    // Raises the argument errors of Read and Write for a bad (array, offset, count).
    static void CheckRange(const void* data, std::size_t size, int offset, int count) {
        if (data == nullptr || offset < 0 || count < 0 || static_cast<std::size_t>(offset) > size ||
            size - static_cast<std::size_t>(offset) < static_cast<std::size_t>(count)) {
            RaiseRangeError(data, offset, count);
        }
    }

private:
    [[noreturn]] static void RaiseRangeError(const void* data, int offset, int count);
};

// A stream over a file on disk. Writes go straight to the file. Reads go through an internal
// buffer, except that a read-only stream copies them straight out of a read-only mapping of the
// file once a read smaller than the buffer asks for one (bytes past the length mapped, and files
// that cannot be mapped, still go through the buffer). Should the file be cut short under the
// mapping, a read of the pages that are gone raises IOException, and later reads go through the
// buffer. Sharing is enforced among the file streams of this process: an open that conflicts with
// the access or sharing of a stream already open on the same file raises an I/O error.
class FileStream : public Stream {
public:
    // Opens with the mode's default access (Write for Append, else ReadWrite) and Read sharing.
    FileStream(const std::string& path, FileMode mode);
    // Opens `path`. A missing file for Open or Truncate raises FileNotFoundException; any other
    // failure to open raises IOException; a mode that needs writing with Read access raises ArgumentException.
    FileStream(const std::string& path, FileMode mode, FileAccess access, FileShare share);
    ~FileStream() override;

    // The path the stream was opened with.
    const std::string& Name() const { return path_; }

    bool CanRead() const override;
    bool CanSeek() const override;
    bool CanWrite() const override;
    std::int64_t Length() const override;
    std::int64_t Position() const override;
    int Read(std::span<std::uint8_t> array, int offset, int count) override;
    void Write(std::span<const std::uint8_t> array, int offset, int count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetLength(std::int64_t length) override;
    void Flush() override;
    void Close() override;
    bool IsClosed() const override { return fd_ < 0; }

    // Bytes read from the file in one go when the buffer runs dry.
    static constexpr int kBufferSize = 64 * 1024;

private:
    void CheckOpen() const;
    void DropBuffer() { bufferStart_ = bufferLength_ = 0; }
    void MapFile();
    std::string path_;
    FileAccess access_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t appendStart_ = -1;  // Append mode: no seeking before this
    // The read buffer holds the file's bytes [bufferFileStart_, bufferFileStart_ + bufferLength_).
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int64_t bufferFileStart_ = 0;
    std::int64_t bufferStart_ = 0;
    std::int64_t bufferLength_ = 0;
    // The file's bytes [0, mapping_->Length()) once mapped; mapTried_ once a mapping was asked for.
    std::unique_ptr<detail::ReadMapping> mapping_;
    bool mapTried_ = false;
    std::shared_ptr<struct FileShareEntry> shareEntry_;
};

// A stream over bytes in memory; grows as it is written.
class MemoryStream : public Stream {
public:
    // An empty, writable stream.
    MemoryStream() = default;
    // A stream over `bytes`, positioned at the start; read-only unless `writable`.
    explicit MemoryStream(std::vector<std::uint8_t> bytes, bool writable = true);

    bool CanRead() const override { return !closed_; }
    bool CanSeek() const override { return !closed_; }
    bool CanWrite() const override { return !closed_ && writable_; }
    std::int64_t Length() const override;
    std::int64_t Position() const override;
    int Read(std::span<std::uint8_t> array, int offset, int count) override;
    void Write(std::span<const std::uint8_t> array, int offset, int count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetLength(std::int64_t length) override;
    void Flush() override {}
    void Close() override;
    bool IsClosed() const override { return closed_; }

    // A copy of the stream's bytes (also after Close).
    std::vector<std::uint8_t> ToArray() const { return bytes_; }

private:
    void CheckOpen() const;
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
    bool writable_ = true;
    bool closed_ = false;
};

}  // namespace Runtime
