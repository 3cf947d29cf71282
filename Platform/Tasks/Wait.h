#pragma once
// What a task can wait for, besides another task:
//
//   co_await Tasks::Delay(0.5);                 // half a second of scaled frame time
//   co_await Tasks::NextFrame();                // the next frame's task step
//   co_await Tasks::WaitUntil([&] { return ready; });
//   co_await Tasks::WaitDone(operation);        // until it reports done; read its status after
//   co_await Tasks::WaitSucceeded(operation);   // the same, then raises its error text on failure
//
// Every wait that is satisfied when it is awaited lets the task go on inside the same call;
// otherwise the task resumes in the first task step (Engine::FrameStage::Tasks) in which the
// wait is satisfied. A condition or operation that raises while it is polled raises into the task.
// Waits for the next frame, for a delay, and for an operation that tells when it is done (the
// package manager's operations and handles: Engine::DoneSignalling) cost nothing per step until
// they are due; they resume in the same step, in the same order, as if they were polled. An
// operation given as a variable is the one the variable holds: the package manager's operations
// and handles also wake their waiters when such a variable is given other work, so the task
// looks at what it holds then. (An operation of another kind that tells when it is done wakes
// the task only when the one it held at the await is done or destroyed.)
#include <cmath>
#include <concepts>
#include <coroutine>
#include <string>
#include <type_traits>
#include <utility>

#include "Engine/DoneSignal.h"
#include "Engine/Routine.h"
#include "Engine/Time.h"
#include "Runtime/Exceptions.h"
#include "Tasks/Scheduler.h"

namespace Tasks {

// An operation that a task can wait for and whose failure it can raise: done test, success
// test and an error text. The package manager's operations and handles follow it.
template <class T>
concept Operation = requires(const T& op) {
    { op.IsDone() } -> std::convertible_to<bool>;
    { op.IsSucceeded() } -> std::convertible_to<bool>;
    { op.Error() } -> std::convertible_to<std::string>;
};

// An operation held by value or through a pointer or handle.
template <class T>
concept OperationRef = Operation<std::remove_cvref_t<T>> || requires(const std::remove_cvref_t<T>& p) {
    requires Operation<std::remove_cvref_t<decltype(*p)>>;
};

namespace detail {

// What every awaiter does around a suspension: remembers the task and raises into it, where it
// resumes, the error that the scheduler put there.
class Suspension {
protected:
    Suspension() = default;

    template <class P>
    PromiseBase& Remember(std::coroutine_handle<P> h) {
        static_assert(std::is_base_of_v<PromiseBase, P>,
                      "Tasks awaitables can only be awaited inside a Tasks::Task coroutine");
        task_ = &h.promise();
        return *task_;
    }
    void Resumed() {
        if (task_ != nullptr) RaiseResumeError(*task_);
    }
    PromiseBase* Suspended() const { return task_; }

private:
    PromiseBase* task_ = nullptr;
};

// Awaiters that suspend the task until a polled condition holds.
class PollingAwaiter : public Wait, public Suspension {
protected:
    PollingAwaiter() = default;

