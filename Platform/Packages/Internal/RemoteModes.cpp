// The host-server and web play modes: a content server (through the remote-address service),
// the app's built-in folder (through the built-in query service) and, in the host-server mode,
// the package's cache folder.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "Packages/Internal/PackageState.h"
#include "Packages/Internal/PlayModes.h"
#include "Packages/Net/MemoryRequest.h"
#include "Packages/Net/PackageCache.h"
#include "Packages/PackageFiles.h"
#include "Packages/PackageManager.h"

namespace Packages::detail {

namespace fs = std::filesystem;

namespace {

// Bundle fetches of the web mode: retries of a failed fetch, and its time-out without data.
constexpr int kFetchRetries = 3;
constexpr double kFetchTimeoutSeconds = 60;

// The most a version file can hold (a version is a short name).
constexpr std::size_t kMaxVersionFileBytes = 4096;

// Begins with a space because CompleteNow puts it behind a quoted package name, as in "The version
// request of package 'ui' waits on the content server".
constexpr char kNoWaiting[] =
    " waits on the content server and cannot be finished within one call; wait for it over frames instead.";

// What the two modes share: the package's name, its services and, in the host-server mode, its cache.
struct Services {
    std::string packageName;
    std::string modeName;  // "host-server" or "web", for texts
    // May be null as handed in: the first step of RemoteInitialization refuses that, and the code
    // that asks for addresses later dereferences it without a check, so it relies on an
    // initialisation that got past that step.
    std::shared_ptr<RemoteAddressService> remote;
    // May be null, and then IsBuiltin answers no; RemoteInitialization still looks for a version
    // file in the built-in folder, because it does not ask this service.
    std::shared_ptr<BuiltinQueryService> builtinQuery;
    // Filled by MakeHostServerMode and left empty for the web mode. Its presence switches on the
    // cache start in RemoteInitialization and the saving in RemoteManifestUpdate; HostServerMode
    // dereferences it without asking.
    std::optional<Net::PackageCache> cache;

    // The main and the fallback address of a file; the fallback is empty when it is the same address.
    std::pair<std::string, std::string> Addresses(const std::string& fileName) const {
        // An exception from the service passes through here; the version request and the manifest
        // update catch it and turn it into a failed operation.
        std::string main = remote->GetRemoteMainURL(fileName);
        std::string fallback = remote->GetRemoteFallbackURL(fileName);
        if (fallback == main) fallback.clear();
        return {std::move(main), std::move(fallback)};
    }

    // Whether the app ships the file. A query that raises counts as "no": fetching a file that
    // ships anyway costs a download, trusting a wrong "yes" would cost the load.
    bool IsBuiltin(const ManifestBundle& bundle) const {
        if (!builtinQuery) return false;
        try {
            return builtinQuery->Query(packageName, bundle.fileName, bundle.crc);
        } catch (const std::exception& e) {
            PackageManager::Logger().Warning("Package '" + packageName + "': the built-in query for '" + bundle.fileName +
                                             "' failed (" + ExceptionText(e) + "); the file counts as not built into the app.");
            return false;
        }
    }

    std::string BuiltinPath(const ManifestBundle& bundle) const {
        return (fs::path(PackageFiles::BuiltinPackageFolder(packageName)) / bundle.fileName).string();
    }
};

// Removes the cache's copy of a bundle file that a load found damaged (the path it was opened
// from is that copy), with its marker: a file whose size and time survived the damage would
// otherwise be trusted on every start, and fail every load.
void DiscardFromCache(const Net::PackageCache& cache, const ManifestBundle& bundle, const std::string& path) {
    // A bundle opened from the built-in folder has a different path from the cache's, so the
    // method returns here and the shipped file stays. The name check comes first because PathOf
    // would otherwise work on an unchecked name.
    if (!IsSafeFileName(bundle.fileName) || fs::path(path) != cache.PathOf(bundle.fileName)) return;
    if (cache.Remove(bundle.fileName)) {
        PackageManager::Logger().Warning("Package '" + cache.PackageName() + "': the cached file '" + bundle.fileName + "' of bundle '" +
                                         bundle.name + "' is damaged and was removed; the next download fetches it again.");
    }
}

// ---- Initialisation ----

// Host-server: the manifest saved in the cache, else the built-in one. Web: the built-in one.
// Without either the package starts with no manifest, which the manifest update then brings.
class RemoteInitialization final : public OperationState {
public:
    // The weak pointer keeps a pending operation from holding the package alive, so Update must
    // lock it again on each call. The services are shared, so they outlast the mode object if the
    // operation does.
    RemoteInitialization(std::weak_ptr<Package> package, std::shared_ptr<const Services> services)
        : package_(std::move(package)), services_(std::move(services)) {}

