/*
 * Builds asset locations under one root folder and loads assets from the current package, trying
 * AssetManager's pools first. SwitchPackage or InitPackage must set the package before a callback
 * load or UnLoadAsset, which throw without one. Callback loads run as routines on the singleton
 * host and all pass through CallbackLoad; sprite loads chain tasks from atlas to sprite.
 * LoadSpriteSync stands apart, since it asks the package manager directly and uses neither the
 * pools nor the current package.
 */
#include "Framework/MainLogic/Manager/ResManager.h"

#include <initializer_list>
#include <vector>

#include "Engine/Content/ContentNaming.h"
#include "Engine/Log.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Runtime/Format.h"

using Engine::ContentNaming;

namespace {

constexpr std::string_view kRoot = "Assets/BundleRes/";

// Adds up the sizes first so that the text is built in one allocation. The pieces are views, so
// what they point to must outlive the call.
std::string Join(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (auto piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (auto piece : pieces) out += piece;
    return out;
}

// The composite-format pass with no arguments: braces in any piece are format syntax.
std::string FormatPass(const std::string& text) { return Runtime::FormatTexts(text, {}); }

}  // namespace

void ResManager::OnCreate(const Runtime::ObjectRef& createParam) { (void)createParam; }
void ResManager::OnUpdate() {}
void ResManager::OnDestroy() {}

// ---- Asset locations ----

std::string ResManager::GetScenePath(NullableName sceenName, NullableName worldName) const {
    // For example, scene "Login" in world "MainWorld" gives
    // "Assets/BundleRes/MainWorld/Levels/Login" followed by the scene suffix.
    return FormatPass(Join({kRoot, worldName.Text(), "/Levels/", sceenName.Text(), ContentNaming::SceneSuffix}));
}

std::string ResManager::GetUIPath(NullableName assetName, NullableName worldName) const {
    // The asset name appears twice because each UI asset lies in a folder of its own name: "Bag"
    // gives ".../UI/Bag/Bag" plus the template suffix.
    return FormatPass(Join({kRoot, worldName.Text(), "/UI/", assetName.Text(), "/", assetName.Text(), ContentNaming::TemplateSuffix}));
}

std::string ResManager::GetAvatarPath(NullableName avatarName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/UIRaw/Avatars/", avatarName.Text(), ".png"}));
}

std::string ResManager::GetMusicPath(NullableName clipName, NullableName worldName) const {
    // No extension is appended here or in GetSoundPath, so the location ends with the clip name
    // exactly as the caller wrote it.
    return FormatPass(Join({kRoot, worldName.Text(), "/Audio/BGM/", clipName.Text()}));
}

std::string ResManager::GetSoundPath(NullableName clipName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Audio/Sound/", clipName.Text()}));
}

std::string ResManager::GetAudioMixerPath(NullableName mixerName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Audio/Mixer/", mixerName.Text(), ".mixer"}));
}

// Index 3 in world "MainWorld" gives "Assets/BundleRes/MainWorld/MapTxt/Map3.txt". The index is
// not padded or checked, so a negative one keeps its sign in the name.
std::string ResManager::GetMapDataPath(int mapIndex, NullableName worldName) const {
    // Filling inserts the world as plain text; the pass afterwards reads it as format syntax.
    return FormatPass(Runtime::Format("Assets/BundleRes/{0}/MapTxt/Map{1}.txt", worldName.Text(), mapIndex));
}

std::string ResManager::GetEffectPath(NullableName effectName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Effects/", effectName.Text(), ContentNaming::TemplateSuffix}));
}

std::string ResManager::GetPrefabPath(NullableName prefabName, NullableName worldName) const {
    // No slash is written around the template folder, so that constant has to bring its own
    // separators.
    return FormatPass(Join({kRoot, worldName.Text(), ContentNaming::TemplateFolder, prefabName.Text(), ContentNaming::TemplateSuffix}));
}

std::string ResManager::AltasPath(NullableName altasName, NullableName worldName) {
    // Unlike the other locations this one skips the format pass, so braces in a name stay as they
    // are. Atlas "Icons" gives ".../Atlas/Sprites_Icons" plus the sheet suffix.
    return Join({kRoot, worldName.Text(), "/Atlas/Sprites_", altasName.Text(), ContentNaming::SpriteSheetSuffix});
}

// ---- Packages and loads ----

void ResManager::InitPackage(std::shared_ptr<Packages::Package> package) { this->package = std::move(package); }

void ResManager::SwitchPackage(const std::string& packageName, Callback cb) {
    using Packages::PackageManager;
    // A package that is already known is reused, so switching back and forth does not create it
    // twice.
    auto target = PackageManager::TryGetPackage(packageName);
    if (!target) target = PackageManager::CreatePackage(packageName);
    // Current before anything below can fail, as it is while its initialisation runs.
    package = target;
    // A package initialised earlier is ready at once: the callback runs within this call, and
    // neither the manifest build nor the log line below is reached.
    if (target->InitializeStatus() == Packages::OperationStatus::Succeed) {
        if (cb) cb();
        return;
    }
    const std::string manifest = PackageManager::EditorSimulateBuild(PackageManager::BuiltinBuildPipeline, packageName);
    const Packages::InitializationOperation initialization =
        target->InitializeAsync(Packages::EditorSimulationParameters{manifest});
    // Only an initialisation that is over on return calls back; nothing waits for a later end.
    if (cb && initialization.IsSucceeded()) cb();
    Engine::Log::Info("切换资源包");
}

void ResManager::LoadAsset(const std::string& assetName, AssetCallback callBack, bool isAsync) {
    // Both variants give a routine that does its work on the singleton host, so the caller gets
    // the asset only through the callback, even for a synchronous load.
    Engine::Routine routine = isAsync ? LoadAssetAsync(assetName, std::move(callBack), false)
                                      : LoadAssetSync(assetName, std::move(callBack), false);
    static_cast<void>(EkFrameWork::Singleton::EkSingleton::StartCoroutine(std::move(routine)));
}

Engine::Routine ResManager::LoadAssetAsync(const std::string& assetName, AssetCallback callBack, bool isGameObject) {
    (void)isGameObject;
    // This function is no coroutine itself: it copies the name and a shared pointer to the manager
    // into the frame of CallbackLoad, so the routine does not depend on the caller's string and
    // keeps the manager alive.
    return CallbackLoad(std::static_pointer_cast<ResManager>(shared_from_this()), assetName, std::move(callBack), false);
}

Engine::Routine ResManager::LoadAssetSync(const std::string& assetName, AssetCallback callBack, bool isGameObject) {
    (void)isGameObject;
    return CallbackLoad(std::static_pointer_cast<ResManager>(shared_from_this()), assetName, std::move(callBack), true);
}

// Takes everything by value because the frame outlives the call that made it; a reference could
// dangle after the yield.
Engine::Routine ResManager::CallbackLoad(std::shared_ptr<ResManager> self, std::string assetName, AssetCallback callBack,
                                         bool synchronous) {
    // The package is held locally, so a SwitchPackage during the wait changes neither the source
    // nor the lifetime of this load.
    const std::shared_ptr<Packages::Package> current = self->package;
    if (!current) throw Runtime::Exception("默认资源包不存在");
    // A pooled object ends the routine without a yield or a package load. The package test comes
    // first, so even a pooled asset needs a current package.
    if (auto pooled = TakeFromPools(assetName)) {
        if (callBack) callBack(pooled);
        co_return;
    }
    Packages::AssetHandle handle = synchronous ? current->LoadAssetSync<Engine::Object>(assetName)
                                               : current->LoadAssetAsync<Engine::Object>(assetName, 0);
    // Waits on the handle in both variants, so the success test below sees a finished load.
    co_yield handle;
    // On a failed load the callback is not called at all, so a caller must not count on it to end
    // a waiting state.
    if (handle.IsSucceeded() && callBack) callBack(handle.AssetObject());
}

void ResManager::UnLoadAsset() {
    if (!package) throw Runtime::Exception("资源包为空");
    package->UnloadUnusedAssets();
}

Tasks::Task<Engine::Handle<Engine::SpriteSheet>> ResManager::LoadAltasAsync(const std::string& altasName,
                                                                            const std::string& worldName) {
    return AtlasLoad(LoadAssetAsync<Engine::SpriteSheet>(AltasPath(altasName, worldName), false));
}

Tasks::Task<Engine::Handle<Engine::SpriteSheet>> ResManager::AtlasLoad(Tasks::Task<LoadAssetResult<Engine::SpriteSheet>> load) {
    const LoadAssetResult<Engine::SpriteSheet> result = co_await std::move(load);
    // The pool and caller flags are dropped here; an empty object passes through as an empty
    // handle, not as an error.
    co_return result.assetObj();
}

Tasks::Task<Engine::Handle<Engine::Sprite>> ResManager::LoadSpriteAsync(const std::string& altasName, const std::string& spriteName,
                                                                        const std::string& worldName) {
    return SpriteLoad(LoadAltasAsync(altasName, worldName), spriteName);
}

Tasks::Task<Engine::Handle<Engine::Sprite>> ResManager::SpriteLoad(Tasks::Task<Engine::Handle<Engine::SpriteSheet>> atlasLoad,
                                                                   std::string spriteName) {
    const Engine::Handle<Engine::SpriteSheet> atlas = co_await std::move(atlasLoad);
    // A missing atlas gives an empty sprite handle, so the caller cannot tell it from a load that
    // gave no sprite.
    if (!atlas) co_return Engine::Handle<Engine::Sprite>();
    co_return atlas->FindSprite(spriteName);
}

Engine::Handle<Engine::Sprite> ResManager::LoadSpriteSync(const std::string& altasName, const std::string& spriteName,
                                                          const std::string& worldName) {
    const Packages::AssetHandle handle =
        Packages::PackageManager::LoadAssetSync<Engine::SpriteSheet>(AltasPath(altasName, worldName));
    const auto atlas = handle.GetAsset<Engine::SpriteSheet>();
    // Same rule as in SpriteLoad: no atlas means an empty handle, not an exception.
    if (!atlas) return {};
    return atlas->FindSprite(spriteName);
}

Engine::Handle<Engine::Object> ResManager::TakeFromPools(const std::string& location) {
    AssetManager* pools = EkFrameWork::Singleton::SingletonInstance<AssetManager>::Instance();
    if (pools == nullptr) return {};
    // The location serves as both keys, which ReturnToPools must match for a returned object to be
    // found again. Without an AssetManager the result is empty as well, and CallbackLoad goes on
    // to the package.
    return pools->Get(location, location);
}

void ResManager::ReturnToPools(const std::string& location, const Engine::Handle<Engine::Object>& object) {
    // The pool exists (the object just came out of it), so the kind flag is not read.
    if (AssetManager* pools = EkFrameWork::Singleton::SingletonInstance<AssetManager>::Instance())
        pools->Set(location, location, object, false);
}
