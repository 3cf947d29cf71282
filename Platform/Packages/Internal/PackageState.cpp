/*
 * Loads assets and scenes out of bundles and counts who still uses them. A provider's Update asks
 * PackageState::LoadBundle to bring its bundle record forward, reads from the opened bundle and
 * then succeeds or fails. Handles count as users of their provider, and providers as users of a
 * BundleRecord that several loads can share. Releasing a handle only lowers a count; UnloadUnused
 * later drops idle providers first and then the bundles they freed. Records that a new manifest no
 * longer matches are set aside as retired until their users are gone.
 */
#include "Packages/Internal/PackageState.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "Engine/Content/AssetDecoding.h"
#include "Engine/Content/SceneAssets.h"
#include "Packages/Internal/PlayModes.h"
#include "Packages/PackageManager.h"

namespace Packages::detail {

namespace {

std::string ErrorText(const std::exception& e) {
    std::string what = e.what();
    const std::string type = Runtime::TypeOfObject(e).FullName();
    return what.empty() ? type : type + ": " + what;
}

// The location without its file suffix ("a/b/Theme.wav" -> "a/b/Theme"); none when it has none.
std::optional<std::string> WithoutSuffix(const std::string& location) {
    const auto slash = location.find_last_of('/');
    const auto dot = location.find_last_of('.');
    // Only a dot inside the last path part, and not at its start, begins a suffix: "a.b/Theme" and
    // "a/.hidden" have none. Without a slash, npos + 1 wraps to 0, so the last test also covers
    // ".hidden".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return std::nullopt;
    return location.substr(0, dot);
}

// Removes a fetched file that no cache keeps (its open stream still reads it).
void DropFetchedFile(BundleRecord& record) {
    if (record.dropFile.empty()) return;
    std::error_code ec;
    std::filesystem::remove(record.dropFile, ec);
    std::filesystem::remove(Net::VerifiedMarkPathOf(record.dropFile), ec);
    record.dropFile.clear();
}

void CloseStream(std::shared_ptr<Runtime::Stream>& stream) {
    if (!stream) return;
    try {
        stream->Close();
    } catch (const std::exception& e) {
        PackageManager::Logger().Warning(std::string("A bundle stream could not be closed: ") + e.what());
    }
    stream.reset();
}

}  // namespace

// ---- Provider ----

Provider::~Provider() { ReleaseBundle(); }

void Provider::UseBundle(std::shared_ptr<BundleRecord> record) {
    ReleaseBundle();
    bundle = std::move(record);
    if (bundle) ++bundle->users;
}

void Provider::ReleaseBundle() {
    if (!bundle) return;
    --bundle->users;
    // A failed load is forgotten once nobody waits on it, so a later load tries again.
    if (bundle->users == 0 && bundle->state == BundleRecord::State::Failed) {
        bundle->state = BundleRecord::State::Unloaded;
        bundle->error.clear();
    }
    bundle.reset();
}

// `why` is taken by value because BundleReady passes the record's own error, which ReleaseBundle
// clears when this was the last user of a failed bundle. The bundle is let go before Fail runs the
// completion callbacks, so a retry started in one can find the record Unloaded again.
void Provider::FailLoad(std::string why) {
    ReleaseBundle();
    Fail(std::move(why));
}

// True only once the bundle is open. False means either that the load goes on or that this
// provider has just failed and holds no bundle, so a caller must check before it touches `bundle`.
bool Provider::BundleReady() {
    auto owner = package.lock();
    if (!owner) {
        FailLoad("The package was destroyed while '" + location + "' was loaded.");
        return false;
    }
    if (std::string refusal = owner->State(InternalKey()).LoadBundle(*bundle, synchronous, priority); !refusal.empty()) {
        ReleaseBundle();
        Fail(std::move(refusal));
        return false;
    }
    switch (bundle->state) {
        case BundleRecord::State::Loaded: return true;
        case BundleRecord::State::Failed: FailLoad(bundle->error); return false;
        default: return false;
    }
}

// ---- AssetProvider ----

void AssetProvider::Update() {
    if (IsDone()) return;
    if (!BundleReady()) {
        // Opening the bundle fills the first half of the progress and the read the second: a
        // request at 0.4 shows 0.2, and a read at 0.5 shows 0.75.
        if (!IsDone() && bundle) progress = 0.5f * bundle->request.Progress();
        return;
    }
    // The read is begun once. When a started load is turned synchronous, that same read is
    // completed below instead of a second one being begun.
    if (!started_) {
        started_ = true;
        read_ = synchronous ? bundle->bundle->ReadAsset(location) : bundle->bundle->ReadAssetAsync(location, static_cast<int>(priority));
    }
    if (synchronous) read_.Complete();
    if (!read_.IsDone()) {
        progress = 0.5f + 0.5f * read_.Progress();
        return;
    }
    if (!read_.IsSucceeded()) {
        FailLoad(read_.Error());
        return;
    }
    auto object = read_.GetAsset().Shared();
    read_ = {};
    if (type.matches && !type.matches(*object)) {
        FailLoad("The asset at '" + location + "' is a " + object->GetType().FullName() + ", not a " + type.name + ".");
        return;
    }
    asset = std::move(object);
    Succeed();
}

// Lists what the provider itself holds. UnloadUnused sets this against the object's use count, so
// a hold missing here would look like one from outside and keep the asset loaded.
std::vector<const Engine::Object*> AssetProvider::HeldObjects() const {
    if (!asset) return {};
    return {asset.get()};
}

std::vector<Engine::Handle<Engine::Object>> AssetProvider::Objects() const {
    if (!asset) return {};
    return {Engine::Handle<Engine::Object>(asset)};
}

// ---- AllAssetsProvider ----

void AllAssetsProvider::Update() {
    if (IsDone()) return;
    if (!BundleReady()) return;
    auto& b = bundle->bundle;
    if (!started_) {
        started_ = true;
        // Entries are read whatever their type, as the type filter needs the loaded object. One
        // failed read therefore fails the whole load, even when that asset would have been
        // filtered out.
        for (const auto& entry : b->Entries()) {
            reads_.push_back(synchronous ? b->ReadAsset(entry.name) : b->ReadAssetAsync(entry.name, static_cast<int>(priority)));
        }
    }
    std::size_t done = 0;
    for (auto& r : reads_) {
        if (synchronous) r.Complete();
        if (r.IsDone()) ++done;
    }
    // A bundle with no entries counts as fully read, which avoids dividing by zero, and the load
    // succeeds with no assets. With 3 of 4 reads done the progress is 0.75.
    progress = reads_.empty() ? 1.0f : static_cast<float>(done) / static_cast<float>(reads_.size());
    if (done < reads_.size()) return;
    for (auto& r : reads_) {
        if (!r.IsSucceeded()) {
            std::string why = r.Error();
            reads_.clear();
            FailLoad(why);
            return;
        }
        auto object = r.GetAsset().Shared();
        if (!type.matches || type.matches(*object)) assets.push_back(std::move(object));
    }
    reads_.clear();
    Succeed();
}

std::vector<const Engine::Object*> AllAssetsProvider::HeldObjects() const {
    std::vector<const Engine::Object*> out;
    for (const auto& a : assets) out.push_back(a.get());
    return out;
}

std::vector<Engine::Handle<Engine::Object>> AllAssetsProvider::Objects() const {
    std::vector<Engine::Handle<Engine::Object>> out;
    for (const auto& a : assets) out.emplace_back(a);
    return out;
}

// ---- SceneProvider ----

void SceneProvider::Update() {
    if (IsDone()) return;
    if (!scene.IsValid()) {
        if (!BundleReady()) return;
        if (!started_) {
            started_ = true;
            read_ = bundle->bundle->ReadAssetAsync(location, static_cast<int>(priority));
        }
        if (synchronous) read_.Complete();
        if (!read_.IsDone()) {
            progress = 0.5f * read_.Progress();
            return;
        }
        if (!read_.IsSucceeded()) {
            FailLoad(read_.Error());
            return;
        }
        auto asset = read_.GetAsset().As<Engine::SceneAsset>();
        read_ = {};
        if (!asset) {
            FailLoad("The asset at '" + location + "' is not a scene.");
            return;
        }
        sceneName = asset->Name();
        scene = Engine::Scenes::LoadAsync(asset, mode, !suspend, static_cast<int>(priority));
    }
    if (synchronous) scene.Complete();
    if (!scene.IsDone()) {
        progress = 0.5f + 0.5f * scene.Progress();
        return;
    }
    if (!scene.IsSucceeded()) {
        FailLoad(scene.Error());
        return;
    }
    if (mode == Engine::SceneLoadMode::Single) {
        // The scenes this load replaced let go of their bundles.
        for (const auto& name : PackageManager::PackageNames()) {
            if (auto other = PackageManager::TryGetPackage(name)) other->State(InternalKey()).ReleaseReplacedScenes(this);
        }
    }
    // Comes last, so completion callbacks run after the replaced scenes have let go of their
    // bundles.
    Succeed();
}

// ---- HandleState ----

HandleState::HandleState(std::shared_ptr<Provider> provider) : provider_(std::move(provider)) { ++provider_->users; }

HandleState::~HandleState() { Release(); }

// The flag keeps the count right when several copies call Release and the destructor calls it
// again. The load is not cancelled: the provider runs on, and UnloadUnused can drop it once it is
// done.
void HandleState::Release() {
    if (released_) return;
    released_ = true;
    --provider_->users;
    loadWaiter_.StopWaiting();
    done_.Raise();
}

// Waiters are linked to the handle's own signal, not the provider's, so that Release can wake them
// while the load goes on for other handles. One link to the provider serves them all, so it is
// made only when there is none yet.
bool HandleState::WakeWhenDone(Engine::DoneSignal::Waiter& waiter) {
    if (released_ || provider_->IsDone()) return false;
    if (!loadWaiter_.IsWaiting() && !provider_->WakeWhenDone(loadWaiter_)) return false;
    waiter.WaitFor(done_);
    return true;
}

// ---- PackageState ----

PackageState::~PackageState() { UnloadAll(); }

void PackageState::ActivateManifest(PackageManifest m) {
    exact.clear();
    withoutSuffix.clear();
    for (std::size_t i = 0; i < m.assets.size(); ++i) {
        const auto& location = m.assets[i].location;
        exact[location] = i;
        if (auto bare = WithoutSuffix(location)) {
            // Assets that differ only in suffix leave an empty entry: "a/Theme.wav" and
            // "a/Theme.png" make "a/Theme" ambiguous, and Resolve then asks for the suffix.
            auto [it, added] = withoutSuffix.emplace(*bare, i);
            if (!added) it->second.reset();
        }
    }
    // Bundles of the old manifest stay with the loads that use them; new loads use the new records.
    std::map<std::string, std::shared_ptr<BundleRecord>> records;
    for (const auto& b : m.bundles) {
        auto old = bundles.find(b.name);
        // The same bundle name with the same file name is taken as the same file, so the old
        // record carries over with its open bundle, state and user count.
        if (old != bundles.end() && old->second->info.fileName == b.fileName) {
            records[b.name] = old->second;
        } else {
            auto record = std::make_shared<BundleRecord>();
            record->info = b;
            records[b.name] = record;
        }
    }
    std::set<const BundleRecord*> kept;
    for (const auto& [bundleName, record] : records) kept.insert(record.get());
    for (const auto& [bundleName, record] : bundles)
        if (!kept.contains(record.get())) retiredBundles.push_back(record);
    for (auto it = providers.begin(); it != providers.end();) {
        // A provider on a retired bundle leaves the map, so it no longer answers for its key, but
        // it is kept until UnloadUnused finds it idle. One that holds no bundle stays where it is.
        if (it->second->bundle && !kept.contains(it->second->bundle.get())) {
            retiredProviders.push_back(std::move(it->second));
            it = providers.erase(it);
        } else {
            ++it;
        }
    }
    bundles = std::move(records);
    manifest = std::move(m);
}

// The returned pointer leads into the active manifest, so it must not be kept across
// ActivateManifest. Null comes with the reason in `error`.
const ManifestAsset* PackageState::Resolve(const std::string& location, std::string& error) const {
    if (!manifest) {
        error = initStatus == OperationStatus::Succeed
                    ? "Package '" + name + "' has no manifest yet: update its manifest from the content server first."
                    : "Package '" + name + "' is not initialised.";
        return nullptr;
    }
    // The full location wins: where both "a/b" and "a/b.wav" exist, asking for "a/b" gives the
    // asset of exactly that name.
    if (auto it = exact.find(location); it != exact.end()) return &manifest->assets[it->second];
    if (auto it = withoutSuffix.find(location); it != withoutSuffix.end()) {
        if (it->second) return &manifest->assets[*it->second];
        error = "The location '" + location + "' names more than one asset of package '" + name + "': give its file suffix.";
        return nullptr;
    }
    error = "The location '" + location + "' is not in package '" + name + "'.";
    return nullptr;
}

std::shared_ptr<BundleRecord> PackageState::Bundle(const std::string& bundleName) {
    auto it = bundles.find(bundleName);
    return it == bundles.end() ? nullptr : it->second;
}

// Moves the record as far as it can go without waiting, and is called again on later steps:
// Unloaded, Fetching when the file must be downloaded, Loading, then Loaded or Failed. A
// synchronous call opens the file at once or completes a pending request. The returned text is
// non-empty only for a refusal, which leaves the record as it was for its other users; a failure
// is written into the record, where each provider using it finds it.
std::string PackageState::LoadBundle(BundleRecord& record, bool synchronous, std::uint32_t priority) {
    using State = BundleRecord::State;
    // The order matters: the bundle is dropped before the stream it may read from, and the fetched
    // file goes last.
    auto fail = [&](std::string why) {
        record.state = State::Failed;
        record.error = std::move(why);
        record.fetch.reset();
        record.request = {};
        record.bundle.Reset();
        CloseStream(record.managedStream);
        DropFetchedFile(record);
    };
    // The file opened but is not a sound bundle (its CRC, or its format): the mode drops a
    // cached copy, so that it is not trusted again on the next start.
    auto damaged = [&](std::string why) {
        // `fail` comes first, as it closes the stream before the mode discards the file beneath
        // it.
        fail(std::move(why));
        if (playMode && !record.openedFrom.empty()) {
            playMode->DiscardDamagedFile(record.info, record.openedFrom);
        }
    };
    const std::string& bundleName = record.info.name;
    const auto notFetched = [&] {
        return "Bundle '" + bundleName + "' of package '" + name +
               "' is not on this device yet: the web mode fetches it from the content server in asynchronous loads only.";
    };
    std::string path;
    if (record.state == State::Unloaded) {
        std::string why;
        path = playMode ? playMode->LocalBundlePath(record.info, why) : std::string();
        if (path.empty()) {
            if (!playMode || !playMode->FetchesBundles()) {
                fail("Bundle '" + bundleName + "' of package '" + name + "' is not on this device: " + why);
                return {};
            }
            if (synchronous) return notFetched();
            try {
                record.fetch = playMode->FetchBundle(record.info);
            } catch (const std::exception& e) {
                fail("Bundle '" + bundleName + "' of package '" + name + "' could not be fetched: " + ErrorText(e));
                return {};
            }
            record.error.clear();
            record.state = State::Fetching;
        }
    }
    if (record.state == State::Fetching) {
        if (synchronous) return notFetched();
        if (!record.fetch->downloader.IsDone()) return {};
        if (!record.fetch->downloader.IsSucceeded()) {
            fail("Bundle '" + bundleName + "' of package '" + name + "' could not be fetched from the content server: " +
                 record.fetch->downloader.Error());
            return {};
        }
        path = record.fetch->path.string();
        // A file that is not to be kept is noted here and removed once the bundle is open, has
        // failed or is unloaded.
        if (!record.fetch->keep) record.dropFile = record.fetch->path;
        record.fetch.reset();
        // Back to Unloaded with `path` set, so the opening step below runs in this same call.
        record.state = State::Unloaded;
    }
    if (record.state == State::Unloaded) {
        record.error.clear();
        // Kept in the record because an asynchronous open can fail in a later call, where `path`
        // is empty.
        record.openedFrom = path;
        if (record.info.encrypted) {
            if (!decryption) {
                // A missing service, a missing request or an exception does not show that the file
                // is bad, so these use `fail`; only an open that yields no bundle goes to
                // `damaged` and can cost the cached copy.
                fail("Bundle '" + bundleName + "' is encrypted, and package '" + name + "' was initialised without a decryption service.");
                return {};
            }
            const BundleFileRecord file{bundleName, path, record.info.bundleCrc};
            std::shared_ptr<Runtime::Stream> stream;
            try {
                if (synchronous) {
                    auto bundle = decryption->LoadAssetBundle(file, stream);
                    // The record takes the stream over before the null check, so that `damaged`
                    // can close it; otherwise it stays with the record until the bundle is
                    // unloaded.
                    record.managedStream = std::move(stream);
                    if (!bundle) {
                        const std::string& reason = Engine::Bundle::LastOpenError();
                        damaged("The decryption service gave no bundle for '" + bundleName + "' (" + path + ")" + (reason.empty() ? "." : ": " + reason));
                        return {};
                    }
                    record.bundle = bundle;
                    record.state = State::Loaded;
                } else {
                    auto request = decryption->LoadAssetBundleAsync(file, stream);
                    record.managedStream = std::move(stream);
                    if (!request.IsValid()) {
                        fail("The decryption service gave no load request for bundle '" + bundleName + "' (" + path + ").");
                        return {};
                    }
                    record.request = request;
                    record.state = State::Loading;
                }
            } catch (const std::exception& e) {
                // The service may have handed out its stream before raising; the record takes it
                // so that `fail` closes it.
                if (stream) record.managedStream = std::move(stream);
                fail("The decryption service failed to load bundle '" + bundleName + "' (" + path + "): " + ErrorText(e));
                return {};
            }
        } else if (synchronous) {
            auto bundle = Engine::Bundle::OpenFile(path, record.info.bundleCrc);
            if (!bundle) {
                damaged("Bundle '" + bundleName + "' of package '" + name + "' could not be loaded: " + Engine::Bundle::LastOpenError());
                return {};
            }
            record.bundle = bundle;
            record.state = State::Loaded;
        } else {
            record.request = Engine::Bundle::OpenFileAsync(path, record.info.bundleCrc, 0, static_cast<int>(priority));
            record.state = State::Loading;
        }
    }
    if (record.state == State::Loading) {
        // A synchronous load may meet a request that an earlier asynchronous one began; it
        // completes that request instead of opening the file twice.
        if (synchronous) record.request.Complete();
        if (!record.request.IsDone()) return {};
        auto bundle = record.request.GetBundle();
        std::string why = record.request.Error();
        record.request = {};
        if (!bundle) {
            damaged("Bundle '" + bundleName + "' of package '" + name + "' could not be loaded: " + why);
            return {};
        }
        record.bundle = bundle;
        record.state = State::Loaded;
    }
    if (record.state == State::Loaded && record.bundle) {
        record.bundle->SetName(bundleName);
        DropFetchedFile(record);
    }
    return {};
}

// Works from the top down: the request is finished, the bundles are closed, then the stream under
// them, then the fetched file is removed. The record itself stays usable and can be loaded again
// from Unloaded.
void PackageState::UnloadBundle(BundleRecord& record) {
    if (record.request.IsValid()) record.request.Complete();  // a half-open bundle still holds the stream
    if (auto b = record.request.GetBundle()) b->Close(true);
    record.request = {};
    if (record.bundle) record.bundle->Close(true);
    record.bundle.Reset();
    CloseStream(record.managedStream);
    record.fetch.reset();
    DropFetchedFile(record);
    record.state = BundleRecord::State::Unloaded;
    record.error.clear();
}

// Providers go before bundles, because dropping a provider is what brings a record's user count to
// zero within the same call.
void PackageState::UnloadUnused() {
    // What the package's own providers hold of each object; anything beyond that is held outside.
    std::unordered_map<const Engine::Object*, long> inside;
    for (const auto& [key, p] : providers)
        for (const auto* o : p->HeldObjects()) ++inside[o];
    for (const auto& p : retiredProviders)
        for (const auto* o : p->HeldObjects()) ++inside[o];
    auto heldOutside = [&](const Provider& p) {
        for (const auto& handle : p.Objects()) {
            // Two providers holding one asset and nobody else give a use count of 3 with this
            // handle: 3 - 1 = 2 against 2 inside, so it may go. One outside holder makes it 3
            // against 2 and keeps it.
            const auto& shared = handle.Shared();
            // The handle just made is one more holder.
            if (shared.use_count() - 1 > inside[shared.get()]) return true;
            if (auto asset = std::dynamic_pointer_cast<const Engine::Asset>(shared); asset && asset->PartsInUse()) return true;
        }
        return false;
    };
    for (auto it = providers.begin(); it != providers.end();) {
        Provider& p = *it->second;
        // An unfinished load is kept even without users; a call after its end can drop it.
        if (p.IsDone() && p.users <= 0 && !heldOutside(p)) {
            p.ReleaseBundle();
            it = providers.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(retiredProviders, [&](const std::shared_ptr<Provider>& p) {
        if (!p->IsDone() || p->users > 0 || heldOutside(*p)) return false;
        p->ReleaseBundle();
        return true;
    });
    for (auto& [bundleName, record] : bundles) {
        // This takes in records still fetching or opening. A current record stays in the map for
        // later loads, while a retired one is erased below.
        if (record->users == 0 && record->state != BundleRecord::State::Unloaded) UnloadBundle(*record);
    }
    std::erase_if(retiredBundles, [&](const std::shared_ptr<BundleRecord>& record) {
        if (record->users > 0) return false;
        UnloadBundle(*record);
        return true;
    });
}

// Fails the loads still in progress and leaves finished ones with the status they had. Providers
// and scenes give up their bundles before those are closed. The records in `bundles` stay, set
// back to Unloaded, so they can be loaded again.
void PackageState::UnloadAll() {
    for (auto& [key, p] : providers) {
        p->ReleaseBundle();
        if (!p->IsDone()) p->Fail("Package '" + name + "' was unloaded.");
    }
    providers.clear();
    for (auto& p : retiredProviders) {
        p->ReleaseBundle();
        if (!p->IsDone()) p->Fail("Package '" + name + "' was unloaded.");
    }
    retiredProviders.clear();
    for (auto& s : scenes) {
        s->ReleaseBundle();
        if (!s->IsDone()) s->Fail("Package '" + name + "' was unloaded.");
    }
    scenes.clear();
    for (auto& [bundleName, record] : bundles) UnloadBundle(*record);
    for (auto& record : retiredBundles) UnloadBundle(*record);
    retiredBundles.clear();
    if (playMode) playMode->DropFetchedFiles();
}

// Scenes that are still loading stay in the list with their bundles. For the others this only
// lowers the user counts; the bundles themselves are closed later by UnloadUnused or UnloadAll.
void PackageState::ReleaseReplacedScenes(const SceneProvider* replacing) {
    for (auto& s : scenes)
        if (s.get() != replacing && s->IsDone()) s->ReleaseBundle();
    std::erase_if(scenes, [replacing](const auto& s) { return s.get() != replacing && s->IsDone(); });
}

}  // namespace Packages::detail
