/*
 * Drives posted messages through EkEvent frame by frame and compares the journal written by the
 * listening probes with the expected order. A typical test calls Init, which puts a driver object
 * under parent, registers probes, posts, and then steps frames with FrameJournal. The driver's
 * pass delivers records from earlier frames, newest record first and, within a record, newest
 * listener first. Listeners and posted records are reached through static EkEvent calls and are
 * not held by the fixture, so they can outlast a driver.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "EventProbe.h"
#include "Framework/Event/EkEvent.h"
#include "Framework/Event/EkEventDriver.h"
#include "Runtime/Exceptions.h"
#include "support/EngineTest.h"

namespace {

using namespace EventTest;
using EkFrameWork::Event::EkEvent;
using EkFrameWork::Event::EkEventDriver;
using Engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Posts from its per-frame callback, which the world runs before the later-created event driver's.
class Poster : public Engine::Behaviour {
public:
    std::function<void()> onFrame;

protected:
    void OnFrame() override {
        if (onFrame) onFrame();
    }
};

class EkEventPostTest : public EkTest::EngineTest {
protected:
    void Init() { EkEvent::Init(parent); }
    // Many callers drop the returned pointer; the registered listener then keeps the probe alive.
    // Callers that keep it can set action after registration, since both share one probe.
    std::shared_ptr<Probe> Listen(const std::string& name) {
        auto probe = std::make_shared<Probe>(name, journal);
        EkEvent::AddListener<Ping>(probe->Listener());
        return probe;
    }
    // Clears before stepping, so the result holds this frame's deliveries only. The vector is
    // emptied in place because the probes write into this same one.
    std::vector<std::string> FrameJournal() {
        journal.clear();
        Frame();
        return journal;
    }
    Engine::Handle<Engine::SceneObject> parent = Engine::SceneObject::Create("GameManager");
    std::vector<std::string> journal;
};

TEST_F(EkEventPostTest, InitMakesTheHostAndRefusesASecondInit) {
    EkEvent::Destroy();  // before Init: nothing
    EXPECT_THAT(log->AllTexts(), IsEmpty());
    EXPECT_THROW(EkEvent::Init({}), Runtime::ArgumentNullException);
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 0);

    Init();
    // An ASSERT, since GetChild(0) on the next line needs the child to exist.
    ASSERT_EQ(parent->GetTransform()->ChildCount(), 1);
    auto host = parent->GetTransform()->GetChild(0)->GetSceneObject();
    EXPECT_EQ(host->Name(), "EkEvent");
    EXPECT_TRUE(host->GetBehaviour<EkEventDriver>());
    EXPECT_THAT(log->Lines(LogLevel::Info), ElementsAre("事件系统初始化"));
    try {
        Init();
        FAIL() << "a second Init was accepted";
    } catch (const Runtime::Exception& e) {
        EXPECT_STREQ(e.what(), "事件系统已经初始化");
    }
    // The refused Init must not leave a second host behind.
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
}

TEST_F(EkEventPostTest, PostsGoOutNewestFirstInALaterFrameOnly) {
    Init();
    Listen("A");
    Listen("B");
    EkEvent::PostMessage(Make<Ping>("P1"));
    EkEvent::PostMessage(Make<Ping>("P2"));
    // Posting by id joins the same queue as posting by type, so P3 is the newest of the three and
    // goes out first.
    EkEvent::PostMessage(EkEvent::EventIdOf<Ping>(), Make<Ping>("P3"));
    EkEvent::Update();  // a pass in the posting frame delivers nothing
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(FrameJournal(), ElementsAre("B:P3", "A:P3", "B:P2", "A:P2", "B:P1", "A:P1"));
    EXPECT_THAT(FrameJournal(), IsEmpty()) << "each record is delivered once";
}

TEST_F(EkEventPostTest, APostFromEarlierInTheFrameWaitsForTheNextFrame) {
    // Must come before Init: made after the driver, the poster would run behind the pass and the
    // same-frame case would go untested.
    auto poster = Engine::SceneObject::Create("poster")->AddBehaviour<Poster>();
    Init();
    Listen("A");
    int postedIn = -1;
    poster->onFrame = [&] {
        // Posts once only. Without this guard the second frame would overwrite postedIn before the
        // delivery, and deliveredIn would equal it instead of being one more.
        if (postedIn >= 0) return;
        postedIn = Engine::Time::FrameCount();
        EkEvent::PostMessage(Make<Ping>("early"));
    };
    int deliveredIn = -1;
    Listen("W")->action = [&](const EventMessagePtr&) { deliveredIn = Engine::Time::FrameCount(); };
    Frame();
    EXPECT_THAT(journal, IsEmpty()) << "the driver's pass ran after the post in the same frame";
    Frame();
    EXPECT_THAT(journal, ElementsAre("W:early", "A:early"));
    EXPECT_EQ(deliveredIn, postedIn + 1);
}

TEST_F(EkEventPostTest, APostFromADeferredDeliveryWaitsForTheNextFrame) {
    Init();
    bool reposted = false;
    Listen("A")->action = [&](const EventMessagePtr&) {
        if (reposted) return;
        reposted = true;
        EkEvent::PostMessage(Make<Ping>("again"));
    };
    EkEvent::PostMessage(Make<Ping>("first"));
    EXPECT_THAT(FrameJournal(), ElementsAre("A:first"));
    EXPECT_THAT(FrameJournal(), ElementsAre("A:again"));
}

TEST_F(EkEventPostTest, RecordsWithoutListenersOrClearedAreNeverDelivered) {
    Init();
    EkEvent::PostMessage(Make<Ping>("unheard"));
    Frame();  // dropped silently: no listener
    Listen("A");
    EkEvent::PostMessage(Make<Ping>("cleared"));
    EkEvent::ClearAll();
    // B registers after the clearing and would hear "cleared" if only the listeners had been
    // removed, so an empty journal shows that the record went too.
    Listen("B");
    EXPECT_THAT(FrameJournal(), IsEmpty());
    EXPECT_THAT(log->AllTexts(), ElementsAre("事件系统初始化"));
}

TEST_F(EkEventPostTest, AThrowingListenerLeavesThePassAndItsRecordIsDeliveredAgain) {
    Init();
    Listen("A");
    int failures = 1;
    Listen("T")->action = [&](const EventMessagePtr& m) {
        // The text is compared first, so other messages do not use up the one failure.
        if (TextOf(m) == "P2" && failures-- > 0) throw std::runtime_error("deferred listener failed");
    };
    EkEvent::PostMessage(Make<Ping>("P1"));
    EkEvent::PostMessage(Make<Ping>("P2"));
    // T is newer than A and throws on P2, so A misses P2 and P1 is not reached. P2 stays queued,
    // and the next frame offers it to both listeners again, including T, which has already seen
    // it.
    EXPECT_THAT(FrameJournal(), ElementsAre("T:P2"));
    EXPECT_THAT(log->Lines(LogLevel::Error), ElementsAre("deferred listener failed"));
    EXPECT_THAT(FrameJournal(), ElementsAre("T:P2", "A:P2", "T:P1", "A:P1"));
    EXPECT_THAT(FrameJournal(), IsEmpty());
}

// Records posted by listeners during a pass sit behind the due ones; a throw leaves the pass with
// the delivered records gone, the failed one kept and the new ones after it, all in posting order.
TEST_F(EkEventPostTest, RepostsDuringAPassWaitInOrderBehindTheRecordsItKeeps) {
    Init();
    int failures = 1;
    Listen("A")->action = [&](const EventMessagePtr& m) {
        const std::string text = TextOf(m);
        // The repost comes before the throw, so the failing P2 still leaves an RP2 behind. Texts
        // starting with R are not reposted, which lets the queue run dry.
        if (text[0] != 'R') EkEvent::PostMessage(Make<Ping>("R" + text));
        if (text == "P2" && failures-- > 0) throw std::runtime_error("deferred listener failed");
    };
    EkEvent::PostMessage(Make<Ping>("P1"));
    EkEvent::PostMessage(Make<Ping>("P2"));
    EkEvent::PostMessage(Make<Ping>("P3"));
    EXPECT_THAT(FrameJournal(), ElementsAre("A:P3", "A:P2"));
    // After the first pass the queue is P1, P2, RP3, RP2, read here from the back. This time P2
    // succeeds and posts a second RP2, then P1 posts RP1, which gives the third frame its RP1,
    // RP2.
    EXPECT_THAT(FrameJournal(), ElementsAre("A:RP2", "A:RP3", "A:P2", "A:P1"));
    EXPECT_THAT(FrameJournal(), ElementsAre("A:RP1", "A:RP2"));
    EXPECT_THAT(FrameJournal(), IsEmpty());
}

TEST_F(EkEventPostTest, AListenerThatEmptiesThePostedListEndsThePass) {
    Init();
    Listen("A")->action = [&](const EventMessagePtr& m) {
        if (TextOf(m) != "P3") return;
        // Drops P1, P2 and A's own registration while A is still being called. The lines below
        // still use the lambda's captures, so they rely on the delivery holding the listener until
        // it returns.
        EkEvent::ClearAll();
        // Registered and posted after the clearing: heard in the next frame.
        Listen("B");
        EkEvent::PostMessage(Make<Ping>("P4"));
    };
    EkEvent::PostMessage(Make<Ping>("P1"));
    EkEvent::PostMessage(Make<Ping>("P2"));
    EkEvent::PostMessage(Make<Ping>("P3"));
    // B is registered by now and would have heard P2 and P1 had the pass carried on.
    EXPECT_THAT(FrameJournal(), ElementsAre("A:P3"));
    EXPECT_THAT(FrameJournal(), ElementsAre("B:P4"));
}

TEST_F(EkEventPostTest, APassStartedFromAListenerDoesNothing) {
    Init();
    Listen("A")->action = [](const EventMessagePtr& m) {
        // P2 is still being delivered and P1 is still due here; a nested pass that did run could
        // deliver either of them twice.
        if (TextOf(m) == "P2") EkEvent::Update();
    };
    EkEvent::PostMessage(Make<Ping>("P1"));
    EkEvent::PostMessage(Make<Ping>("P2"));
    EXPECT_THAT(FrameJournal(), ElementsAre("A:P2", "A:P1"));
}

TEST_F(EkEventPostTest, DestroyDropsEverythingAndInitMakesANewHost) {
    Init();
    auto firstHost = parent->GetTransform()->GetChild(0)->GetSceneObject();
    Listen("A");
    EkEvent::PostMessage(Make<Ping>("lost"));
    EkEvent::Destroy();
    EXPECT_TRUE(log->Contains("EventDriver Destory All"));
    Frame();
    // The handle turns false once its object is gone, here checked after a frame has passed.
    EXPECT_FALSE(firstHost);
    EXPECT_THAT(journal, IsEmpty());

    // Not initialised: the tables work, but nothing runs the deferred delivery.
    auto b = Listen("B");
    EkEvent::SendMessage(Make<Ping>("direct"));
    EXPECT_THAT(journal, ElementsAre("B:direct"));
    EkEvent::PostMessage(Make<Ping>("waiting"));
    EXPECT_THAT(FrameJournal(), IsEmpty());

    log->Clear();
    // With no driver present this Destroy does nothing at all: B and the "waiting" record survive
    // it, as the last check shows.
    EkEvent::Destroy();
    EXPECT_THAT(log->AllTexts(), IsEmpty());

    // Init keeps the listeners and records that were added before it.
    Init();
    ASSERT_EQ(parent->GetTransform()->ChildCount(), 1);
    EXPECT_NE(parent->GetTransform()->GetChild(0)->GetSceneObject().Shared(), firstHost.Shared());
    EXPECT_THAT(FrameJournal(), ElementsAre("B:waiting")) << "posted while uninitialised, delivered once a driver runs";
}

}  // namespace
