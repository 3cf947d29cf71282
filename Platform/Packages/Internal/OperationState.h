#pragma once
// Private to the package manager: the shared state of an operation and the system that steps
// the running operations in the frame, within the time budget.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    // One step of the work; ends with Succeed or Fail.
    virtual void Update() = 0;
    // Runs the work to its end now.
    virtual void CompleteNow();
    // Runs `callback` when done (at once when done already). Callbacks run in the order added.
    void OnDone(std::function<void()> callback);

    void Succeed();
    void Fail(std::string why);

private:
    void Finish();
    std::vector<std::function<void()>> callbacks_;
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

// Runs a user callback; an exception is written to the package manager's log instead of leaving the step.
void GuardedCallback(const std::function<void()>& callback);

// An exception's text for a failed operation or a log line: its message, or its type's name when
// it has none (a not-implemented error raised without a message, for instance).
std::string ExceptionText(const std::exception& e);

}  // namespace Packages::detail
