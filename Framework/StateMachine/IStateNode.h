#pragma once
// The interface of a state-machine node.

namespace EkFrameWork::StateMachine {

class EkStateMachine;

// A state of an EkStateMachine; a machine holds at most one node per node class.
class IStateNode {
public:
    virtual ~IStateNode() = default;
    // Called once, when the node is added to `machine`. The machine owns the node, so a node may
    // keep a pointer to it; a routine that can outlive the machine should keep
    // machine.weak_from_this() instead (machines are shared-owned when a manager holds them).
    virtual void OnCreate(EkStateMachine& machine) = 0;
    // Called when the node becomes the current node.
    virtual void OnEnter() = 0;
    // Called on the current node at every tick of its machine.
    virtual void OnUpdate() = 0;
    // Called on the current node when ChangeStateNode leaves it.
    virtual void OnExit() = 0;
};

}  // namespace EkFrameWork::StateMachine
