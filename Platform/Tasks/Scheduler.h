#pragma once
// The scheduler beneath Tasks::Task: it holds suspended tasks and resumes them in the frame's
// task step (Engine::FrameStage::Tasks). Task code talks to it through the calls below; game
// code uses Task.h and Wait.h instead.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace Tasks {

// Receives the error of a task that nobody observed: a task that was given up (forgotten, or
// dropped before its end) and failed, or a failed task dropped without its error being read. An empty handler restores the default, which writes
// the error's text (`what()`) as an error line to the engine log.
void SetUnobservedErrorHandler(std::function<void(std::exception_ptr)> handler);

namespace detail {

// Something a suspended task waits for; the scheduler polls it in every task step. Waits for a
// later frame and for a point in scaled time are kept apart (ParkUntilNextFrame, ParkUntilTime)
// and cost nothing until they are due; so do waits that are woken (SignalledWait).
class Wait {
public:
    virtual ~Wait() = default;
    // True when the task may go on. An exception raised here is raised into the task.
    virtual bool Ready() = 0;

protected:
    Wait() = default;
    Wait(const Wait&) = default;
    Wait& operator=(const Wait&) = default;
};

// A wait that is not polled: what it waits for calls Wake on the task once it may be ready. The
// scheduler then asks Ready() in the first task step after the wake, in the task's place in the
// order of waiting, exactly where a polled wait would have been asked; a wait that is not ready
// after all is linked again with Rearm() and waits for the next wake.
class SignalledWait : public Wait {
public:
    // Links the wait again to what it waits for; false when it cannot, and it is then asked in
    // every task step until it is ready.
    virtual bool Rearm() = 0;

protected:
    SignalledWait() = default;
};

// The scheduler's book-keeping in every task's promise.
struct PromiseBase {
    // Waiting: polled; NextFrame, Delay: in the scheduler's frame list or time queue; Due: a
    // delay taken out of the time queue in the current task step; Signal: waiting for a wake;
    // Woken: woken, to be asked in the next task step; Asking: woken and being asked in the
    // current task step.
    enum class Slot : unsigned char { None, Ready, Waiting, NextFrame, Delay, Due, Signal, Woken, Asking };

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    // Drops whatever the scheduler holds for this task and unlinks it from the tasks it awaits
    // or that await it (an awaiter of a destroyed task resumes with an error).
    ~PromiseBase();

    // What every resumption touches comes first, next to the coroutine frame's own header.
    std::coroutine_handle<> self;
    Slot slot = Slot::None;
    bool running = false;  // its body is executing (somewhere on the call stack)
    bool finished = false;
    bool detached = false;
    std::uint32_t slotIndex = 0;     // its index in the queue that holds it (but the frame lists)
    std::uint64_t seq = 0;           // its place in the order of waiting, while parked
    bool errorObserved = false;
    std::exception_ptr resumeError;  // raised into the task where it is suspended
    Wait* wait = nullptr;            // while Slot::Waiting, Signal, Woken or Asking
    PromiseBase* awaiter = nullptr;  // the task that awaits this one
    PromiseBase* awaited = nullptr;  // the task this one awaits
    std::exception_ptr error;        // what the body raised
};

// The scheduler's list of tasks waiting for a later frame's task step, in the order they began
// to wait, with the scheduler's counter of that order. The scheduler owns it; it is reached here
// so that NextFrame's awaiter parks a task inline, the hot path of every frame-stepped task.
struct FrameWaits {
    std::vector<PromiseBase*> tasks;
    // tasks[lastFrameStart..] began to wait in frame `lastFrame`, the ones before in earlier frames.
    std::size_t lastFrameStart = 0;
    int lastFrame = 0;
    std::uint64_t nextSeq = 0;
};
// The scheduler's frame list while the scheduler exists (null before it is made and once it is gone).
extern FrameWaits* frameWaits;

// Runs a new task's body up to its first wait, inside the call. Starts nested deeper than the
// scheduler's limit are handed to its ready queue instead, which runs them before the outermost
// call returns, so chains of tasks never grow the stack without bound.
void Start(PromiseBase& task) noexcept;
// Resumes the task from the scheduler's ready queue (in the task step, or before the outermost
// start returns).
void Enqueue(PromiseBase& task);
// Suspends the task until `wait` is ready; polled in every task step.
void Park(PromiseBase& task, Wait& wait);
// Suspends the task until the woken wait is woken and then ready (see SignalledWait).
void ParkUntilWoken(PromiseBase& task, SignalledWait& wait);
// Tells the scheduler that the woken wait of `task` may be ready; nothing unless the task is parked
// by ParkUntilWoken and not woken yet.
void Wake(PromiseBase& task) noexcept;
// ParkUntilNextFrame when the task is not simply parked into the frame list.
void ParkUntilNextFrameSlow(PromiseBase& task, int frame);
// Suspends the task until the first task step of a frame after `frame`. Inlined into the awaiter:
// the call alone would cost as much as the park. The task is running, so it is in no queue.
[[gnu::always_inline]] inline void ParkUntilNextFrame(PromiseBase& task, int frame) {
    FrameWaits* waits = frameWaits;
    // The slow path also makes the scheduler, grows the list and marks where a frame's waits begin.
    if (waits == nullptr || waits->tasks.size() == waits->tasks.capacity() || frame != waits->lastFrame) [[unlikely]] {
        ParkUntilNextFrameSlow(task, frame);
        return;
    }
    task.slot = PromiseBase::Slot::NextFrame;
    task.seq = waits->nextSeq++;
    waits->tasks.push_back(&task);
}
// Suspends the task until the first task step at which the scaled time since start is `due` or more.
void ParkUntilTime(PromiseBase& task, double due);
// Called at the task's final suspension: hands back to its awaiter through the ready queue, or
// frees a forgotten task.
void Finish(PromiseBase& task) noexcept;
// Lets the task run on without an owner; the scheduler frees it when it ends (or at once, when
// the scheduler itself is gone at process exit).
void Detach(PromiseBase& task) noexcept;
// True while the task's body is executing (somewhere on the call stack).
inline bool IsRunning(const PromiseBase& task) noexcept { return task.running; }
// Raises the error that the scheduler put into the task, if any (called where it resumes).
[[noreturn]] void RethrowResumeError(PromiseBase& task);
inline void RaiseResumeError(PromiseBase& task) {
    if (task.resumeError) [[unlikely]]
        RethrowResumeError(task);
}
// Hands an error to the unobserved-error handler.
void ReportUnobserved(std::exception_ptr error) noexcept;

}  // namespace detail
}  // namespace Tasks
