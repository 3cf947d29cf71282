/*
 * Opens bundles and reads single assets out of them, both as work objects that advance about a
 * mebibyte per step. An open streams the whole archive through a CRC while it collects the header
 * and table of contents, then turns the table into sorted entries and hands the stream to a new
 * Bundle. An asset read looks its entry up there, seeks in that shared stream, checks the asset's
 * own CRC and decodes it. The bundle remembers loaded assets weakly, so repeated reads give one
 * object. Synchronous calls run the same work to its end at once, while asynchronous ones queue
 * it.
 */
#include "Engine/Content/Bundle.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Engine/Content/AssetDecoding.h"
#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/ContentLoads.h"
#include "Engine/Content/Crc32.h"
#include "Runtime/Exceptions.h"

namespace Engine {

namespace {

// Bytes one step of a load reads before it hands back to the frame.
constexpr std::uint64_t kStepBytes = 1u << 20;
// Bytes an open gathers from its reads before it runs the CRC over them.
constexpr std::size_t kStagingBytes = 64u << 10;
// Also the spare room in the staging buffer: the block inside it may start up to 4095 bytes in.
constexpr std::size_t kPage = 4096;

// Overwritten by the synchronous opens once their work has run, with an empty text after a
// success. Asynchronous opens leave it alone, and so does an open that raises an argument error.
thread_local std::string lastOpenError;

// Puts the value together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of `p` matters: 01 02 00 00 gives 513.
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t Get64(const std::uint8_t* p) { return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32; }

std::string Hex(std::uint32_t v) { return "0x" + CrcText(v); }

// Runs before the work is made, so that a bad argument raises in the caller and not in a later
// step. The zero check also protects the division by the buffer size in Start.
void CheckStreamArguments(const std::shared_ptr<Runtime::Stream>& stream, std::uint32_t readBufferSize) {
    if (!stream) throw Runtime::ArgumentNullException("stream");
    if (!stream->CanRead() || !stream->CanSeek()) throw Runtime::ArgumentException("A bundle is read from a readable, seekable stream.");
    if (readBufferSize == 0) throw Runtime::ArgumentOutOfRangeException("The read-buffer size must be positive. (Parameter 'readBufferSize')");
}

}  // namespace

namespace detail {

// Reads a bundle once from start to end: checks the header as soon as it has it, keeps the table
// of contents, runs the CRC over everything, and makes the bundle at the end.
class BundleOpenWork final : public ContentWork {
public:
    // Takes either a stream or a path; with a null stream, Start opens the file at `path`, so
    // nothing is touched on disk until the first step. The name made here serves the error texts
    // and becomes the bundle's name.
    BundleOpenWork(std::shared_ptr<Runtime::Stream> stream, std::string path, std::uint64_t base, std::uint32_t expectedCrc,
                   std::uint32_t readBufferSize, int priority)
        : ContentWork(priority), stream_(std::move(stream)), path_(std::move(path)), base_(base), expectedCrc_(expectedCrc),
          bufferSize_(readBufferSize) {
        name_ = path_.empty() ? std::string("bundle stream") : std::filesystem::path(path_).filename().string();
    }

    Handle<Bundle> result;
    std::string error;
    bool Succeeded() const override { return static_cast<bool>(result); }
    std::string Error() const override { return error; }
    // The length is unknown until Start has run, so an open that fails before then goes straight
    // from 0 to 1.
    float Progress() const override { return length_ == 0 ? (IsDone() ? 1.0f : 0.0f) : static_cast<float>(static_cast<double>(read_) / static_cast<double>(length_)); }

protected:
    void Step() override {
        if (!started_) Start();
        if (IsDone()) return;
        // Reads of at most the buffer size fill a larger staging block, so that the CRC runs over
        // whole blocks rather than over every small read.
        std::uint64_t stepped = 0;
        // The budget is tested between blocks, so a step can run past it by part of a block. With
        // the default 32 KiB buffer, blocks are 64 KiB and a step takes 16 of them.
        while (read_ < length_ && stepped < kStepBytes) {
            const std::span<std::uint8_t> block = block_;
            std::size_t filled = 0;
            const std::uint64_t left = length_ - read_;
            const std::size_t target = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
            while (filled < target) {
                const auto want = static_cast<int>(std::min<std::size_t>(bufferSize_, target - filled));
                // A read may give fewer bytes than asked; the inner loop goes on until the block
                // is full.
                const int n = stream_->Read(block.subspan(filled), 0, want);
                // The target never passes the length measured in Start, so running dry here means
                // the stream holds less than it reported.
                if (n <= 0) {
                    Fail("Bundle '" + name_ + "' is damaged: its stream ended after " + std::to_string(read_ + filled) + " of " +
                         std::to_string(length_) + " bytes.");
                    return;
                }
                filled += static_cast<std::size_t>(n);
            }
            Take(block.data(), filled);
            // Take can fail on the header, and by then the stream and the block are released, so
            // the loop must not go round again.
            if (IsDone()) return;
            stepped += filled;
        }
        if (read_ == length_) End();
    }

