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
#include <cmath>
#include <concepts>
#include <coroutine>
#include <string>
#include <type_traits>
#include <utility>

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
class [[nodiscard]] NextFrameAwaiter : public detail::Suspension {
public:
    NextFrameAwaiter() = default;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::ParkUntilNextFrame(Remember(h), Engine::Time::FrameCount());
    }
    void await_resume() { Resumed(); }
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

// Awaiter of WaitDone and WaitSucceeded. `Op` is a reference type when the operation was given
// as an lvalue (it is polled where it lives) and a value type when it was given as a temporary.
template <class Op, bool RaiseFailure>
class [[nodiscard]] OperationAwaiter : public detail::PollingAwaiter {
public:
    explicit OperationAwaiter(Op&& op) : op_(std::forward<Op>(op)) { detail::RequirePresent(op_); }
    bool await_ready() { return Engine::PollDone(op_); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Suspend(h);
    }
    void await_resume() {
        Resumed();
        if constexpr (RaiseFailure) {
            const auto& op = detail::Target(op_);
            if (!op.IsSucceeded()) throw Runtime::Exception(std::string(op.Error()));
        }
    }
    bool Ready() override { return Engine::PollDone(op_); }

private:
    Op op_;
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
