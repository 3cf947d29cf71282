/*
 * Checks how the manager lists, finds, removes and ticks state machines. The manager is a
 * singleton, so EkSingleton::Update ticks it, and it updates the listed machines in the order they
 * were added, which in turn update their current nodes. Lookup and removal go by class and take
 * the first match. Results are read from the shared node journal, the captured log and the
 * machines' owners, and the shared hook changes the list or a machine in the middle of a tick.
 */
#include "Framework/StateMachine/StateMachineManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Engine/SceneObject.h"
#include "Framework/Singleton/EkSingleton.h"
#include "NodeProbe.h"
#include "Runtime/Exceptions.h"
#include "support/EngineTest.h"

class FlowMachine : public EkFrameWork::StateMachine::EkStateMachine {};
namespace One {
// Has the same simple name as Two::Machine and differs only in its namespace, which the
// name-matching test relies on.
class Machine : public EkFrameWork::StateMachine::EkStateMachine {};
}  // namespace One
namespace Two {
class Machine : public EkFrameWork::StateMachine::EkStateMachine {};
}  // namespace Two

namespace {

using namespace NodeTest;
using EkFrameWork::Singleton::EkSingleton;
using EkFrameWork::Singleton::ISingleton;
using EkFrameWork::Singleton::SingletonInstance;
using EkFrameWork::StateMachine::StateMachineManager;
using Engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StateMachineManagerTest : public EkTest::EngineTest {
protected:
    StateMachineManagerTest() {
        journal.clear();
        hook = nullptr;
        manager = EkSingleton::CreateSingleton<StateMachineManager>(0);
    }
    // Hooks in these tests capture locals by reference, so one left in place would refer to dead
    // variables when a later test calls a node.
    ~StateMachineManagerTest() override { hook = nullptr; }
    StateMachineManager* manager = nullptr;
};

// The owners tell the two machines of one class apart: the lookup gives ownerA's machine, after
// one removal ownerB's, and then null. Removing when no match is left does not throw but logs an
// info line with the class name.
TEST_F(StateMachineManagerTest, MachinesOfOneClassAreFoundAndRemovedFirstAddedFirst) {
    auto ownerA = std::make_shared<Runtime::Object>();
    auto ownerB = std::make_shared<Runtime::Object>();
    manager->AddStateMachine<FlowMachine>(ownerA);
    manager->AddStateMachine<FlowMachine>(ownerB);
    auto first = manager->GetStateMachine<FlowMachine>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Owner(), ownerA);

    manager->RemoveStateMachine<FlowMachine>();
    auto second = manager->GetStateMachine<FlowMachine>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Owner(), ownerB);
    manager->RemoveStateMachine<FlowMachine>();
    EXPECT_EQ(manager->GetStateMachine<FlowMachine>(), nullptr);
    EXPECT_THAT(log->AllTexts(), IsEmpty()) << "a lookup miss logs nothing";

    manager->RemoveStateMachine<FlowMachine>();
    EXPECT_THAT(log->Lines(LogLevel::Info), ElementsAre("FlowMachine is not exist!"));
}

// A null machine is an error for the caller and throws, while a repeated one is only logged.
TEST_F(StateMachineManagerTest, AddingNothingOrTwiceIsRefused) {
    try {
        manager->AddStateMachine(nullptr, nullptr);
        FAIL() << "a null machine was accepted";
    } catch (const Runtime::Exception& e) {
        EXPECT_STREQ(e.what(), "StateMachine is Empty!");
    }
    auto machine = std::make_shared<FlowMachine>();
    auto firstOwner = std::make_shared<Runtime::Object>();
    manager->AddStateMachine(machine, firstOwner);
    // The refused add must change neither the list nor the machine, so the new owner passed here
    // is not taken over.
    manager->AddStateMachine(machine, std::make_shared<Runtime::Object>());
    EXPECT_THAT(log->Lines(LogLevel::Info), ElementsAre("StateMachine has already exist!"));
    EXPECT_EQ(machine->Owner(), firstOwner);
    manager->RemoveStateMachine<FlowMachine>();
    EXPECT_EQ(manager->GetStateMachine<FlowMachine>(), nullptr) << "it was listed once";
}

// Both classes count as "Machine", and One::Machine was added first. Asking for Two::Machine thus
// finds One::Machine, and the cast to the requested class throws instead of the search going on to
// the second entry.
TEST_F(StateMachineManagerTest, ClassesAreMatchedBySimpleName) {
    manager->AddStateMachine<One::Machine>(nullptr);
    manager->AddStateMachine<Two::Machine>(nullptr);
    EXPECT_TRUE(manager->GetStateMachine<One::Machine>());
    EXPECT_THROW((void)manager->GetStateMachine<Two::Machine>(), Runtime::InvalidCastException);
    manager->RemoveStateMachine<Two::Machine>();  // removes the first of that name: One::Machine
    EXPECT_TRUE(manager->GetStateMachine<Two::Machine>());
    EXPECT_THROW((void)manager->GetStateMachine<One::Machine>(), Runtime::InvalidCastException);
}

