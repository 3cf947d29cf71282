/*
 * Drives an EkStateMachine through adding, running, changing and ticking nodes, then checks the
 * calls that reached the nodes, the current and previous names, and the error or log line
 * produced. The probe nodes append "Tag.call" to a journal shared by all tests, and an optional
 * shared hook runs inside each node call, so the fixture resets both. Adding a node already
 * journals a create entry, which is why tests about transitions clear the journal after their
 * setup. A subclass near the end shows which call forms pass through the overridable methods.
 */
#include "Framework/StateMachine/EkStateMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Engine/Log.h"
#include "NodeProbe.h"
#include "Runtime/Exceptions.h"

namespace {

using namespace NodeTest;
using Engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// gtest builds a new fixture for each test, so machine and log start fresh by themselves; journal
// and hook live at namespace level and have to be reset by hand.
class EkStateMachineTest : public ::testing::Test {
protected:
    EkStateMachineTest() {
        journal.clear();
        hook = nullptr;
    }
    // Without this a throwing hook set by one test would still be in place when a later test calls
    // a node.
    ~EkStateMachineTest() override { hook = nullptr; }
    // Drops the "Alpha.create" and "Beta.create" entries as well, so that expectations begin with
    // the first transition.
    void AddBoth() {
        machine->AddNode<Flow::Alpha>();
        machine->AddNode<Flow::Beta>();
        journal.clear();
    }
    std::shared_ptr<EkStateMachine> machine = std::make_shared<EkStateMachine>();
    Engine::ScopedLogCapture log;
};

// The key is the namespace-qualified class name, so a class outside any namespace is stored under
// its bare name. A ready-made node and one built by AddNode<T> both get OnCreate during the add,
// with the machine as argument.
TEST_F(EkStateMachineTest, AddNodeBindsTheNodeUnderItsFullTypeName) {
    auto alpha = std::make_shared<Flow::Alpha>();
    machine->AddNode(alpha);
    machine->AddNode<GlobalNode>();
    EXPECT_THAT(journal, ElementsAre("Alpha.create", "Global.create"));
    EXPECT_EQ(alpha->machine, machine.get());
    machine->Run("Flow::Alpha");
    EXPECT_EQ(machine->CurrentNode(), "Flow::Alpha");
    machine->Run("GlobalNode");
    EXPECT_EQ(machine->CurrentNode(), "GlobalNode");
    EXPECT_THROW(machine->Run("flow::alpha"), Runtime::Exception) << "keys compare case-sensitively";
}

// Run sets both names to the entry node, so the previous node equals the current one right
// afterwards. Running Beta after Alpha therefore leaves no trace of Alpha: it gets no exit call
// and PreviousNode is "Flow::Beta".
TEST_F(EkStateMachineTest, RunEntersAndNeverExits) {
    AddBoth();
    EXPECT_EQ(machine->CurrentNode(), "");
    machine->Update();  // no current node: nothing
    machine->Run<Flow::Alpha>();
    EXPECT_THAT(journal, ElementsAre("Alpha.enter"));
    EXPECT_EQ(machine->CurrentNode(), "Flow::Alpha");
    EXPECT_EQ(machine->PreviousNode(), "Flow::Alpha");

    journal.clear();
    machine->Run(Runtime::TypeOf<Flow::Beta>());
    EXPECT_THAT(journal, ElementsAre("Beta.enter")) << "the former current node is not exited";
    EXPECT_EQ(machine->CurrentNode(), "Flow::Beta");
    EXPECT_EQ(machine->PreviousNode(), "Flow::Beta");
    machine->Update();
    EXPECT_THAT(journal, ElementsAre("Beta.enter", "Beta.update"));
}

// Covers the template, Runtime::Type and string forms, each calling exit on the old node before
// enter on the new one. A change to the current node is not skipped: Beta exits, enters again and
// becomes its own previous node.
TEST_F(EkStateMachineTest, ChangeStateNodeExitsThenEnters) {
    AddBoth();
    machine->Run<Flow::Alpha>();
    journal.clear();
    machine->ChangeStateNode<Flow::Beta>();
    EXPECT_THAT(journal, ElementsAre("Alpha.exit", "Beta.enter"));
    EXPECT_EQ(machine->PreviousNode(), "Flow::Alpha");
    EXPECT_EQ(machine->CurrentNode(), "Flow::Beta");

    journal.clear();
    machine->ChangeStateNode(Runtime::TypeOf<Flow::Beta>());  // to itself
    EXPECT_THAT(journal, ElementsAre("Beta.exit", "Beta.enter"));
    EXPECT_EQ(machine->PreviousNode(), "Flow::Beta");
    EXPECT_EQ(machine->CurrentNode(), "Flow::Beta");

    journal.clear();
    machine->ChangeStateNode("Flow::Alpha");
    EXPECT_THAT(journal, ElementsAre("Beta.exit", "Alpha.enter"));
}

// How a call ended. Nothing means that it returned normally, and the table then expects one error
// line in the log instead.
enum class Raised { Nothing, General, ArgumentNull, InvalidOperation };

struct FailureCase {
    const char* what;
    std::function<void(EkStateMachine&)> call;
    Raised raised;
    std::string text;  // the message (general), the parameter name (argument-null) or the error log
    // Names expected after the call. Each case starts with Beta current and Alpha previous, so
    // that pair means the machine was left alone, while two empty strings mean that Run cleared
    // both.
    std::string current, previous;
};

TEST_F(EkStateMachineTest, FailuresLeaveTheStatedState) {
    // Run with an unknown key throws and leaves no current node, whereas ChangeStateNode with an
    // unknown key only logs and stays at Beta. The lambdas take auto&, which makes m a dependent
    // type, so the explicit AddNode<Flow::Beta> call needs the template keyword.
    const FailureCase cases[] = {
        {"AddNode without a node", [](auto& m) { m.AddNode(nullptr); }, Raised::ArgumentNull, "state", "Flow::Beta",
         "Flow::Alpha"},
        {"AddNode of a stored class", [](auto& m) { m.AddNode(std::make_shared<Flow::Alpha>()); }, Raised::Nothing,
         "Flow::Alpha节点已经存在", "Flow::Beta", "Flow::Alpha"},
        {"AddNode<TNode> of a stored class", [](auto& m) { m.template AddNode<Flow::Beta>(); }, Raised::Nothing,
         "Flow::Beta节点已经存在", "Flow::Beta", "Flow::Alpha"},
        {"Run of a key without a node", [](auto& m) { m.Run("Flow::Gamma"); }, Raised::General,
         "Flow::Gamma状态节点不存在", "", ""},
        {"Run of the empty name", [](auto& m) { m.Run(""); }, Raised::General, "状态节点不存在", "", ""},
        {"Run without a type", [](auto& m) { m.Run(Runtime::Type()); }, Raised::ArgumentNull, "entryNode", "Flow::Beta",
         "Flow::Alpha"},
        {"ChangeStateNode with the empty name", [](auto& m) { m.ChangeStateNode(""); }, Raised::ArgumentNull, "",
         "Flow::Beta", "Flow::Alpha"},
        {"ChangeStateNode without a type", [](auto& m) { m.ChangeStateNode(Runtime::Type()); }, Raised::ArgumentNull,
         "nodeType", "Flow::Beta", "Flow::Alpha"},
        {"ChangeStateNode to a key without a node", [](auto& m) { m.ChangeStateNode("Flow::Gamma"); }, Raised::Nothing,
         "目标节点:Flow::Gamma不存在", "Flow::Beta", "Flow::Alpha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases empty both names, so each one gets its own machine.
        machine = std::make_shared<EkStateMachine>();
        AddBoth();
        machine->Run<Flow::Alpha>();
        machine->ChangeStateNode<Flow::Beta>();
        journal.clear();
        // Setup output must not count, because the checks below want exactly one error line or no
        // text at all.
        log->Clear();
        std::optional<Raised> got = Raised::Nothing;
        std::string text;
        // The first matching handler wins, so the specific exception types come before
        // Runtime::Exception. A null argument caught as the general kind would yield its message
        // instead of the parameter name.
        try {
            c.call(*machine);
        } catch (const Runtime::ArgumentNullException& e) {
            got = Raised::ArgumentNull;
            text = e.ParamName();
        } catch (const Runtime::InvalidOperationException&) {
            got = Raised::InvalidOperation;
        } catch (const Runtime::Exception& e) {
            got = Raised::General;
            text = e.what();
        }
        EXPECT_EQ(got, c.raised);
        if (c.raised == Raised::Nothing) {
            EXPECT_THAT(log->Lines(LogLevel::Error), ElementsAre(c.text));
        } else {
            EXPECT_EQ(text, c.text);
            EXPECT_THAT(log->AllTexts(), IsEmpty());
        }
        EXPECT_THAT(journal, IsEmpty()) << "no node is called";
        EXPECT_EQ(machine->CurrentNode(), c.current);
        EXPECT_EQ(machine->PreviousNode(), c.previous);
        // Shows that the names match what the machine really ticks: with Beta current one update
        // adds one journal entry, and with no current node it adds none.
        machine->Update();
        EXPECT_EQ(journal.size(), c.current.empty() ? 0u : 1u);
    }
}

// Reaches the state without a current node in two ways: a machine that was never run, and one
// whose Run failed on an unknown key.
TEST_F(EkStateMachineTest, ChangeStateNodeWithoutACurrentNodeIsRefused) {
    AddBoth();
    EXPECT_THROW(machine->ChangeStateNode<Flow::Alpha>(), Runtime::InvalidOperationException);
    EXPECT_EQ(machine->CurrentNode(), "");
    EXPECT_THROW(machine->Run("Flow::Gamma"), Runtime::Exception);
    EXPECT_THROW(machine->ChangeStateNode<Flow::Beta>(), Runtime::InvalidOperationException);
    EXPECT_EQ(machine->CurrentNode(), "");
    EXPECT_EQ(machine->PreviousNode(), "");
    EXPECT_THAT(journal, IsEmpty());
    machine->Run<Flow::Alpha>();  // the machine still starts normally
    EXPECT_THAT(journal, ElementsAre("Alpha.enter"));
}

TEST_F(EkStateMachineTest, NodeErrorsReachTheCaller) {
    hook = [](const std::string& tag, const std::string& call) {
        if (tag == "Alpha" && call == "create") throw std::runtime_error("create failed");
        if (tag == "Beta" && call == "enter") throw std::runtime_error("enter failed");
    };
    EXPECT_THROW(machine->AddNode<Flow::Alpha>(), std::runtime_error);
    EXPECT_THROW(machine->Run<Flow::Alpha>(), Runtime::Exception) << "a node whose OnCreate failed is not stored";
    machine->AddNode<Flow::Beta>();
    machine->AddNode<GlobalNode>();
    machine->Run<GlobalNode>();
    // GlobalNode has already been exited and the names have moved when Beta's OnEnter throws, and
    // nothing is rolled back.
    EXPECT_THROW(machine->ChangeStateNode<Flow::Beta>(), std::runtime_error);
    EXPECT_EQ(machine->PreviousNode(), "GlobalNode");
    EXPECT_EQ(machine->CurrentNode(), "Flow::Beta") << "fields keep what was set before the failing call";
}

// A subclass that renames a key in TryGetNode and watches the type-argument forms.
class AliasMachine : public EkStateMachine {
public:
    using EkStateMachine::ChangeStateNode;
    using EkStateMachine::Run;
    // Records, in call order, which calls passed through the Generic overrides below; the entry is
    // written before the base class does its work.
    std::vector<std::string> generic;

protected:
    // Only the lookup key is replaced; names other than "start" go to the base unchanged.
    std::shared_ptr<IStateNode> TryGetNode(const std::string& nodeName) override {
        return EkStateMachine::TryGetNode(nodeName == "start" ? "Flow::Alpha" : nodeName);
    }
    void RunGeneric(const std::string& entryNode) override {
        generic.push_back("run " + entryNode);
        EkStateMachine::RunGeneric(entryNode);
    }
    void ChangeStateNodeGeneric(const std::string& nodeName) override {
        generic.push_back("change " + nodeName);
        EkStateMachine::ChangeStateNodeGeneric(nodeName);
    }
    void AddNodeGeneric(std::shared_ptr<IStateNode> stateNode) override {
        generic.push_back("add");
        EkStateMachine::AddNodeGeneric(std::move(stateNode));
    }
};

// Six calls leave only three entries in generic: the template forms pass through the Generic
// overrides, while those given an object or a string do not. The string forms still look up
// through TryGetNode, so "start" works for Run and ChangeStateNode alike.
TEST_F(EkStateMachineTest, SubclassOverridesReachEveryForm) {
    auto alias = std::make_shared<AliasMachine>();
    alias->AddNode<Flow::Alpha>();
    alias->AddNode(std::make_shared<Flow::Beta>());
    alias->Run("start");
    // The current name is that of the node found, not the key that was asked for.
    EXPECT_EQ(alias->CurrentNode(), "Flow::Alpha");
    alias->ChangeStateNode<Flow::Beta>();
    alias->ChangeStateNode("start");
    alias->Run<Flow::Beta>();
    EXPECT_THAT(alias->generic, ElementsAre("add", "change Flow::Beta", "run Flow::Beta"));
    // The last two entries have no "Alpha.exit" between them because the final step is a Run,
    // which does not exit the current node.
    EXPECT_THAT(journal, ElementsAre("Alpha.create", "Beta.create", "Alpha.enter", "Alpha.exit", "Beta.enter", "Beta.exit",
                                     "Alpha.enter", "Beta.enter"));
}

// currentState is a free string for the user of the machine: Run sets the current node's name
// elsewhere and leaves this field as it was.
TEST_F(EkStateMachineTest, OwnerAndFreeStateField) {
    EXPECT_EQ(machine->Owner(), nullptr);
    auto owner = std::make_shared<Runtime::Object>();
    machine->SetOwner(owner);
    EXPECT_EQ(machine->Owner(), owner);
    machine->currentState = "anything";
    AddBoth();
    machine->Run<Flow::Alpha>();
    EXPECT_EQ(machine->currentState, "anything");
}

}  // namespace