    // One step is done per call, and step_ remembers where to go on. A usable cached manifest ends
    // the work in the first call; without one, the second call reads the built-in version file and
    // the third the manifest it names.
    void Update() override {
        auto package = package_.lock();
        if (!package) {
            Fail("The package was destroyed while it was initialised.");
            return;
        }
        const Services& s = *services_;
        const std::string& name = s.packageName;
        switch (step_) {
            case 0: {
                if (!s.remote) {
                    Fail("Package '" + name + "' cannot be initialised in the " + s.modeName + " mode without a remote-address service.");
                    return;
                }
                // A true result means TryCache has already activated a manifest and called
                // Succeed, so nothing may follow. With no cache (web) or nothing usable in it, the
                // built-in folder is next.
                if (s.cache && TryCache(*package)) return;
                step_ = 1;
                progress = 0.3f;
                return;
            }
            case 1: {
                const fs::path folder = PackageFiles::BuiltinPackageFolder(name);
                const auto path = (folder / PackageFiles::VersionFileName(name)).string();
                std::error_code ec;
                // The overload with an error code does not throw on file-system errors; a status
                // that cannot be read comes back as false too and ends as a success without a
                // manifest.
                if (!fs::exists(path, ec)) {
                    // The app ships nothing of this package: everything comes from the server.
                    Succeed();
                    return;
                }
                std::string why;
                auto bytes = ReadWholeFile(path, kMaxVersionFileBytes, why);
                if (!bytes) {
                    Fail("Package '" + name + "' cannot be initialised from the built-in folder: " + why + ".");
                    return;
                }
                version_ = TrimmedText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
                // The next step finds the manifest files by this version, so it must be a plain
                // name before that step runs. Trimming has already cut a line end, so "1.4.0"
                // followed by one is read as "1.4.0".
                if (!IsSafeName(version_)) {
                    Fail("Package '" + name + "' cannot be initialised: its version file '" + path + "' holds no usable version.");
                    return;
                }
                step_ = 2;
                progress = 0.6f;
                return;
            }
            default: {
                std::string why;
                // Unlike a bad cached manifest, which only sends the start on to the built-in one,
                // a failure here is final: there is no further source to try.
                auto manifest = ReadManifestFiles(PackageFiles::BuiltinPackageFolder(name), name, version_, why);
                if (!manifest) {
                    Fail("Package '" + name + "' cannot be initialised: " + why + ".");
                    return;
                }
                package->State(InternalKey()).ActivateManifest(std::move(*manifest));
                Succeed();
            }
        }
    }

private:
    // Activates the manifest whose version the cache saved; true when it did. A saved manifest
    // that fails its checks is removed, so it counts as nothing from now on.
    bool TryCache(Package& package) {
        const Services& s = *services_;
        const Net::PackageCache& cache = *s.cache;
        const std::string& name = s.packageName;
        // No download runs yet: what a broken-off run left is worth nothing.
        cache.RemoveTemporaries();
        const std::string versionFile = PackageFiles::VersionFileName(name);
        const fs::path versionPath = cache.PathOf(versionFile);
        std::error_code ec;
        if (!fs::exists(versionPath, ec)) return false;
        std::string why;
        // Declared outside the read so that the clean-up at the end can still name the manifest
        // files. An unusable text stays in it, which is why the clean-up checks it again.
        std::string version;
        // A version file is a few bytes; one far larger is refused before it is read.
        if (auto saved = ReadWholeFile(versionPath.string(), kMaxVersionFileBytes, why)) {
            version = TrimmedText(std::string_view(reinterpret_cast<const char*>(saved->data()), saved->size()));
            if (!IsSafeName(version)) why = "the saved version file holds no usable version";
        }
        // The text in why doubles as a flag: it is still empty only when the version file was read
        // and named a usable version. ReadManifestFiles then fills it with the reason that the
        // warning shows.
        if (why.empty()) {
            if (auto manifest = ReadManifestFiles(cache.Folder(), name, version, why)) {
                package.State(InternalKey()).ActivateManifest(std::move(*manifest));
                Succeed();
                return true;
            }
        }
        PackageManager::Logger().Warning("Package '" + name + "': the manifest saved in the cache is not usable (" + why +
                                         "); the package starts from its built-in manifest.");
        try {
            // The version file goes first, the reverse of the order used for saving: if a later
            // removal throws, the remaining files are no longer named by a saved version and the
            // next start passes them by.
            cache.Remove(versionFile);
            if (IsSafeName(version)) {
                cache.Remove(PackageFiles::ManifestFileName(name, version));
                cache.Remove(PackageFiles::ManifestHashFileName(name, version));
            }
        } catch (const std::exception&) {
            // Removing is tidiness; the files fail their checks again next time.
        }
        return false;
    }

