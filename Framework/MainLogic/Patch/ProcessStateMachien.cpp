/*
 * Passes the overridden machine calls straight to EkStateMachine with their arguments unchanged
 * and keeps no state of its own.
 */
#include "Framework/MainLogic/Patch/ProcessStateMachien.h"

using EkFrameWork::StateMachine::EkStateMachine;
using EkFrameWork::StateMachine::IStateNode;

// Naming the base class makes this a direct call rather than a virtual one. A plain Update() would
// pick this override again and recurse without end, and the same holds for the forwards below.
void ProcessStateMachien::Update() { EkStateMachine::Update(); }

void ProcessStateMachien::RunGeneric(const std::string& entryNode) { EkStateMachine::RunGeneric(entryNode); }

void ProcessStateMachien::Run(const Runtime::Type& entryNode) { EkStateMachine::Run(entryNode); }

void ProcessStateMachien::Run(const std::string& entryNode) { EkStateMachine::Run(entryNode); }

// The pointer arrives by value, so moving it on hands over this reference instead of taking
// another.
void ProcessStateMachien::AddNodeGeneric(std::shared_ptr<IStateNode> stateNode) {
    EkStateMachine::AddNodeGeneric(std::move(stateNode));
}

void ProcessStateMachien::AddNode(std::shared_ptr<IStateNode> stateNode) { EkStateMachine::AddNode(std::move(stateNode)); }

void ProcessStateMachien::ChangeStateNodeGeneric(const std::string& nodeName) {
    EkStateMachine::ChangeStateNodeGeneric(nodeName);
}

void ProcessStateMachien::ChangeStateNode(const Runtime::Type& nodeType) { EkStateMachine::ChangeStateNode(nodeType); }

void ProcessStateMachien::ChangeStateNode(const std::string& nodeName) { EkStateMachine::ChangeStateNode(nodeName); }

std::shared_ptr<IStateNode> ProcessStateMachien::TryGetNode(const std::string& nodeName) {
    return EkStateMachine::TryGetNode(nodeName);
}
