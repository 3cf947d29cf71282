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
    // The handler holds the manager, since the engine calls it whenever the load completes.
    auto self = std::static_pointer_cast<LevelManager>(shared_from_this());
    onSceneLoaded = std::move(callBack);
    // Made into a local first: g++ 12 mishandles temporaries that live across a co_yield.
    Engine::Routine steps =
        MySceneManager::EngineLoadSteps(std::move(sceneName), [self](const Engine::SceneLoadOperation& done) { self->OnSceneLoadComplete(done); });
    co_yield std::move(steps);
}

void LevelManager::OnSceneLoadComplete(const Engine::SceneLoadOperation& operation) {
    MySceneManager::ReportEngineLoad(operation, onSceneLoaded);
}

Tasks::Task<> LevelManager::LoadSceneByBundle(std::string sceneName) {
    const Packages::SceneHandle handle =
        Packages::PackageManager::LoadSceneAsync(sceneName, Engine::SceneLoadMode::Single, false, 100);
    co_await Tasks::WaitDone(handle);
}

void LevelManager::OnCreate(const Runtime::ObjectRef& createParam) { (void)createParam; }
void LevelManager::OnUpdate() {}
void LevelManager::OnDestroy() {}
