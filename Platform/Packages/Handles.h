#pragma once
// Handles of asset and scene loads. A handle is a user of what it loaded: an asset stays loaded
// while a handle to it is held and not released (or while something outside the package still
// holds the asset object); Package::UnloadUnusedAssets unloads the rest. Copies of a handle share
// one use, which ends with Release() on any copy or when the last copy goes.
// Handles follow the operation convention (PendingResult in Operation.h): IsDone, IsSucceeded,
// Error, Status, Progress, WaitForCompletion, Completed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Content/Asset.h"
#include "Engine/SceneObject.h"
#include "Packages/Operation.h"

namespace Packages {

// Common part of the handles; the convention itself is PendingResult's. IsValid is false once
// the handle is released; Error then says so.
class HandleBase : public PendingResult<detail::HandleState> {
public:
    // The location the load was asked for.
    std::string Location() const;
    // Ends this handle's use of what it loaded; the handle is invalid afterwards.
    void Release();

protected:
    HandleBase() = default;
    explicit HandleBase(std::shared_ptr<detail::HandleState> state) : PendingResult(std::move(state)) {}
};

// The load of one asset.
class [[nodiscard]] AssetHandle : public HandleBase {
public:
    AssetHandle() = default;
    explicit AssetHandle(std::shared_ptr<detail::HandleState> state) : HandleBase(std::move(state)) {}

    // The loaded asset; empty until the load succeeded and after a release.
    Engine::Handle<Engine::Object> AssetObject() const;
    // The loaded asset as a T; empty when it is none.
    template <class T>
    Engine::Handle<T> GetAsset() const {
        return AssetObject().template As<T>();
    }
    // Runs `callback` when the load is done (at once when it is done already).
    void Completed(std::function<void(const AssetHandle&)> callback) const;
};

// The load of every asset of a type in the bundle that holds a location.
class [[nodiscard]] AllAssetsHandle : public HandleBase {
public:
    AllAssetsHandle() = default;
    explicit AllAssetsHandle(std::shared_ptr<detail::HandleState> state) : HandleBase(std::move(state)) {}

    // The loaded assets, in the bundle's name order; empty until the load succeeded.
    std::vector<Engine::Handle<Engine::Object>> AllAssetObjects() const;
    template <class T>
    std::vector<Engine::Handle<T>> GetAll() const {
        std::vector<Engine::Handle<T>> out;
        for (const auto& o : AllAssetObjects())
            if (auto t = o.template As<T>()) out.push_back(t);
        return out;
    }
    void Completed(std::function<void(const AllAssetsHandle&)> callback) const;
};

// The load of a scene.
class [[nodiscard]] SceneHandle : public HandleBase {
public:
    SceneHandle() = default;
    explicit SceneHandle(std::shared_ptr<detail::HandleState> state) : HandleBase(std::move(state)) {}

    std::string SceneName() const;
    // The scene's top objects once it is loaded.
    std::vector<Engine::Handle<Engine::SceneObject>> RootObjects() const;
    // Lets a load that was started suspended activate its scene (in the next frame's scene step).
    void Activate() const;
    void Completed(std::function<void(const SceneHandle&)> callback) const;
};

}  // namespace Packages
