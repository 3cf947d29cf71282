/*
 * Tests routines, coroutines that a behaviour starts and the engine resumes frame by frame, from
 * the first step to their end by finishing, stopping, throwing or losing their host. Host supplies
 * most of the routine bodies and notes progress in step and log. Counted locals live in the
 * coroutine frames, so Counted::alive returning to zero shows that a stopped routine has really
 * released what it held.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Counted.h"
#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"

using namespace Engine;

namespace {

using EkTest::Counted;

// Copies share one bool through the pointer, so the copy inside the coroutine sees the test set it
// later.
struct Flag {
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    bool IsDone() const { return *done; }
};

class Host : public Behaviour {
public:
    Host() {
        // Each start by name calls this maker again and so gets a Steps of its own.
        DeclareRoutine("Named", [this] { return Steps(); });
    }
    Routine Steps() {
        Counted c;
        ++step;
        co_yield nullptr;
        ++step;
        co_yield nullptr;
        ++step;
    }
    Routine Wait(float seconds) {
        co_yield WaitForSeconds{seconds};
        ++step;
    }
    Routine WaitOn(Flag flag) {
        co_yield flag;
        resumedAtFrame = Time::FrameCount();
    }
    Routine Inner() {
        log += "i1";
        co_yield nullptr;
        log += "i2";
    }
    Routine Outer() {
        log += "o1";
        // Outer is resumed in the same frame in which Inner ends, so i2 and o2 are logged
        // together.
        co_yield Inner();
        log += "o2";
    }
    // Nests `depth` routines, each holding a counted local, each logging its depth on the way in and out.
    Routine Deep(int depth) {
        Counted c;
        log += "+" + std::to_string(depth);
        // Each level yields once more after its inner routine ends, so the levels unwind one per
        // frame: Deep(3) logs -1, -2 and -3 in three successive frames.
        if (depth > 1) co_yield Deep(depth - 1);
        co_yield nullptr;
        log += "-" + std::to_string(depth);
    }
    Routine Throws() {
        // Yielding first moves the throw out of StartRoutine and into the next frame.
        co_yield nullptr;
        throw Runtime::Exception("boom");
    }
    int step = 0;
    int resumedAtFrame = -1;
    std::string log;
};

class RoutineTest : public EkTest::EngineTest {
protected:
    RoutineTest() : host(SceneObject::Create("host")->AddBehaviour<Host>()) {}
    Handle<Host> host;
};

}  // namespace

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOnePerFrame) {
    auto r = host->StartRoutine(host->Steps());
    EXPECT_EQ(host->step, 1);
    EXPECT_FALSE(r.IsDone());
    Frame();
    EXPECT_EQ(host->step, 2);
    Frame();
    EXPECT_EQ(host->step, 3);
    EXPECT_TRUE(r.IsDone());
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(RoutineTest, TimedWaitCrossesTheBoundary) {
    (void)host->StartRoutine(host->Wait(1.0f));
    Frame(0.95);
    EXPECT_EQ(host->step, 0);
    // 0.95 + 0.1 passes the 1 second mark, where 0.95 alone fell short.
    Frame(0.1);
    EXPECT_EQ(host->step, 1);
}

TEST_F(RoutineTest, TimeScaleZeroHoldsAScaledWait) {
    (void)host->StartRoutine(host->Wait(0.5f));
    Time::SetTimeScale(0);
    // Ten frames of one second each go by, but at scale zero none of it counts towards the wait.
    Frames(10, 1.0);
    EXPECT_EQ(host->step, 0);
    Time::SetTimeScale(1);
    Frame(0.6);
    EXPECT_EQ(host->step, 1);
}

TEST_F(RoutineTest, WaitsOnAnOperationUntilItIsDone) {
    Flag flag;
    (void)host->StartRoutine(host->WaitOn(flag));
    Frames(3);
    EXPECT_EQ(host->resumedAtFrame, -1);
    *flag.done = true;
    Frame();
    EXPECT_EQ(host->resumedAtFrame, Time::FrameCount());
}

TEST_F(RoutineTest, NestedRoutineRunsAndHandsBack) {
    (void)host->StartRoutine(host->Outer());
    // Starting Outer also runs Inner's first step, all inside StartRoutine.
    EXPECT_EQ(host->log, "o1i1");
    Frame();
    EXPECT_EQ(host->log, "o1i1i2o2");
}

TEST_F(RoutineTest, StoppingMidwayReleasesLocals) {
    auto r = host->StartRoutine(host->Steps());
    EXPECT_EQ(Counted::alive, 1);
    host->StopRoutine(r);
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_TRUE(r.IsDone());
    Frame();
    EXPECT_EQ(host->step, 1);
}

TEST_F(RoutineTest, StopByNameAndStopAll) {
    auto named = host->StartRoutine("Named");
    auto other = host->StartRoutine(host->Steps());
    EXPECT_EQ(host->RunningRoutineCount(), 2);
    // Both routines run the same Steps body; only the one started through the name may stop.
    host->StopRoutine("Named");
    EXPECT_TRUE(named.IsDone());
    EXPECT_FALSE(other.IsDone());
    (void)host->StartRoutine("Named");
    host->StopAllRoutines();
    EXPECT_EQ(host->RunningRoutineCount(), 0);
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(RoutineTest, UndeclaredNameLogsAndGivesEmptyHandle) {
    auto r = host->StartRoutine("Missing");
    EXPECT_FALSE(r);
    ASSERT_EQ(log->Lines(LogLevel::Error).size(), 1u);
}

TEST_F(RoutineTest, ExceptionEndsTheRoutineWithAnErrorLog) {
    auto r = host->StartRoutine(host->Throws());
    // The throw is caught by the engine and must not escape from Frame; its message goes to the
    // error log.
    Frame();
    EXPECT_TRUE(r.IsDone());
    EXPECT_EQ(log->Lines(LogLevel::Error), std::vector<std::string>{"boom"});
}

TEST_F(RoutineTest, DestroyingTheHostStopsItsRoutines) {
    (void)host->StartRoutine(host->Steps());
    DestroyNow(host->GetSceneObject());
    EXPECT_EQ(Counted::alive, 0);
}

namespace {
class SelfStopper : public Behaviour {
public:
    Routine Run() {
        Counted c;
        co_yield nullptr;
        // A running coroutine cannot be destroyed in the middle of a step, so the body goes on to
        // the next co_yield and ends there; after therefore stays 0.
        StopAllRoutines();  // from inside its own step
        co_yield nullptr;
        ++after;
    }
    int after = 0;
};
}  // namespace

TEST_F(RoutineTest, ARoutineMayStopItselfFromInside) {
    auto s = SceneObject::Create("s")->AddBehaviour<SelfStopper>();
    auto r = s->StartRoutine(s->Run());
    Frame();
    EXPECT_TRUE(r.IsDone());
    EXPECT_EQ(Counted::alive, 0);
    Frame();
    EXPECT_EQ(s->after, 0);
}

// Routines nested several deep hand back innermost first, and stopping one at its deepest point
// releases the locals of every level.
TEST_F(RoutineTest, DeepNestingHandsBackInOrderAndStopsAsOne) {
    (void)host->StartRoutine(host->Deep(3));
    EXPECT_EQ(host->log, "+3+2+1");
    EXPECT_EQ(Counted::alive, 3);
    Frame();
    EXPECT_EQ(host->log, "+3+2+1-1");
    Frames(2);
    EXPECT_EQ(host->log, "+3+2+1-1-2-3");
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(host->RunningRoutineCount(), 0);

    host->log.clear();
    auto stopped = host->StartRoutine(host->Deep(4));
    auto other = host->StartRoutine(host->Deep(1));
    // Four levels of the first routine and one of the second.
    EXPECT_EQ(Counted::alive, 5);
    host->StopRoutine(stopped);
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_TRUE(stopped.IsDone());
    Frame();
    EXPECT_TRUE(other.IsDone());
    EXPECT_EQ(host->log, "+4+3+2+1+1-1");
    EXPECT_EQ(Counted::alive, 0);
}

// Stopping reaches exactly the routines a behaviour started and that still run, also after many
// have started and finished on it, and never those of another behaviour.
TEST_F(RoutineTest, StoppingFindsEveryRunningRoutineAmongManyStartedAndFinished) {
    auto neighbour = SceneObject::Create("neighbour")->AddBehaviour<Host>();
    auto spared = neighbour->StartRoutine(neighbour->Wait(100.0f));
    std::vector<RoutineHandle> named;
    std::vector<RoutineHandle> waiting;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 10; ++i) named.push_back(host->StartRoutine("Named"));  // ends in its second frame
        waiting.push_back(host->StartRoutine(host->Wait(100.0f)));
        // This frame gives the new Named routines their second step and ends those of the round
        // before, so never more than 20 of them run at once.
        Frame();
    }
    // The last round's named routines run on; the earlier ones finished.
    EXPECT_EQ(host->RunningRoutineCount(), 10 + 5);
    // Wait holds no Counted, so only the 10 named routines show here.
    EXPECT_EQ(Counted::alive, 10);
    host->StopRoutine("Named");
    EXPECT_EQ(host->RunningRoutineCount(), 5);
    EXPECT_EQ(Counted::alive, 0);
    for (auto& r : named) EXPECT_TRUE(r.IsDone());
    for (auto& r : waiting) EXPECT_FALSE(r.IsDone());
    // Destroying the object ends the waits without their time having passed.
    DestroyNow(host->GetSceneObject());
    for (auto& r : waiting) EXPECT_TRUE(r.IsDone());
    EXPECT_FALSE(spared.IsDone());
    EXPECT_EQ(neighbour->RunningRoutineCount(), 1);
}
