/*
 * Turns calls on a package into operations and handles over one PackageState. InitializeAsync has
 * to succeed first: it picks the play mode, which then makes the version requests and manifest
 * updates and lists the files a downloader has to fetch. Loads resolve a location to a manifest
 * asset, take its bundle from the state and start a provider, or finish it within the call when
 * synchronous. Refused updates and loads come back as failed operations or handles, whereas
 * InitializeAsync throws when called at the wrong time.
 */
#include "Packages/Package.h"

#include "Packages/Internal/PackageState.h"
#include "Packages/Internal/PlayModes.h"
#include "Packages/PackageException.h"
#include "Packages/PackageManager.h"

namespace Packages {

using detail::OperationSystem;

Package::Package(Key, std::string name) : state_(std::make_unique<detail::PackageState>(std::move(name))) {}

Package::~Package() = default;

const std::string& Package::PackageName() const { return state_->name; }

InitializationOperation Package::InitializeAsync(const InitParameters& parameters) {
    if (!PackageManager::IsInitialized()) throw PackageException("The package manager is not initialised: call PackageManager::Initialize first.");
    auto& s = *state_;
    // Only a running or a finished initialisation is refused. After a failed one the call may be
    // repeated, and the steps below replace the mode, play mode and decryption of that attempt.
    if (s.initStatus == OperationStatus::Processing) throw PackageException("Package '" + s.name + "' is being initialised already.");
    if (s.initStatus == OperationStatus::Succeed) throw PackageException("Package '" + s.name + "' is initialised already.");
    s.self = weak_from_this();
    s.mode = ModeOf(parameters);
    s.playMode = detail::MakePlayMode(parameters, s.name);
    std::visit(
        [&](const auto& p) {
            // Parameter types without a decryption member clear the field, so a value from a
            // failed earlier attempt does not carry over.
            if constexpr (requires { p.decryption; }) s.decryption = p.decryption;
            else s.decryption.reset();
        },
        parameters);
    // Made before the status changes: if this throws, the package is not left in Processing, which
    // would bar every later attempt.
    auto operation = s.playMode->CreateInitialization(shared_from_this());
    s.initStatus = OperationStatus::Processing;
    // Registered first, so the package reports its new status to every later callback.
    std::weak_ptr<detail::OperationState> weak = operation;
    // `this` is used only after `alive` has yielded the package. The operation is held weakly
    // because its own state keeps this callback.
    operation->OnDone([this, weak, alive = weak_from_this()] {
        auto package = alive.lock();
        auto op = weak.lock();
        if (package && op) state_->initStatus = op->status;
    });
    OperationSystem::Start(operation);
    return InitializationOperation(operation);
}

OperationStatus Package::InitializeStatus() const { return state_->initStatus; }
std::optional<PlayMode> Package::Mode() const { return state_->mode; }
std::string Package::GetPackageVersion() const { return state_->manifest ? state_->manifest->packageVersion : std::string(); }

namespace {

// Why the package cannot take part in an update step; empty when it can.
std::string NotReady(const detail::PackageState& s) {
    if (s.initStatus != OperationStatus::Succeed || !s.playMode) return "Package '" + s.name + "' is not initialised.";
    return {};
}

}  // namespace

VersionRequestOperation Package::RequestVersionAsync(bool appendTimeStamp, double timeoutSeconds) {
    auto& s = *state_;
    if (auto why = NotReady(s); !why.empty()) {
        return VersionRequestOperation(detail::FailUpFront(std::make_shared<detail::SettledOperation<detail::VersionRequestState>>(), why));
    }
    auto operation = s.playMode->CreateVersionRequest(shared_from_this(), appendTimeStamp, timeoutSeconds);
    OperationSystem::Start(operation);
    return VersionRequestOperation(operation);
}

ManifestUpdateOperation Package::UpdateManifestAsync(const std::string& packageVersion, bool autoSaveVersion, double timeoutSeconds) {
    auto& s = *state_;
    if (auto why = NotReady(s); !why.empty()) {
        return ManifestUpdateOperation(detail::FailUpFront(std::make_shared<detail::SettledOperation<>>(), why));
    }
    auto operation = s.playMode->CreateManifestUpdate(shared_from_this(), packageVersion, autoSaveVersion, timeoutSeconds);
    OperationSystem::Start(operation);
    return ManifestUpdateOperation(operation);
}

PackageDownloader Package::CreateDownloader(int maxConcurrent, int retries, double timeoutSeconds) {
    auto& s = *state_;
    std::string why = NotReady(s);
    std::vector<Net::DownloadFile> files;
    // An initialised package without a manifest gives an empty list and no reason for failure.
    if (why.empty() && s.manifest) files = s.playMode->MissingFiles(*s.manifest);
    return PackageDownloader(detail::MakeDownloaderState(std::move(files), Net::DownloaderSettings{maxConcurrent, retries, timeoutSeconds}, why));
}

bool Package::CheckLocationValid(const std::string& location) const {
    std::string ignored;
    return state_->Resolve(location, ignored) != nullptr;
}

namespace {

// A handle on a load refused before it started.
std::shared_ptr<detail::HandleState> Refused(const std::shared_ptr<Package>& package, const std::string& location, std::string why) {
    // LoadAllAssets refuses through this provider type too; Engine::Object merely fills the place
    // of the type asked for.
    return std::make_shared<detail::HandleState>(
        detail::FailUpFront(std::make_shared<detail::AssetProvider>(package, location, AssetType::Of<Engine::Object>()), std::move(why)));
}

}  // namespace

namespace {

// The provider of one load, shared by every handle that asks for the same thing; a failed one is
// replaced by a fresh attempt, and a later ask may only raise its priority.
template <class ProviderT>
std::shared_ptr<detail::HandleState> SharedLoad(Package& package, detail::PackageState& s, const ManifestAsset& asset,
                                                const std::string& key, const AssetType& type, std::uint32_t priority,
                                                bool synchronous) {
    // A new key creates an empty slot here; the cast then gives null, which counts as nothing to
    // share.
    auto& slot = s.providers[key];
    auto provider = std::dynamic_pointer_cast<ProviderT>(slot);
    if (!provider || provider->status == OperationStatus::Failed) {
        provider = std::make_shared<ProviderT>(package.weak_from_this(), asset.location, type);
        provider->key = key;
        provider->priority = priority;
        provider->UseBundle(s.Bundle(asset.bundle));
        slot = provider;
        provider->status = OperationStatus::Processing;
        // A load finished within the call never joins the frame's operations.
        if (synchronous) provider->CompleteNow();
        else OperationSystem::Start(provider);
    } else if (priority > provider->priority) {
        // For a load at priority 5, an ask with 9 raises it to 9 and an ask with 3 leaves it at 5.
        provider->priority = priority;
    }
    auto handle = std::make_shared<detail::HandleState>(provider);
    // Needed when the provider comes from an earlier asynchronous ask and is still loading: a
    // synchronous caller must not get its handle before the load is finished.
    if (synchronous) provider->CompleteNow();
    return handle;
}

}  // namespace

AssetHandle Package::LoadAsset(const std::string& location, const AssetType& type, std::uint32_t priority, bool synchronous) {
    auto& s = *state_;
    std::string why;
    const ManifestAsset* asset = s.Resolve(location, why);
    if (!asset) return AssetHandle(Refused(shared_from_this(), location, why));
    // The type is part of the key, so one location asked for as two types gets two providers. The
    // "asset|" and "all|" prefixes keep the two provider kinds in separate slots; in a shared
    // slot, SharedLoad's cast would fail and the other kind's provider would be replaced.
    return AssetHandle(SharedLoad<detail::AssetProvider>(*this, s, *asset, "asset|" + asset->location + "|" + type.name, type,
                                                         priority, synchronous));
}

AllAssetsHandle Package::LoadAllAssets(const std::string& location, const AssetType& type, std::uint32_t priority, bool synchronous) {
    auto& s = *state_;
    std::string why;
    const ManifestAsset* asset = s.Resolve(location, why);
    if (!asset) return AllAssetsHandle(Refused(shared_from_this(), location, why));
    // Keyed by bundle, not location: two locations in bundle "ui" both give "all|ui|" plus the
    // type name and share one load.
    return AllAssetsHandle(SharedLoad<detail::AllAssetsProvider>(*this, s, *asset, "all|" + asset->bundle + "|" + type.name, type,
                                                                 priority, synchronous));
}

SceneHandle Package::LoadSceneAsync(const std::string& location, Engine::SceneLoadMode mode, bool suspendLoad, std::uint32_t priority) {
    auto& s = *state_;
    std::string why;
    const ManifestAsset* asset = s.Resolve(location, why);
    if (asset && asset->kind != Engine::AssetKind::Scene) {
        why = "The asset at '" + location + "' is not a scene.";
        asset = nullptr;
    }
    // Scene loads are not shared: each call makes its own provider. A refused load gets one too,
    // to carry the reason, with the caller's text as its location when no scene asset was found.
    auto provider = std::make_shared<detail::SceneProvider>(weak_from_this(), asset ? asset->location : location, mode, suspendLoad);
    provider->priority = priority;
    if (!asset) return SceneHandle(std::make_shared<detail::HandleState>(detail::FailUpFront(std::move(provider), why)));
    provider->UseBundle(s.Bundle(asset->bundle));
    s.scenes.push_back(provider);
    OperationSystem::Start(provider);
    return SceneHandle(std::make_shared<detail::HandleState>(provider));
}

void Package::UnloadUnusedAssets() { state_->UnloadUnused(); }

// Counts the records in the Loaded state only, so the result can be smaller than the number of
// bundles the state keeps records for.
int Package::LoadedBundleCount() const {
    int n = 0;
    for (const auto& [name, record] : state_->bundles)
        if (record->state == detail::BundleRecord::State::Loaded) ++n;
    return n;
}

}  // namespace Packages
