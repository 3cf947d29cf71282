#include "Framework/MainLogic/Manager/MySceneManager.h"

#include <memory>
#include <utility>

#include "Engine/Log.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Packages/PackageManager.h"
#include "Runtime/Exceptions.h"
#include "Tasks/Wait.h"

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

namespace {

// The location of a package scene, through the resource manager.
std::string ScenePath(const std::string& sceneName, const std::string& worldName) {
    ResManager* res = EkFrameWork::Singleton::SingletonInstance<ResManager>::Instance();
    if (res == nullptr) throw Runtime::InvalidOperationException("ResManager was not created: a package scene has no location.");
    return res->GetScenePath(sceneName, worldName);
}

// Awaits the scene handle (inside the call when it is done already) and runs the callback on success.
Tasks::Task<> AwaitScene(Packages::SceneHandle handle, MySceneManager::Callback callBack) {
    co_await Tasks::WaitDone(handle);
    if (handle.Status() == Packages::OperationStatus::Succeed && callBack) callBack();
}

}  // namespace

Tasks::Task<> MySceneManager::LoadSceneAsync2(std::string sceneName, std::string worldName, Callback callBack) {
    const std::string location = ScenePath(sceneName, worldName);
    Packages::SceneHandle handle =
        Packages::PackageManager::LoadSceneAsync(location, Engine::SceneLoadMode::Single, false, 100);
    co_await AwaitScene(std::move(handle), std::move(callBack));
}

Tasks::Task<> MySceneManager::LoadSceneByPackage(std::string sceneName, std::string packageName, std::string worldName,
                                                 Callback callBack) {
    const auto source = Packages::PackageManager::TryGetPackage(packageName);
    if (!source) co_return;
    const std::string location = ScenePath(sceneName, worldName);
    Packages::SceneHandle handle = source->LoadSceneAsync(location, Engine::SceneLoadMode::Single, false, 0);
    co_await AwaitScene(std::move(handle), std::move(callBack));
}

void MySceneManager::OnCreate(const Runtime::ObjectRef& createParam) { (void)createParam; }
void MySceneManager::OnUpdate() {}
void MySceneManager::OnDestroy() { EkSingleton::StopAllCoroutine(); }