    // Records the reason and lets go of the stream, but unlike Fail does not call Finish itself.
    void Abort(const std::string& what) override {
        error = "Bundle '" + name_ + "' could not be read: " + what;
        Release();
    }

private:
    void Start() {
        started_ = true;
        if (!stream_) {
            // A file open: the bundle will own the stream.
            stream_ = std::make_shared<Runtime::FileStream>(path_, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read);
            owns_ = true;
        }
        const std::int64_t total = stream_->Length();
        // Must come before the subtraction below, which is unsigned and would wrap to a huge
        // length for an offset past the end.
        if (total < 0 || static_cast<std::uint64_t>(total) < base_) {
            Fail("Bundle '" + name_ + "' is damaged: the file is shorter than its offset " + std::to_string(base_) + ".");
            return;
        }
        length_ = static_cast<std::uint64_t>(total) - base_;
        if (length_ < BundleFormat::HeaderSize) {
            Fail("'" + name_ + "' is not a bundle: it is only " + std::to_string(length_) + " bytes long.");
            return;
        }
        // This is the open's only seek. Later steps read on from where the stream stands, so
        // nothing else may move it until the open is done.
        stream_->Seek(static_cast<std::int64_t>(base_), Runtime::SeekOrigin::Begin);
        // A whole number of reads of the buffer size, about 64 KiB.
        const std::size_t reads = std::max<std::size_t>(1, kStagingBytes / bufferSize_);
        // A 32 KiB buffer gives 2 reads and a 64 KiB block, a 10,000-byte buffer 6 reads and
        // 60,000 bytes, and a 1 MiB buffer one read of its full size. A short bundle shrinks the
        // block to its own length.
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length_, static_cast<std::uint64_t>(reads) * bufferSize_));
        // The block starts half a page off the file's own page boundaries (a file stream's bytes
        // sit in pages of the file). A copy whose destination lies at, or just after, its
        // source's offset within a page stalls on false load-store dependencies (4K aliasing)
        // on common processors; half a page apart it runs at full speed.
        buffer_.resize(size + kPage);
        const auto at = reinterpret_cast<std::uintptr_t>(buffer_.data());
        // Picks the skew that puts the block's address half a page past base_, counted modulo the
        // page. With base_ 0 and a buffer 3000 bytes into its page, the skew is 3144, and 3000 +
        // 3144 = 4096 + 2048. The unsigned difference may wrap, which does no harm because 4096
        // divides the range evenly.
        const std::size_t skew = static_cast<std::size_t>((base_ + kPage / 2 - at) % kPage);
        // The span points into buffer_, so the buffer must not be resized while the block is in
        // use.
        block_ = std::span(buffer_).subspan(skew, size);
    }

    // Feeds `n` bytes read at position read_ into the CRC, the header and the table.
    void Take(const std::uint8_t* p, std::uint64_t n) {
        // The running value goes in as the start of the next round, so the result covers header,
        // table and data as one sequence, whatever the block size.
        crc_ = Crc32(std::span(p, static_cast<std::size_t>(n)), crc_);
        std::uint64_t at = read_;
        read_ += n;
        if (at < BundleFormat::HeaderSize) {
            // Cuts off the part of this block that still belongs to the header. If the block ends
            // inside the header, `n` drops to 0 and the table test below is skipped, so tocSize_
            // is not consulted before the header has been read.
            const auto k = std::min<std::uint64_t>(n, BundleFormat::HeaderSize - at);
            header_.insert(header_.end(), p, p + k);
            p += k;
            n -= k;
            at += k;
            if (header_.size() == BundleFormat::HeaderSize && !ReadHeader()) return;
        }
        if (n > 0 && at < BundleFormat::HeaderSize + tocSize_) {
            // A table longer than one block is gathered piece by piece. Asset data behind it is
            // not kept; it only passes through the CRC.
            const auto k = std::min<std::uint64_t>(n, BundleFormat::HeaderSize + tocSize_ - at);
            toc_.insert(toc_.end(), p, p + k);
        }
    }

