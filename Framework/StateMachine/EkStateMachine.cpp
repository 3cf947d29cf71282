/*
 * Keeps nodes under their class names and moves two shared pointers, the current and the previous
 * node, among them. By default the type forms of Run and ChangeStateNode reduce to a name and end
 * in the name form, which looks the node up through TryGetNode. Nodes are added first, Run picks
 * the entry node, and from then on Update ticks whichever node is current.
 */
#include "Framework/StateMachine/EkStateMachine.h"

#include "Framework/Log/EkLog.h"
#include "Runtime/Exceptions.h"

namespace EkFrameWork::StateMachine {

using Log::EkLog;

void EkStateMachine::Update() {
    if (curNode) curNode->OnUpdate();
}

void EkStateMachine::RunGeneric(const std::string& entryNode) { Run(entryNode); }

void EkStateMachine::Run(const Runtime::Type& entryNode) {
    if (entryNode.IsEmpty()) throw Runtime::ArgumentNullException("entryNode");
    Run(entryNode.FullName());
}

void EkStateMachine::Run(const std::string& entryNode) {
    auto node = TryGetNode(entryNode);
    // Both pointers are set before the null check, so after a failed Run Update does nothing. They
    // are also set before OnEnter, so a node may already change state from there.
    curNode = node;
    preNode = node;
    if (!node) throw Runtime::Exception(entryNode + "状态节点不存在");
    node->OnEnter();
}

void EkStateMachine::AddNodeGeneric(std::shared_ptr<IStateNode> stateNode) { AddNode(std::move(stateNode)); }

void EkStateMachine::AddNode(std::shared_ptr<IStateNode> stateNode) {
    if (!stateNode) throw Runtime::ArgumentNullException("state");
    std::string key = Runtime::TypeOfObject(*stateNode).FullName();
    if (nodes.contains(key)) {
        EkLog::Error(key + "节点已经存在");
        return;
    }
    // OnCreate runs before the node is stored: if it throws, the node is not added.
    stateNode->OnCreate(*this);
    nodes.emplace(std::move(key), std::move(stateNode));
}

void EkStateMachine::ChangeStateNodeGeneric(const std::string& nodeName) { ChangeStateNode(nodeName); }

void EkStateMachine::ChangeStateNode(const Runtime::Type& nodeType) {
    if (nodeType.IsEmpty()) throw Runtime::ArgumentNullException("nodeType");
    ChangeStateNode(nodeType.FullName());
}

void EkStateMachine::ChangeStateNode(const std::string& nodeName) {
    if (nodeName.empty()) throw Runtime::ArgumentNullException();
    auto target = TryGetNode(nodeName);
    if (!target) {
        EkLog::Error("目标节点:" + nodeName + "不存在");
        return;
    }
    // Without a current node there is nothing to leave; refusing keeps the machine as it was
    // (a machine starts with Run).
    if (!curNode) {
        throw Runtime::InvalidOperationException("The state machine has no current node to leave for " + nodeName +
                                                 ": start it with Run first.");
    }
    // With A current and B requested, A becomes the previous node and gets OnExit while it is
    // still current; then B becomes current and gets OnEnter. Asking for the current node itself
    // exits and re-enters it.
    preNode = curNode;
    preNode->OnExit();
    curNode = std::move(target);
    curNode->OnEnter();
}

std::shared_ptr<IStateNode> EkStateMachine::TryGetNode(const std::string& nodeName) {
    auto found = nodes.find(nodeName);
    return found == nodes.end() ? nullptr : found->second;
}

std::string EkStateMachine::CurrentNode() const {
    return curNode ? Runtime::TypeOfObject(*curNode).FullName() : std::string();
}

std::string EkStateMachine::PreviousNode() const {
    return preNode ? Runtime::TypeOfObject(*preNode).FullName() : std::string();
}

}  // namespace EkFrameWork::StateMachine
