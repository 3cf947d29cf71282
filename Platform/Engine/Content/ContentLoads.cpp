/*
 * Drives loads through one shared queue. The first Enqueue or AddAfterLoadsStep registers
 * FrameStep with World; FrameStep then picks work, and RunStep runs one piece of it. Finish ends a
 * load and runs its callbacks, whether frames or a Complete call drove it. Nothing here takes a
 * lock, so calls must not overlap across threads.
 */
#include "Engine/Content/ContentLoads.h"

#include <algorithm>
#include <chrono>

#include "Engine/CallbackGuard.h"
#include "Engine/Log.h"
#include "Engine/World.h"

namespace Engine {

namespace {

struct Queue {
    std::vector<std::shared_ptr<detail::ContentWork>> pending;  // in arrival order
    std::vector<std::function<void()>> afterLoads;
    double budget = 0.010;
    bool stepAdded = false;
};

Queue& Q() {
    static Queue queue;
    return queue;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void FrameStep() {
    auto& q = Q();
    const double deadline = Now() + q.budget;
    bool first = true;
    while (true) {
        // Repeated before each pick, as the last step or its callbacks may have finished or parked
        // entries.
        std::erase_if(q.pending, [](const auto& w) { return w->IsDone() || w->IsParked(); });
        if (q.pending.empty()) break;
        // The first step skips the deadline, so loading moves on even with a budget of 0.
        if (!first && Now() >= deadline) break;
        first = false;
        // The first of the highest priority: stable among equals.
        auto best = std::max_element(q.pending.begin(), q.pending.end(),
                                     [](const auto& a, const auto& b) { return a->Priority() < b->Priority(); });
        auto work = *best;  // held: a completion callback may drop the last other reference
        detail::RunStep(*work);
    }
    // A copy, so that a step may add further steps without upsetting the loop; those wait for the
    // next run.
    auto steps = q.afterLoads;
    for (auto& s : steps) detail::Guarded(s);
}

void EnsureStep() {
    auto& q = Q();
    if (q.stepAdded) return;
    q.stepAdded = true;
    World::AddStep(FrameStage::SceneLoads, FrameStep);
}

}  // namespace

void ContentLoads::SetFrameBudget(double seconds) { Q().budget = seconds > 0 ? seconds : 0; }
double ContentLoads::FrameBudget() { return Q().budget; }

int ContentLoads::PendingCount() {
    auto& p = Q().pending;
    return static_cast<int>(std::count_if(p.begin(), p.end(), [](const auto& w) { return !w->IsDone() && !w->IsParked(); }));
}

namespace detail {

void RunStep(ContentWork& work) {
    if (work.done_) return;
    try {
        work.Step();
    } catch (const std::exception& e) {
        // Comes before Finish, so a load can record the error before its callbacks run.
        work.Abort(e.what());
        work.Finish();
    } catch (...) {
        work.Abort("unknown exception");
        work.Finish();
    }
}

void ContentWork::Complete() {
    while (!done_) RunStep(*this);
}

void ContentWork::OnDone(std::function<void()> callback) {
    if (!callback) return;
    if (done_) {
        Guarded(callback);
        return;
    }
    callbacks_.push_back(std::move(callback));
}

void ContentWork::Finish() {
    if (done_) return;
    // Set before the callbacks run, so an OnDone call made inside one runs at once instead of
    // joining the list.
    done_ = true;
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& c : callbacks) Guarded(c);
}

void Enqueue(std::shared_ptr<ContentWork> work) {
    EnsureStep();
    if (work && !work->IsDone()) Q().pending.push_back(std::move(work));
}

void AddAfterLoadsStep(std::function<void()> step) {
    EnsureStep();
    Q().afterLoads.push_back(std::move(step));
}

}  // namespace detail
}  // namespace Engine