    // Checks the header before the CRC of the whole is known, so its numbers must be held within
    // limits before they size an allocation or a loop. Fields lie at fixed offsets: magic at 0,
    // version at 8, entry count at 12, table size at 16, data size at 24 and a reserved word at
    // 32.
    bool ReadHeader() {
        const std::uint8_t* h = header_.data();
        if (std::memcmp(h, BundleFormat::Magic, 8) != 0) {
            return Fail("'" + name_ + "' is not a bundle: its header is missing or damaged (or it is scrambled with another key).");
        }
        const std::uint32_t version = Get32(h + 8);
        if (version != BundleFormat::Version) {
            return Fail("Bundle '" + name_ + "' has the format version " + std::to_string(version) + ", which this engine cannot read (it reads " +
                        std::to_string(BundleFormat::Version) + ").");
        }
        entryCount_ = Get32(h + 12);
        tocSize_ = Get64(h + 16);
        const std::uint64_t dataSize = Get64(h + 24);
        if (Get64(h + 32) != 0) return Fail("Bundle '" + name_ + "' is damaged: its header's reserved field is set.");
        // 26 bytes is the smallest possible entry: 4 for the name length, 1 for a one-letter name,
        // 1 for the kind, 8 for the offset, 8 for the size and 4 for the CRC. Ten entries
        // therefore need a table of at least 260 bytes.
        if (entryCount_ > BundleFormat::MaxEntries || tocSize_ > BundleFormat::MaxTocSize || tocSize_ < 26ull * entryCount_) {
            return Fail("Bundle '" + name_ + "' is damaged: its table of contents has an impossible size.");
        }
        // The first test keeps the sum from wrapping round for a huge data size. The sum must
        // match exactly, so bytes appended after the data are refused as well as missing ones.
        if (dataSize > length_ || BundleFormat::HeaderSize + tocSize_ + dataSize != length_) {
            return Fail("Bundle '" + name_ + "' is damaged or truncated: it is " + std::to_string(length_) + " bytes long, its header says " +
                        std::to_string(BundleFormat::HeaderSize + tocSize_ + dataSize) + ".");
        }
        dataSize_ = dataSize;
        toc_.reserve(static_cast<std::size_t>(tocSize_));
        return true;
    }

    // Runs once all bytes are in: compares the CRC, parses the table and makes the bundle. A
    // failure at any entry gives no bundle at all, not one with fewer assets.
    void End() {
        if (crc_ != expectedCrc_) {
            Fail("The CRC of bundle '" + name_ + "' is " + Hex(crc_) + " but " + Hex(expectedCrc_) + " was expected.");
            return;
        }
        std::vector<BundleEntry> entries;
        entries.reserve(entryCount_);
        std::size_t at = 0;
        const std::size_t size = toc_.size();
        for (std::uint32_t i = 0; i < entryCount_; ++i) {
            // `at` never passes `size`, because what is about to be read is checked first; the
            // unsigned difference therefore cannot wrap.
            if (size - at < 4) { Fail(Damaged("its table of contents is cut short")); return; }
            const std::uint32_t nameLength = Get32(toc_.data() + at);
            at += 4;
            // The 21 bytes after the name are the kind (1), offset (8), size (8) and CRC (4). This
            // one test covers the reads below up to the end of the entry.
            if (nameLength == 0 || nameLength > BundleFormat::MaxNameLength || size - at < nameLength + 21ull) {
                Fail(Damaged("an asset name has an impossible length"));
                return;
            }
            BundleEntry e;
            e.name.assign(reinterpret_cast<const char*>(toc_.data() + at), nameLength);
            at += nameLength;
            const auto kind = AssetKindFromNumber(toc_[at]);
            at += 1;
            if (!kind) { Fail(Damaged("asset '" + e.name + "' has an unknown kind")); return; }
            e.kind = *kind;
            e.offset = Get64(toc_.data() + at);
            e.size = Get64(toc_.data() + at + 8);
            e.crc = Get32(toc_.data() + at + 16);
            at += 20;
            // Written as a subtraction because offset + size could overflow. With 100 bytes of
            // data, offset 90 and size 20 fail since only 10 are left, while an empty asset at
            // offset 100 passes.
            if (e.offset > dataSize_ || e.size > dataSize_ - e.offset) { Fail(Damaged("asset '" + e.name + "' lies outside the data")); return; }
            // Find searches by halves and relies on this strict order, which also rules out two
            // assets of the same name.
            if (!entries.empty() && !(entries.back().name < e.name)) { Fail(Damaged("its asset names are not sorted and unique")); return; }
            entries.push_back(std::move(e));
        }
        // Catches an entry count that is too low for the table it came with.
        if (at != size) { Fail(Damaged("its table of contents has bytes left over")); return; }
        // The bundle takes over the stream together with the duty to close it. Its data start is
        // counted from base_, not from the start of the file.
        auto bundle = std::make_shared<Bundle>(Bundle::Key{}, name_, stream_, owns_, base_, bufferSize_, BundleFormat::HeaderSize + tocSize_,
                                               std::move(entries));
        result = Handle<Bundle>(std::move(bundle));
        // Drops the reference without closing, since the bundle now reads from this stream.
        stream_.reset();
        Finish();
    }

