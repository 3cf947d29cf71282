#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "EventProbe.h"
#include "SameNamedNotice.h"
#include "Framework/Event/EkEvent.h"
#include "Runtime/Exceptions.h"

namespace {

using namespace EventTest;
using EkFrameWork::Event::EkEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EkEventSendTest : public ::testing::Test {
protected:
    std::shared_ptr<Probe> Add(const std::string& name) {
        auto probe = std::make_shared<Probe>(name, journal);
        probes[name] = probe;
        EkEvent::AddListener<Ping>(probe->Listener());
        return probe;
    }
    std::vector<std::string> Send(const std::string& text) {
        journal.clear();
        EkEvent::SendMessage(Make<Ping>(text));
        return journal;
    }
    std::vector<std::string> journal;
    std::map<std::string, std::shared_ptr<Probe>> probes;
};

TEST_F(EkEventSendTest, NewestListenerFirstAndEachListenerOncePerId) {
    auto a = Add("A");
    Add("B");
    Add("C");
    // Registered again, and through a separately made delegate: still one entry.
    EkEvent::AddListener<Ping>(a->Listener());
    EkEvent::AddListener<Ping>(EventListener(a, &Probe::On));
    EXPECT_THAT(Send("1"), ElementsAre("C:1", "B:1", "A:1"));

    // One listener under two ids is in both lists.
    journal.clear();
    EkEvent::AddListener<Pong>(a->Listener());
    EkEvent::SendMessage(std::make_shared<Pong>());
    EXPECT_THAT(journal, ElementsAre("A:pong"));
}

TEST_F(EkEventSendTest, DeliveryUsesTheExactRuntimeTypeAndSharesIdsWithIntegers) {
    Add("base");
    EXPECT_THAT(Send("x"), ElementsAre("base:x"));
    journal.clear();
    EkEvent::SendMessage(Make<DerivedPing>("derived"));
    EXPECT_THAT(journal, IsEmpty()) << "a base-class listener does not hear a derived message";

    // The integer id of a type, the type object and the type argument name one list.
    auto byId = std::make_shared<Probe>("id", journal);
    auto byType = std::make_shared<Probe>("type", journal);
    EkEvent::AddListener(EkEvent::EventIdOf<Ping>(), byId->Listener());
    EkEvent::AddListener(Runtime::TypeOf<Ping>(), byType->Listener());
    EXPECT_THAT(Send("y"), ElementsAre("type:y", "id:y", "base:y"));
    journal.clear();
    EkEvent::SendMessage(EkEvent::EventIdOf<Ping>(), Make<DerivedPing>("by id"));
    EXPECT_THAT(journal, ElementsAre("type:by id", "id:by id", "base:by id"));

    // Removal through any of the three forms.
    EkEvent::RemoveListener<Ping>(byId->Listener());
    EkEvent::RemoveListener(Runtime::TypeOf<Ping>(), probes["base"]->Listener());
    EkEvent::RemoveListener(EkEvent::EventIdOf<Ping>(), byType->Listener());
    EXPECT_THAT(Send("z"), IsEmpty());
    // Removing what is not there, or under an id without a list, does nothing.
    EkEvent::RemoveListener(12345, byId->Listener());
    EkEvent::RemoveListener<Pong>(byId->Listener());
    EkEvent::SendMessage(777, Make<Ping>("nobody"));
}

// What a listener does to the list while it is being called, and who hears the first message
// (during which the change happens) and the second.
struct WalkCase {
    const char* what;
    std::string actor;
    std::function<void(std::map<std::string, std::shared_ptr<Probe>>&, std::vector<std::string>&)> change;
    std::vector<std::string> first;
    std::vector<std::string> second;
    bool everyMessage = false;  // the change runs at every message, not only the first
};

TEST_F(EkEventSendTest, ChangesDuringTheWalk) {
    const WalkCase cases[] = {
        {"B removes itself", "B", [](auto& p, auto&) { EkEvent::RemoveListener<Ping>(p["B"]->Listener()); },
         {"C:1", "B:1"}, {"C:2", "A:2"}},
        {"C removes A, which has not run", "C", [](auto& p, auto&) { EkEvent::RemoveListener<Ping>(p["A"]->Listener()); },
         {"C:1", "B:1"}, {"C:2", "B:2"}},
        {"B removes C, which has run", "B", [](auto& p, auto&) { EkEvent::RemoveListener<Ping>(p["C"]->Listener()); },
         {"C:1", "B:1", "A:1"}, {"B:2", "A:2"}},
        {"B adds D", "B",
         [](auto& p, auto& j) {
             p["D"] = std::make_shared<Probe>("D", j);
             EkEvent::AddListener<Ping>(p["D"]->Listener());
         },
         {"C:1", "B:1", "A:1"}, {"D:2", "C:2", "B:2", "A:2"}},
        {"B clears everything", "B", [](auto&, auto&) { EkEvent::ClearAll(); }, {"C:1", "B:1"}, {}},
        {"C sends a nested message first", "C", [](auto&, auto&) { EkEvent::SendMessage(std::make_shared<Pong>()); },
         {"C:1", "P:pong", "B:1", "A:1"}, {"C:2", "P:pong", "B:2", "A:2"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EkEvent::ClearAll();
        probes.clear();
        Add("A");
        Add("B");
        Add("C");
        auto pong = std::make_shared<Probe>("P", journal);
        EkEvent::AddListener<Pong>(pong->Listener());
        bool done = false;
        probes[c.actor]->action = [&, c](const EventMessagePtr&) {
            if (done && !c.everyMessage) return;
            done = true;
            c.change(probes, journal);
        };
        EXPECT_EQ(Send("1"), c.first);
        EXPECT_EQ(Send("2"), c.second);
    }
}

TEST_F(EkEventSendTest, AListenerThatRemovesItselfStaysAliveUntilItReturns) {
    // Its delegate is the probe's only owner: removal must not free it under its own call.
    std::weak_ptr<Probe> watch;
    {
        auto self = std::make_shared<Probe>("S", journal);
        watch = self;
        self->action = [raw = self.get()](const EventMessagePtr&) {
            EkEvent::RemoveListener<Ping>(raw->Listener());
            raw->journal->push_back(raw->name + ":after removal");
        };
        EkEvent::AddListener<Ping>(self->Listener());
    }
    EXPECT_THAT(Send("1"), ElementsAre("S:1", "S:after removal"));
    EXPECT_TRUE(watch.expired()) << "released once the delivery is over";

    // The same through ClearAll.
    {
        auto self = std::make_shared<Probe>("T", journal);
        watch = self;
        self->action = [raw = self.get()](const EventMessagePtr&) {
            EkEvent::ClearAll();
            raw->journal->push_back(raw->name + ":after clear");
        };
        EkEvent::AddListener<Ping>(self->Listener());
    }
    EXPECT_THAT(Send("2"), ElementsAre("T:2", "T:after clear"));
    EXPECT_TRUE(watch.expired());
}

TEST_F(EkEventSendTest, AThrowingListenerStopsTheWalkAndReachesTheSender) {
    Add("A");
    auto b = Add("B");
    Add("C");
    b->action = [](const EventMessagePtr&) { throw std::runtime_error("listener failed"); };
    journal.clear();
    EXPECT_THROW(EkEvent::SendMessage(Make<Ping>("1")), std::runtime_error);
    EXPECT_THAT(journal, ElementsAre("C:1", "B:1"));
    // The tables are intact afterwards.
    b->action = nullptr;
    EXPECT_THAT(Send("2"), ElementsAre("C:2", "B:2", "A:2"));
}

TEST_F(EkEventSendTest, NullMessagesAndEmptyListenersAreRefused) {
    Add("A");
    EXPECT_THROW(EkEvent::SendMessage(nullptr), Runtime::ArgumentNullException);
    EXPECT_THROW(EkEvent::SendMessage(EkEvent::EventIdOf<Ping>(), nullptr), Runtime::ArgumentNullException);
    EXPECT_THROW(EkEvent::PostMessage(nullptr), Runtime::ArgumentNullException);
    EXPECT_THROW(EkEvent::PostMessage(1, nullptr), Runtime::ArgumentNullException);
    EXPECT_THROW(EkEvent::AddListener<Ping>(EventListener()), Runtime::ArgumentNullException);
    EXPECT_THROW(EkEvent::AddListener(Runtime::Type(), probes["A"]->Listener()), Runtime::ArgumentNullException);
    EkEvent::RemoveListener<Ping>(EventListener());  // nothing registered is empty: no effect
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(Send("1"), ElementsAre("A:1"));
}

// Two message classes that print the same name (each in the unnamed namespace of its own source
// file) are distinct types: distinct ids, and neither receives the other's messages.
struct Notice : IEventMessage {};

TEST_F(EkEventSendTest, SameNamedMessageTypesOfTwoFilesKeepApart) {
    using Here = Notice;
    ASSERT_EQ(Runtime::TypeOf<Here>().FullName(), OtherNoticeType().FullName());
    EXPECT_NE(EkEvent::EventIdOf<Here>(), OtherNoticeId());
    EXPECT_EQ(EkEvent::EventIdOf<Here>(), EkEvent::EventIdOf<Here>());

    auto here = std::make_shared<Probe>("here", journal);
    auto other = std::make_shared<Probe>("other", journal);
    EkEvent::AddListener<Here>(here->Listener());
    EkEvent::AddListener(OtherNoticeType(), other->Listener());
    EkEvent::SendMessage(MakeOtherNotice());
    EkEvent::SendMessage(std::make_shared<Here>());
    EXPECT_THAT(journal, ElementsAre("other:?", "here:?"));
}

}  // namespace