    std::weak_ptr<Package> package_;
    std::shared_ptr<const Services> services_;
    int step_ = 0;
    std::string version_;
};

// ---- Version request ----

class RemoteVersionRequest final : public VersionRequestState {
public:
    RemoteVersionRequest(std::shared_ptr<const Services> services, Net::MemoryRequestSettings settings)
        : services_(std::move(services)), settings_(settings) {}

    // The first call asks for the addresses and creates the request, and later ones poll it.
    // Success only publishes the version: nothing is saved or activated until a manifest update is
    // made for it.
    void Update() override {
        const std::string& name = services_->packageName;
        if (!request_) {
            std::pair<std::string, std::string> urls;
            try {
                urls = services_->Addresses(PackageFiles::VersionFileName(name));
            } catch (const std::exception& e) {
                Fail("Package '" + name + "': the remote-address service failed: " + ExceptionText(e));
                return;
            }
            request_.emplace(urls.first, urls.second, settings_);
        }
        if (!request_->IsDone()) return;
        if (!request_->IsSucceeded()) {
            Fail("Package '" + name + "': the version request failed: " + request_->Error());
            return;
        }
        const std::string text = TrimmedText(request_->Bytes());
        // An answer that arrived is not yet a version: an error page starting with "<html>" holds
        // characters a plain name cannot, so it fails here, while "2.0.1" with a line end passes
        // after trimming.
        if (!IsSafeName(text)) {
            Fail("Package '" + name + "': the version file at " + request_->AnsweredUrl() + " holds no usable version.");
            return;
        }
        version = text;
        Succeed();
    }

    // An operation that is already done keeps its result; a pending one drops its request and
    // fails, because the answer cannot be had within this call.
    void CompleteNow() override {
        if (IsDone()) return;
        request_.reset();
        Fail("The version request of package '" + services_->packageName + "'" + kNoWaiting);
    }

private:
    std::shared_ptr<const Services> services_;
    Net::MemoryRequestSettings settings_;
    std::optional<Net::MemoryRequest> request_;
};

// ---- Manifest update ----

// Fetches the manifest of a version and its hash file, checks them, saves them (host-server)
// and activates the manifest. Any failure leaves the active manifest and the cache as they were.
class RemoteManifestUpdate final : public OperationState {
public:
    RemoteManifestUpdate(std::weak_ptr<Package> package, std::shared_ptr<const Services> services, std::string version, bool autoSaveVersion,
                         double timeoutSeconds)
        : package_(std::move(package)),
          services_(std::move(services)),
          version_(std::move(version)),
          autoSaveVersion_(autoSaveVersion),
          timeoutSeconds_(timeoutSeconds) {}

