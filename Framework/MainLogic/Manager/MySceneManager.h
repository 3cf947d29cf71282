#pragma once
// The scene manager of the game's code: built-in scenes through the engine's own scene load, and
// package scenes through the asset-package manager.
#include <functional>
#include <string>

#include "Engine/Content/Scenes.h"
#include "Engine/Routine.h"
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"
#include "Tasks/Task.h"

// A manager of the singleton system (start-up creates it). It must be shared-owned, as every
// manager that EkSingleton creates is: its loads keep it alive while they run.
class MySceneManager : public EkFrameWork::Singleton::SingletonInstance<MySceneManager>,
                       public EkFrameWork::Singleton::ISingleton {
public:
    // A callback without arguments; may be empty.
    using Callback = std::function<void()>;

    MySceneManager() = default;

    // Loads the app's built-in scene `sceneName` in single mode through the engine, on the
    // singleton host (EkSingleton::StartCoroutine). Activation is held until the next frame (or
    // allowed at once when the load is past 0.98 already). When the load completes, the callback
    // of the latest LoadScene runs and "场景加载成功" is logged. A name the engine has no scene
    // for loads nothing. The routine cannot be stopped on its own; only
    // EkSingleton::StopAllCoroutine stops it.
    void LoadScene(const std::string& sceneName, Callback callBack);

    // Loads ResManager::GetScenePath(sceneName, worldName) from the package manager's default
    // package (single mode, not suspended, priority 100); once the handle is done, runs
    // `callBack` when the status is Succeed. Needs ResManager (else its instance lookup logs and
    // the task ends with an error before anything loads) and a default package (else the package
    // manager's error ends the task). Errors of the load or the callback end the task.
    Tasks::Task<> LoadSceneAsync2(std::string sceneName, std::string worldName, Callback callBack);

    // The same load from the package manager's package `packageName` at priority 0. A name the
    // package manager does not hold ends the task at once: no load, no log, no callback, and
    // ResManager is not consulted.
    Tasks::Task<> LoadSceneByPackage(std::string sceneName, std::string packageName, std::string worldName, Callback callBack);

    // Nothing.
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    // Nothing.
    void OnUpdate() override;
    // Stops every routine of the singleton host (EkSingleton::StopAllCoroutine), whoever started it.
    void OnDestroy() override;

    // The activation test of an engine load's first step: the progress, widened to double
    // precision, strictly above the double 0.98 (so the float nearest 0.98 passes; NaN does not).
    static bool PassesActivationThreshold(float progress);

private:
    // The engine-load routine, not started.
    Engine::Routine LoadSceneAsync(std::string sceneName, Callback callBack);
    // Completion handler of the engine's scene-load operation.
    void OnSceneLoadComplete(const Engine::SceneLoadOperation& operation);

    // The callback of the latest engine load; replaced by every LoadScene, never cleared.
    Callback onSceneLoaded;
};
