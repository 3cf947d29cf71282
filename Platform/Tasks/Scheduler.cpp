#include "Tasks/Scheduler.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Engine/Log.h"
#include "Engine/Time.h"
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
class Scheduler;
// The scheduler once made, until it is gone: the hot paths read it without a guard.
constinit Scheduler* current = nullptr;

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
        current = nullptr;
    }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static Scheduler* Get() {
        if (current != nullptr) [[likely]] return current;
        if (schedulerGone) return nullptr;
        static Scheduler instance;
        current = &instance;
        return current;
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
        waits_.push_back({&task, nextSeq_++});
    }

    void ParkUntilNextFrame(PromiseBase& task, int frame) {
        if (task.slot != PromiseBase::Slot::None) Unslot(task);
        task.slot = PromiseBase::Slot::NextFrame;
        task.slotIndex = nextTasks_.size();
        nextTasks_.push_back(&task);
        nextInfo_.push_back({nextSeq_++, frame});
    }

    void ParkUntilTime(PromiseBase& task, double due) {
        if (task.slot != PromiseBase::Slot::None) Unslot(task);
        task.slot = PromiseBase::Slot::Delay;
        task.slotIndex = delays_.size();
        delays_.push_back({due, nextSeq_++, &task});
        SiftUp(delays_.size() - 1);
    }

    // Takes the task out of whichever queue holds it.
    void Unslot(PromiseBase& task) noexcept {
        switch (task.slot) {
            case PromiseBase::Slot::None: break;
            case PromiseBase::Slot::Ready: ready_[task.slotIndex] = nullptr; break;
            case PromiseBase::Slot::Waiting: waits_[task.slotIndex].task = nullptr; break;
            case PromiseBase::Slot::NextFrame: nextTasks_[task.slotIndex] = nullptr; break;
            case PromiseBase::Slot::Delay: RemoveDelay(task.slotIndex); break;
            case PromiseBase::Slot::Due: due_[task.slotIndex].task = nullptr; break;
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
    // Waits for the next frame lie in the order they began, so the due ones are a prefix of their
    // list; delays come out of the time queue only once due. Both are merged by their place in
    // the order of waiting with the polled waits, whose conditions are asked in that order too.
    void Step() {
        const bool wasDraining = std::exchange(draining_, true);
        const int frame = Engine::Time::FrameCount();
        const double now = Engine::Time::TimeSinceStart();

        while (!delays_.empty() && delays_.front().due <= now) {
            PromiseBase* task = delays_.front().task;
            due_.push_back({task, delays_.front().seq});
            RemoveDelay(0);
            task->slot = PromiseBase::Slot::Due;
        }
        std::sort(due_.begin(), due_.end(), [](const Parked& a, const Parked& b) { return a.seq < b.seq; });
        for (std::size_t i = 0; i < due_.size(); ++i) due_[i].task->slotIndex = i;

        std::size_t frameDue = 0;
        while (frameDue < nextInfo_.size() && nextInfo_[frameDue].frame < frame) ++frameDue;

        const std::size_t polled = waits_.size();
        const std::size_t delayed = due_.size();
        if (polled == 0 && delayed == 0 && ready_.empty() && frameDue == nextTasks_.size()) {
            // Only next-frame waits, all due: their list, in order, is the ready queue.
            ready_.swap(nextTasks_);
            nextTasks_.clear();
            nextInfo_.clear();
            for (PromiseBase* task : ready_) {
                if (task != nullptr) task->slot = PromiseBase::Slot::Ready;  // at the same index
            }
            draining_ = wasDraining;
            Drain();
            return;
        }

        std::size_t p = 0;
        std::size_t f = 0;
        std::size_t d = 0;
        constexpr std::uint64_t kNone = ~std::uint64_t{0};
        while (true) {
            // Positions are re-read each time: a condition may park new tasks, which go to the ends.
            const std::uint64_t ps = p < polled ? waits_[p].seq : kNone;
            const std::uint64_t fs = f < frameDue ? nextInfo_[f].seq : kNone;
            const std::uint64_t ds = d < delayed ? due_[d].seq : kNone;
            if (ps == kNone && fs == kNone && ds == kNone) break;
            if (ps < fs && ps < ds) {
                const std::size_t i = p++;
                PromiseBase* task = waits_[i].task;
                if (task == nullptr) continue;
                bool ready = false;
                try {
                    ready = task->wait->Ready();
                } catch (...) {
                    if (waits_[i].task == task) task->resumeError = std::current_exception();
                    ready = true;
                }
                // A condition may have destroyed the task that waits on it.
                if (ready && waits_[i].task == task) Enqueue(*task);
            } else if (fs < ds) {
                if (PromiseBase* task = nextTasks_[f]) Enqueue(*task);
                ++f;
            } else {
                if (PromiseBase* task = due_[d].task) Enqueue(*task);
                ++d;
            }
        }
        due_.clear();

        std::size_t kept = 0;
        for (std::size_t i = 0; i < waits_.size(); ++i) {
            if (PromiseBase* task = waits_[i].task) {
                task->slotIndex = kept;
                waits_[kept++] = waits_[i];
            }
        }
        waits_.resize(kept);
        kept = 0;
        for (std::size_t i = frameDue; i < nextTasks_.size(); ++i) {
            if (PromiseBase* task = nextTasks_[i]) {
                task->slotIndex = kept;
                nextTasks_[kept] = task;
                nextInfo_[kept++] = nextInfo_[i];
            }
        }
        nextTasks_.resize(kept);
        nextInfo_.resize(kept);
        draining_ = wasDraining;
        Drain();
    }

    // A parked task with its place in the order of waiting.
    struct Parked {
        PromiseBase* task;
        std::uint64_t seq;
    };
    // The frame list keeps its tasks apart from their order and frame, so that when they are all
    // due it can become the ready queue as it is.
    struct FrameInfo {
        std::uint64_t seq;
        int frame;
    };
    // A delay in the time queue: a binary min-heap by due time, then order of waiting; every
    // task knows its position, so a destroyed task leaves the queue at once.
    struct Timed {
        double due;
        std::uint64_t seq;
        PromiseBase* task;
    };

    static bool Earlier(const Timed& a, const Timed& b) { return a.due < b.due || (a.due == b.due && a.seq < b.seq); }

    void Place(std::size_t i, Timed entry) noexcept {
        entry.task->slotIndex = i;
        delays_[i] = entry;
    }
    void SiftUp(std::size_t i) noexcept {
        const Timed entry = delays_[i];
        while (i > 0) {
            const std::size_t up = (i - 1) / 2;
            if (!Earlier(entry, delays_[up])) break;
            Place(i, delays_[up]);
            i = up;
        }
        Place(i, entry);
    }
    void SiftDown(std::size_t i) noexcept {
        const Timed entry = delays_[i];
        const std::size_t n = delays_.size();
        while (true) {
            std::size_t child = 2 * i + 1;
            if (child >= n) break;
            if (child + 1 < n && Earlier(delays_[child + 1], delays_[child])) ++child;
            if (!Earlier(delays_[child], entry)) break;
            Place(i, delays_[child]);
            i = child;
        }
        Place(i, entry);
    }
    void RemoveDelay(std::size_t i) noexcept {
        const std::size_t last = delays_.size() - 1;
        if (i != last) {
            delays_[i] = delays_[last];
            delays_.pop_back();
            if (i > 0 && Earlier(delays_[i], delays_[(i - 1) / 2])) SiftUp(i);
            else SiftDown(i);
        } else {
            delays_.pop_back();
        }
    }

    std::vector<PromiseBase*> ready_;
    std::size_t readyHead_ = 0;
    std::vector<Parked> waits_;
    std::vector<PromiseBase*> nextTasks_;
    std::vector<FrameInfo> nextInfo_;
    std::vector<Timed> delays_;
    std::vector<Parked> due_;
    std::uint64_t nextSeq_ = 0;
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
void ParkUntilNextFrame(PromiseBase& task, int frame) {
    if (Scheduler* s = Scheduler::Get()) s->ParkUntilNextFrame(task, frame);
}
void ParkUntilTime(PromiseBase& task, double due) {
    if (Scheduler* s = Scheduler::Get()) s->ParkUntilTime(task, due);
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

void RethrowResumeError(PromiseBase& task) { std::rethrow_exception(std::exchange(task.resumeError, nullptr)); }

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