    void Update() override {
        auto package = package_.lock();
        const std::string& name = services_->packageName;
        if (!package) {
            Fail("The package was destroyed while its manifest was updated.");
            return;
        }
        const std::string manifestFile = PackageFiles::ManifestFileName(name, version_);
        const std::string hashFile = PackageFiles::ManifestHashFileName(name, version_);
        // An empty manifest_ marks the first call. Both address pairs are fetched before either
        // request is created, so a service that throws leaves none half started, and a filled
        // manifest_ implies a filled hash_, which the polling below depends on.
        if (!manifest_) {
            std::pair<std::string, std::string> manifestUrls, hashUrls;
            try {
                manifestUrls = services_->Addresses(manifestFile);
                hashUrls = services_->Addresses(hashFile);
            } catch (const std::exception& e) {
                Fail("Package '" + name + "': the remote-address service failed: " + ExceptionText(e));
                return;
            }
            const Net::MemoryRequestSettings settings{timeoutSeconds_, false};
            manifest_.emplace(manifestUrls.first, manifestUrls.second, settings);
            hash_.emplace(hashUrls.first, hashUrls.second, settings);
        }
        // Waits for both even when one has failed early, so the checks below look at two finished
        // requests and the manifest's error is reported before the hash file's.
        if (!manifest_->IsDone() || !hash_->IsDone()) return;
        const std::string prefix = "Package '" + name + "': the manifest update to version '" + version_ + "' failed: ";
        const std::string keeps = "; the active manifest stays.";
        if (!manifest_->IsSucceeded()) {
            Fail(prefix + "the manifest could not be fetched: " + manifest_->Error() + keeps);
            return;
        }
        if (!hash_->IsSucceeded()) {
            Fail(prefix + "its hash file could not be fetched: " + hash_->Error() + keeps);
            return;
        }
        std::string why;
        // Both answers are checked together before anything is written, so a manifest with the
        // wrong hash, name or version reaches neither the cache nor the package.
        auto manifest = CheckManifest(manifest_->Bytes(), hash_->Bytes(), name, version_, "at " + manifest_->AnsweredUrl(), why);
        if (!manifest) {
            Fail(prefix + why + keeps);
            return;
        }
        if (const auto& cache = services_->cache) {
            try {
                // The manifest before the version that names it, so a version saved never names a missing manifest.
                cache->Store(manifestFile, manifest_->Bytes());
                cache->Store(hashFile, TrimmedText(hash_->Bytes()) + "\n");
                // Without autoSaveVersion_ the cache holds the new manifest while its version file
                // still names the old one. With 1.0 saved and an update to 1.1 made that way, this
                // run uses 1.1 and the next start's TryCache opens 1.0 again.
                if (autoSaveVersion_) cache->Store(PackageFiles::VersionFileName(name), version_ + "\n");
            } catch (const std::exception& e) {
                Fail(prefix + "it could not be saved in the cache: " + ExceptionText(e) + keeps);
                return;
            }
        }
        package->State(InternalKey()).ActivateManifest(std::move(*manifest));
        manifest_.reset();
        hash_.reset();
        Succeed();
    }

    // Giving up here leaves cache and package alone: saving and activating both happen inside the
    // one Update call that also ends the operation.
    void CompleteNow() override {
        if (IsDone()) return;
        manifest_.reset();
        hash_.reset();
        Fail("The manifest update of package '" + services_->packageName + "'" + kNoWaiting);
    }

private:
    std::weak_ptr<Package> package_;
    std::shared_ptr<const Services> services_;
    std::string version_;
    bool autoSaveVersion_;
    double timeoutSeconds_;
    std::optional<Net::MemoryRequest> manifest_;
    std::optional<Net::MemoryRequest> hash_;
};

// ---- The modes ----

class RemoteMode : public PlayModeImpl {
public:
    explicit RemoteMode(std::shared_ptr<const Services> services) : services_(std::move(services)) {}

    std::shared_ptr<OperationState> CreateInitialization(const std::shared_ptr<Package>& package) override {
        return std::make_shared<RemoteInitialization>(package, services_);
    }

    std::shared_ptr<VersionRequestState> CreateVersionRequest(const std::shared_ptr<Package>&, bool appendTimeStamp,
                                                              double timeoutSeconds) override {
        return std::make_shared<RemoteVersionRequest>(services_, Net::MemoryRequestSettings{timeoutSeconds, appendTimeStamp});
    }

