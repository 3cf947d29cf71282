// The update flow's messages: each builder delivers a fresh message of its own class, at once,
// to the listeners of exactly that class; and PatchManager's listeners.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "Framework/Event/EkEvent.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Patch/PatchEvent.h"
#include "Framework/MainLogic/Patch/UserEventDefine.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/StateMachine/StateMachineManager.h"
#include "support/EngineTest.h"

namespace {

using EkFrameWork::Event::EkEvent;
using EkFrameWork::Event::EventListener;
using EkFrameWork::Event::EventMessagePtr;

// Every message received, in order, by the listeners this recorder registered.
struct Recorder : std::enable_shared_from_this<Recorder> {
    // Storing the shared pointer keeps the message alive after delivery, so a test can later
    // compare and cast it.
    void On(const EventMessagePtr& message) { received.push_back(message); }
    // shared_from_this requires that a shared_ptr already owns the recorder; on a plain local
    // object it would throw std::bad_weak_ptr. Hence the make_shared calls in the tests.
    EventListener Listener() { return EventListener(shared_from_this(), &Recorder::On); }
    std::vector<EventMessagePtr> received;
};

// One row of the builder table. The two functions hide the message class and the builder's
// parameters, so a single loop can treat classes that have nothing but their base in common.
struct BuilderCase {
    const char* name;
    // std::type_info can't be copied; std::type_index wraps it so that the rows can be stored in a
    // vector.
    std::type_index type;
    std::function<void(const std::shared_ptr<Recorder>&)> listen;
    std::function<void()> send;
};

template <class M>
std::function<void(const std::shared_ptr<Recorder>&)> Listen() {
    // The message class is a template argument and can't be chosen at run time, so it is fixed
    // here inside a function of one common type.
    return [](const std::shared_ptr<Recorder>& r) { EkEvent::AddListener<M>(r->Listener()); };
}

// The builders take different arguments, so each row wraps its call in a lambda. The values are
// placeholders for the routing test, which looks at who receives a message; the field contents are
// checked separately.
std::vector<BuilderCase> Builders() {
    return {
        {"InitializeFailed", typeid(PatchEvent::InitializeFailed), Listen<PatchEvent::InitializeFailed>(),
         [] { PatchEvent::InitializeFailed::SendEventMessage(); }},
        {"PatchStateChange", typeid(PatchEvent::PatchStateChange), Listen<PatchEvent::PatchStateChange>(),
         [] { PatchEvent::PatchStateChange::SendEventMessage("初始化资源包"); }},
        {"FindUpdateFiles", typeid(PatchEvent::FindUpdateFiles), Listen<PatchEvent::FindUpdateFiles>(),
         [] { PatchEvent::FindUpdateFiles::SendEventMessage(3, 1LL << 40); }},
        {"DownloadProgressUpdate", typeid(PatchEvent::DownloadProgressUpdate), Listen<PatchEvent::DownloadProgressUpdate>(),
         [] { PatchEvent::DownloadProgressUpdate::SendEventMessage(5, 2, 1LL << 33, 1000); }},
        {"PackageVerisonUpdateFailed", typeid(PatchEvent::PackageVerisonUpdateFailed),
         Listen<PatchEvent::PackageVerisonUpdateFailed>(), [] { PatchEvent::PackageVerisonUpdateFailed::SendEventMessage(); }},
        {"PatchManifestUpdateFailed", typeid(PatchEvent::PatchManifestUpdateFailed), Listen<PatchEvent::PatchManifestUpdateFailed>(),
         [] { PatchEvent::PatchManifestUpdateFailed::SendEventMessage(); }},
        {"WebFileDownloadFailed", typeid(PatchEvent::WebFileDownloadFailed), Listen<PatchEvent::WebFileDownloadFailed>(),
         [] { PatchEvent::WebFileDownloadFailed::SendEventMessage("a.bundle", "404"); }},
        {"UserTryInitializeAgain", typeid(UserEventDefine::UserTryInitializeAgain), Listen<UserEventDefine::UserTryInitializeAgain>(),
         [] { UserEventDefine::UserTryInitializeAgain::SendEventMessage(); }},
        {"UserDownLoadWebFilesBegin", typeid(UserEventDefine::UserDownLoadWebFilesBegin),
         Listen<UserEventDefine::UserDownLoadWebFilesBegin>(), [] { UserEventDefine::UserDownLoadWebFilesBegin::SendEventMessage(); }},
        {"UserTryUpdatePackageVersionAgain", typeid(UserEventDefine::UserTryUpdatePackageVersionAgain),
         Listen<UserEventDefine::UserTryUpdatePackageVersionAgain>(),
         [] { UserEventDefine::UserTryUpdatePackageVersionAgain::SendEventMessage(); }},
        {"UserTryUpdatePatchManifestAgain", typeid(UserEventDefine::UserTryUpdatePatchManifestAgain),
         Listen<UserEventDefine::UserTryUpdatePatchManifestAgain>(),
         [] { UserEventDefine::UserTryUpdatePatchManifestAgain::SendEventMessage(); }},
        {"UserTryDownloadWebFilesAgain", typeid(UserEventDefine::UserTryDownloadWebFilesAgain),
         Listen<UserEventDefine::UserTryDownloadWebFilesAgain>(),
         [] { UserEventDefine::UserTryDownloadWebFilesAgain::SendEventMessage(); }},
    };
}

TEST(FlowMessagesTest, EachBuilderReachesOnlyItsOwnClassAtOnceWithAFreshMessage) {
    const auto builders = Builders();
    std::vector<std::shared_ptr<Recorder>> recorders;
    // Every listener is registered before the first send, so a message that reaches a wrong class
    // has a recorder waiting to show it.
    for (const auto& b : builders) {
        recorders.push_back(std::make_shared<Recorder>());
        b.listen(recorders.back());
    }
    for (std::size_t i = 0; i < builders.size(); ++i) {
        SCOPED_TRACE(builders[i].name);
        builders[i].send();
        // The second send supplies another message to compare with the first, and shows that
        // delivery works more than once.
        builders[i].send();
        // While row i is sent, its own recorder must hold 2 messages and every other one 0, so
        // every pairing of builder and listener is checked.
        for (std::size_t j = 0; j < builders.size(); ++j) {
            // Delivered inside the builder's call: no frame has run.
            ASSERT_EQ(recorders[j]->received.size(), i == j ? 2u : 0u) << "listener of " << builders[j].name;
        }
        const auto& got = recorders[i]->received;
        // typeid on the dereferenced pointer gives the class of the object itself, so a message
        // built as a different class would be noticed.
        EXPECT_EQ(std::type_index(typeid(*got[0])), builders[i].type);
        // The recorder still holds both messages, so the second can't have reused the address of a
        // freed first one.
        EXPECT_NE(got[0], got[1]) << "each send makes a new message";
        // Without this, the two messages would still be there in the next round, where this
        // recorder is expected to be empty.
        recorders[i]->received.clear();
    }
}

TEST(FlowMessagesTest, FieldsAreFilledInParameterOrder) {
    // One recorder listens to four classes, and as delivery is immediate, its list follows the
    // order of the sends below.
    auto r = std::make_shared<Recorder>();
    EkEvent::AddListener<PatchEvent::DownloadProgressUpdate>(r->Listener());
    EkEvent::AddListener<PatchEvent::FindUpdateFiles>(r->Listener());
    EkEvent::AddListener<PatchEvent::WebFileDownloadFailed>(r->Listener());
    EkEvent::AddListener<PatchEvent::PatchStateChange>(r->Listener());

    // The four values all differ, so two swapped parameters would show. 5,000,000,000 is beyond
    // the 32-bit range and would be cut if the total were narrowed, and the negative last value
    // shows how the sign is carried over.
    PatchEvent::DownloadProgressUpdate::SendEventMessage(7, 3, 5'000'000'000LL, -1234);
    // The count of -1 must arrive unchanged; the builder passes values on without checking them.
    PatchEvent::FindUpdateFiles::SendEventMessage(-1, 5'000'000'000LL);
    PatchEvent::WebFileDownloadFailed::SendEventMessage("f.bundle", "timeout");
    PatchEvent::PatchStateChange::SendEventMessage("更新资源版本");
    ASSERT_EQ(r->received.size(), 4u);

    auto progress = std::dynamic_pointer_cast<PatchEvent::DownloadProgressUpdate>(r->received[0]);
    EXPECT_EQ(progress->totalDownloadCount, 7);
    EXPECT_EQ(progress->currenDownloadCount, 3);
    EXPECT_EQ(progress->totalDownloadSizeBytes, 5'000'000'000LL);
    EXPECT_EQ(progress->currenDownloadSizeBytes, -1234LL) << "the 32-bit count is widened with its sign";
    auto found = std::dynamic_pointer_cast<PatchEvent::FindUpdateFiles>(r->received[1]);
    EXPECT_EQ(found->totalCount, -1);
    EXPECT_EQ(found->totalSizeBytes, 5'000'000'000LL);
    auto failed = std::dynamic_pointer_cast<PatchEvent::WebFileDownloadFailed>(r->received[2]);
    EXPECT_EQ(failed->fileName, "f.bundle");
    EXPECT_EQ(failed->error, "timeout");
    EXPECT_EQ(std::dynamic_pointer_cast<PatchEvent::PatchStateChange>(r->received[3])->tips, "更新资源版本");
}

TEST(FlowMessagesTest, AListenerOfTheMarkerInterfaceHearsNoFlowMessage) {
    auto r = std::make_shared<Recorder>();
    // Listeners are matched by the exact class they were registered for, so registering for the
    // base interface doesn't subscribe to the classes derived from it.
    EkEvent::AddListener<EkFrameWork::Event::IEventMessage>(r->Listener());
    PatchEvent::PatchStateChange::SendEventMessage("x");
    UserEventDefine::UserTryInitializeAgain::SendEventMessage();
    EXPECT_TRUE(r->received.empty());
}

}  // namespace

namespace {

TEST(ProcessStateMachienTest, TheMachineManagerFindsItByItsOwnNameAndItRunsLikeItsBase) {
    EkFrameWork::StateMachine::StateMachineManager machines;
    machines.AddStateMachine<ProcessStateMachien>(nullptr);
    // The lookup uses the same type as the registration. The name check that follows makes sure
    // the object reports the derived class and not its base.
    auto machine = machines.GetStateMachine<ProcessStateMachien>();
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(Runtime::TypeOfObject(*machine).Name(), "ProcessStateMachien");

    // Counts its callbacks, so the checks below can tell how often the machine made each
    // transition.
    struct Node : EkFrameWork::StateMachine::IStateNode {
        void OnCreate(EkFrameWork::StateMachine::EkStateMachine&) override { ++created; }
        void OnEnter() override { ++entered; }
        void OnUpdate() override { ++updated; }
        void OnExit() override { ++exited; }
        int created = 0, entered = 0, updated = 0, exited = 0;
    };
    auto node = std::make_shared<Node>();
    machine->AddNode(node);
    machine->Run(Runtime::TypeOfObject(*node));
    machine->Update();
    // The target is the node that is already running, and the change is still carried out in full:
    // it exits once and is entered again. With the entry from Run that makes 2 entries and 1 exit,
    // while OnCreate isn't repeated.
    machine->ChangeStateNode(Runtime::TypeOfObject(*node).FullName());
    EXPECT_EQ(node->created, 1);
    EXPECT_EQ(node->entered, 2);
    EXPECT_EQ(node->updated, 1);
    EXPECT_EQ(node->exited, 1);
    // A name that no added node has raises an exception; the machine doesn't ignore it.
    EXPECT_THROW(machine->Run(std::string("Missing")), Runtime::Exception);
}

}  // namespace