    std::string Damaged(const std::string& why) const { return "Bundle '" + name_ + "' is damaged: " + why + "."; }

    // Returns false so that ReadHeader can pass it straight on. Callers must return right after
    // it, because the stream, block and table are gone.
    bool Fail(std::string why) {
        error = std::move(why);
        Release();
        Finish();
        return false;
    }

    // Closes only a stream that Start opened; one given by the caller is merely let go.
    void Release() {
        if (owns_ && stream_) stream_->Close();
        stream_.reset();
        block_ = {};
        buffer_.clear();
        buffer_.shrink_to_fit();
        toc_.clear();
    }

    std::shared_ptr<Runtime::Stream> stream_;
    std::string path_;
    std::string name_;
    std::uint64_t base_;
    std::uint32_t expectedCrc_;
    std::uint32_t bufferSize_;
    bool owns_ = false;
    bool started_ = false;
    // Bytes from base_ to the end of the stream; 0 until Start has measured it.
    std::uint64_t length_ = 0;
    // Bytes taken so far, counted from base_ and not from the start of the file.
    std::uint64_t read_ = 0;
    std::uint32_t crc_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::span<std::uint8_t> block_;  // the staging block within buffer_
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> toc_;
    std::uint32_t entryCount_ = 0;
    std::uint64_t tocSize_ = 0;
    std::uint64_t dataSize_ = 0;
};

// Reads one asset's bytes through the bundle's buffer size, checks them and decodes them.
class AssetReadWork final : public ContentWork {
public:
    // Holding the bundle by shared pointer keeps the object there while the read waits, but does
    // not keep it open.
    AssetReadWork(std::shared_ptr<Bundle> bundle, std::string name, int priority)
        : ContentWork(priority), bundle_(std::move(bundle)), name_(std::move(name)) {}

