#pragma once
// Private to the package manager: what differs between play modes. A mode makes the package's
// initialisation, its version request and manifest update, lists the files its downloader
// fetches, and tells where a bundle file is on the device (or fetches it, in the web mode).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Packages/InitParameters.h"
#include "Packages/Internal/OperationState.h"
#include "Packages/Manifest.h"
#include "Packages/Net/Downloader.h"
#include "Packages/Net/FileCheck.h"
#include "Packages/Package.h"

namespace Packages::detail {

struct PackageState;

// A version request: on success `version` holds the version that was found, or none when the
// request succeeded without one.
class VersionRequestState : public OperationState {
public:
    std::optional<std::string> version;
};

// The fetch of one bundle file that is not on the device (web mode).
struct BundleFetch {
    Net::Downloader downloader;
    std::filesystem::path path;  // where the file is once the downloader succeeded
    bool keep = true;            // false: nothing may keep the file once the bundle is open
};

class PlayModeImpl {
public:
    virtual ~PlayModeImpl() = default;
    virtual PlayMode Mode() const = 0;
    // The initialisation's work: ends with the package's first manifest activated (or, in the
    // host-server and web modes, with none when the device holds none), or failed.
    virtual std::shared_ptr<OperationState> CreateInitialization(const std::shared_ptr<Package>& package) = 0;
    // The request of the package's current version.
    virtual std::shared_ptr<VersionRequestState> CreateVersionRequest(const std::shared_ptr<Package>& package, bool appendTimeStamp,
                                                                      double timeoutSeconds) = 0;
    // The update of the active manifest to `version`.
    virtual std::shared_ptr<OperationState> CreateManifestUpdate(const std::shared_ptr<Package>& package, const std::string& version,
                                                                 bool autoSaveVersion, double timeoutSeconds) = 0;
    // The files of `manifest` that must be downloaded before its bundles can load.
    virtual std::vector<Net::DownloadFile> MissingFiles(const PackageManifest& manifest) const {
        (void)manifest;
        return {};
    }
    // The path of the bundle's file on this device; empty, with `error` set, when it is not here.
    virtual std::string LocalBundlePath(const ManifestBundle& bundle, std::string& error) const = 0;
    // A bundle opened from `path` (its LocalBundlePath) turned out damaged: a cache file is
    // removed with its marker, so that the next download fetches it again; a built-in file stays.
    virtual void DiscardDamagedFile(const ManifestBundle& bundle, const std::string& path) {
        (void)bundle;
        (void)path;
    }
    // Whether a bundle that is not on the device is fetched when an asynchronous load needs it.
    virtual bool FetchesBundles() const { return false; }
    // Removes the files fetched for this run (the package is unloaded for good).
    virtual void DropFetchedFiles() {}
    // Starts fetching the bundle's file (FetchesBundles modes only).
    virtual std::unique_ptr<BundleFetch> FetchBundle(const ManifestBundle& bundle) {
        (void)bundle;
        return nullptr;
    }
};

// The mode for `parameters`.
std::unique_ptr<PlayModeImpl> MakePlayMode(const InitParameters& parameters, const std::string& packageName);
std::unique_ptr<PlayModeImpl> MakeHostServerMode(const HostServerParameters& parameters, const std::string& packageName);
std::unique_ptr<PlayModeImpl> MakeWebMode(const WebParameters& parameters, const std::string& packageName);

// The folder where the web mode keeps the bundle files it fetched for this run (nothing
// persistent: it is emptied when the package goes), and the one for files no cache may keep.
std::filesystem::path WebCacheFolder(const std::string& packageName);
std::filesystem::path WebTransientFolder(const std::string& packageName);

// Reads a whole file of at most `limit` bytes; none, with `error` set, when it cannot.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit, std::string& error);

// The text without the white space around it.
std::string TrimmedText(std::string_view text);

// Checks manifest bytes against the text of their hash file and reads them as the manifest of
// package `name` at `version`; none, with `error` set (a sentence fragment naming `where`), when
// any check fails.
std::optional<PackageManifest> CheckManifest(std::string_view bytes, std::string_view hashText, const std::string& name,
                                             const std::string& version, const std::string& where, std::string& error);

// Reads the manifest of `version` and its hash file from `folder` and checks them (CheckManifest).
std::optional<PackageManifest> ReadManifestFiles(const std::filesystem::path& folder, const std::string& name, const std::string& version,
                                                 std::string& error);

// An operation that is done at creation: succeeded, or failed with `why` when it is not empty.
std::shared_ptr<OperationState> FinishedOperation(const std::string& why);
// A version request done at creation: failed with `why` when it is not empty, else succeeded with `version` (or without one).
std::shared_ptr<VersionRequestState> FinishedVersionRequest(std::optional<std::string> version, const std::string& why);

// The state of a PackageDownloader over `files`; a non-empty `refusal` makes it fail when begun.
std::shared_ptr<OperationState> MakeDownloaderState(std::vector<Net::DownloadFile> files, Net::DownloaderSettings settings,
                                                    std::string refusal);

// What the file checks expect of a bundle file of the manifest.
Net::FileCheck CheckOf(const ManifestBundle& bundle);

}  // namespace Packages::detail