    std::shared_ptr<OperationState> CreateManifestUpdate(const std::shared_ptr<Package>& package, const std::string& version,
                                                         bool autoSaveVersion, double timeoutSeconds) override {
        // The caller's version goes into file names for the cache and the server, so a name such
        // as "../1.0" is refused before any request is made. The refusal is an operation that has
        // already failed, so callers handle it like any other failure.
        if (!IsSafeName(version)) {
            return FinishedOperation("Package '" + services_->packageName + "': the manifest update to version '" + version +
                                     "' failed: the version is not a plain name of letters, digits, '.', '_' and '-'; the active manifest stays.");
        }
        return std::make_shared<RemoteManifestUpdate>(package, services_, version, autoSaveVersion, timeoutSeconds);
    }

protected:
    std::shared_ptr<const Services> services_;
};

class HostServerMode final : public RemoteMode {
public:
    using RemoteMode::RemoteMode;
    PlayMode Mode() const override { return PlayMode::HostServer; }

    // Of three bundles, one cached, one built in and one neither, only the last is listed. WebMode
    // does not override this, so its list is the base class's empty one and its files come through
    // FetchBundle.
    std::vector<Net::DownloadFile> MissingFiles(const PackageManifest& manifest) const override {
        const Services& s = *services_;
        std::vector<Net::DownloadFile> files;
        for (const auto& b : manifest.bundles) {
            const Net::FileCheck check = CheckOf(b);
            if (s.cache->IsCached(b.fileName, check) || s.IsBuiltin(b)) continue;
            // The downloader tries the fallback address on every second attempt.
            files.push_back({b.fileName, s.remote->GetRemoteMainURL(b.fileName), s.remote->GetRemoteFallbackURL(b.fileName),
                             s.cache->PathOf(b.fileName), check.size, check.crc32, check.sha256});
        }
        return files;
    }

    std::string LocalBundlePath(const ManifestBundle& bundle, std::string& error) const override {
        const Services& s = *services_;
        if (!IsSafeFileName(bundle.fileName)) {
            error = "the file name '" + bundle.fileName + "' could leave its folder";
            return {};
        }
        // A cached copy wins over the shipped one, and the built-in query is spared when the cache
        // already has the file.
        if (s.cache->IsCached(bundle.fileName, CheckOf(bundle))) return s.cache->PathOf(bundle.fileName).string();
        if (s.IsBuiltin(bundle)) return s.BuiltinPath(bundle);
        error = "its file '" + bundle.fileName + "' is neither in the cache (" + s.cache->Folder().string() +
                ") nor built into the app: download it first";
        return {};
    }

    void DiscardDamagedFile(const ManifestBundle& bundle, const std::string& path) override {
        DiscardFromCache(*services_->cache, bundle, path);
    }
};

class WebMode final : public RemoteMode {
public:
    // The parameter is moved into the base first, so cache_ must read the name from services_.
    // PackageCache takes root and package name apart, hence parent_path: for
    // "/tmp/ek-web-4242/cache/ui" it gets "/tmp/ek-web-4242/cache" and "ui". Its PathOf must match
    // the folder FetchBundle writes to, or fetched files would not be found.
    explicit WebMode(std::shared_ptr<const Services> services)
        : RemoteMode(std::move(services)), cache_(WebCacheFolder(services_->packageName).parent_path(), services_->packageName) {}

    ~WebMode() override { DropFetchedFiles(); }

    // Runs from the destructor as well, so it must bear a second call: remove_all treats a missing
    // folder as nothing to do, and file-system errors land in ec instead of being thrown.
    void DropFetchedFiles() override {
        std::error_code ec;
        fs::remove_all(WebCacheFolder(services_->packageName), ec);
        fs::remove_all(WebTransientFolder(services_->packageName), ec);
    }

    PlayMode Mode() const override { return PlayMode::Web; }

