/*
 * Drives coroutine tasks by stepping the engine frame by frame and checks in which frame, in what
 * order and with what result they go on. A task body runs inside the call that creates it until
 * its first unfinished wait, and the scheduler resumes it in the task step of a later frame. The
 * small coroutines in the unnamed namespaces write to traces, counters or frame numbers that they
 * hold by reference, so those variables have to outlive the tasks. Instances of Counted held as
 * coroutine locals show when a body has released what it owned.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "support/Counted.h"
#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Tasks/Task.h"
#include "Tasks/Wait.h"

using namespace Engine;
using Tasks::Task;

namespace {

using EkTest::Counted;

// An operation following the package manager's convention, finished by the test.
struct FakeOperation {
    // The order of these fields matters, because a test fills them by aggregate initialisation:
    // {true, true, ""} means done, succeeded and no error text.
    bool done = false;
    bool succeeded = false;
    std::string error;
    bool IsDone() const { return done; }
    bool IsSucceeded() const { return succeeded; }
    std::string Error() const { return error; }
};

class TaskTest : public EkTest::EngineTest {
protected:
    // Coroutines keep a reference to this vector across their waits. As a fixture member it
    // outlives the task handles that are local to a test body.
    std::vector<std::string> trace;
};

Task<> TwoSteps(std::vector<std::string>& trace) {
    trace.push_back("before");
    co_await Tasks::NextFrame();
    trace.push_back("after frame " + std::to_string(Time::FrameCount()));
}

Task<int> Answer() { co_return 42; }

// Answer() finishes without waiting, so this body goes straight on and is done in the same call
// with 42 + 1 = 43.
Task<int> AwaitAnswer() {
    int value = co_await Answer();
    co_return value + 1;
}

}  // namespace

TEST_F(TaskTest, RunsInsideTheCallUpToItsFirstWaitThenInTheNextTaskStep) {
    auto task = TwoSteps(trace);
    EXPECT_EQ(trace, std::vector<std::string>{"before"});
    EXPECT_FALSE(task.IsDone());
    Frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"before", "after frame 1"}));
    EXPECT_TRUE(task.IsDone());
}

TEST_F(TaskTest, TasksThatFinishAtOnceAreDoneWhenTheCallReturns) {
    auto task = AwaitAnswer();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), 43);
}

namespace {

class Recorder : public Behaviour {
public:
    // Must be set before the first frame runs, since OnFrame and Record use it without a null
    // check.
    std::vector<std::string>* trace = nullptr;
    void OnFrame() override { trace->push_back("frame"); }
    Routine Record() {
        while (true) {
            // Yielding before the first note keeps StartRoutine from recording anything, so a
            // single frame adds exactly one "routine" entry.
            co_yield nullptr;
            trace->push_back("routine");
        }
    }
};

Task<> RecordNextFrame(std::vector<std::string>& trace) {
    co_await Tasks::NextFrame();
    trace.push_back("task");
}

}  // namespace

// One frame passes through three phases, and each phase leaves one word in the trace. The order of
// the words is therefore the order of the phases: per-frame callbacks, task step, routines.
TEST_F(TaskTest, ResumesAfterPerFrameCallbacksAndBeforeRoutines) {
    auto recorder = SceneObject::Create("recorder")->AddBehaviour<Recorder>();
    recorder->trace = &trace;
    (void)recorder->StartRoutine(recorder->Record());
    auto task = RecordNextFrame(trace);
    Frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"frame", "task", "routine"}));
    // Ends the callbacks and the routine while the trace they point to still exists.
    DestroyNow(recorder->GetSceneObject());
}

// ---- Delays ----

namespace {

// The frame number is written only once the wait is over, so a caller that starts it at -1 can
// tell a waiting task from a resumed one. An error from Delay leaves it unchanged.
Task<> ResumeAfter(double seconds, int& frame) {
    co_await Tasks::Delay(seconds);
    frame = Time::FrameCount();
}

struct DelayCase {
    double delay;
    float timeScale;
    double frameSeconds;
    // Must be at least 1, because the test runs resumeFrame - 1 frames before the one that should
    // resume the task.
    int resumeFrame;  // the first frame whose task step resumes the task
};

class DelayTest : public TaskTest, public ::testing::WithParamInterface<DelayCase> {};

// The index keeps the names unique, as two cases resume in frame 4 and two in frame 2. The first
// one becomes "Case0ResumesInFrame4".
std::string DelayCaseName(const ::testing::TestParamInfo<DelayCase>& info) {
    return "Case" + std::to_string(info.index) + "ResumesInFrame" + std::to_string(info.param.resumeFrame);
}

}  // namespace

// Checks both sides of the boundary: after resumeFrame - 1 frames the task must still wait, and
// one more frame must resume it. With a delay of 0.1 at scale 0.5 and frames of 0.0625, three
// frames give 0.09375 and the fourth gives 0.125.
TEST_P(DelayTest, ResumesInTheFirstTaskStepAtOrAfterTheScaledDuration) {
    const DelayCase c = GetParam();
    Time::SetTimeScale(c.timeScale);
    int frame = -1;
    auto task = ResumeAfter(c.delay, frame);
    Frames(c.resumeFrame - 1, c.frameSeconds);
    EXPECT_EQ(frame, -1) << "resumed before the scaled duration had passed";
    Frame(c.frameSeconds);
    EXPECT_EQ(frame, c.resumeFrame);
}

// The case that ends exactly at its duration uses 0.25 and 0.125, which binary floating point
// holds exactly, so rounding cannot decide whether it resumes in frame 2.
INSTANTIATE_TEST_SUITE_P(Durations, DelayTest,
                         ::testing::Values(DelayCase{0.1, 1.0f, 0.03, 4},        // 0.09 < 0.1 <= 0.12
                                           DelayCase{0.25, 1.0f, 0.125, 2},      // exactly at the duration
                                           DelayCase{0.1, 0.5f, 0.0625, 4},      // 0.09375 < 0.1 <= 0.125
                                           DelayCase{0.1, 2.0f, 0.03, 2}),      // 0.06 < 0.1 <= 0.12
                         DelayCaseName);

TEST_F(TaskTest, DelayNeverResumesWhileTheTimeScaleIsZero) {
    int frame = -1;
    auto task = ResumeAfter(0.1, frame);
    Time::SetTimeScale(0);
    // A hundred seconds of frame time pass here but add nothing to the scaled time. The two later
    // frames of 0.0625 have to bring the whole 0.1 themselves: 0.0625 is too little, 0.125 is
    // enough.
    Frames(100, 1.0);
    EXPECT_EQ(frame, -1);
    Time::SetTimeScale(1);
    Frame(0.0625);
    EXPECT_EQ(frame, -1);
    Frame(0.0625);
    EXPECT_EQ(frame, Time::FrameCount());
}

TEST_F(TaskTest, ZeroDelayGoesOnAtOnceAndANegativeOneIsAnError) {
    int frame = -1;
    auto zero = ResumeAfter(0, frame);
    EXPECT_TRUE(zero.IsDone());
    EXPECT_EQ(frame, 0);
    // The call itself does not throw. The exception is raised inside the coroutine body, kept in
    // the finished task and thrown when Result() is read.
    auto negative = ResumeAfter(-1, frame);
    ASSERT_TRUE(negative.IsDone());
    EXPECT_THROW(negative.Result(), Runtime::ArgumentOutOfRangeException);
}

// ---- Operations and conditions ----

namespace {

// Turns both outcomes into text, so a test can tell a raised error from a success by comparing one
// string. The operation is held by reference and must outlive the wait.
Task<std::string> Succeeded(FakeOperation& op) {
    try {
        co_await Tasks::WaitSucceeded(op);
    } catch (const Runtime::Exception& e) {
        co_return std::string("raised: ") + e.what();
    }
    co_return "succeeded";
}

// The shared pointer is a by-value parameter and so lives in the coroutine's own state during the
// wait. With a null pointer the wait throws first, and the dereference in the last line is not
// reached.
Task<bool> Done(std::shared_ptr<FakeOperation> op) {
    co_await Tasks::WaitDone(op);
    co_return op->IsSucceeded();
}

}  // namespace

TEST_F(TaskTest, WaitSucceededRaisesTheOperationsErrorText) {
    FakeOperation failing;
    auto task = Succeeded(failing);
    Frames(3);
    EXPECT_FALSE(task.IsDone());
    failing.done = true;
    // Set while no frame is running, so the next task step finds the operation done and its text
    // already in place.
    failing.error = "file not found: a.bundle";
    Frame();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), "raised: file not found: a.bundle");
}

TEST_F(TaskTest, AnOperationDoneAlreadyLetsTheTaskGoOnInsideTheCall) {
    FakeOperation ok{true, true, ""};
    auto task = Succeeded(ok);
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), "succeeded");
}

TEST_F(TaskTest, WaitDoneThroughAPointerLeavesTheStatusToTheTask) {
    auto op = std::make_shared<FakeOperation>();
    auto task = Done(op);
    Frame();
    EXPECT_FALSE(task.IsDone());
    op->done = true;  // failed: WaitDone does not raise
    Frame();
    ASSERT_TRUE(task.IsDone());
    EXPECT_FALSE(task.Result());
    auto none = Done(nullptr);
    ASSERT_TRUE(none.IsDone());
    EXPECT_THROW(none.Result(), Runtime::ArgumentNullException);
}

namespace {
// Takes the value by reference so that the condition sees what the test writes later. The result
// is the frame in which the wait ended, 0 if it never had to wait in a fresh test.
Task<int> UntilSet(const int& value) {
    co_await Tasks::WaitUntil([&value] { return value != 0; });
    co_return Time::FrameCount();
}
}  // namespace

TEST_F(TaskTest, WaitUntilAsksAtTheAwaitAndOncePerTaskStep) {
    int value = 0;
    auto task = UntilSet(value);
    Frames(2);
    EXPECT_FALSE(task.IsDone());
    // Frames 1 and 2 asked in vain, so the change is first seen in the task step of frame 3.
    value = 1;
    Frame();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), 3);
    auto atOnce = UntilSet(value);
    EXPECT_TRUE(atOnce.IsDone());
}

// ---- Order of waking ----

namespace {

// The name is taken by value because callers pass temporaries that are gone before the delay ends.
// A reference parameter would dangle after the first suspension.
Task<> DelayThenNote(double seconds, std::string name, std::vector<std::string>& trace) {
    co_await Tasks::Delay(seconds);
    trace.push_back(name + "@" + std::to_string(Time::FrameCount()));
}

Task<> NextFrameThenNote(std::string name, std::vector<std::string>& trace) {
    co_await Tasks::NextFrame();
    trace.push_back(name + "@" + std::to_string(Time::FrameCount()));
}

template <class F>
Task<> UntilThenNote(F condition, std::string name, std::vector<std::string>& trace) {
    co_await Tasks::WaitUntil(std::move(condition));
    trace.push_back(name + "@" + std::to_string(Time::FrameCount()));
}

// The local Counted stays alive while the delay is pending and goes when the body ends, so the
// count of living instances tells how many of these bodies are unfinished.
Task<> DelayThenCount(double seconds, int& resumedIn) {
    Counted held;
    co_await Tasks::Delay(seconds);
    resumedIn = Time::FrameCount();
}

}  // namespace

// Delays, next-frame waits and polled conditions that are all ready in one task step resume in
// the order in which they began to wait, whatever their kinds and due times.
TEST_F(TaskTest, WaitsReadyInOneStepResumeInTheOrderTheyBegan) {
    bool flag = false;
    std::vector<Task<>> tasks;
    tasks.push_back(DelayThenNote(0.08, "late delay", trace));
    tasks.push_back(UntilThenNote([&] { return flag; }, "until", trace));
    tasks.push_back(NextFrameThenNote("next", trace));
    tasks.push_back(DelayThenNote(0.02, "early delay", trace));
    // Raised only after the tasks have started, since WaitUntil also asks at the await and would
    // otherwise let "until" through at once.
    flag = true;
    // A frame of 0.1 covers both the 0.02 and the 0.08 delay, so nothing but the order of starting
    // can put "late delay" first.
    Frame(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"late delay@1", "until@1", "next@1", "early delay@1"}));
}

// Delays resume at their scaled due time in time order; those due in the same step in the order
// they began. The time scale counts from frame to frame, whatever it was when a delay began.
TEST_F(TaskTest, DelaysResumeInTimeOrderAtTheScaledTime) {
    std::vector<Task<>> tasks;
    // The delays start out of time order and 0.1 appears twice, which exercises both insertion in
    // the middle and a tie. The first four characters of the number serve as the name, so 0.3
    // becomes "0.30".
    for (double d : {0.3, 0.1, 0.25, 0.05, 0.2, 0.1}) tasks.push_back(DelayThenNote(d, std::to_string(d).substr(0, 4), trace));
    Time::SetTimeScale(0.5f);
    Frames(2, 0.1);  // scaled 0.05 per frame: 0.1 by the end of frame 2
    EXPECT_EQ(trace, (std::vector<std::string>{"0.05@1", "0.10@2", "0.10@2"}));
    Time::SetTimeScale(0);
    Frames(3, 0.1);
    EXPECT_EQ(trace.size(), 3u) << "a delay resumed while the time scale was 0";
    Time::SetTimeScale(2.0f);
    Frame(0.05);  // scaled 0.2
    Frame(0.1);   // scaled 0.4
    // Scaled time is 0.1 after frame 2 and stays there through frame 5. Frame 6 brings it to 0.2
    // and frame 7 to 0.4, where 0.3 and 0.25 are both due, and 0.3 comes first because it began
    // first.
    EXPECT_EQ(trace, (std::vector<std::string>{"0.05@1", "0.10@2", "0.10@2", "0.20@6", "0.30@7", "0.25@7"}));
}

// Tasks that go while their delays are queued, including ones queued in the middle of the time
// order, leave the others to resume on time, and whatever they held is released.
TEST_F(TaskTest, TasksThatGoWhileQueuedLeaveTheRestOnTime) {
    const std::vector<int> eighths = {9, 1, 5, 3, 7, 2, 8, 4, 6, 1, 10, 5};
    // Sized before the tasks start, because each task keeps a reference to its element and a
    // reallocation would invalidate it.
    std::vector<int> resumedIn(eighths.size(), -1);
    std::vector<Task<>> tasks;
    for (std::size_t i = 0; i < eighths.size(); ++i) tasks.push_back(DelayThenCount(eighths[i] * 0.125, resumedIn[i]));
    // Drops the handles at indices 0, 3, 6 and 9, which are the delays of 9, 3, 8 and 1 eighths.
    // The checks below skip the same indices.
    for (std::size_t i = 0; i < eighths.size(); i += 3) tasks[i] = Task<>();
    // Frames of an eighth are exact in binary, so a delay of n eighths ends in frame n. Twelve
    // frames also outlast the longest delay of 10, so the dropped tasks, which run on without a
    // handle, have ended before the count is checked.
    Frames(12, 0.125);
    for (std::size_t i = 0; i < eighths.size(); ++i) {
        if (i % 3 == 0) continue;
        EXPECT_EQ(resumedIn[i], eighths[i]) << "delay of " << eighths[i] << " eighths";
    }
    tasks.clear();
    EXPECT_EQ(Counted::alive, 0);
}

// A condition asked in the task step may end tasks that are due in the same step and began to
// wait after it; the others still resume in order.
TEST_F(TaskTest, AConditionThatEndsDueTasksLeavesTheRestInOrder) {
    // The slots exist from the start, so the condition can assign to slots 2 and 3 by index
    // without the vector moving.
    std::vector<Task<>> tasks(5);
    int dropped = -1;
    bool armed = false;
    tasks[0] = NextFrameThenNote("first", trace);
    tasks[1] = UntilThenNote(
        [&] {
            // The condition is first asked at the await, before slots 2 and 3 are filled. Until it
            // is armed it must neither drop anything nor report true.
            if (!armed) return false;
            tasks[2] = Task<>();
            tasks[3] = Task<>();
            return true;
        },
        "until", trace);
    tasks[2] = DelayThenCount(0.01, dropped);
    // A trace of its own keeps whatever the dropped task writes out of the order that is compared.
    std::vector<std::string> droppedTrace;
    tasks[3] = NextFrameThenNote("dropped", droppedTrace);
    tasks[4] = DelayThenNote(0.01, "last", trace);
    armed = true;
    Frame(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"first@1", "until@1", "last@1"}));
    tasks.clear();
    EXPECT_EQ(Counted::alive, 0);
}

// ---- Errors ----

namespace {

// The text is a by-value parameter because it is needed after the wait, when the caller's argument
// is gone.
Task<int> FailsAfterAFrame(std::string text) {
    co_await Tasks::NextFrame();
    throw Runtime::Exception(text);
}

Task<std::string> Catches() {
    try {
        int value = co_await FailsAfterAFrame("disk full");
        co_return std::to_string(value);
    } catch (const std::exception& e) {
        co_return e.what();
    }
}

// Has no handler, so the failure of the inner task leaves this body too and becomes the failure of
// this task.
Task<int> PassesOn() {
    int value = co_await FailsAfterAFrame("no network");
    co_return value;
}

}  // namespace

TEST_F(TaskTest, AnAwaitedFailureReachesTheAwaiterWithItsText) {
    auto catches = Catches();
    auto passes = PassesOn();
    Frame();
    ASSERT_TRUE(catches.IsDone());
    EXPECT_EQ(catches.Result(), "disk full");
    ASSERT_TRUE(passes.IsDone());
    // Written out instead of EXPECT_THROW so that the text of the exception can be checked as well
    // as its type.
    try {
        (void)passes.Result();
        FAIL() << "the error did not pass on";
    } catch (const Runtime::Exception& e) {
        EXPECT_STREQ(e.what(), "no network");
    }
    EXPECT_TRUE(log->Lines(LogLevel::Error).empty()) << "observed errors are not unobserved ones";
}

TEST_F(TaskTest, AForgottenFailingTaskLogsItsErrorOnce) {
    FailsAfterAFrame("lost in the void").Forget();
    EXPECT_TRUE(log->Lines(LogLevel::Error).empty());
    // The task fails in the first of these frames, and the other two would show a second report.
    Frames(3);
    EXPECT_EQ(log->Lines(LogLevel::Error), std::vector<std::string>{"lost in the void"});
}

namespace {
Task<> FailsAtOnce() {
    throw Runtime::Exception("at once");
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call directly instead of being kept in the task.
    co_return;
}
}  // namespace

TEST_F(TaskTest, UnobservedErrorsGoToTheHandlerThatIsSet) {
    std::vector<std::string> seen;
    Tasks::SetUnobservedErrorHandler([&seen](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            seen.push_back(ex.what());
        }
    });
    FailsAtOnce().Forget();
    { auto dropped = FailsAtOnce(); }  // failed and dropped without its error being read
    {
        auto read = FailsAtOnce();
        EXPECT_THROW(read.Result(), Runtime::Exception);
    }
    // The two entries come from the forgotten task and the dropped one. Reading Result() counts as
    // observing the error, so the third failure is not reported.
    EXPECT_EQ(seen, (std::vector<std::string>{"at once", "at once"}));
    EXPECT_TRUE(log->Lines(LogLevel::Error).empty());
    // Clearing the handler brings back logging, which the next lines check, and keeps the lambda
    // from being called after the local vector it refers to is gone.
    Tasks::SetUnobservedErrorHandler(nullptr);
    FailsAtOnce().Forget();
    EXPECT_EQ(log->Lines(LogLevel::Error), std::vector<std::string>{"at once"});
}

// ---- Lifetimes ----

namespace {

Task<int> HoldsWhileWaiting(double seconds) {
    Counted held;
    co_await Tasks::Delay(seconds);
    co_return 1;
}

// While it waits, two Counted instances are alive, one here and one in the awaited child. The
// reference is incremented only after the child has finished, so it counts parents that got past
// their await.
Task<int> ParentOf(double seconds, int& after) {
    Counted held;
    int value = co_await HoldsWhileWaiting(seconds);
    ++after;
    co_return value;
}

}  // namespace

TEST_F(TaskTest, ADroppedTaskRunsOnToItsEndAndThenReleasesWhatItHeld) {
    int after = 0;
    {
        auto task = ParentOf(1.0, after);
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 2) << "dropping an unfinished task does not end it";
    Frame(0.5);
    EXPECT_EQ(after, 0);
    Frame(0.5);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Counted::alive, 0);
}

// Covers two ways of losing a handle, a discarded temporary and an assignment over a running task.
// Both tasks fail in the first frame, in the order they began, and the second frame shows that
// neither is reported again.
TEST_F(TaskTest, ADroppedTaskThatFailsLaterReportsItsErrorOnce) {
    std::vector<std::string> seen;
    Tasks::SetUnobservedErrorHandler([&seen](std::exception_ptr e) { seen.push_back(Runtime::ErrorText(e)); });
    (void)FailsAfterAFrame("dropped and failed");
    {
        auto replaced = FailsAfterAFrame("replaced and failed");
        replaced = Task<int>();
    }
    EXPECT_TRUE(seen.empty());
    Frames(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"dropped and failed", "replaced and failed"}));
    Tasks::SetUnobservedErrorHandler(nullptr);
}

TEST_F(TaskTest, CompletedAndForgottenTasksReleaseWhatTheyHeld) {
    int after = 0;
    {
        auto task = ParentOf(0.5, after);
        Frame(1.0);
        ASSERT_TRUE(task.IsDone());
        // The handle is still in scope here, so the count shows that the locals go when the body
        // ends and not when the handle does.
        EXPECT_EQ(Counted::alive, 0) << "a finished body has released its locals";
    }
    ParentOf(0.5, after).Forget();
    EXPECT_EQ(Counted::alive, 2);
    Frame(1.0);
    EXPECT_EQ(Counted::alive, 0);
    // Both parents ran past their await, the held one and the forgotten one, and each added one.
    EXPECT_EQ(after, 2);
}

namespace {
Task<int> AwaitHeld(Task<int>& held) {
    int value = co_await held;
    co_return value;
}
}  // namespace

TEST_F(TaskTest, DroppingAnAwaitedTaskLetsItRunOnAndResumesItsAwaiterWithAnError) {
    // Kept on the heap so that the handle can be destroyed at a chosen moment, while another task
    // is suspended on it.
    auto held = std::make_unique<Task<int>>(HoldsWhileWaiting(1.0));
    auto awaiter = AwaitHeld(*held);
    held.reset();
    EXPECT_EQ(Counted::alive, 1);
    Frame();
    EXPECT_FALSE(awaiter.IsDone()) << "the awaiter waits for the dropped task's end";
    Frame(1.0);
    EXPECT_EQ(Counted::alive, 0);
    ASSERT_TRUE(awaiter.IsDone());
    // The dropped task reached its end normally, yet its awaiter gets an exception in place of the
    // value 1.
    EXPECT_THROW(awaiter.Result(), Runtime::InvalidOperationException);
}

// ---- Depth ----

namespace {

// Each level starts the next and adds one to its result, so Chain(2) yields 0, 1 and then 2, and
// the final value proves that every level ran once.
Task<int> Chain(int depth) {
    if (depth == 0) co_return 0;
    int below = co_await Chain(depth - 1);
    co_return below + 1;
}

Task<int> ChainOverAFrame(int depth) {
    if (depth == 0) {
        // Only the innermost level waits, and the levels above it are suspended on one another.
        // When it resumes, the whole chain has to complete within that same task step.
        co_await Tasks::NextFrame();
        co_return 0;
    }
    int below = co_await ChainOverAFrame(depth - 1);
    co_return below + 1;
}

}  // namespace

TEST_F(TaskTest, ADeepChainOfTasksThatFinishAtOnceCompletesInsideTheCall) {
    // At this depth an implementation that nested native stack frames for each level would be
    // likely to exhaust the stack.
    auto task = Chain(100'000);
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), 100'000);
}

TEST_F(TaskTest, ADeepChainHandsBackThroughTheSchedulerInOneTaskStep) {
    auto task = ChainOverAFrame(100'000);
    EXPECT_FALSE(task.IsDone());
    Frame();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), 100'000);
}

// ---- Routines ----

namespace {

class Waiter : public Behaviour {
public:
    Routine AwaitTask() {
        // Routines run after the task step, so the routine goes on in the very frame in which the
        // yielded task ends: two frames of 0.25 make up the 0.5, and resumedAt becomes 2.
        co_yield HoldsWhileWaiting(0.5);
        resumedAt = Time::FrameCount();
    }
    int resumedAt = -1;
};

}  // namespace

TEST_F(TaskTest, AnEngineRoutineCanYieldATask) {
    auto waiter = SceneObject::Create("waiter")->AddBehaviour<Waiter>();
    auto routine = waiter->StartRoutine(waiter->AwaitTask());
    Frame(0.25);
    EXPECT_EQ(waiter->resumedAt, -1);
    Frame(0.25);
    EXPECT_EQ(waiter->resumedAt, 2);
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(TaskTest, StoppingTheRoutineLetsTheTaskItYieldedRunOn) {
    auto waiter = SceneObject::Create("waiter")->AddBehaviour<Waiter>();
    auto routine = waiter->StartRoutine(waiter->AwaitTask());
    EXPECT_EQ(Counted::alive, 1);
    // Stops the routine but not the task it yielded: the instance stays alive until the delay
    // ends, while resumedAt keeps its -1.
    waiter->StopAllRoutines();
    EXPECT_EQ(Counted::alive, 1);
    Frame(0.5);
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(waiter->resumedAt, -1) << "the stopped routine does not resume";
}

// ---- Move-only results ----

namespace {

Task<std::unique_ptr<Counted>> MakeAfterAFrame(Counted*& made) {
    co_await Tasks::NextFrame();
    auto result = std::make_unique<Counted>();
    // Noted before the pointer is returned, so a test can compare addresses and tell a moved
    // object from a newly made one.
    made = result.get();
    co_return result;
}

Task<> TakeFromATemporary(Counted*& made, std::unique_ptr<Counted>& out) { out = co_await MakeAfterAFrame(made); }

Task<> BorrowFromAHeldTask(Task<std::unique_ptr<Counted>>& held, Counted*& seen) {
    // Binding to a non-const reference compiles only because awaiting a held task gives an lvalue.
    // The pointer stays owned by the task, and only its address is taken here.
    std::unique_ptr<Counted>& lent = co_await held;
    seen = lent.get();
}

}  // namespace

// A result that can only be moved: awaiting a temporary task moves it out to the awaiter, awaiting
// a held task or reading Result() lends it and leaves it in the task, which releases it when it goes.
TEST_F(TaskTest, AMoveOnlyResultMovesOutOfATemporaryAndIsLentByAHeldTask) {
    Counted* made = nullptr;
    std::unique_ptr<Counted> taken;
    auto taker = TakeFromATemporary(made, taken);
    Frame();
    ASSERT_TRUE(taker.IsDone());
    // There is no value to read, but Result() would throw if the task had failed.
    taker.Result();
    EXPECT_EQ(taken.get(), made);
    EXPECT_EQ(Counted::alive, 1);
    taken.reset();
    EXPECT_EQ(Counted::alive, 0);

    {
        auto held = MakeAfterAFrame(made);
        Counted* seen = nullptr;
        auto borrower = BorrowFromAHeldTask(held, seen);
        Frame();
        ASSERT_TRUE(borrower.IsDone());
        borrower.Result();
        EXPECT_EQ(seen, made);
        EXPECT_EQ(held.Result().get(), made) << "the held task keeps its result after lending it";
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0) << "the held task released its result with itself";
}

// ---- Woken operation waits ----

namespace {

// An operation that tells its waiters when it is done, finished by the test; it counts how often
// it is asked whether it is done.
class SignallingOperation {
public:
    bool IsDone() const {
        ++asked;
        return done;
    }
    bool IsSucceeded() const { return succeeded; }
    std::string Error() const { return error; }
    // Returns false without linking the waiter when the operation is already done, and true once
    // the waiter is linked to the signal. It reads the field directly, so it does not add to the
    // number of times asked.
    bool WakeWhenDone(DoneSignal::Waiter& waiter) const {
        if (done) return false;
        waiter.WaitFor(signal_);
        return true;
    }
    void Finish(bool ok, std::string why = {}) {
        done = true;
        succeeded = ok;
        error = std::move(why);
        // Raised last, after the status and the text are set, so a waiter that is woken finds the
        // finished state.
        signal_.Raise();
    }
    // Wakes the waiters without being done, as an operation whose holder was given another does.
    void WakeOnly() { signal_.Raise(); }
    bool HasWaiters() const { return signal_.HasWaiters(); }

    bool done = false;
    bool succeeded = false;
    std::string error;
    mutable int asked = 0;

private:
    // Mutable because WakeWhenDone is const and still links waiters to it.
    mutable DoneSignal signal_;
};

// Pins down which operation can wake its waiters and which must be polled, so the comparison of
// both kinds further down cannot silently test one kind twice.
static_assert(DoneSignalling<SignallingOperation>);
static_assert(!DoneSignalling<FakeOperation>);

// Notes "<name>@<frames since `base`>" once the wait is over.
template <class Op>
Task<> DoneThenNoteFrom(Op& op, std::string name, int base, std::vector<std::string>& trace) {
    co_await Tasks::WaitDone(op);
    trace.push_back(name + "@" + std::to_string(Time::FrameCount() - base));
}

template <class F>
Task<> UntilThenNoteFrom(F condition, std::string name, int base, std::vector<std::string>& trace) {
    co_await Tasks::WaitUntil(std::move(condition));
    trace.push_back(name + "@" + std::to_string(Time::FrameCount() - base));
}

template <class F>
Task<> NextFrameThenNoteFrom(F then, std::string name, int base, std::vector<std::string>& trace) {
    co_await Tasks::NextFrame();
    trace.push_back(name + "@" + std::to_string(Time::FrameCount() - base));
    // Runs after the note, so an operation finished here is finished while the step is already
    // resuming tasks.
    then();
}

Task<std::string> SucceededThrough(SignallingOperation* op) {
    try {
        co_await Tasks::WaitSucceeded(op);
    } catch (const Runtime::Exception& e) {
        co_return std::string("raised: ") + e.what();
    }
    co_return "succeeded";
}

}  // namespace

TEST_F(TaskTest, AWokenWaitIsNotAskedUntilTheOperationTellsItAndResumesInTheNextStep) {
    SignallingOperation op;
    auto task = DoneThenNoteFrom(op, "woken", 0, trace);
    auto raising = SucceededThrough(&op);
    EXPECT_EQ(op.asked, 2) << "asked once at each await";
    EXPECT_TRUE(op.HasWaiters());
    Frames(5);
    EXPECT_EQ(op.asked, 2) << "a woken wait is not polled";
    op.WakeOnly();  // a wake without the operation being done: asked, waits on
    Frame();
    // The wake made each of the two waits ask once more, which takes the count from 2 to 4.
    EXPECT_EQ(op.asked, 4);
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(op.HasWaiters()) << "linked again after a wake that found it not done";
    op.Finish(false, "no disk");
    EXPECT_TRUE(trace.empty()) << "a completion only marks the tasks: they resume in the task step";
    Frame();
    // Five idle frames, one for the empty wake and one after the completion make 7.
    EXPECT_EQ(trace, std::vector<std::string>{"woken@7"});
    ASSERT_TRUE(raising.IsDone());
    EXPECT_EQ(raising.Result(), "raised: no disk");
    EXPECT_FALSE(op.HasWaiters());

    SignallingOperation finished;
    finished.Finish(true);
    auto atOnce = SucceededThrough(&finished);
    ASSERT_TRUE(atOnce.IsDone());
    EXPECT_EQ(atOnce.Result(), "succeeded");
}

// Woken waits resume in exactly the step and order that polled waits would: with each other and
// with the other kinds of waits, whether the operations finish between frames, while a condition
// is asked in the task step (before or after a woken wait's place), or while the step runs the
// tasks (then in the next step). Each case runs once with operations that wake and once with
// operations that are polled.
TEST_F(TaskTest, WokenWaitsResumeInTheStepAndOrderOfPolledOnes) {
    enum class FinishedBy { BetweenFrames, ConditionBefore, ConditionAfter, TaskInTheStep };
    struct Case {
        const char* what;
        FinishedBy by;
        std::vector<std::string> expected;
    };
    // The waits begin in the order a, next, b, with c in front of a or between next and b. When c
    // finishes the operations from behind a, the step has already passed a, which waits for frame
    // 2, while b is still ahead and resumes in frame 1.
    const std::vector<Case> cases = {
        {"between frames", FinishedBy::BetweenFrames, {"a@1", "next@1", "b@1"}},
        {"by a condition asked before a's place", FinishedBy::ConditionBefore, {"c@1", "a@1", "next@1", "b@1"}},
        {"by a condition asked after a's place", FinishedBy::ConditionAfter, {"next@1", "c@1", "b@1", "a@2"}},
        {"by a task run in the step", FinishedBy::TaskInTheStep, {"next@1", "a@2", "b@2"}},
    };
    auto run = [&](const Case& c, auto& a, auto& b) {
        std::vector<std::string> out;
        std::vector<Task<>> tasks;
        // The frame count keeps rising from run to run, so notes are taken relative to this. The
        // second run starts at frame 2, and a wait that ends in frame 3 is still noted as "@1".
        const int base = Time::FrameCount();
        bool armed = false;
        auto finish = [&] {
            a.done = true;
            b.done = true;
            // Chosen at compile time for the type passed in: operations with a signal are woken,
            // and polled ones only have their flags set. Both flags are set before either wake.
            if constexpr (requires { a.WakeOnly(); }) {
                b.WakeOnly();  // woken against the order of waiting: they still resume in it
                a.WakeOnly();
            }
        };
        auto condition = [&] {
            // Keeps the first question, asked at the await, from finishing the operations before
            // the other tasks have begun to wait.
            if (!armed) return false;
            finish();
            return true;
        };
        auto nothing = [] {};
        if (c.by == FinishedBy::ConditionBefore) tasks.push_back(UntilThenNoteFrom(condition, "c", base, out));
        tasks.push_back(DoneThenNoteFrom(a, "a", base, out));
        if (c.by == FinishedBy::TaskInTheStep) tasks.push_back(NextFrameThenNoteFrom(finish, "next", base, out));
        else tasks.push_back(NextFrameThenNoteFrom(nothing, "next", base, out));
        if (c.by == FinishedBy::ConditionAfter) tasks.push_back(UntilThenNoteFrom(condition, "c", base, out));
        tasks.push_back(DoneThenNoteFrom(b, "b", base, out));
        armed = true;
        if (c.by == FinishedBy::BetweenFrames) finish();
        Frames(2);
        for (const auto& t : tasks) EXPECT_TRUE(t.IsDone()) << c.what;
        return out;
    };
    for (const auto& c : cases) {
        // Made anew for each case, because an operation stays done once it is finished.
        SignallingOperation wokenA, wokenB;
        FakeOperation polledA, polledB;
        EXPECT_EQ(run(c, wokenA, wokenB), c.expected) << c.what << " (woken)";
        EXPECT_EQ(run(c, polledA, polledB), c.expected) << c.what << " (polled)";
    }
}

// ---- Next-frame waits begun before the task step ----

namespace {

Task<> NoteFrames(int& begun, int& resumed) {
    begun = Time::FrameCount();
    co_await Tasks::NextFrame();
    resumed = Time::FrameCount();
}

// Starts a next-frame wait in every frame's per-frame callback, before the frame's task step.
class Starter : public Behaviour {
public:
    void OnFrame() override {
        // The elements are added first because NoteFrames writes the starting frame during the
        // call. The -1 marks a wait that has not resumed yet.
        begun.push_back(0);
        resumed.push_back(-1);
        tasks.push_back(NoteFrames(begun.back(), resumed.back()));
    }
    std::vector<Task<>> tasks;
    // A deque keeps references to its elements valid when more are added at the end. Waiting tasks
    // hold such references, which a growing vector would break.
    std::deque<int> begun;
    std::deque<int> resumed;
};

}  // namespace

// A next-frame wait begun in a frame before its task step resumes in the next frame's step,
// while those begun in the frame before resume in this one; also when other kinds of waits
// share the step.
TEST_F(TaskTest, ANextFrameWaitBegunBeforeTheTaskStepResumesInTheNextFrame) {
    for (bool others : {false, true}) {
        auto starter = SceneObject::Create("starter")->AddBehaviour<Starter>();
        bool never = false;
        std::vector<Task<>> polled;
        if (others) polled.push_back(UntilThenNote([&never] { return never; }, "never", trace));
        Frames(4);
        ASSERT_EQ(starter->begun.size(), 4u);
        // Compared with the frame in which each wait began, since the second pass does not start
        // at frame 0. The fourth wait is left out because it began in the latest frame and is
        // still pending.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(starter->resumed[i], starter->begun[i] + 1) << "wait " << i << (others ? " with other waits" : "");
        }
        EXPECT_EQ(starter->resumed[3], -1);
        Frame();
        EXPECT_EQ(starter->resumed[3], starter->begun[3] + 1);
        DestroyNow(starter->GetSceneObject());
        never = true;
        Frame();
    }
}
