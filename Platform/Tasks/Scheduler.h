#pragma once
// The scheduler beneath Tasks::Task: it holds suspended tasks and resumes them in the frame's
// task step (Engine::FrameStage::Tasks). Task code talks to it through the calls below; game
// code uses Task.h and Wait.h instead.
#include <coroutine>
#include <exception>
#include <functional>

namespace Tasks {

// Receives the error of a task that nobody observed: a task that was given up (forgotten, or
// dropped before its end) and failed, or a failed task dropped without its error being read. An empty handler restores the default, which writes
// the error's text (`what()`) as an error line to the engine log.
void SetUnobservedErrorHandler(std::function<void(std::exception_ptr)> handler);

namespace detail {

// Something a suspended task waits for; the scheduler polls it in every task step. Waits for a
// later frame and for a point in scaled time are kept apart (ParkUntilNextFrame, ParkUntilTime)
// and cost nothing until they are due.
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

// The scheduler's book-keeping in every task's promise.
struct PromiseBase {
    // Waiting: polled; NextFrame, Delay: in the scheduler's frame list or time queue; Due: a
    // delay taken out of the time queue in the current task step.
    enum class Slot : unsigned char { None, Ready, Waiting, NextFrame, Delay, Due };

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    // Drops whatever the scheduler holds for this task and unlinks it from the tasks it awaits
    // or that await it (an awaiter of a destroyed task resumes with an error).
    ~PromiseBase();

    std::coroutine_handle<> self;
    std::exception_ptr error;        // what the body raised
    std::exception_ptr resumeError;  // raised into the task where it is suspended
    PromiseBase* awaiter = nullptr;  // the task that awaits this one
    PromiseBase* awaited = nullptr;  // the task this one awaits
    Wait* wait = nullptr;            // while Slot::Waiting
    std::size_t slotIndex = 0;
    Slot slot = Slot::None;
    bool finished = false;
    bool detached = false;
    bool errorObserved = false;
};

// Runs a new task's body up to its first wait, inside the call. Starts nested deeper than the
// scheduler's limit are handed to its ready queue instead, which runs them before the outermost
// call returns, so chains of tasks never grow the stack without bound.
void Start(PromiseBase& task) noexcept;
// Resumes the task from the scheduler's ready queue (in the task step, or before the outermost
// start returns).
void Enqueue(PromiseBase& task);
// Suspends the task until `wait` is ready; polled in every task step.
void Park(PromiseBase& task, Wait& wait);
// Suspends the task until the first task step of a frame after `frame`.
void ParkUntilNextFrame(PromiseBase& task, int frame);
// Suspends the task until the first task step at which the scaled time since start is `due` or more.
void ParkUntilTime(PromiseBase& task, double due);
// Called at the task's final suspension: hands back to its awaiter through the ready queue, or
// frees a forgotten task.
void Finish(PromiseBase& task) noexcept;
// Lets the task run on without an owner; the scheduler frees it when it ends (or at once, when
// the scheduler itself is gone at process exit).
void Detach(PromiseBase& task) noexcept;
// True while the task's body is executing (somewhere on the call stack).
bool IsRunning(const PromiseBase& task) noexcept;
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