    Handle<Asset> result;
    std::string error;
    bool Succeeded() const override { return static_cast<bool>(result); }
    std::string Error() const override { return error; }
    // Reading accounts for 0.9 of the bar, so half the bytes show as 0.45; the rest is left for
    // the CRC and decoding, which happen in the last step.
    float Progress() const override {
        if (IsDone()) return 1.0f;
        return size_ == 0 ? 0.0f : 0.9f * static_cast<float>(static_cast<double>(read_) / static_cast<double>(size_));
    }

protected:
    void Step() override {
        Bundle& b = *bundle_;
        // Tested at the start of each step, because Close may run between two of them and takes
        // the stream away.
        if (b.closed_ || !b.stream_) {
            Fail("Bundle '" + b.Name() + "' was closed before asset '" + name_ + "' was read.");
            return;
        }
        if (!started_) {
            started_ = true;
            // The name is looked up on the first step and not when the request is made, so an
            // unknown name gives a failed request instead of an exception.
            const BundleEntry* e = b.Find(name_);
            if (!e) {
                Fail("Bundle '" + b.Name() + "' holds no asset '" + name_ + "'.");
                return;
            }
            entry_ = *e;
            if (auto it = b.loaded_.find(name_); it != b.loaded_.end()) {
                // An asset still loaded ends the read here, without touching the stream. One that
                // was destroyed but is still held somewhere does not count.
                if (auto live = it->second.lock(); live && live->IsAlive()) {
                    Succeed(std::move(live));
                    return;
                }
            }
            size_ = entry_.size;
            bytes_.resize(static_cast<std::size_t>(size_));
        }
        std::uint64_t stepped = 0;
        while (read_ < size_ && stepped < kStepBytes) {
            const auto want = static_cast<int>(std::min<std::uint64_t>(b.readBufferSize_, size_ - read_));
            // Seeks before every read because other reads of this bundle share the stream and may
            // have moved it. With base 1000, data start 300, offset 50 and 32768 bytes read, the
            // next position is 34118.
            b.stream_->Seek(static_cast<std::int64_t>(b.base_ + b.dataStart_ + entry_.offset + read_), Runtime::SeekOrigin::Begin);
            const int n = b.stream_->Read(std::span(bytes_).subspan(static_cast<std::size_t>(read_)), 0, want);
            if (n <= 0) {
                Fail("Bundle '" + b.Name() + "' ended while asset '" + name_ + "' was read.");
                return;
            }
            read_ += static_cast<std::uint64_t>(n);
            stepped += static_cast<std::uint64_t>(n);
        }
        // The step's budget is spent and the next step carries on from read_. With full reads of
        // 32 KiB, a 3 MiB asset takes three steps and is decoded in the third; an empty asset
        // passes here at once.
        if (read_ < size_) return;
        // The bytes were covered by the CRC at the open, but they are fetched from the stream a
        // second time here, so they are checked again.
        if (Crc32(bytes_) != entry_.crc) {
            Fail("Asset '" + name_ + "' of bundle '" + b.Name() + "' is damaged (its CRC does not match).");
            return;
        }
        std::shared_ptr<Asset> asset;
        try {
            asset = DecodeAsset(entry_.kind, AssetNameOfPath(name_), bytes_);
        } catch (const std::exception& e) {
            // A decoding error ends only this request, with the decoder's message; the bundle
            // stays open.
            Fail(e.what());
            return;
        }
        // Another read of the same asset may have finished first: keep one object per asset.
        auto& slot = b.loaded_[name_];
        if (auto live = slot.lock(); live && live->IsAlive()) {
            // The copy just decoded is dropped in favour of the object already given out. This can
            // happen when two reads of one asset both start before either has finished.
            asset = std::move(live);
        } else {
            slot = asset;
        }
        Succeed(std::move(asset));
    }

    void Abort(const std::string& what) override {
        error = "Asset '" + name_ + "' could not be read from bundle '" + bundle_->Name() + "': " + what;
        Drop();
    }

private:
    // Sets the result before Finish, so that a request seen as done already has its asset.
    void Succeed(std::shared_ptr<Asset> asset) {
        result = Handle<Asset>(std::move(asset));
        Drop();
        Finish();
    }
    void Fail(std::string why) {
        error = std::move(why);
        Drop();
        Finish();
    }
    // Frees the raw bytes early, since a request can keep this work around long after the read;
    // clear alone would leave the memory reserved.
    void Drop() {
        bytes_.clear();
        bytes_.shrink_to_fit();
    }

