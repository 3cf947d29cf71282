#pragma once
// Bundles: archives of assets (BundleFormat.h) opened from a readable, seekable stream or from a
// file at a byte offset, at once or over frames. Opening reads the whole bundle once, through a
// read buffer of the given size, and checks the CRC-32 of its bytes against the expected CRC; a
// mismatch or a damaged archive gives no bundle. Assets are read from the bundle's stream when
// they are loaded, so the stream stays open while the bundle is.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Content/Asset.h"
#include "Engine/Content/ContentLoads.h"
#include "Runtime/Stream.h"

namespace Engine {

class Bundle;

namespace detail {
class BundleOpenWork;
class AssetReadWork;
}  // namespace detail

// An open of a bundle that runs over frames (or is finished at once with Complete); it succeeds
// with a bundle.
class [[nodiscard]] BundleLoadRequest : public ContentLoadRequest<BundleLoadRequest> {
public:
    static constexpr const char* kEmptyError = "The bundle load request is empty.";

    BundleLoadRequest() = default;
    explicit BundleLoadRequest(std::shared_ptr<detail::BundleOpenWork> work);

    // The bundle once the open succeeded; empty before and after a failure.
    Handle<Bundle> GetBundle() const;
};

// A read of one asset from a bundle, over frames or at once.
class [[nodiscard]] AssetLoadRequest : public ContentLoadRequest<AssetLoadRequest> {
public:
    static constexpr const char* kEmptyError = "The asset load request is empty.";

    AssetLoadRequest() = default;
    explicit AssetLoadRequest(std::shared_ptr<detail::AssetReadWork> work);

    // The asset once the read succeeded; empty before and after a failure.
    Handle<Asset> GetAsset() const;
};

// One asset of an open bundle.
struct BundleEntry {
    std::string name;
    AssetKind kind = AssetKind::RawBytes;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

class Bundle final : public Object {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr std::uint32_t kDefaultReadBufferSize = 32 * 1024;

    // Opens a bundle from a readable, seekable stream holding it from its first byte to its last;
    // reads go through a buffer of `readBufferSize` bytes. Gives an empty handle for a damaged
    // bundle, a CRC mismatch or a failing stream (LastOpenError says which). The caller keeps
    // owning the stream: the bundle never closes it. A null stream, one that cannot read or seek,
    // or a zero buffer size raises an argument error.
    static Handle<Bundle> OpenStream(std::shared_ptr<Runtime::Stream> stream, std::uint32_t expectedCrc,
                                     std::uint32_t readBufferSize = kDefaultReadBufferSize);
    // The same over frames; argument errors raise at once.
    static BundleLoadRequest OpenStreamAsync(std::shared_ptr<Runtime::Stream> stream, std::uint32_t expectedCrc,
                                             std::uint32_t readBufferSize = kDefaultReadBufferSize, int priority = 0);
    // Opens the bundle stored in a file from byte `offset` to the file's end. The bundle owns the
    // file and closes it when it is closed. A missing file gives an empty handle like a damaged one.
    static Handle<Bundle> OpenFile(const std::string& path, std::uint32_t expectedCrc, std::uint64_t offset = 0);
    static BundleLoadRequest OpenFileAsync(const std::string& path, std::uint32_t expectedCrc, std::uint64_t offset = 0,
                                           int priority = 0);
    // Why the latest synchronous open on this thread gave no bundle.
    static const std::string& LastOpenError();

    Bundle(Key, std::string name, std::shared_ptr<Runtime::Stream> stream, bool ownsStream, std::uint64_t base,
           std::uint32_t readBufferSize, std::uint64_t dataStart, std::vector<BundleEntry> entries);

    bool Contains(std::string_view assetName) const { return Find(assetName) != nullptr; }
    // The asset names, sorted.
    std::vector<std::string> AssetNames() const;
    // The kind of the named asset; none when the bundle has no such asset.
    std::optional<AssetKind> KindOf(std::string_view assetName) const;
    const std::vector<BundleEntry>& Entries() const { return entries_; }

    // Reads an asset now: the request is done on return. A read of an asset that is still loaded
    // gives the same object again.
    AssetLoadRequest ReadAsset(const std::string& assetName);
    // Reads an asset over frames.
    AssetLoadRequest ReadAssetAsync(const std::string& assetName, int priority = 0);

    // Closes the bundle: it lets go of its stream (closing it when it opened the file itself) and,
    // with `destroyAssets`, destroys the assets it gave out that are still alive. Reads still
    // running fail; later reads fail at once.
    void Close(bool destroyAssets);
    bool IsClosed() const { return closed_; }

protected:
    void OnEngineDestroy() override { Close(false); }

private:
    friend class detail::AssetReadWork;
    friend class detail::BundleOpenWork;
    const BundleEntry* Find(std::string_view assetName) const;
    AssetLoadRequest StartRead(const std::string& assetName, int priority, bool queue);

    std::shared_ptr<Runtime::Stream> stream_;
    bool ownsStream_;
    std::uint64_t base_;
    std::uint32_t readBufferSize_;
    std::uint64_t dataStart_;
    std::vector<BundleEntry> entries_;
    std::map<std::string, std::weak_ptr<Asset>, std::less<>> loaded_;
    bool closed_ = false;
};

}  // namespace Engine
