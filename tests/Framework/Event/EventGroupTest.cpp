/*
 * Exercises a group that records the listeners added through it, so that one call can take them
 * all off the static EkEvent registry. The delivery tests register a probe through the group or
 * directly, send one Ping and one Pong, and compare the journal the probe wrote. The others check
 * that removal lets go of the listener's target and that an empty listener is refused.
 */
#include "Framework/Event/EventGroup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "EventProbe.h"
#include "Framework/Event/EkEvent.h"
#include "Runtime/Exceptions.h"

namespace {

using namespace EventTest;
using EkFrameWork::Event::EkEvent;
using EkFrameWork::Event::EventGroup;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EventGroupTest : public ::testing::Test {
protected:
    // Clears the journal first, so the result covers this round alone. It is returned right after
    // sending, so the tests rely on SendMessage calling the listeners before it returns.
    std::vector<std::string> SendBoth() {
        journal.clear();
        EkEvent::SendMessage(Make<Ping>("ping"));
        EkEvent::SendMessage(std::make_shared<Pong>());
        return journal;
    }
    std::vector<std::string> journal;
    // Keeps a pointer to the journal, which is therefore declared first: it is built before the
    // probe and destroyed after it.
    std::shared_ptr<Probe> owner = std::make_shared<Probe>("O", journal);
    EventGroup group;
};

TEST_F(EventGroupTest, RecordsOnceAndRemovesAll) {
    group.AddListener<Ping>(owner->Listener());
    group.AddListener<Ping>(EventListener(owner, &Probe::On));  // equal: nothing recorded or registered
    EXPECT_THAT(SendBoth(), ElementsAre("O:ping"));
    group.RemoveAllListeners();
    EXPECT_THAT(SendBoth(), IsEmpty());

    // Usable again afterwards.
    group.AddListener<Ping>(owner->Listener());
    EXPECT_THAT(SendBoth(), ElementsAre("O:ping"));
}

TEST_F(EventGroupTest, OneHandlerForTwoMessageTypes) {
    group.AddListener<Ping>(owner->Listener());
    group.AddListener<Pong>(owner->Listener());
    EXPECT_THAT(SendBoth(), ElementsAre("O:ping", "O:pong"));
    group.RemoveAllListeners();
    EXPECT_THAT(SendBoth(), IsEmpty());
}

TEST_F(EventGroupTest, RemovesAnEqualListenerRegisteredDirectly) {
    EkEvent::AddListener<Ping>(owner->Listener());
    group.AddListener<Ping>(owner->Listener());
    EXPECT_THAT(SendBoth(), ElementsAre("O:ping")) << "EkEvent keeps one entry";
    // Another method of the same object is another listener, and stays.
    EkEvent::AddListener<Pong>(EventListener(owner, &Probe::Also));
    // The group removes by equality. EkEvent holds one entry for the two equal Ping listeners, so
    // the one registered directly goes too.
    group.RemoveAllListeners();
    EXPECT_THAT(SendBoth(), ElementsAre("O/also:pong"));
}

TEST_F(EventGroupTest, ReleasesTheOwnerWhenItsListenersAreRemoved) {
    std::weak_ptr<Probe> watch = owner;
    group.AddListener<Ping>(owner->Listener());
    // From here only the registered listener can keep the probe alive.
    owner.reset();
    EXPECT_FALSE(watch.expired()) << "a registered listener keeps its target";
    group.RemoveAllListeners();
    EXPECT_TRUE(watch.expired());
}

TEST_F(EventGroupTest, RefusesAnEmptyListener) {
    EXPECT_THROW(group.AddListener<Ping>(EventListener()), Runtime::ArgumentNullException);
    // The refused listener must have left nothing behind that would make the removal fail.
    group.RemoveAllListeners();
}

}  // namespace
