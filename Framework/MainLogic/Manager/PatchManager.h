#pragma once
// The manager of the content-update flow: the flow's shared state (play mode, package version,
// loading screen, the game's code module) and its start (Run) and retry request.
#include <memory>
#include <string>

#include "Engine/Object.h"
#include "Framework/Event/EventGroup.h"
#include "Framework/Event/IEventMessage.h"
#include "Framework/MainLogic/Patch/ProcessStateMachien.h"
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"
#include "Framework/Unit/LoadingWindow.h"
#include "Packages/PackageDownloader.h"
#include "Packages/PlayMode.h"
#include "Runtime/CodeModule.h"

namespace EkFrameWork::Manager {

// Created by the start-up behaviour after the other managers; its tick does nothing, the flow's
// nodes move the flow through their own routines and task. The nodes read and write the public
// fields through Instance().
class PatchManager : public Singleton::SingletonInstance<PatchManager>, public Singleton::ISingleton {
public:
    PatchManager() = default;

    // The mode given to Run; EditorSimulate (0) until then.
    Packages::PlayMode playMode = Packages::PlayMode::EditorSimulate;
    // The package version the version step fetched; empty until then.
    std::string packageVersion;
    // Nothing in the flow sets it; there for the game's code.
    Packages::PackageDownloader downLoader;
    // The loading screen the preparation step found.
    Engine::Handle<LoadingWindow> loadingWindow;
    // The game's code module, loaded from the package's bytes.
    Runtime::CodeModule hotUpdateAssembly;

    // Starts the flow: registers the retry listeners, adds the seven nodes to the flow's machine
    // and enters the first. A second call logs "更新正在进行中..." and changes only playMode.
    void Run(Packages::PlayMode mode);

    void OnCreate(const Runtime::ObjectRef& createParam) override;
    void OnUpdate() override;
    // Withdraws both listeners; the machine, its nodes and every field stay as they are.
    void OnDestroy() override;

private:
    void OnEventMessageHandler(const Event::EventMessagePtr& message);

    bool isRun = false;
    Event::EventGroup eventGroup;
    // Held weakly: StateMachineManager owns the machine, and a flow whose machine was removed ends.
    std::weak_ptr<ProcessStateMachien> processSM;
};

}  // namespace EkFrameWork::Manager
