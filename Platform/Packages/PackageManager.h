#pragma once
// The package manager: the registry of packages by name, the default package, the per-frame time
// budget of asynchronous operations, and the editor-simulation build step.
//
//   Packages::PackageManager::Initialize();
//   auto package = Packages::PackageManager::CreatePackage("DefaultPackage");
//   Packages::PackageManager::SetDefaultPackage(package);
//   auto init = package->InitializeAsync(Packages::OfflineParameters{decryption});
//   ... once init.IsDone(): auto handle = package->LoadAssetAsync<Engine::RawBytesAsset>(location);
//
// With a content server (host-server mode), each step an operation waited on over frames:
//   Packages::PackageManager::SetCaFile(localServerCertificate);   // only for a local test server
//   auto init = package->InitializeAsync(Packages::HostServerParameters{addresses, decryption, builtinQuery});
//   auto version = package->RequestVersionAsync(false, 60);          // version.PackageVersion()
//   auto update = package->UpdateManifestAsync(version.PackageVersion(), true, 60);
//   auto downloader = Packages::PackageManager::CreateDownloader(10, 3);  // then BeginDownload()
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Packages/Package.h"
#include "Packages/PackageException.h"
#include "Packages/Services.h"

namespace Packages {

class PackageManager {
public:
    PackageManager() = delete;

    // Name of the built-in build pipeline, as the editor-simulation build step takes it.
    static constexpr char BuiltinBuildPipeline[] = "EkBuiltinPipeline";

    // Starts the package manager and plugs its step into the frame. Its own log lines go to
    // `logger`, or to the engine's log when it is null. A second call raises PackageException.
    static void Initialize(std::shared_ptr<PackageLogger> logger = nullptr);
    static bool IsInitialized();
    // Unloads every package and takes the step out of the frame.
    static void Destroy();

    // Milliseconds per frame that the frame step may spend on asynchronous operations (at least
    // one operation step runs in every frame). Default 30.
    static void SetOperationTimeBudget(std::int64_t milliseconds);
    static std::int64_t OperationTimeBudget();

    // Registers a new package. Raises PackageException for a name already registered, and an
    // argument error for a name that is not a plain file name.
    static std::shared_ptr<Package> CreatePackage(const std::string& packageName);
    // The registered package; raises PackageException when there is none of that name.
    static std::shared_ptr<Package> GetPackage(const std::string& packageName);
    // The registered package, or null.
    static std::shared_ptr<Package> TryGetPackage(const std::string& packageName);
    static bool ContainsPackage(const std::string& packageName);
    // Unloads everything the package loaded and forgets it.
    static void DestroyPackage(const std::string& packageName);
    static std::vector<std::string> PackageNames();

    // The package that the loads below use.
    static void SetDefaultPackage(const std::shared_ptr<Package>& package);
    // The default package, or null when none is set.
    static std::shared_ptr<Package> DefaultPackage();

    // Loads through the default package; raise PackageException when none is set.
    template <class T = Engine::Object>
    static AssetHandle LoadAssetSync(const std::string& location) {
        return RequireDefault()->LoadAssetSync<T>(location);
    }
    template <class T = Engine::Object>
    static AssetHandle LoadAssetAsync(const std::string& location, std::uint32_t priority = 0) {
        return RequireDefault()->LoadAssetAsync<T>(location, priority);
    }
    template <class T = Engine::Object>
    static AllAssetsHandle LoadAllAssetsAsync(const std::string& location, std::uint32_t priority = 0) {
        return RequireDefault()->LoadAllAssetsAsync<T>(location, priority);
    }
    static SceneHandle LoadSceneAsync(const std::string& location, Engine::SceneLoadMode mode = Engine::SceneLoadMode::Single,
                                      bool suspendLoad = false, std::uint32_t priority = 100) {
        return RequireDefault()->LoadSceneAsync(location, mode, suspendLoad, priority);
    }

    // A downloader of the files the default package lacks (Package::CreateDownloader); raises
    // PackageException when no default package is set.
    static PackageDownloader CreateDownloader(int maxConcurrent, int retries, double timeoutSeconds = 60);

    // The web-cache switch: from now on the web mode keeps the bundle files it fetches out of
    // every cache (each file is removed once its bundle is open, so a later load fetches it
    // again). Without it the web mode keeps them, for this run only, in a temporary folder.
    static void DisableWebCache();
    static bool IsWebCacheDisabled();

    // The folder under which each package keeps its cache, "<root>/<package name>" (host-server
    // mode). Empty, the default, means Engine::Application::PersistentFolder(). Applies to
    // initialisations started afterwards.
    static void SetCacheRoot(std::string folder);
    static std::string CacheRoot();

    // Trusts exactly the certificates in this PEM file for the content server (a local server's
    // own certificate) instead of the system's; empty restores the system's. Certificate checks
    // are always on. Applies to transfers started afterwards.
    static void SetCaFile(std::string path);
    static std::string CaFile();

    // The editor's build step that simulates a package build and gives its manifest path. There
    // is no editor in this engine: it always raises PackageException.
    static std::string EditorSimulateBuild(const std::string& buildPipelineName, const std::string& packageName);

    // Where the package manager's own log lines go.
    static PackageLogger& Logger();

private:
    static std::shared_ptr<Package> RequireDefault();
};

}  // namespace Packages
