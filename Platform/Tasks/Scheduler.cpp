#include "Tasks/Scheduler.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Engine/Log.h"
#include "Engine/World.h"
#include "Runtime/Exceptions.h"

namespace Tasks {

namespace detail {
namespace {

// How many task bodies may run nested inside one another on the call stack before further
// starts go through the ready queue. Deep enough that ordinary code never notices, shallow
// enough that sanitizer builds (with their large frames) stay far from the stack's end.
constexpr int kMaxEagerDepth = 64;


void DefaultUnobserved(std::exception_ptr error) { Engine::Log::Error(Runtime::ErrorText(error)); }

// Set once the scheduler is gone (process exit): tasks destroyed later must not reach it.
constinit bool schedulerGone = false;

class Scheduler {
public:
    Scheduler() {
        Engine::World::AddStep(Engine::FrameStage::Tasks, [] { Get()->Step(); });
    }
    ~Scheduler() {
        // Given-up tasks that never ended are freed with the scheduler. Freeing one may give up
        // the tasks it owned, which join the set and are freed in turn.
        while (!detached_.empty()) {
            PromiseBase* p = *detached_.begin();
            detached_.erase(detached_.begin());
            p->self.destroy();
        }
        schedulerGone = true;
    }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static Scheduler* Get() {
        if (schedulerGone) return nullptr;
        static Scheduler instance;
        return &instance;
    }

    void Start(PromiseBase& task) noexcept {
        if (depth_ >= kMaxEagerDepth) {
            Enqueue(task);
            return;
        }
        Run(task);
        if (depth_ == 0 && !draining_) Drain();
    }

    void Enqueue(PromiseBase& task) {
        Unslot(task);
        task.slot = PromiseBase::Slot::Ready;
        task.slotIndex = ready_.size();
        ready_.push_back(&task);
    }

    void Park(PromiseBase& task, Wait& wait) {
        Unslot(task);
        task.slot = PromiseBase::Slot::Waiting;
        task.slotIndex = waits_.size();
        task.wait = &wait;
        waits_.push_back(&task);
    }

    // Takes the task out of whichever queue holds it.
    void Unslot(PromiseBase& task) noexcept {
        if (task.slot == PromiseBase::Slot::Ready) {
            ready_[task.slotIndex] = nullptr;
        } else if (task.slot == PromiseBase::Slot::Waiting) {
            waits_[task.slotIndex] = nullptr;
        }
        task.slot = PromiseBase::Slot::None;
        task.wait = nullptr;
    }

    void Finish(PromiseBase& task) noexcept {
        task.finished = true;
        if (task.detached) {
            // Nobody owns it: free it now. An awaiter, if any, learns that it is gone and not
            // what it raised, so its error is reported here in every case.
            if (task.error) ReportUnobserved(task.error);
            detached_.erase(&task);
            task.self.destroy();
        } else if (task.awaiter != nullptr) {
            Enqueue(*task.awaiter);
        }
    }

    void Detach(PromiseBase& task) {
        task.detached = true;
        detached_.insert(&task);
    }

    bool IsRunning(const PromiseBase& task) const noexcept {
        return std::find(running_.begin(), running_.end(), &task) != running_.end();
    }

    void Report(std::exception_ptr error) noexcept {
        try {
            if (unobserved_) {
                unobserved_(error);
            } else {
                DefaultUnobserved(error);
            }
        } catch (...) {
            // A failing handler must not take the frame down with it.
            Engine::Log::Error(Runtime::ErrorText(std::current_exception()));
        }
    }

    std::function<void(std::exception_ptr)> unobserved_;

private:
    void Run(PromiseBase& task) noexcept {
        ++depth_;
        running_.push_back(&task);
        task.self.resume();  // may free a forgotten task at its end: `task` is not touched after
        running_.pop_back();
        --depth_;
    }

    void Drain() noexcept {
        const bool wasDraining = std::exchange(draining_, true);
        while (readyHead_ < ready_.size()) {
            PromiseBase* task = ready_[readyHead_++];
            if (task == nullptr) continue;
            task->slot = PromiseBase::Slot::None;
            Run(*task);
        }
        ready_.clear();
        readyHead_ = 0;
        draining_ = wasDraining;
    }

    // The frame's task step: wakes the tasks whose waits are ready, in the order they began to
    // wait, then runs everything that became ready, including what those tasks hand back.
    void Step() {
        const bool wasDraining = std::exchange(draining_, true);
        const std::size_t count = waits_.size();
        for (std::size_t i = 0; i < count; ++i) {
            PromiseBase* task = waits_[i];
            if (task == nullptr) continue;
            bool ready = false;
            try {
                ready = task->wait->Ready();
            } catch (...) {
                if (waits_[i] == task) task->resumeError = std::current_exception();
                ready = true;
            }
            // A condition may have destroyed the task that waits on it.
            if (ready && waits_[i] == task) Enqueue(*task);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < waits_.size(); ++i) {
            if (PromiseBase* task = waits_[i]) {
                task->slotIndex = kept;
                waits_[kept++] = task;
            }
        }
        waits_.resize(kept);
        draining_ = wasDraining;
        Drain();
    }

    std::vector<PromiseBase*> ready_;
    std::size_t readyHead_ = 0;
    std::vector<PromiseBase*> waits_;
    std::vector<const PromiseBase*> running_;
    std::unordered_set<PromiseBase*> detached_;
    int depth_ = 0;
    bool draining_ = false;
};

}  // namespace

PromiseBase::~PromiseBase() {
    Scheduler* s = Scheduler::Get();
    if (s != nullptr) s->Unslot(*this);
    if (awaited != nullptr) {
        awaited->awaiter = nullptr;
        awaited = nullptr;
    }
    if (awaiter != nullptr) {
        PromiseBase* waiting = std::exchange(awaiter, nullptr);
        waiting->awaited = nullptr;
        waiting->resumeError = std::make_exception_ptr(
            Runtime::InvalidOperationException("The awaited task was destroyed before it handed back."));
        if (s != nullptr && waiting->slot == Slot::None) s->Enqueue(*waiting);
    }
}

// After process exit has begun only destruction reaches these; they then do nothing.
void Start(PromiseBase& task) noexcept {
    if (Scheduler* s = Scheduler::Get()) s->Start(task);
}
void Enqueue(PromiseBase& task) {
    if (Scheduler* s = Scheduler::Get()) s->Enqueue(task);
}
void Park(PromiseBase& task, Wait& wait) {
    if (Scheduler* s = Scheduler::Get()) s->Park(task, wait);
}
void Finish(PromiseBase& task) noexcept {
    if (Scheduler* s = Scheduler::Get()) s->Finish(task);
}
void Detach(PromiseBase& task) noexcept {
    if (Scheduler* s = Scheduler::Get()) {
        s->Detach(task);
    } else {
        task.self.destroy();  // nothing will run it any more
    }
}
bool IsRunning(const PromiseBase& task) noexcept {
    Scheduler* s = Scheduler::Get();
    return s != nullptr && s->IsRunning(task);
}

void RaiseResumeError(PromiseBase& task) {
    if (task.resumeError) std::rethrow_exception(std::exchange(task.resumeError, nullptr));
}

void ReportUnobserved(std::exception_ptr error) noexcept {
    if (Scheduler* s = Scheduler::Get()) {
        s->Report(std::move(error));
    } else {
        DefaultUnobserved(std::move(error));
    }
}

}  // namespace detail

void SetUnobservedErrorHandler(std::function<void(std::exception_ptr)> handler) {
    if (auto* s = detail::Scheduler::Get()) s->unobserved_ = std::move(handler);
}

}  // namespace Tasks