    template <class P>
    void Suspend(std::coroutine_handle<P> h) {
        Park(Remember(h), *this);
    }
};

// The operation itself, whether it was given by value or through a pointer or handle.
template <class Op>
decltype(auto) Target(const Op& op) {
    if constexpr (requires { op.IsDone(); }) {
        return (op);
    } else {
        return (*op);
    }
}

// A pointer or handle given as an operation must not be empty.
template <class Op>
void RequirePresent(const Op& op) {
    if constexpr (!requires { op.IsDone(); } && requires { static_cast<bool>(op); }) {
        if (!static_cast<bool>(op)) throw Runtime::ArgumentNullException("operation");
    }
}

}  // namespace detail

// Awaiter of Delay.
class [[nodiscard]] DelayAwaiter : public detail::Suspension {
public:
    explicit DelayAwaiter(double seconds) : seconds_(seconds) {}
    bool await_ready() const noexcept { return seconds_ <= 0; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::ParkUntilTime(Remember(h), Engine::Time::TimeSinceStart() + seconds_);
    }
    void await_resume() { Resumed(); }

private:
    double seconds_;
};

// Waits `seconds` of scaled frame time, counted from the await: the task resumes in the first
// task step at which the scaled time since start has advanced by `seconds` (never while the time
// scale is 0). 0 goes on at once; a negative or not-a-number duration is an argument error.
inline DelayAwaiter Delay(double seconds) {
    if (std::isnan(seconds) || seconds < 0)
        throw Runtime::ArgumentOutOfRangeException("A delay needs a duration of 0 seconds or more.");
    return DelayAwaiter(seconds);
}

// Awaiter of NextFrame.
// The scheduler puts errors only into tasks that wait on a condition, an operation or another
// task, so this awaiter has none to raise and keeps nothing in the task's frame.
class [[nodiscard]] NextFrameAwaiter {
public:
    NextFrameAwaiter() = default;
    bool await_ready() const noexcept { return false; }
    template <class P>
    [[gnu::always_inline]] void await_suspend(std::coroutine_handle<P> h) {
        static_assert(std::is_base_of_v<detail::PromiseBase, P>,
                      "Tasks awaitables can only be awaited inside a Tasks::Task coroutine");
        detail::ParkUntilNextFrame(h.promise(), Engine::Time::FrameCount());
    }
    void await_resume() const noexcept {}
};

// Resumes the task in the task step of the next frame.
inline NextFrameAwaiter NextFrame() { return {}; }

// Awaiter of WaitUntil.
template <class F>
class [[nodiscard]] UntilAwaiter : public detail::PollingAwaiter {
public:
    explicit UntilAwaiter(F condition) : condition_(std::move(condition)) {}
    bool await_ready() { return static_cast<bool>(condition_()); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Suspend(h);
    }
    void await_resume() { Resumed(); }
    bool Ready() override { return static_cast<bool>(condition_()); }

private:
    F condition_;
};

// Waits until `condition` answers true; it is asked at the await and then once per task step.
template <class F>
    requires std::predicate<std::decay_t<F>&>
UntilAwaiter<std::decay_t<F>> WaitUntil(F&& condition) {
    return UntilAwaiter<std::decay_t<F>>(std::forward<F>(condition));
}

namespace detail {

// The operation type behind an operation given by value or through a pointer or handle.
template <class Op>
using OperationOf = std::remove_cvref_t<decltype(Target(std::declval<const std::remove_cvref_t<Op>&>()))>;

// What WaitDone and WaitSucceeded do at the await and where the task resumes. `Op` is a
// reference type when the operation was given as an lvalue and a value type when it was given
// as a temporary (the awaiter then keeps it).
template <class Op, bool RaiseFailure>
class OperationAwaitBase {
public:
    bool await_ready() { return Engine::PollDone(op_); }

protected:
    explicit OperationAwaitBase(Op&& op) : op_(std::forward<Op>(op)) { RequirePresent(op_); }
    void CheckResult() {
        if constexpr (RaiseFailure) {
            const auto& op = Target(op_);
            if (!op.IsSucceeded()) throw Runtime::Exception(std::string(op.Error()));
        }
    }

    Op op_;
};

}  // namespace detail

// Awaiter of WaitDone and WaitSucceeded. An operation that can tell when it is done (the package
// manager's operations and handles, Engine::DoneSignalling) wakes the task and is asked only
// then; any other is polled in every task step. Either way the task resumes in the same step.
template <class Op, bool RaiseFailure, bool Woken = Engine::DoneSignalling<detail::OperationOf<Op>>>
class [[nodiscard]] OperationAwaiter : public detail::OperationAwaitBase<Op, RaiseFailure>, public detail::PollingAwaiter {
    using Base = detail::OperationAwaitBase<Op, RaiseFailure>;

public:
    explicit OperationAwaiter(Op&& op) : Base(std::forward<Op>(op)) {}
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Suspend(h);
    }
    void await_resume() {
        Resumed();
        this->CheckResult();
    }
    bool Ready() override { return Engine::PollDone(this->op_); }
};

template <class Op, bool RaiseFailure>
class [[nodiscard]] OperationAwaiter<Op, RaiseFailure, true> : public detail::OperationAwaitBase<Op, RaiseFailure>,
                                                                public detail::SignalledWait,
                                                                public detail::Suspension,
                                                                public Engine::DoneSignal::Waiter {
    using Base = detail::OperationAwaitBase<Op, RaiseFailure>;

public:
    explicit OperationAwaiter(Op&& op) : Base(std::forward<Op>(op)) {}
    // Linked to the operation while the task waits; unlinked when the awaiter goes with the task.
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::PromiseBase& task = Remember(h);
        if (detail::Target(this->op_).WakeWhenDone(*this)) {
            detail::ParkUntilWoken(task, *this);
        } else {
            detail::Park(task, *this);
        }
    }
    void await_resume() {
        Resumed();
        this->CheckResult();
    }
    bool Ready() override { return Engine::PollDone(this->op_); }
    // The operation the variable holds now: the one it began with, unless it was given another.
    bool Rearm() override { return detail::Target(this->op_).WakeWhenDone(*this); }
    void OnDone() noexcept override {
        if (detail::PromiseBase* task = Suspended()) detail::Wake(*task);
    }
};

// Waits until the operation reports done (`IsDone()` on the value or through a pointer); the
// task then reads its status itself. Done already: the task goes on inside the call.
template <class Op>
    requires Engine::DoneTestable<Op>
OperationAwaiter<Op, false> WaitDone(Op&& operation) {
    return OperationAwaiter<Op, false>(std::forward<Op>(operation));
}

// Waits as WaitDone, then raises a Runtime::Exception carrying the operation's error text when
// it did not succeed.
template <class Op>
    requires OperationRef<Op>
OperationAwaiter<Op, true> WaitSucceeded(Op&& operation) {
    return OperationAwaiter<Op, true>(std::forward<Op>(operation));
}

}  // namespace Tasks
