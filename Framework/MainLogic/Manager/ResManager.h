#pragma once
// The resource manager: asset locations of every kind, and the loads from the content packages.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Engine/Content/SpriteAssets.h"
#include "Engine/Object.h"
#include "Engine/Routine.h"
#include "Framework/MainLogic/Manager/AssetManager.h"
#include "Framework/MainLogic/Manager/LoadAssetResult.h"
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"
#include "Packages/PackageManager.h"
#include "Runtime/Exceptions.h"
#include "Tasks/Task.h"
#include "Tasks/Wait.h"

// A name argument of the location getters that may be none; none joins as empty text. Made from
// any text, from a C string that may be null, or from nullptr / std::nullopt. It refers to the
// caller's text, so it is only for passing an argument.
class NullableName {
public:
    NullableName(std::nullptr_t) {}
    NullableName(std::nullopt_t) {}
    NullableName(const char* text) {
        if (text != nullptr) text_ = text;
    }
    NullableName(std::string_view text) : text_(text) {}
    NullableName(const std::string& text) : text_(text) {}
    NullableName(const std::optional<std::string>& text) {
        if (text) text_ = *text;
    }

    bool IsNull() const { return !text_.has_value(); }
    // The text; empty for none.
    std::string_view Text() const { return text_.value_or(std::string_view()); }

private:
    std::optional<std::string_view> text_;
};

