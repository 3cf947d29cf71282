#pragma once
// A package: one manifest's assets, initialised in a play mode, loaded by location.
//
// A location resolves to an asset by its exact path ("Assets/BundleRes/MainWorld/Audio/BGM/Theme.wav")
// or by its path without the file suffix ("Assets/BundleRes/MainWorld/Audio/BGM/Theme"), when
// only one asset of the package has that path.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "Engine/Content/Scenes.h"
#include "Engine/Object.h"
#include "Packages/Handles.h"
#include "Packages/InitParameters.h"
#include "Packages/Operation.h"
#include "Packages/PackageDownloader.h"
#include "Packages/PlayMode.h"

namespace Packages {

// The type a load asks for: a name for keys and texts, and the test of an object.
struct AssetType {
    std::string name;
    std::function<bool(const Engine::Object&)> matches;

    template <class T>
    static AssetType Of() {
        static_assert(std::is_base_of_v<Engine::Object, T>, "assets are engine objects");
        if constexpr (std::is_same_v<T, Engine::Object>) {
            return {"Engine::Object", nullptr};
        } else {
            return {Runtime::TypeOf<T>().FullName(), [](const Engine::Object& o) { return dynamic_cast<const T*>(&o) != nullptr; }};
        }
    }
};

class PackageManager;

namespace detail {
struct PackageState;
struct InternalKey;
}

class Package : public std::enable_shared_from_this<Package> {
public:
    // Only PackageManager::CreatePackage can make one.
    class Key {
        friend class PackageManager;
        Key() = default;
    };

    Package(Key, std::string name);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& PackageName() const;

    // Starts initialising the package in the play mode of `parameters`. Raises PackageException
    // while an initialisation is running or after one succeeded; a failed one may be retried.
    InitializationOperation InitializeAsync(const InitParameters& parameters);
    // None before the first initialisation, then Processing, Succeed or Failed.
    OperationStatus InitializeStatus() const;
    // The mode of the latest initialisation.
    std::optional<PlayMode> Mode() const;
    // The version of the active manifest; empty before a successful initialisation.
    std::string GetPackageVersion() const;

    // Asks for the package's current version: the host-server and web modes read the version
    // file on the content server (through the remote-address service: the main address, then
    // the fallback); `appendTimeStamp` adds a time-stamp parameter so no cache on the way
    // answers with an old file; a request gets no data for `timeoutSeconds` fails. The offline
    // mode answers with the version it holds. Fails when the package is not initialised.
    VersionRequestOperation RequestVersionAsync(bool appendTimeStamp = true, double timeoutSeconds = 60);
    // Makes the manifest of `packageVersion` the active one. The host-server and web modes fetch
    // it and its hash file from the content server and check both (hash, format, package name
    // and version); the host-server mode then saves them in the cache and, with
    // `autoSaveVersion`, the version too, so the next initialisation starts from this manifest.
    // A manifest that fails any check leaves the active one, and the cache, as they were. The
    // offline mode succeeds only for the version it holds.
    ManifestUpdateOperation UpdateManifestAsync(const std::string& packageVersion, bool autoSaveVersion = true,
                                                double timeoutSeconds = 60);
    // A downloader of the files of the active manifest that the device lacks (PackageDownloader.h),
    // `maxConcurrent` at once, each retried up to `retries` times, an attempt failing after
    // `timeoutSeconds` without data. Nothing to download in the offline and web modes. Raises
    // what the remote-address service raises.
    PackageDownloader CreateDownloader(int maxConcurrent, int retries, double timeoutSeconds = 60);

    // Whether `location` names an asset of the package's manifest.
    bool CheckLocationValid(const std::string& location) const;

    // Loads the asset at `location` as a T now: the handle is done on return.
    template <class T = Engine::Object>
    AssetHandle LoadAssetSync(const std::string& location) {
        return LoadAsset(location, AssetType::Of<T>(), 0, true);
    }
    // Starts loading the asset at `location` as a T; higher priorities go first.
    template <class T = Engine::Object>
    AssetHandle LoadAssetAsync(const std::string& location, std::uint32_t priority = 0) {
        return LoadAsset(location, AssetType::Of<T>(), priority, false);
    }
    // Loads every asset that is a T in the bundle that holds `location`.
    template <class T = Engine::Object>
    AllAssetsHandle LoadAllAssetsSync(const std::string& location) {
        return LoadAllAssets(location, AssetType::Of<T>(), 0, true);
    }
    template <class T = Engine::Object>
    AllAssetsHandle LoadAllAssetsAsync(const std::string& location, std::uint32_t priority = 0) {
        return LoadAllAssets(location, AssetType::Of<T>(), priority, false);
    }
    // Starts loading the scene at `location`. A suspended load reads the scene but activates it
    // only after SceneHandle::Activate.
    SceneHandle LoadSceneAsync(const std::string& location, Engine::SceneLoadMode mode = Engine::SceneLoadMode::Single,
                               bool suspendLoad = false, std::uint32_t priority = 100);

    AssetHandle LoadAsset(const std::string& location, const AssetType& type, std::uint32_t priority, bool synchronous);
    AllAssetsHandle LoadAllAssets(const std::string& location, const AssetType& type, std::uint32_t priority, bool synchronous);

    // Unloads every asset that no handle uses and nothing outside holds, and every bundle left
    // without a loaded asset (closing the streams the decryption service handed over).
    void UnloadUnusedAssets();
    // The number of bundles loaded now (for tests and diagnostics).
    int LoadedBundleCount() const;

    // The package manager's own state of the package. The key is made only inside the package
    // manager, where its definition (Internal/PackageState.h) is seen.
    detail::PackageState& State(const detail::InternalKey&) { return *state_; }

private:
    std::unique_ptr<detail::PackageState> state_;
};

}  // namespace Packages
