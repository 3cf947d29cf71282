/*
 * Maps pool names to pool behaviours and forwards Get and Set to the pool found. OnCreate must run
 * first, because creating a pool reads the root object made there. FindPool is the single test of
 * whether a pool exists, and Get, Set and CreatePool all go through it.
 */
#include "Framework/MainLogic/Manager/AssetManager.h"

using EkFrameWork::Pool::AssetPool;
using EkFrameWork::Pool::GameObjectPool;
using EkFrameWork::Pool::PoolBase;

namespace {
constexpr float kDefaultReleaseSeconds = 20;
}

void AssetManager::OnCreate(const Runtime::ObjectRef& createParam) {
    rootObj = Engine::SceneObject::Create("PoolManager");
    // An empty handle when the parameter is none, not a transform, or destroyed: the top level.
    rootObj->GetTransform()->SetParent(Engine::Cast<Engine::Transform>(createParam), true);
}

void AssetManager::OnUpdate() {}

void AssetManager::OnDestroy() {}

void AssetManager::CreateGameObjectPool(const std::string& poolName, float releaseTime) {
    CreatePool<GameObjectPool>(poolName, releaseTime);
}

void AssetManager::CreateAssetPool(const std::string& poolName, float releaseTime) {
    CreatePool<AssetPool>(poolName, releaseTime);
}

Engine::Handle<PoolBase> AssetManager::FindPool(const std::string& poolName) const {
    auto found = m_pools.find(poolName);
    // The entry of a destroyed pool stays in the map until CreatePool assigns a new pool under the
    // same name.
    if (found == m_pools.end() || !found->second) return {};
    return found->second;
}

Engine::Handle<Engine::Object> AssetManager::Get(const std::string& poolName, const std::string& assetName) {
    auto pool = FindPool(poolName);
    if (!pool) return {};
    return pool->Get(assetName);
}

void AssetManager::Set(const std::string& poolName, const std::string& assetName,
                       const Engine::Handle<Engine::Object>& obj, bool isGameObject) {
    if (!FindPool(poolName)) {
        if (isGameObject) CreateGameObjectPool(poolName, kDefaultReleaseSeconds);
        else CreateAssetPool(poolName, kDefaultReleaseSeconds);
    }
    // Looked up again because the create calls return nothing; if creation raises, this line is
    // not reached.
    FindPool(poolName)->Set(assetName, obj);
}
