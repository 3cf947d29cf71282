#pragma once
// The pool registry: named object pools, each a behaviour on its own scene object under one root
// object "PoolManager".
#include <string>
#include <type_traits>
#include <unordered_map>

#include "Engine/Object.h"
#include "Engine/SceneObject.h"
#include "Framework/Pool/AssetPool.h"
#include "Framework/Pool/GameObjectPool.h"
#include "Framework/Pool/PoolBase.h"
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"

// A manager of the singleton system. A pool whose scene object has been destroyed counts as
// missing (the engine's own test): Get finds nothing in it, and CreatePool or Set make a new one.
class AssetManager : public EkFrameWork::Singleton::SingletonInstance<AssetManager>,
                     public EkFrameWork::Singleton::ISingleton {
public:
    AssetManager() = default;

    // Makes the root object "PoolManager": under `createParam` when that is a transform (keeping
    // the root's world placement), else at the top level of the scene.
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    // Nothing: the pools run their own timers.
    void OnUpdate() override;
    // Nothing: the root object and the pools stay until their parent goes.
    void OnDestroy() override;

    // Creates a pool of type T named `poolName` with the release period `releaseTime` (seconds),
    // on a new scene object of that name under "PoolManager", unless that name has a pool.
    // Raises the engine's missing-object error, and creates nothing, when "PoolManager" is gone.
    template <class T>
    void CreatePool(const std::string& poolName, float releaseTime) {
        static_assert(std::is_base_of_v<EkFrameWork::Pool::PoolBase, T>, "a pool type derives from PoolBase");
        if (FindPool(poolName)) return;
        const auto root = rootObj->GetTransform();
        auto poolObject = Engine::SceneObject::Create(poolName);
        poolObject->GetTransform()->SetParent(root, true);
        auto pool = poolObject->AddBehaviour<T>();
        pool->Init(releaseTime);
        m_pools[poolName] = pool;
    }
    void CreateGameObjectPool(const std::string& poolName, float releaseTime);
    void CreateAssetPool(const std::string& poolName, float releaseTime);

    // Takes the object parked under `assetName` out of the pool `poolName`; empty when there is
    // no such pool or entry.
    Engine::Handle<Engine::Object> Get(const std::string& poolName, const std::string& assetName);
    // Parks `obj` under `assetName` in the pool `poolName`, creating that pool first when it is
    // missing: a GameObjectPool when `isGameObject`, else an AssetPool, with a period of 20 seconds.
    // An existing pool is used whatever its kind.
    void Set(const std::string& poolName, const std::string& assetName, const Engine::Handle<Engine::Object>& obj,
             bool isGameObject);

private:
    Engine::Handle<EkFrameWork::Pool::PoolBase> FindPool(const std::string& poolName) const;

    Engine::Handle<Engine::SceneObject> rootObj;
    std::unordered_map<std::string, Engine::Handle<EkFrameWork::Pool::PoolBase>> m_pools;
};
