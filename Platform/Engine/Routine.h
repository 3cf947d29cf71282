#pragma once
// Frame-stepped routines (C++20 coroutines) run on a behaviour.
//
//   Engine::Routine Blink(Handle<SceneObject> obj) {
//       co_yield nullptr;                        // the next frame
//       co_yield Engine::WaitForSeconds{1.0f};   // one second of scaled time
//       co_yield operation;                      // anything with a done test: op.IsDone() or op->IsDone()
//       co_yield Other();                        // a nested routine: runs it and waits for its end
//   }
//
// The first step runs inside the start call. Stopping a routine destroys it, so its locals
// are released. An exception ends the routine and is logged as an error.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace Engine {

// A wait of `seconds` in scaled frame time.
struct WaitForSeconds {
    float seconds = 0;
};

// Anything whose completion can be polled: `IsDone()` on the value or through a pointer.
template <class T>
concept DoneTestable = requires(const std::remove_cvref_t<T>& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
} || requires(const std::remove_cvref_t<T>& t) {
    { t->IsDone() } -> std::convertible_to<bool>;
};

// Polls a done-testable value.
template <class T>
bool PollDone(const T& t) {
    if constexpr (requires { t.IsDone(); }) return static_cast<bool>(t.IsDone());
    else return static_cast<bool>(t->IsDone());
}

class Routine;

namespace detail {

enum class WaitKind { Start, NextFrame, Seconds, Operation, Nested };

struct RoutinePromise;

}  // namespace detail

// The routine object that a routine function returns; move-only owner of the coroutine.
class [[nodiscard]] Routine {
public:
    using promise_type = detail::RoutinePromise;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    explicit operator bool() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    Handle Coroutine() const { return handle_; }
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

private:
    Handle handle_;
};

namespace detail {

struct RoutinePromise {
    WaitKind wait = WaitKind::Start;
    int yieldFrame = 0;
    double untilTime = 0;
    std::function<bool()> poll;
    Routine nested;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    std::suspend_always yield_value(std::nullptr_t);
    std::suspend_always yield_value(WaitForSeconds w);
    std::suspend_always yield_value(Routine&& child);
    template <class T>
        requires DoneTestable<T>
    std::suspend_always yield_value(T&& op) {
        Mark(WaitKind::Operation);
        // Held through a shared pointer so move-only operations (a task) can be yielded too.
        poll = [held = std::make_shared<std::decay_t<T>>(std::forward<T>(op))]() { return PollDone(*held); };
        return {};
    }

    void Mark(WaitKind kind);
};

}  // namespace detail

struct RoutineState;

// The handle of a started routine; empty when the start failed. It does not own the routine.
class [[nodiscard]] RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> state) : state_(std::move(state)) {}
    // True once the routine has ended or been stopped, and for an empty handle; "done" is the
    // word the operations, handles and tasks use too.
    bool IsDone() const;
    // True while the routine runs.
    explicit operator bool() const { return !IsDone(); }
    const std::weak_ptr<RoutineState>& State() const { return state_; }

private:
    std::weak_ptr<RoutineState> state_;
};

}  // namespace Engine