    std::string LocalBundlePath(const ManifestBundle& bundle, std::string& error) const override {
        const Services& s = *services_;
        if (!IsSafeFileName(bundle.fileName)) {
            error = "the file name '" + bundle.fileName + "' could leave its folder";
            return {};
        }
        // The shipped file is taken before a fetched one, the opposite of the host-server order.
        if (s.IsBuiltin(bundle)) return s.BuiltinPath(bundle);
        // With the web cache disabled, a file kept earlier in the run is passed over too, so an
        // asynchronous load has to fetch it again.
        if (!PackageManager::IsWebCacheDisabled() && cache_.IsCached(bundle.fileName, CheckOf(bundle))) {
            return cache_.PathOf(bundle.fileName).string();
        }
        error = "its file '" + bundle.fileName + "' has not been fetched from the content server";
        return {};
    }

    bool FetchesBundles() const override { return true; }

    void DiscardDamagedFile(const ManifestBundle& bundle, const std::string& path) override { DiscardFromCache(cache_, bundle, path); }

    std::unique_ptr<BundleFetch> FetchBundle(const ManifestBundle& bundle) override {
        const Services& s = *services_;
        // Read once, so the folder and the flag in the result agree even if the setting changes
        // while the fetch runs.
        const bool keep = !PackageManager::IsWebCacheDisabled();
        const fs::path path = (keep ? WebCacheFolder(s.packageName) : WebTransientFolder(s.packageName)) / bundle.fileName;
        const Net::FileCheck check = CheckOf(bundle);
        Net::DownloadFile file{bundle.fileName, s.remote->GetRemoteMainURL(bundle.fileName), s.remote->GetRemoteFallbackURL(bundle.fileName),
                               path, check.size, check.crc32, check.sha256};
        // The file description is moved into the downloader, but it holds its own copy of path, so
        // the result can still hand out the same path. Begin follows at once: the caller receives
        // a fetch already under way and may open path only after the downloader succeeded.
        auto fetch = std::make_unique<BundleFetch>(BundleFetch{
            Net::Downloader({std::move(file)}, Net::DownloaderSettings{1, kFetchRetries, kFetchTimeoutSeconds}), path, keep});
        fetch->downloader.Begin();
        return fetch;
    }

private:
    Net::PackageCache cache_;
};

// Leaves cache empty and returns a non-const object, so that MakeHostServerMode can still add the
// cache; the modes then hold the services as const.
std::shared_ptr<Services> MakeServices(const std::string& packageName, const char* modeName, std::shared_ptr<RemoteAddressService> remote,
                                       std::shared_ptr<BuiltinQueryService> builtinQuery) {
    auto s = std::make_shared<Services>();
    s->packageName = packageName;
    s->modeName = modeName;
    s->remote = std::move(remote);
    s->builtinQuery = std::move(builtinQuery);
    return s;
}

// The process id keeps two running copies of the app apart: one dropping its fetched files must
// not delete the other's. Package "ui" in process 4242 gets "ek-web-4242/cache/ui" and
// "ek-web-4242/transient/ui" under the temporary folder.
fs::path WebRoot() { return fs::temp_directory_path() / ("ek-web-" + std::to_string(::getpid())); }

}  // namespace

fs::path WebCacheFolder(const std::string& packageName) { return WebRoot() / "cache" / packageName; }
fs::path WebTransientFolder(const std::string& packageName) { return WebRoot() / "transient" / packageName; }

std::unique_ptr<PlayModeImpl> MakeHostServerMode(const HostServerParameters& parameters, const std::string& packageName) {
    auto s = MakeServices(packageName, "host-server", parameters.remoteAddresses, parameters.builtinQuery);
    s->cache.emplace(PackageManager::CacheRoot(), packageName);
    return std::make_unique<HostServerMode>(std::move(s));
}

std::unique_ptr<PlayModeImpl> MakeWebMode(const WebParameters& parameters, const std::string& packageName) {
    // No cache is set, so the web mode starts from the built-in manifest, and a manifest update
    // activates what it fetched without saving it.
    return std::make_unique<WebMode>(MakeServices(packageName, "web", parameters.remoteAddresses, parameters.builtinQuery));
}

}  // namespace Packages::detail
