/*
 * Switches scene objects off as they are parked and on again as they are taken, while PoolBase
 * keeps the entry list and the timing.
 */
#include "Framework/Pool/GameObjectPool.h"

#include "Runtime/Exceptions.h"

namespace EkFrameWork::Pool {

Engine::Handle<Engine::Object> GameObjectPool::Get(const std::string& name) {
    // The base call has already removed the entry, so an empty handle needs no clean-up here.
    Engine::Handle<Engine::Object> obj = PoolBase::Get(name);
    if (!obj) return {};
    if (auto sceneObject = obj.As<Engine::SceneObject>()) sceneObject->SetActive(true);
    return obj;
}

void GameObjectPool::Set(const std::string& name, const Engine::Handle<Engine::Object>& obj) {
    // Both checks come before the object is touched.
    RequireInit();
    auto sceneObject = obj.As<Engine::SceneObject>();
    if (!sceneObject) {
        throw Runtime::ArgumentException("The pool \"" + PoolName() + "\" holds live scene objects only; \"" + name +
                                         "\" was not parked.");
    }
    sceneObject->GetTransform()->SetParent(GetTransform(), false);
    sceneObject->SetActive(false);
    PoolBase::Set(name, obj);
}

void GameObjectPool::Release() {
    // The entry has left the list before its object is destroyed, so Get cannot hand that object
    // out afterwards.
    ReleaseDueEntries([](PoolObject& entry) { Engine::Destroy(entry.obj); });
}

}  // namespace EkFrameWork::Pool
