#pragma once
// The update flow's entry node: finds the loading screen, hides the slider and the percent text,
// shows a tip and after one second hands over to the initialise step.
#include "Engine/Routine.h"
#include "Framework/StateMachine/EkStateMachine.h"
#include "Framework/StateMachine/IStateNode.h"

class PatchPrepareNode : public EkFrameWork::StateMachine::IStateNode {
public:
    PatchPrepareNode() = default;

    void OnCreate(EkFrameWork::StateMachine::EkStateMachine& machine) override;
    // Logs "进入资源更新准备界面" and stores the scene's LoadingWindow in PatchManager. Without one
    // (no active object "LoadingWindow", or no such behaviour on it) it logs the error
    // "LoadingWindwo is not exist" and the flow stays here; else it starts the preparation routine.
    void OnEnter() override;
    void OnUpdate() override;
    // Leaves a running preparation routine running.
    void OnExit() override;

private:
    // The preparation routine, not yet started.
    Engine::Routine OnPrepared();

    EkFrameWork::StateMachine::EkStateMachine* machine = nullptr;
};