TEST_F(StateMachineManagerTest, TicksEveryMachineEachFrameAndDestroyEmptiesTheList) {
    auto parent = Engine::SceneObject::Create("GameManager");
    // Ties the singleton tick to the engine's frames, so that Frames reaches the manager; it also
    // has to come before driver is used below.
    EkSingleton::Init(parent);
    auto a = std::make_shared<FlowMachine>();
    auto b = std::make_shared<FlowMachine>();
    a->AddNode<Flow::Alpha>();
    b->AddNode<Flow::Beta>();
    a->Run<Flow::Alpha>();
    b->Run<Flow::Beta>();
    manager->AddStateMachine(a, EkSingleton::driver->GetTransform());
    manager->AddStateMachine(b, nullptr);
    manager->AddStateMachine<FlowMachine>(nullptr);  // never run: ticks nothing
    journal.clear();
    Frames(2);
    // Two frames with two running machines give four entries, in the order of the list within each
    // frame.
    EXPECT_THAT(journal, ElementsAre("Alpha.update", "Beta.update", "Alpha.update", "Beta.update"));

    journal.clear();
    EkSingleton::Destroy();
    EXPECT_THAT(journal, IsEmpty()) << "no node is exited";
    EXPECT_EQ(manager->GetStateMachine<FlowMachine>(), nullptr);
    Frames(1);
    EXPECT_THAT(journal, IsEmpty());
}

// Ticks after the state-machine manager, to see whether the singleton tick went on.
class Later : public SingletonInstance<Later>, public ISingleton {
public:
    void OnCreate(const Runtime::ObjectRef&) override {}
    void OnUpdate() override { ++ticks; }
    void OnDestroy() override {}
    int ticks = 0;
};

// One way for a node to alter the manager's list while the manager is walking it.
struct ListChange {
    const char* what;
    std::function<void(StateMachineManager&)> change;
};

// The walk notices that the list changed and throws, and the exception leaves EkSingleton::Update,
// so singletons later in the order miss that tick. The failure is not lasting: the next Update
// runs through and reaches Later.
TEST_F(StateMachineManagerTest, AListChangeDuringTheTickRaisesTheInvalidOperationError) {
    const ListChange cases[] = {
        {"a node adds a machine", [](auto& m) { m.template AddStateMachine<One::Machine>(nullptr); }},
        {"a node removes its own machine", [](auto& m) { m.template RemoveStateMachine<FlowMachine>(); }},
        {"a node empties the list", [](auto& m) { m.OnDestroy(); }},
    };
    // Created with the same argument as the manager but after it, so it is ticked after it.
    auto* later = EkSingleton::CreateSingleton<Later>(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager outlives each case, so machines left by the one before, such as the added
        // One::Machine, have to go first.
        manager->OnDestroy();
        auto machine = std::make_shared<FlowMachine>();
        machine->AddNode<Flow::Alpha>();
        machine->Run<Flow::Alpha>();
        manager->AddStateMachine(machine, nullptr);
        // The last listed machine: the walk still fails at its next step.
        bool once = false;
        // The once flag limits the change to the first update. Without it the adding case would
        // alter the list again in the second Update and throw there too.
        hook = [&](const std::string&, const std::string& call) {
            if (call == "update" && !once) {
                once = true;
                c.change(*manager);
            }
        };
        later->ticks = 0;
        EXPECT_THROW(EkSingleton::Update(), Runtime::InvalidOperationException);
        EXPECT_EQ(later->ticks, 0) << "the failure leaves the singleton tick";
        EkSingleton::Update();
        EXPECT_EQ(later->ticks, 1);
    }
}

// Changing a node inside a machine does not touch the manager's list, so the walk goes on without
// an error. Beta is entered within Alpha's update but not updated in that tick: the first Update
// gives three entries and the second only "Beta.update".
TEST_F(StateMachineManagerTest, ANodeMayChangeItsOwnMachineDuringTheTick) {
    auto machine = std::make_shared<FlowMachine>();
    machine->AddNode<Flow::Alpha>();
    machine->AddNode<Flow::Beta>();
    machine->Run<Flow::Alpha>();
    manager->AddStateMachine(machine, nullptr);
    hook = [&](const std::string& tag, const std::string& call) {
        if (tag == "Alpha" && call == "update") machine->ChangeStateNode<Flow::Beta>();
    };
    journal.clear();
    EkSingleton::Update();
    EkSingleton::Update();
    EXPECT_THAT(journal, ElementsAre("Alpha.update", "Alpha.exit", "Beta.enter", "Beta.update"));
}

}  // namespace