// A manager of the singleton system. Reached through SingletonInstance<ResManager>::Instance();
// it must be shared-owned, as every manager that EkSingleton creates is.
//
// Which package each load uses: the current package (`package`) for the callback loads,
// LoadAssetAsync<T>, LoadAllAssets<T>, LoadSpriteAsync and UnLoadAsset; the package manager's
// default package for LoadAssetSync<T> and LoadSpriteSync, whatever is current. Every single-asset
// load but LoadSpriteSync first asks AssetManager's pools, with the location as both the pool name
// and the entry name. A load that fails in the package gives no asset (sync), no callback
// (callback loads), the package's error text (async typed and sprite loads) or the failed handle
// (all-assets load); the manager logs nothing of its own. A current package that is not
// initialised (after InitPackage, or a failed SwitchPackage) fails its loads in the same way,
// with the package manager's text that it is not initialised.
class ResManager : public EkFrameWork::Singleton::SingletonInstance<ResManager>,
                   public EkFrameWork::Singleton::ISingleton {
public:
    // A callback without arguments; may be empty.
    using Callback = std::function<void()>;
    // A callback that takes the loaded or pooled asset; may be empty.
    using AssetCallback = std::function<void(const Engine::Handle<Engine::Object>&)>;

    ResManager() = default;

    // The current package; null until the update flow, InitPackage or SwitchPackage sets it.
    std::shared_ptr<Packages::Package> package;

    // Makes `package` current (null accepted); no test, no initialisation.
    void InitPackage(std::shared_ptr<Packages::Package> package);

    // Gets (or creates) the package manager's package `packageName` and makes it current at once.
    // Already initialised: calls `cb` and ends. Otherwise starts its initialisation in editor
    // simulation and logs "切换资源包"; `cb` runs only when that succeeded within the call. This
    // engine has no editor, so then the package manager's PackageException propagates, with the
    // new package current although it is not initialised (as it would be while initialising).
    void SwitchPackage(const std::string& packageName, Callback cb = nullptr);

    // Starts the asynchronous callback load (isAsync) or the synchronous one on the singleton host
    // (EkSingleton::StartCoroutine); the routine cannot be stopped on its own.
    void LoadAsset(const std::string& assetName, AssetCallback callBack, bool isAsync = true);

    // The asynchronous callback load, not started: started on any routine host, it raises
    // "默认资源包不存在" without a current package; hands a pooled object to `callBack` at once;
    // else loads `assetName` from the current package at priority 0 and, once the handle is done,
    // hands its asset to `callBack` when it succeeded. `isGameObject` has no effect.
    Engine::Routine LoadAssetAsync(const std::string& assetName, AssetCallback callBack, bool isGameObject = true);

    // Synchronous typed load: a pooled T, else the T at `assetPath` in the default package, else
    // none. `isGameObject` has no effect. Without a default package the package manager's
    // PackageException is raised: the load cannot be made at all.
    template <class T>
    Engine::Handle<T> LoadAssetSync(const std::string& assetPath, bool isGameObject) {
        static_assert(std::is_base_of_v<Engine::Object, T>, "LoadAssetSync<T> needs an engine object type T");
        (void)isGameObject;
        if (auto pooled = TakeFromPools<T>(assetPath)) return pooled;
        // The status is not read: a failed load simply has no asset.
        return Packages::PackageManager::LoadAssetSync<T>(assetPath).template GetAsset<T>();
    }

    // Asynchronous typed load, run inside the call up to its first wait. Ends with "资源包为空"
    // without a current package; at once with (isGameObject, true, object) for a pooled T; else
    // loads the asset at `assetPath` from the current package at priority 0 and ends with
    // (isGameObject, false, asset as T), or with the package's error text when that load fails.
    // An asset of another type than T counts as none: no type error.
    template <class T>
    Tasks::Task<LoadAssetResult<T>> LoadAssetAsync(const std::string& assetPath, bool isGameObject) {
        static_assert(std::is_base_of_v<Engine::Object, T>, "LoadAssetAsync<T> needs an engine object type T");
        return TypedLoad<T>(package, assetPath, isGameObject);
    }

    // Loads every T of the bundle that holds `path` from the current package at priority 0; ends
    // with the handle, failed or not (the caller reads its status). Ends with "资源包为空"
    // without a current package.
    template <class T>
    Tasks::Task<Packages::AllAssetsHandle> LoadAllAssets(const std::string& path) {
        static_assert(std::is_base_of_v<Engine::Object, T>, "LoadAllAssets<T> needs an engine object type T");
        return AllAssetsLoad<T>(package, path);
    }

    // Asks the current package to unload what is no longer in use. Without a current package it
    // raises "资源包为空": there is nothing it could unload.
    void UnLoadAsset();

    // The sprite `spriteName` of the atlas `altasName` of `worldName`, loaded as LoadAssetAsync<T>
    // loads (pools first, current package); none when the atlas has no such sprite. Its errors
    // are those of LoadAssetAsync<T>.
    Tasks::Task<Engine::Handle<Engine::Sprite>> LoadSpriteAsync(const std::string& altasName, const std::string& spriteName,
                                                                const std::string& worldName = "MainWorld");
    // The same sprite, with the atlas loaded synchronously from the default package (no pools);
    // none when the load fails or the atlas has no such sprite. Raises the package manager's
    // PackageException without a default package.
    Engine::Handle<Engine::Sprite> LoadSpriteSync(const std::string& altasName, const std::string& spriteName,
                                                  const std::string& worldName = "MainWorld");

    // Nothing: the manager holds nothing that needs setting up or tearing down.
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    void OnUpdate() override;
    void OnDestroy() override;

    // ---- Asset locations ----
    // Pure text operations: each joins "Assets/BundleRes/", the world, a kind folder and a file
    // name, then runs the composite-format pass with no arguments over the whole text ("{{" gives
    // "{", "}}" gives "}"). Any other brace, in any name, raises Runtime::FormatException.

    // "Assets/BundleRes/<world>/Levels/<scene>.scene"
    std::string GetScenePath(NullableName sceenName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/UI/<name>/<name>.tmpl" (the name is both folder and file)
    std::string GetUIPath(NullableName assetName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/UIRaw/Avatars/<name>.png"
    std::string GetAvatarPath(NullableName avatarName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Audio/BGM/<clip>" (no suffix)
    std::string GetMusicPath(NullableName clipName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Audio/Sound/<clip>" (no suffix)
    std::string GetSoundPath(NullableName clipName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Audio/Mixer/<name>.mixer"
    std::string GetAudioMixerPath(NullableName mixerName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/MapTxt/Map<index>.txt", the index in plain decimal. The world is
    // inserted as plain text first, then the pass reads the whole location like the others.
    std::string GetMapDataPath(int mapIndex, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Effects/<name>.tmpl"
    std::string GetEffectPath(NullableName effectName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Templates/<name>.tmpl"
    std::string GetPrefabPath(NullableName prefabName, NullableName worldName = "MainWorld") const;

private:
    // "Assets/BundleRes/<world>/Atlas/Sprites_<atlas>.sheet", exactly as joined: no format pass.
    static std::string AltasPath(NullableName altasName, NullableName worldName);

    // The synchronous callback load, not started; as LoadAssetAsync(name, callBack) but loading
    // synchronously. `isGameObject` has no effect.
    Engine::Routine LoadAssetSync(const std::string& assetName, AssetCallback callBack, bool isGameObject = true);
    // The callback routines' body. The routine reads the current package only when it is started.
    static Engine::Routine CallbackLoad(std::shared_ptr<ResManager> self, std::string assetName, AssetCallback callBack,
                                        bool synchronous);
    // The atlas load: LoadAssetAsync<SpriteSheet> of the atlas location, with isGameObject false.
    Tasks::Task<Engine::Handle<Engine::SpriteSheet>> LoadAltasAsync(const std::string& altasName,
                                                                    const std::string& worldName = "MainWorld");
    static Tasks::Task<Engine::Handle<Engine::SpriteSheet>> AtlasLoad(Tasks::Task<LoadAssetResult<Engine::SpriteSheet>> load);
    static Tasks::Task<Engine::Handle<Engine::Sprite>> SpriteLoad(Tasks::Task<Engine::Handle<Engine::SpriteSheet>> atlasLoad,
                                                                  std::string spriteName);

    // Takes the object pooled at `location` (pool and entry name alike). Without AssetManager,
    // its instance lookup logs its error and the load goes on as though the pools held nothing.
    static Engine::Handle<Engine::Object> TakeFromPools(const std::string& location);
    // Returns an object that a typed load took out of its pool but cannot use (another type), so
    // that a lookup never loses a pooled object.
    static void ReturnToPools(const std::string& location, const Engine::Handle<Engine::Object>& object);
    template <class T>
    static Engine::Handle<T> TakeFromPools(const std::string& location) {
        auto pooled = TakeFromPools(location);
        if (!pooled) return {};
        auto typed = pooled.template As<T>();
        if (!typed) ReturnToPools(location, pooled);
        return typed;
    }

    // The body of LoadAssetAsync<T>; it holds the package it started with, not the manager.
    template <class T>
    static Tasks::Task<LoadAssetResult<T>> TypedLoad(std::shared_ptr<Packages::Package> current, std::string assetPath,
                                                     bool isGameObject) {
        if (!current) throw Runtime::Exception("资源包为空");
        if (auto pooled = TakeFromPools<T>(assetPath)) co_return LoadAssetResult<T>(isGameObject, true, std::move(pooled));
        // The package is not asked whether the location is valid first: a missing location fails
        // the load itself, whose error text names the location and the package. The asset is
        // loaded whatever its type and only then taken as T, so that an asset of another type
        // counts as none instead of failing the load with a type error.
        Packages::AssetHandle handle = current->LoadAssetAsync<Engine::Object>(assetPath, 0);
        co_await Tasks::WaitSucceeded(handle);
        co_return LoadAssetResult<T>(isGameObject, false, handle.template GetAsset<T>());
    }

    template <class T>
    static Tasks::Task<Packages::AllAssetsHandle> AllAssetsLoad(std::shared_ptr<Packages::Package> current, std::string path) {
        if (!current) throw Runtime::Exception("资源包为空");
        Packages::AllAssetsHandle handle = current->LoadAllAssetsAsync<T>(path, 0);
        co_await Tasks::WaitDone(handle);
        co_return handle;
    }
};