    std::shared_ptr<Bundle> bundle_;
    std::string name_;
    // A copy of the bundle's entry, filled in on the first step.
    BundleEntry entry_;
    bool started_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace detail

// ---- requests ----

BundleLoadRequest::BundleLoadRequest(std::shared_ptr<detail::BundleOpenWork> work) : ContentLoadRequest(std::move(work)) {}
Handle<Bundle> BundleLoadRequest::GetBundle() const {
    // A default-made request has no work and gives an empty handle. The cast holds because the
    // constructor accepts no other type of work.
    return work_ && work_->IsDone() ? static_cast<const detail::BundleOpenWork&>(*work_).result : Handle<Bundle>();
}

AssetLoadRequest::AssetLoadRequest(std::shared_ptr<detail::AssetReadWork> work) : ContentLoadRequest(std::move(work)) {}
Handle<Asset> AssetLoadRequest::GetAsset() const {
    return work_ && work_->IsDone() ? static_cast<const detail::AssetReadWork&>(*work_).result : Handle<Asset>();
}

// ---- Bundle ----

Bundle::Bundle(Key, std::string name, std::shared_ptr<Runtime::Stream> stream, bool ownsStream, std::uint64_t base,
               std::uint32_t readBufferSize, std::uint64_t dataStart, std::vector<BundleEntry> entries)
    : Object(std::move(name)), stream_(std::move(stream)), ownsStream_(ownsStream), base_(base), readBufferSize_(readBufferSize),
      dataStart_(dataStart), entries_(std::move(entries)) {}

namespace {
// Drives the work to its end within the call and publishes its error text, which is empty after a
// success and so clears an earlier one.
Handle<Bundle> FinishNow(const std::shared_ptr<detail::BundleOpenWork>& work) {
    work->Complete();
    lastOpenError = work->error;
    return work->result;
}
}  // namespace

Handle<Bundle> Bundle::OpenStream(std::shared_ptr<Runtime::Stream> stream, std::uint32_t expectedCrc, std::uint32_t readBufferSize) {
    CheckStreamArguments(stream, readBufferSize);
    // The empty path gives the bundle the name "bundle stream", and offset 0 means that the whole
    // stream is the bundle.
    return FinishNow(std::make_shared<detail::BundleOpenWork>(std::move(stream), std::string(), 0, expectedCrc, readBufferSize, 0));
}

BundleLoadRequest Bundle::OpenStreamAsync(std::shared_ptr<Runtime::Stream> stream, std::uint32_t expectedCrc, std::uint32_t readBufferSize,
                                          int priority) {
    CheckStreamArguments(stream, readBufferSize);
    auto work = std::make_shared<detail::BundleOpenWork>(std::move(stream), std::string(), 0, expectedCrc, readBufferSize, priority);
    // The queue and the returned request share one work object, so the request sees progress and
    // result directly.
    detail::Enqueue(work);
    return BundleLoadRequest(work);
}

Handle<Bundle> Bundle::OpenFile(const std::string& path, std::uint32_t expectedCrc, std::uint64_t offset) {
    // The null stream tells the work to open the file itself, which also makes the bundle its
    // owner.
    return FinishNow(std::make_shared<detail::BundleOpenWork>(nullptr, path, offset, expectedCrc, kDefaultReadBufferSize, 0));
}

BundleLoadRequest Bundle::OpenFileAsync(const std::string& path, std::uint32_t expectedCrc, std::uint64_t offset, int priority) {
    auto work = std::make_shared<detail::BundleOpenWork>(nullptr, path, offset, expectedCrc, kDefaultReadBufferSize, priority);
    detail::Enqueue(work);
    return BundleLoadRequest(work);
}

const std::string& Bundle::LastOpenError() { return lastOpenError; }

// Returns a pointer into entries_, which does not change after construction, so it holds for the
// bundle's lifetime, even once closed.
const BundleEntry* Bundle::Find(std::string_view assetName) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), assetName, [](const BundleEntry& e, std::string_view n) { return e.name < n; });
    // The search gives the first name not less than the one sought: with "a" and "c" stored, "b"
    // lands on "c", so equality must still be checked.
    return it != entries_.end() && it->name == assetName ? &*it : nullptr;
}

std::vector<std::string> Bundle::AssetNames() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.name);
    return out;
}

std::optional<AssetKind> Bundle::KindOf(std::string_view assetName) const {
    const BundleEntry* e = Find(assetName);
    return e ? std::optional<AssetKind>(e->kind) : std::nullopt;
}

// Both kinds of read come through here and differ only in who drives the work. The bundle must be
// held by a shared pointer, as the one made at the end of an open is.
AssetLoadRequest Bundle::StartRead(const std::string& assetName, int priority, bool queue) {
    auto work = std::make_shared<detail::AssetReadWork>(std::static_pointer_cast<Bundle>(shared_from_this()), assetName, priority);
    if (queue) detail::Enqueue(work);
    else work->Complete();
    return AssetLoadRequest(work);
}

AssetLoadRequest Bundle::ReadAsset(const std::string& assetName) { return StartRead(assetName, 0, false); }

AssetLoadRequest Bundle::ReadAssetAsync(const std::string& assetName, int priority) { return StartRead(assetName, priority, true); }

void Bundle::Close(bool destroyAssets) {
    // Makes a second call do nothing, so an explicit Close followed by the engine's own destroy
    // does not close the stream twice.
    if (closed_) return;
    closed_ = true;
    if (ownsStream_ && stream_) stream_->Close();
    stream_.reset();
    // Moved into a local map so that whatever destroying an asset sets off cannot change the map
    // being walked.
    auto loaded = std::move(loaded_);
    loaded_.clear();
    if (destroyAssets) {
        for (auto& [name, weak] : loaded) {
            // Assets that nobody holds any more give an empty lock and are passed over.
            if (auto asset = weak.lock()) DestroyNow(asset);
        }
    }
}

}  // namespace Engine
