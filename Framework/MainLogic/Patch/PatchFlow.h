#pragma once
// What the update flow's nodes share: safe access to the flow's state from routines and tasks
// that may outlive their node, their machine or the loading screen.
//
// A step that waits never holds a reference into a node, a machine or a window: it holds the
// machine weakly and reaches the manager and the window through these calls at each use. When
// what it needs is gone (the machine removed, the singleton system torn down), the step ends
// quietly; a loading screen that is gone just shows nothing.
#include <memory>
#include <optional>
#include <string>

#include "Framework/StateMachine/EkStateMachine.h"

class LoadingWindow;

namespace EkFrameWork::Manager {
class PatchManager;
}

namespace PatchFlow {

// The flow's manager while the singleton system holds it; null, without a log, once it is gone.
EkFrameWork::Manager::PatchManager* Manager();
// The loading screen the preparation step stored, while it exists; null otherwise.
LoadingWindow* Window();
// SetTips on the loading screen when there is one.
void SetTips(const std::optional<std::string>& tips);

// The machine a node was added to, held weakly (empty for a machine nobody shares).
std::weak_ptr<EkFrameWork::StateMachine::EkStateMachine> Hold(EkFrameWork::StateMachine::EkStateMachine* machine);

// Changes the machine to TNode from whatever node is current; nothing once the machine is gone.
template <class TNode>
void ChangeTo(const std::weak_ptr<EkFrameWork::StateMachine::EkStateMachine>& machine) {
    if (auto live = machine.lock()) live->ChangeStateNode<TNode>();
}

// The package the flow updates.
inline constexpr char kPackageName[] = "DefaultPackage";

}  // namespace PatchFlow
