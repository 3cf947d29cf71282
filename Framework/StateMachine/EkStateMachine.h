#pragma once
// A small finite-state machine whose states are node objects, keyed by the node class's full
// type name. Transitions are asked for explicitly: Run enters a first node, ChangeStateNode leaves
// the current node and enters another.
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "Framework/StateMachine/IStateNode.h"
#include "Runtime/Object.h"
#include "Runtime/Type.h"

namespace EkFrameWork::StateMachine {

// Concrete and open to subclassing: Update, every form of Run, AddNode and ChangeStateNode, and
// TryGetNode can be overridden.
//
// C++ templates cannot be virtual, so each type-argument form is a non-virtual template that only
// computes its key (or its new node) and calls a virtual method of its own: Run<TNode> calls
// RunGeneric(key), AddNode<TNode> calls AddNodeGeneric(node), ChangeStateNode<TNode> calls
// ChangeStateNodeGeneric(key). A subclass overrides a type-argument form by overriding that method;
// by default each of them calls the name or node form through virtual dispatch, so a subclass that
// overrides a name or node form (or TryGetNode) changes the other forms with it.
// A subclass that overrides one overload of Run, AddNode or ChangeStateNode should add
// `using EkStateMachine::Run;` (and so on), or the override hides the other forms, templates included.
class EkStateMachine : public std::enable_shared_from_this<EkStateMachine> {
public:
    EkStateMachine() = default;
    virtual ~EkStateMachine() = default;
    EkStateMachine(const EkStateMachine&) = delete;
    EkStateMachine& operator=(const EkStateMachine&) = delete;

    // Calls OnUpdate() of the current node; nothing when there is none.
    virtual void Update();

    // Run(full type name of TNode).
    template <class TNode>
    void Run() {
        RunGeneric(KeyOf<TNode>());
    }

protected:
    // What Run<TNode> does, for a subclass to override; `entryNode` is TNode's full type name.
    virtual void RunGeneric(const std::string& entryNode);

public:
    // Run(entryNode's full type name). An empty type raises an argument-null error ("entryNode")
    // and changes nothing.
    virtual void Run(const Runtime::Type& entryNode);
    // Makes the node stored under `entryNode` the current and the previous node and enters it (no
    // OnExit of a node that was current). No such node: both become none and the general error
    // entryNode + "状态节点不存在" is raised.
    virtual void Run(const std::string& entryNode);

    // AddNode(a new TNode).
    template <class TNode>
    void AddNode() {
        static_assert(std::is_base_of_v<IStateNode, TNode>, "a node class implements IStateNode");
        static_assert(std::is_default_constructible_v<TNode>, "AddNode<TNode> needs a parameterless constructor");
        AddNodeGeneric(std::make_shared<TNode>());
    }

protected:
    // What AddNode<TNode> does, for a subclass to override; `stateNode` is the new TNode.
    virtual void AddNodeGeneric(std::shared_ptr<IStateNode> stateNode);

public:
    // Stores the node under its class's full type name after its OnCreate(*this). No node: an
    // argument-null error ("state"). A node of that class already stored: the error log
    // key + "节点已经存在", and the new node is dropped without OnCreate.
    virtual void AddNode(std::shared_ptr<IStateNode> stateNode);

    // ChangeStateNode(full type name of TNode).
    template <class TNode>
    void ChangeStateNode() {
        ChangeStateNodeGeneric(KeyOf<TNode>());
    }

protected:
    // What ChangeStateNode<TNode> does, for a subclass to override; `nodeName` is TNode's full type name.
    virtual void ChangeStateNodeGeneric(const std::string& nodeName);

public:
    // ChangeStateNode(nodeType's full type name). An empty type raises an argument-null error
    // ("nodeType") and changes nothing.
    virtual void ChangeStateNode(const Runtime::Type& nodeType);
    // Leaves the current node (OnExit) and enters the node stored under `nodeName` (OnEnter); the
    // former current node becomes the previous one. An empty name raises an argument-null error;
    // a name without a node logs "目标节点:" + nodeName + "不存在" and changes nothing. Without a
    // current node (never run, or after a failed Run) there is nothing to leave: an
    // invalid-operation error is raised and nothing changes.
    virtual void ChangeStateNode(const std::string& nodeName);

protected:
    // The node stored under `nodeName`, or none.
    virtual std::shared_ptr<IStateNode> TryGetNode(const std::string& nodeName);

public:
    // The untyped owner object, set when a manager adds the machine; the machine never uses it.
    const Runtime::ObjectRef& Owner() const { return owner; }
    void SetOwner(Runtime::ObjectRef newOwner) { owner = std::move(newOwner); }
    // The full type name of the current or previous node's class; empty when there is none.
    std::string CurrentNode() const;
    std::string PreviousNode() const;

    // Free for callers; the machine itself never reads or writes it.
    std::string currentState;

protected:
    // A node class's key, computed once per class (keys are looked up on every transition).
    template <class TNode>
    static const std::string& KeyOf() {
        static_assert(std::is_base_of_v<IStateNode, TNode>, "a node class implements IStateNode");
        static const std::string key = Runtime::TypeOf<TNode>().FullName();
        return key;
    }

    std::unordered_map<std::string, std::shared_ptr<IStateNode>> nodes;
    std::shared_ptr<IStateNode> curNode;
    std::shared_ptr<IStateNode> preNode;

private:
    Runtime::ObjectRef owner;
};

}  // namespace EkFrameWork::StateMachine
