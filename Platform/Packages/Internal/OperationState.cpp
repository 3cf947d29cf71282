/*
 * Runs package operations to their end, either step by step in the frame or at once in
 * CompleteNow, and tells waiters and callbacks when they finish. Succeed and Fail both go through
 * Finish and do nothing on an operation that is already done, so the first result stands.
 * OperationSystem keeps one process-wide list, which FrameStep walks in priority order until its
 * time budget is spent.
 */
#include "Packages/Internal/OperationState.h"

#include <algorithm>
#include <chrono>

#include "Packages/PackageManager.h"
#include "Runtime/Type.h"

namespace Packages::detail {

std::string ExceptionText(const std::exception& e) {
    std::string what = e.what();
    return what.empty() ? Runtime::TypeOfObject(e).FullName() : what;
}

void ReportHandlerException(std::string_view who) {
    std::string text(who);
    try {
        // Rethrows the exception being handled to learn its type, so this must run inside a catch
        // block; with no exception in flight the program would terminate.
        throw;
    } catch (const std::exception& e) {
        text += " raised: " + ExceptionText(e);
    } catch (...) {
        text += " raised an unknown exception.";
    }
    PackageManager::Logger().Error(text);
}

void OperationState::CompleteNow() {
    if (IsDone()) return;
    synchronous = true;
    // Every synchronous step makes progress; the guard only turns a fault into a failure instead of a hang.
    for (int guard = 0; !IsDone(); ++guard) {
        if (guard > 1'000'000) {
            Fail("The operation did not finish when it was asked to finish at once.");
            break;
        }
        try {
            Update();
        } catch (const std::exception& e) {
            Fail(ExceptionText(e));
        }
    }
}

void OperationState::OnDone(std::function<void()> callback) {
    if (!callback) return;
    if (IsDone()) {
        GuardedCall(kCompletionCallback, callback);
        return;
    }
    callbacks_.push_back(std::move(callback));
}

void OperationState::Succeed() {
    if (IsDone()) return;
    status = OperationStatus::Succeed;
    error.clear();
    progress = 1;
    Finish();
}

void OperationState::Fail(std::string why) {
    if (IsDone()) return;
    status = OperationStatus::Failed;
    error = why.empty() ? std::string("The operation failed.") : std::move(why);
    progress = 1;
    Finish();
}

bool OperationState::WakeWhenDone(Engine::DoneSignal::Waiter& waiter) {
    if (IsDone()) return false;
    waiter.WaitFor(done_);
    return true;
}

void OperationState::Finish() {
    done_.Raise();
    // Held so that a callback dropping the last outside reference cannot end this object mid-call.
    auto self = weak_from_this().lock();
    // The list is moved out first. The status is already final, so a callback added by one of
    // these runs at once in OnDone and does not join the loop.
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& c : callbacks) GuardedCall(kCompletionCallback, c);
}

namespace {

struct Running {
    std::shared_ptr<OperationState> operation;
    std::uint64_t order;
};

struct SystemState {
    std::vector<Running> running;
    std::uint64_t nextOrder = 0;
    std::int64_t budgetMs = 30;
};

SystemState& Sys() {
    static SystemState state;
    return state;
}

}  // namespace

void OperationSystem::Start(const std::shared_ptr<OperationState>& operation) {
    if (!operation || operation->IsDone()) return;
    operation->status = OperationStatus::Processing;
    // The growing number keeps operations of equal priority in the order they were started.
    Sys().running.push_back({operation, Sys().nextOrder++});
}

void OperationSystem::FrameStep() {
    auto& s = Sys();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(s.budgetMs);
    std::erase_if(s.running, [](const Running& r) { return r.operation->IsDone(); });
    std::stable_sort(s.running.begin(), s.running.end(), [](const Running& a, const Running& b) {
        // Priorities 5, 1, 5 started in that order run as first, third, second.
        return a.operation->priority != b.operation->priority ? a.operation->priority > b.operation->priority : a.order < b.order;
    });
    auto snapshot = s.running;  // an update may start or finish other operations
    bool first = true;
    for (auto& r : snapshot) {
        if (r.operation->IsDone()) continue;
        // The time is checked between updates, so one long update can overrun the budget. With a
        // budget of 0 a frame updates a single operation.
        if (!first && Clock::now() >= deadline) break;
        first = false;
        try {
            r.operation->Update();
        } catch (const std::exception& e) {
            // The exception ends this operation alone; the rest of the snapshot goes on.
            r.operation->Fail(ExceptionText(e));
        }
    }
    std::erase_if(s.running, [](const Running& r) { return r.operation->IsDone(); });
}

void OperationSystem::SetBudgetMilliseconds(std::int64_t milliseconds) { Sys().budgetMs = milliseconds < 0 ? 0 : milliseconds; }
std::int64_t OperationSystem::BudgetMilliseconds() { return Sys().budgetMs; }
void OperationSystem::Clear() { Sys().running.clear(); }
int OperationSystem::RunningCount() {
    auto& r = Sys().running;
    // Operations that finished since the last FrameStep may still be in the list, so they are left
    // out of the count.
    return static_cast<int>(std::count_if(r.begin(), r.end(), [](const Running& x) { return !x.operation->IsDone(); }));
}

}  // namespace Packages::detail
