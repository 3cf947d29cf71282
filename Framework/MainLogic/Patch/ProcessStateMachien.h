#pragma once
// The update flow's own machine type. It adds nothing to EkStateMachine; the machine manager finds
// machines by their type's name, and the flow's machine is the one found as ProcessStateMachien.
#include <memory>
#include <string>

#include "Framework/StateMachine/EkStateMachine.h"

// Every overridable operation is overridden and forwards to the base, so the flow has one place to
// change what its machine does. The type-argument forms (Run<TNode>, AddNode<TNode>,
// ChangeStateNode<TNode>) are templates of the base that reach the overridden methods below.
class ProcessStateMachien : public EkFrameWork::StateMachine::EkStateMachine {
public:
    ProcessStateMachien() = default;

    using EkStateMachine::AddNode;
    using EkStateMachine::ChangeStateNode;
    using EkStateMachine::Run;

    void Update() override;
    void Run(const Runtime::Type& entryNode) override;
    void Run(const std::string& entryNode) override;
    void AddNode(std::shared_ptr<EkFrameWork::StateMachine::IStateNode> stateNode) override;
    void ChangeStateNode(const Runtime::Type& nodeType) override;
    void ChangeStateNode(const std::string& nodeName) override;

protected:
    void RunGeneric(const std::string& entryNode) override;
    void AddNodeGeneric(std::shared_ptr<EkFrameWork::StateMachine::IStateNode> stateNode) override;
    void ChangeStateNodeGeneric(const std::string& nodeName) override;
    std::shared_ptr<EkFrameWork::StateMachine::IStateNode> TryGetNode(const std::string& nodeName) override;
};
