#pragma once
// Awaitable tasks on the frame loop (C++20 coroutines).
//
//   Tasks::Task<int> CountAfterLoad(PackageHandle handle) {
//       co_await Tasks::Delay(0.1);              // 100 ms of scaled frame time
//       co_await Tasks::WaitSucceeded(handle);   // raises the handle's error text when it fails
//       int n = co_await Other();                // await into a local first: g++ 12 rejects
//       co_return n + 1;                         // co_await inside a braced initialiser list
//   }
//
// A task is eager: its body runs inside the call up to its first wait (a start nested more than
// 64 task bodies deep is run by the scheduler instead, still before the outermost call returns,
// so that deep chains do not grow the stack). From then on the
// scheduler resumes it in the frame's task step. Another task may `co_await` it; its result or
// its exception passes to that awaiter. Non-coroutine code polls it with IsDone() and Result(),
// and an engine routine may `co_yield` it (a Task is done-testable).
//
// Dropping a task never cancels it. A Task object that is destroyed or overwritten before its
// body has ended gives the task up as Forget() does: it runs on to its end and then frees itself,
// and its error, if any, goes to the unobserved-error handler (see Scheduler.h), as does the
// error of a failed task that is dropped unread. So a task may be started as a plain statement
// (`(void)Load();`) and still does all its work. A task that another task awaits and whose
// owner drops it also runs on; its awaiter then resumes with an invalid-operation error, since
// the result went with the owner. Locals of a task are released when its body ends.
//
// A coroutine lambda's captures live in the lambda object, not in the coroutine: write task
// lambdas without captures and pass state as parameters.
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "Runtime/Exceptions.h"
#include "Tasks/Scheduler.h"

namespace Tasks {

template <class T = void>
class Task;

namespace detail {

struct InitialAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        Start(h.promise());
    }
    void await_resume() const noexcept {}
};

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        Finish(h.promise());
    }
    void await_resume() const noexcept {}
};

template <class T>
struct TaskPromiseCommon : PromiseBase {
    Task<T> get_return_object() noexcept;
    InitialAwaiter initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseCommon<T> {
    std::optional<T> value;
    void return_value(T v) { value.emplace(std::move(v)); }
};

template <>
struct TaskPromise<void> : TaskPromiseCommon<void> {
    void return_void() noexcept {}
};

template <class P>
PromiseBase& TaskPromiseOf(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<PromiseBase, P>,
                  "Tasks awaitables can only be awaited inside a Tasks::Task coroutine");
    return h.promise();
}

// Awaits a task; `MoveResult` hands the result out by value (awaiting a temporary task),
// otherwise by reference into the task (awaiting a task that someone holds).
template <class T, bool MoveResult>
class TaskAwaiter {
public:
    explicit TaskAwaiter(TaskPromise<T>* child) : child_(child) {}

    bool await_ready() const {
        if (child_ == nullptr) throw Runtime::InvalidOperationException("An empty task cannot be awaited.");
        if (child_->finished) return true;
        if (child_->awaiter != nullptr)
            throw Runtime::InvalidOperationException("The task is already awaited by another task.");
        return false;
    }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        parent_ = &TaskPromiseOf(h);
        child_->awaiter = parent_;
        parent_->awaited = child_;
    }
    decltype(auto) await_resume() {
        if (parent_ != nullptr) {
            // Raises when the awaited task was destroyed before it could hand back.
            RaiseResumeError(*parent_);
            parent_->awaited = nullptr;
            child_->awaiter = nullptr;
        }
        if (child_->error) {
            child_->errorObserved = true;
            std::rethrow_exception(child_->error);
        }
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (MoveResult) {
            return T(std::move(*child_->value));
        } else {
            return static_cast<T&>(*child_->value);
        }
    }

private:
    TaskPromise<T>* child_;
    PromiseBase* parent_ = nullptr;
};

}  // namespace detail

// An awaitable task with a result of type T (void: none). Move-only owner of its coroutine.
template <class T>
class [[nodiscard]] Task {
    static_assert(!std::is_reference_v<T>, "a Task's result is a value: return a pointer or a handle instead");

public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    // An empty task: done, without a result.
    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    // True once the body has ended (normally or with an error); an empty task counts as done.
    bool IsDone() const noexcept { return !handle_ || handle_.promise().finished; }

    // The result of a done task. Raises the task's own error when it failed, and an
    // invalid-operation error when it is empty or still running.
    decltype(auto) Result() const {
        auto& p = DonePromise();
        if (p.error) {
            p.errorObserved = true;
            std::rethrow_exception(p.error);
        }
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*p.value);
    }

    // Gives the task up without awaiting it: it runs on to its end and frees itself; its error
    // goes to the unobserved-error handler. The Task is empty afterwards. A task that another
    // task awaits cannot be forgotten (invalid-operation error).
    void Forget() {
        if (!handle_) return;
        if (handle_.promise().awaiter != nullptr)
            throw Runtime::InvalidOperationException("A task that another task awaits cannot be forgotten.");
        Handle h = std::exchange(handle_, {});
        auto& p = h.promise();
        if (p.finished && !detail::IsRunning(p)) {
            if (p.error && !p.errorObserved) detail::ReportUnobserved(p.error);
            h.destroy();
        } else {
            detail::Detach(p);
        }
    }

    // Awaiting a held task hands out a reference to its result; awaiting a temporary, the value.
    auto operator co_await() & noexcept { return detail::TaskAwaiter<T, false>(Promise()); }
    auto operator co_await() && noexcept { return detail::TaskAwaiter<T, true>(Promise()); }

private:
    friend struct detail::TaskPromiseCommon<T>;
    explicit Task(Handle h) noexcept : handle_(h) {}

    promise_type* Promise() const noexcept { return handle_ ? &handle_.promise() : nullptr; }
    promise_type& DonePromise() const {
        if (!handle_) throw Runtime::InvalidOperationException("The task is empty.");
        if (!handle_.promise().finished) throw Runtime::InvalidOperationException("The task has not finished.");
        return handle_.promise();
    }

    // Lets go of the coroutine: a finished one is freed now, an unfinished one (or one whose
    // body is on the call stack because it dropped its own owner) runs on by itself.
    void Reset() noexcept {
        if (!handle_) return;
        Handle h = std::exchange(handle_, {});
        auto& p = h.promise();
        if (!p.finished || detail::IsRunning(p)) {
            detail::Detach(p);
            return;
        }
        if (p.error && !p.errorObserved) detail::ReportUnobserved(p.error);
        h.destroy();
    }

    Handle handle_;
};

template <class T>
Task<T> detail::TaskPromiseCommon<T>::get_return_object() noexcept {
    auto h = std::coroutine_handle<TaskPromise<T>>::from_promise(static_cast<TaskPromise<T>&>(*this));
    self = h;
    return Task<T>(h);
}

}  // namespace Tasks
