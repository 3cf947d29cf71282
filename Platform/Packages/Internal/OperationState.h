#pragma once
// Private to the package manager: the shared state of an operation and the system that steps
// the running operations in the frame, within the time budget.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Packages/Operation.h"

namespace Packages::detail {

class OperationState : public std::enable_shared_from_this<OperationState> {
public:
    virtual ~OperationState() = default;

    OperationStatus status = OperationStatus::None;
    std::string error;
    float progress = 0;
    std::uint32_t priority = 0;
    // Set while the operation is being finished within a call: its steps then finish what they
    // wait on (engine loads) at once instead of waiting for frames.
    bool synchronous = false;

    bool IsDone() const { return status == OperationStatus::Succeed || status == OperationStatus::Failed; }
    // PendingResult's view of what an operation holds: the operation itself.
    OperationState* Live() { return this; }
    static constexpr const char* kEmptyText = "The operation is empty.";
    // One step of the work; ends with Succeed or Fail.
    virtual void Update() = 0;
    // Runs the work to its end now.
    virtual void CompleteNow();
    // Runs `callback` when done (at once when done already). Callbacks run in the order added.
    void OnDone(std::function<void()> callback);

    void Succeed();
    void Fail(std::string why);
    // Links `waiter` to this operation's end; false when it is done already. Succeed and Fail
    // are the only ways to done, and both raise the signal; so does the operation's destruction.
    bool WakeWhenDone(Engine::DoneSignal::Waiter& waiter);
    // Wakes the waiters without the operation being done: a value holding it was given other work.
    void WakeWaiters() noexcept { done_.Raise(); }

private:
    void Finish();
    std::vector<std::function<void()>> callbacks_;
    Engine::DoneSignal done_;
};

class OperationSystem {
public:
    OperationSystem() = delete;
    // Queues a new operation for the frame steps (status becomes Processing).
    static void Start(const std::shared_ptr<OperationState>& operation);
    // The frame step: updates the running operations, highest priority first, each at most once,
    // until the budget is spent; the first always runs.
    static void FrameStep();
    static void SetBudgetMilliseconds(std::int64_t milliseconds);
    static std::int64_t BudgetMilliseconds();
    static void Clear();
    static int RunningCount();
};

// The operation behind a holder: an operation's state is its own, a handle's state has its load
// until it is released; null when there is none. PendingResult's members below are written over
// it once and instantiated for the two holders in Operation.cpp and Handles.cpp.
template <class Holder>
OperationState* LiveOperation(const std::shared_ptr<Holder>& state) {
    return state ? state->Live() : nullptr;
}

}  // namespace Packages::detail

namespace Packages {

template <class Holder>
PendingResult<Holder>::PendingResult(PendingResult&& other) noexcept : state_(std::move(other.state_)) {
    if (state_) state_->WakeWaiters();
}

template <class Holder>
PendingResult<Holder>& PendingResult<Holder>::operator=(const PendingResult& other) {
    if (this != &other && state_ != other.state_) {
        auto old = std::exchange(state_, other.state_);
        if (old) old->WakeWaiters();
    }
    return *this;
}

template <class Holder>
PendingResult<Holder>& PendingResult<Holder>::operator=(PendingResult&& other) noexcept {
    if (this != &other) {
        auto old = std::exchange(state_, std::move(other.state_));
        if (old) old->WakeWaiters();
        if (state_ && state_ != old) state_->WakeWaiters();
    }
    return *this;
}

template <class Holder>
bool PendingResult<Holder>::IsValid() const {
    return detail::LiveOperation(state_) != nullptr;
}

template <class Holder>
OperationStatus PendingResult<Holder>::Status() const {
    auto* p = detail::LiveOperation(state_);
    return p ? p->status : OperationStatus::Failed;
}

template <class Holder>
bool PendingResult<Holder>::IsDone() const {
    auto* p = detail::LiveOperation(state_);
    return !p || p->IsDone();
}

template <class Holder>
bool PendingResult<Holder>::IsSucceeded() const {
    return Status() == OperationStatus::Succeed;
}

template <class Holder>
std::string PendingResult<Holder>::Error() const {
    auto* p = detail::LiveOperation(state_);
    return p ? p->error : std::string(Holder::kEmptyText);
}

template <class Holder>
float PendingResult<Holder>::Progress() const {
    auto* p = detail::LiveOperation(state_);
    return p ? p->progress : 0.0f;
}

template <class Holder>
void PendingResult<Holder>::WaitForCompletion() const {
    if (auto* p = detail::LiveOperation(state_)) p->CompleteNow();
}

template <class Holder>
bool PendingResult<Holder>::WakeWhenDone(Engine::DoneSignal::Waiter& waiter) const {
    return state_ != nullptr && state_->WakeWhenDone(waiter);
}

template <class Holder>
void PendingResult<Holder>::OnCompleted(std::function<void()> callback) const {
    if (auto* p = detail::LiveOperation(state_)) p->OnDone(std::move(callback));
}

}  // namespace Packages

namespace Packages::detail {

// The one place a caller's handler that raised is reported: called inside a catch block, it
// writes "<who> raised: <text>" to the package manager's log (PackageManager::Logger), so the
// step that called the handler goes on.
void ReportHandlerException(std::string_view who);

// Calls a caller's handler (a completion callback, a download report); an exception it raises is
// reported by ReportHandlerException instead of leaving the call. An empty handler is not called.
template <class F, class... Args>
void GuardedCall(std::string_view who, const F& handler, Args&&... args) {
    if (!handler) return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        ReportHandlerException(who);
    }
}

// The handler named in the log when a completion callback raises.
inline constexpr std::string_view kCompletionCallback = "A package operation's completion callback";

// An exception's text for a failed operation or a log line: its message, or its type's name when
// it has none (a not-implemented error raised without a message, for instance).
std::string ExceptionText(const std::exception& e);

// An operation with no work of its own: it is settled (succeeded or failed) when it is made.
template <class Base = OperationState>
class SettledOperation final : public Base {
public:
    using Base::Base;
    void Update() override {}
};

// The one way a package call fails an operation it refuses up front: `operation` is failed with
// `why` before it joins the frame steps, so it is done when the call returns, its completion
// callbacks run at once, and it reads Failed with `why` as its error.
template <class State>
std::shared_ptr<State> FailUpFront(std::shared_ptr<State> operation, std::string why) {
    operation->Fail(std::move(why));
    return operation;
}

}  // namespace Packages::detail
