#pragma once
// Nodes that write their calls to a journal, for the state-machine tests.
#include <functional>
#include <string>
#include <vector>

#include "Framework/StateMachine/EkStateMachine.h"
#include "Framework/StateMachine/IStateNode.h"

namespace NodeTest {

using EkFrameWork::StateMachine::EkStateMachine;
using EkFrameWork::StateMachine::IStateNode;

inline std::vector<std::string> journal;
// Runs inside a node's call: (node tag, call name).
inline std::function<void(const std::string&, const std::string&)> hook;

template <class Self>
class RecordingNode : public IStateNode {
public:
    void OnCreate(EkStateMachine& m) override {
        machine = &m;
        Note("create");
    }
    void OnEnter() override { Note("enter"); }
    void OnUpdate() override { Note("update"); }
    void OnExit() override { Note("exit"); }
    EkStateMachine* machine = nullptr;

private:
    void Note(const std::string& call) {
        journal.push_back(std::string(Self::kTag) + "." + call);
        if (hook) hook(Self::kTag, call);
    }
};

}  // namespace NodeTest

namespace Flow {
struct Alpha : NodeTest::RecordingNode<Alpha> {
    static constexpr const char* kTag = "Alpha";
};
struct Beta : NodeTest::RecordingNode<Beta> {
    static constexpr const char* kTag = "Beta";
};
}  // namespace Flow

struct GlobalNode : NodeTest::RecordingNode<GlobalNode> {
    static constexpr const char* kTag = "Global";
};
