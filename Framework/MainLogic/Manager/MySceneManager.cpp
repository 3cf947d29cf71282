#include "Framework/MainLogic/Manager/MySceneManager.h"

#include <memory>
#include <utility>

#include "Engine/Log.h"
#include "Framework/Singleton/EkSingleton.h"

using EkFrameWork::Singleton::EkSingleton;

bool MySceneManager::PassesActivationThreshold(float progress) { return static_cast<double>(progress) > 0.98; }

void MySceneManager::LoadScene(const std::string& sceneName, Callback callBack) {
    static_cast<void>(EkSingleton::StartCoroutine(LoadSceneAsync(sceneName, std::move(callBack))));
}

Engine::Routine MySceneManager::LoadSceneAsync(std::string sceneName, Callback callBack) {
    // The handler holds the manager, since the engine calls it whenever the load completes.
    auto self = std::static_pointer_cast<MySceneManager>(shared_from_this());
    onSceneLoaded = std::move(callBack);
    const Engine::SceneLoadOperation operation = Engine::Scenes::LoadAsync(sceneName, Engine::SceneLoadMode::Single);
    if (!operation) co_return;
    operation.SetAllowActivation(false);
    operation.Completed([self](const Engine::SceneLoadOperation& done) { self->OnSceneLoadComplete(done); });
    if (PassesActivationThreshold(operation.Progress())) operation.SetAllowActivation(true);
    co_yield nullptr;
    operation.SetAllowActivation(true);
}

void MySceneManager::OnSceneLoadComplete(const Engine::SceneLoadOperation& operation) {
    if (!operation.IsDone()) return;
    // A scene file that could not be read or built ends the load as failed: that is no success
    // to report, so neither the callback nor the success line runs.
    if (!operation.IsSucceeded()) {
        Engine::Log::Error(operation.Error());
        return;
    }
    // Run from a copy: the callback may start another load, which replaces the field.
    if (const Callback callBack = onSceneLoaded) callBack();
    Engine::Log::Info("场景加载成功");
}

void MySceneManager::OnCreate(const Runtime::ObjectRef& createParam) { (void)createParam; }
void MySceneManager::OnUpdate() {}
void MySceneManager::OnDestroy() { EkSingleton::StopAllCoroutine(); }
