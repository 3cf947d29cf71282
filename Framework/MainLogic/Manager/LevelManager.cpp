/*
 * Loads scenes in single mode by two separate routes. LoadScene runs a routine on the singleton
 * host that starts an engine load, holds its activation for one step and leaves the ending to
 * OnSceneLoadComplete; LoadSceneByBundle awaits a package scene handle and uses none of that
 * state. The two halves of the engine route share onSceneLoaded, so a load that completes after a
 * newer one began runs the newer callback.
 */
#include "Framework/MainLogic/Manager/LevelManager.h"

#include <memory>
#include <utility>

#include "Engine/Log.h"
#include "Framework/MainLogic/Manager/MySceneManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Packages/PackageManager.h"
#include "Tasks/Wait.h"

using EkFrameWork::Singleton::EkSingleton;

// Starts the routine: a public load that silently loaded nothing would report a failure as done.
void LevelManager::LoadScene(const std::string& sceneName, Callback callBack) {
    static_cast<void>(EkSingleton::StartCoroutine(LoadSceneAsync(sceneName, std::move(callBack))));
}

Engine::Routine LevelManager::LoadSceneAsync(std::string sceneName, Callback callBack) {
    auto self = std::static_pointer_cast<LevelManager>(shared_from_this());
    onSceneLoaded = std::move(callBack);
    const Engine::SceneLoadOperation operation = Engine::Scenes::LoadAsync(sceneName, Engine::SceneLoadMode::Single);
    if (!operation) co_return;
    operation.SetAllowActivation(false);
    // The captured pointer keeps the manager alive for as long as the operation holds this
    // handler.
    operation.Completed([self](const Engine::SceneLoadOperation& done) { self->OnSceneLoadComplete(done); });
    if (MySceneManager::PassesActivationThreshold(operation.Progress())) operation.SetAllowActivation(true);
    co_yield nullptr;
    // Released whatever the progress is by now; otherwise a load held above would never activate
    // its scene.
    operation.SetAllowActivation(true);
}

void LevelManager::OnSceneLoadComplete(const Engine::SceneLoadOperation& operation) {
    if (!operation.IsDone()) return;
    if (!operation.IsSucceeded()) {
        Engine::Log::Error(operation.Error());
        return;
    }
    // Called through a copy, since the callback may itself call LoadScene, which replaces the
    // field.
    if (const Callback callBack = onSceneLoaded) callBack();
    Engine::Log::Info("场景加载成功");
}

Tasks::Task<> LevelManager::LoadSceneByBundle(std::string sceneName) {
    const Packages::SceneHandle handle =
        Packages::PackageManager::LoadSceneAsync(sceneName, Engine::SceneLoadMode::Single, false, 100);
    co_await Tasks::WaitDone(handle);
}

void LevelManager::OnCreate(const Runtime::ObjectRef& createParam) { (void)createParam; }
void LevelManager::OnUpdate() {}
void LevelManager::OnDestroy() {}
