#pragma once
// The level manager: a thinner twin of MySceneManager that the game's code may create.
#include <functional>
#include <string>

#include "Engine/Content/Scenes.h"
#include "Engine/Routine.h"
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"
#include "Tasks/Task.h"

// A manager of the singleton system; nothing in the framework creates it. It must be
// shared-owned, as every manager that EkSingleton creates is.
class LevelManager : public EkFrameWork::Singleton::SingletonInstance<LevelManager>,
                     public EkFrameWork::Singleton::ISingleton {
public:
    // A callback without arguments; may be empty.
    using Callback = std::function<void()>;

    LevelManager() = default;

    // Loads the app's built-in scene `sceneName` exactly as MySceneManager::LoadScene does, on
    // the singleton host, with this manager's own latest callback.
    void LoadScene(const std::string& sceneName, Callback callBack);

    // Loads the scene at the whole location `sceneName` from the package manager's default
    // package (single mode, not suspended, priority 100) and ends once the handle is done,
    // whatever its status: no status test, no callback, no log. Without a default package the
    // package manager's error ends the task.
    Tasks::Task<> LoadSceneByBundle(std::string sceneName);

    // Nothing.
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    Engine::Routine LoadSceneAsync(std::string sceneName, Callback callBack);
    void OnSceneLoadComplete(const Engine::SceneLoadOperation& operation);

    Callback onSceneLoaded;
};
