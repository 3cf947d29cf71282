#include "Framework/MainLogic/Patch/PatchPrepareNode.h"

#include "Engine/SceneObject.h"
#include "Framework/Log/EkLog.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Patch/InitializeNode.h"
#include "Framework/MainLogic/Patch/PatchFlow.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/Unit/LoadingWindow.h"

using EkFrameWork::Log::EkLog;

namespace {

Engine::Routine Prepare(std::weak_ptr<EkFrameWork::StateMachine::EkStateMachine> machine) {
    if (auto* window = PatchFlow::Window()) {
        window->HideSlider();
        window->HidePercent();
        window->SetTips("正在初始化游戏......");
    }
    co_yield Engine::WaitForSeconds{1.0f};
    PatchFlow::ChangeTo<InitializeNode>(machine);
}

}  // namespace

void PatchPrepareNode::OnCreate(EkFrameWork::StateMachine::EkStateMachine& stateMachine) { machine = &stateMachine; }

void PatchPrepareNode::OnEnter() {
    EkLog::Log("进入资源更新准备界面");
    Engine::Handle<LoadingWindow> window;
    if (auto object = Engine::SceneObject::Find("LoadingWindow")) window = object->GetBehaviour<LoadingWindow>();
    auto* manager = PatchFlow::Manager();
    if (manager != nullptr) manager->loadingWindow = window;
    if (!window || manager == nullptr) {
        EkLog::Error("LoadingWindwo is not exist");
        return;
    }
    (void)EkFrameWork::Singleton::EkSingleton::StartCoroutine(OnPrepared());
}

void PatchPrepareNode::OnUpdate() {}

void PatchPrepareNode::OnExit() {}

Engine::Routine PatchPrepareNode::OnPrepared() { return Prepare(PatchFlow::Hold(machine)); }
