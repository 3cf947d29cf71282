/*
 * Starts the content-update flow once and passes retry requests on to it. Run installs the error
 * handler, subscribes to the user events, fills the state machine with its nodes and enters the
 * first; after that this class acts only when an event reaches OnEventMessageHandler.
 * StateMachineManager must exist and hold a ProcessStateMachien before Run is called.
 */
#include "Framework/MainLogic/Manager/PatchManager.h"

#include "Engine/Log.h"
#include "Framework/Log/EkLog.h"
#include "Framework/MainLogic/Patch/InitializeNode.h"
#include "Framework/MainLogic/Patch/LoadHotUpdateDllNode.h"
#include "Framework/MainLogic/Patch/PatchPrepareNode.h"
#include "Framework/MainLogic/Patch/UpdateNodes.h"
#include "Framework/MainLogic/Patch/UserEventDefine.h"
#include "Framework/StateMachine/StateMachineManager.h"
#include "Runtime/Exceptions.h"
#include "Tasks/Scheduler.h"

namespace EkFrameWork::Manager {

using Log::EkLog;

void PatchManager::OnCreate(const Runtime::ObjectRef& /*createParam*/) {}

void PatchManager::OnUpdate() {}

void PatchManager::OnDestroy() { eventGroup.RemoveAllListeners(); }

void PatchManager::Run(Packages::PlayMode mode) {
    EkLog::Log("开始热更");
    playMode = mode;
    if (isRun) {
        Engine::Log::Info("更新正在进行中...");
        return;
    }
    isRun = true;

    // The initialise step starts its task without awaiting it: whatever ends such a task with an
    // error must reach the error log, or an operator never learns why the flow stands still.
    Tasks::SetUnobservedErrorHandler([](std::exception_ptr error) {
        // An exception_ptr shows its content only when rethrown. The second catch takes thrown
        // types outside std::exception, so that those are logged as well.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("An unawaited task failed: ") + e.what());
        } catch (...) {
            Engine::Log::Error("An unawaited task failed with an exception that is not a std::exception");
        }
    });

    // The manager is shared-owned by the singleton system, so the listener may hold it.
    const Event::EventListener listener(this, &PatchManager::OnEventMessageHandler);
    eventGroup.AddListener<UserEventDefine::UserTryInitializeAgain>(listener);
    eventGroup.AddListener<UserEventDefine::UserDownLoadWebFilesBegin>(listener);

    EkLog::Log("启动状态机");
    auto* machines = StateMachine::StateMachineManager::Instance();
    auto machine = machines != nullptr ? machines->GetStateMachine<ProcessStateMachien>() : nullptr;
    if (!machine) {
        throw Runtime::InvalidOperationException("the update flow needs StateMachineManager holding a ProcessStateMachien");
    }
    // Stored before the first node is entered, so that a retry request raised while that node runs
    // already finds the machine.
    processSM = machine;
    machine->AddNode<PatchPrepareNode>();
    machine->AddNode<InitializeNode>();
    machine->AddNode<UpdateVersionNode>();
    machine->AddNode<UpdateManifestNode>();
    machine->AddNode<DownLoadWebFilesNode>();
    machine->AddNode<LoadHotUpdateDllNode>();
    machine->AddNode<PatchFinishNode>();
    // Comes last, so that a node that switches at once finds its successor registered.
    machine->Run<PatchPrepareNode>();
}

void PatchManager::OnEventMessageHandler(const Event::EventMessagePtr& message) {
    if (!message) return;
    if (dynamic_cast<const UserEventDefine::UserTryInitializeAgain*>(message.get()) != nullptr) {
        // The lock gives nothing before Run has stored the machine or after its owner dropped it,
        // and the request is then ignored. Otherwise the flow resumes at InitializeNode, without
        // going through PatchPrepareNode again.
        if (auto machine = processSM.lock()) machine->ChangeStateNode<InitializeNode>();
    }
}

}  // namespace EkFrameWork::Manager
