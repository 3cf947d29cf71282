#pragma once
// The result of ResManager::LoadAssetAsync<T>.
#include <type_traits>
#include <utility>

#include "Engine/Object.h"
#include "Runtime/Object.h"

// What a typed asynchronous load gave: the caller's flag handed back, where the object came from,
// and the object (an empty handle for none). Read-only once made.
template <class T>
class LoadAssetResult : public Runtime::Object {
    static_assert(std::is_base_of_v<Engine::Object, T>, "LoadAssetResult<T> needs an engine object type T");

public:
    LoadAssetResult(bool isGameObject, bool isFromPoolManager, Engine::Handle<T> t)
        : isGameObject_(isGameObject), isFromPoolManager_(isFromPoolManager), assetObj_(std::move(t)) {}

    // The flag that the caller passed to the load, unchanged.
    bool isGameObject() const { return isGameObject_; }
    // True when the object came from one of AssetManager's pools; false when it came from the
    // package or there is none.
    bool isFromPoolManager() const { return isFromPoolManager_; }
    // The object, or an empty handle.
    const Engine::Handle<T>& assetObj() const { return assetObj_; }

private:
    bool isGameObject_;
    bool isFromPoolManager_;
    Engine::Handle<T> assetObj_;
};
