#pragma once
// Private to the package manager: a package's state, its bundles, and the providers that load
// assets and scenes for the handles.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Content/Bundle.h"
#include "Engine/Content/Scenes.h"
#include "Packages/Internal/OperationState.h"
#include "Packages/Internal/PlayModes.h"
#include "Packages/Manifest.h"
#include "Packages/Package.h"
#include "Packages/Services.h"

namespace Packages::detail {

// One bundle of the active manifest and its load.
struct BundleRecord {
    enum class State { Unloaded, Fetching, Loading, Loaded, Failed };
    ManifestBundle info;
    int users = 0;  // providers that need it
    State state = State::Unloaded;
    std::unique_ptr<BundleFetch> fetch;  // while its file comes from the content server (web mode)
    std::filesystem::path dropFile;      // a fetched file no cache may keep: removed once the bundle is open
    Engine::Handle<Engine::Bundle> bundle;
    Engine::BundleLoadRequest request;
    std::shared_ptr<Runtime::Stream> managedStream;  // handed over by the decryption service
    std::string openedFrom;                          // the device file of the last open
    std::string error;
};

// A load shared by every handle that asked for the same thing.
class Provider : public OperationState {
public:
    Provider(std::weak_ptr<Package> package, std::string location) : package(std::move(package)), location(std::move(location)) {}
    ~Provider() override;

    std::weak_ptr<Package> package;
    std::string location;
    std::string key;
    int users = 0;  // handles that have not been released
    std::shared_ptr<BundleRecord> bundle;

    // Takes the bundle: one use of it until ReleaseBundle.
    void UseBundle(std::shared_ptr<BundleRecord> record);
    void ReleaseBundle();
    // Fails the load and lets go of its bundle, so a failed load holds nothing loaded.
    void FailLoad(std::string why);
    // Waits for the bundle (loading it when needed); true once it is loaded, false while waiting
    // (and after failing the provider with the bundle's error).
    bool BundleReady();

    // The objects this provider holds, for telling whether anything outside holds them too.
    virtual std::vector<const Engine::Object*> HeldObjects() const { return {}; }
    virtual std::vector<Engine::Handle<Engine::Object>> Objects() const { return {}; }
};

class AssetProvider final : public Provider {
public:
    AssetProvider(std::weak_ptr<Package> package, std::string location, AssetType type)
        : Provider(std::move(package), std::move(location)), type(std::move(type)) {}
    void Update() override;
    std::vector<const Engine::Object*> HeldObjects() const override;
    std::vector<Engine::Handle<Engine::Object>> Objects() const override;

    AssetType type;
    std::shared_ptr<Engine::Object> asset;

private:
    bool started_ = false;
    Engine::AssetLoadRequest read_;
};

class AllAssetsProvider final : public Provider {
public:
    AllAssetsProvider(std::weak_ptr<Package> package, std::string location, AssetType type)
        : Provider(std::move(package), std::move(location)), type(std::move(type)) {}
    void Update() override;
    std::vector<const Engine::Object*> HeldObjects() const override;
    std::vector<Engine::Handle<Engine::Object>> Objects() const override;

    AssetType type;
    std::vector<std::shared_ptr<Engine::Object>> assets;

private:
    bool started_ = false;
    std::vector<Engine::AssetLoadRequest> reads_;
};

class SceneProvider final : public Provider {
public:
    SceneProvider(std::weak_ptr<Package> package, std::string location, Engine::SceneLoadMode mode, bool suspend)
        : Provider(std::move(package), std::move(location)), mode(mode), suspend(suspend) {}
    void Update() override;

    Engine::SceneLoadMode mode;
    bool suspend;
    Engine::SceneLoadOperation scene;
    std::string sceneName;

private:
    bool started_ = false;
    Engine::AssetLoadRequest read_;
};

// One handle's use of a provider.
class HandleState {
public:
    explicit HandleState(std::shared_ptr<Provider> provider);
    ~HandleState();
    HandleState(const HandleState&) = delete;
    HandleState& operator=(const HandleState&) = delete;
    void Release();
    // The provider while the handle is not released.
    Provider* Live() const { return released_ ? nullptr : provider_.get(); }
    static constexpr const char* kEmptyText = "The handle was released or never held a load.";
    const std::shared_ptr<Provider>& GetProvider() const { return provider_; }
    const std::string& Location() const { return provider_->location; }
    // Links `waiter` to the end of this handle's use: its load done, or the handle released (or
    // gone); false when that has happened already.
    bool WakeWhenDone(Engine::DoneSignal::Waiter& waiter);
    // Wakes this handle's waiters without its use having ended: a value holding it was given another.
    void WakeWaiters() noexcept { done_.Raise(); }

private:
    // Waits on the load for this handle's waiters while it has any.
    class LoadWaiter final : public Engine::DoneSignal::Waiter {
    public:
        explicit LoadWaiter(Engine::DoneSignal& handleDone) : handleDone_(handleDone) {}
        void OnDone() noexcept override { handleDone_.Raise(); }

    private:
        Engine::DoneSignal& handleDone_;
    };

    std::shared_ptr<Provider> provider_;
    bool released_ = false;
    Engine::DoneSignal done_;
    LoadWaiter loadWaiter_{done_};
};

struct PackageState {
    explicit PackageState(std::string name) : name(std::move(name)) {}
    ~PackageState();

    std::string name;
    std::weak_ptr<Package> self;
    OperationStatus initStatus = OperationStatus::None;
    std::optional<PlayMode> mode;
    std::unique_ptr<PlayModeImpl> playMode;
    std::shared_ptr<DecryptionService> decryption;

    std::optional<PackageManifest> manifest;
    std::unordered_map<std::string, std::size_t> exact;
    std::unordered_map<std::string, std::optional<std::size_t>> withoutSuffix;  // none: more than one asset
    std::map<std::string, std::shared_ptr<BundleRecord>> bundles;
    std::map<std::string, std::shared_ptr<Provider>> providers;  // asset and all-assets loads by key
    std::vector<std::shared_ptr<SceneProvider>> scenes;
    // What a manifest update replaced: loads of bundles that changed, and those bundles. They
    // serve the handles that hold them until they are unloaded; new loads use the new bundles.
    std::vector<std::shared_ptr<Provider>> retiredProviders;
    std::vector<std::shared_ptr<BundleRecord>> retiredBundles;

    // Makes `m` the active manifest (the initialisation, later a manifest update).
    void ActivateManifest(PackageManifest m);
    // The asset a location names; null with `error` set when there is none.
    const ManifestAsset* Resolve(const std::string& location, std::string& error) const;
    std::shared_ptr<BundleRecord> Bundle(const std::string& bundleName);

    // Starts or advances the load of a bundle file. Returns why a synchronous load cannot have it
    // (a file that must be fetched first), leaving the record as it was; empty otherwise.
    std::string LoadBundle(BundleRecord& record, bool synchronous, std::uint32_t priority);
    void UnloadBundle(BundleRecord& record);
    void UnloadUnused();
    void UnloadAll();
    // A single-mode scene load replaced every scene loaded before it: this package's finished
    // scene loads other than `replacing` let go of their bundles and are forgotten.
    void ReleaseReplacedScenes(const SceneProvider* replacing);
};

// What the package manager's own code shows to reach a package's state (Package::State): made
// only where this header is seen, which is inside the package manager (and its tests).
struct InternalKey {
    explicit InternalKey() = default;
};

}  // namespace Packages::detail
