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

constinit FrameWaits* frameWaits = nullptr;

namespace {

// How many task bodies may run nested inside one another on the call stack before further
// starts go through the ready queue. Deep enough that ordinary code never notices, shallow
// enough that sanitizer builds (with their large frames) stay far from the stack's end.
constexpr int kMaxEagerDepth = 64;

// A queue position as the promise keeps it.
std::uint32_t Index(std::size_t i) { return static_cast<std::uint32_t>(i); }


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
        frameWaits = &next_;
    }
    ~Scheduler() {
        frameWaits = nullptr;
        tearingDown_ = true;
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
        task.slotIndex = Index(ready_.size());
        ready_.push_back(&task);
    }

    void Park(PromiseBase& task, Wait& wait) {
        Unslot(task);
        task.slot = PromiseBase::Slot::Waiting;
        task.slotIndex = Index(waits_.size());
        task.wait = &wait;
        task.seq = next_.nextSeq++;
        waits_.push_back({&task, task.seq});
    }

    void ParkUntilWoken(PromiseBase& task, SignalledWait& wait) {
        Unslot(task);
        task.slot = PromiseBase::Slot::Signal;
        task.wait = &wait;
        task.seq = next_.nextSeq++;
    }

    // A woken task is asked in the next task step; one woken while the step asks the waits, by
    // something a condition did, is asked in this step when its place in the order of waiting
    // is still ahead (as a polled wait would be), else in the next.
    void Wake(PromiseBase& task) noexcept {
        if (task.slot != PromiseBase::Slot::Signal) return;
        if (merging_ && task.seq > mergeSeq_ && task.seq < mergeEndSeq_) {
            auto at = std::upper_bound(asking_.begin() + static_cast<std::ptrdiff_t>(askHead_), asking_.end(), task.seq,
                                       [](std::uint64_t seq, const Parked& p) { return seq < p.seq; });
            const auto i = static_cast<std::size_t>(at - asking_.begin());
            asking_.insert(at, {&task, task.seq});
            task.slot = PromiseBase::Slot::Asking;
            for (std::size_t k = i; k < asking_.size(); ++k) {
                if (asking_[k].task != nullptr) asking_[k].task->slotIndex = Index(k);
            }
            return;
        }
        task.slot = PromiseBase::Slot::Woken;
        task.slotIndex = Index(woken_.size());
        woken_.push_back({&task, task.seq});
    }

    void ParkUntilNextFrame(PromiseBase& task, int frame) {
        if (task.slot != PromiseBase::Slot::None) Unslot(task);
        if (frame != next_.lastFrame) {
            next_.lastFrame = frame;
            next_.lastFrameStart = next_.tasks.size();
        }
        task.slot = PromiseBase::Slot::NextFrame;
        task.seq = next_.nextSeq++;
        next_.tasks.push_back(&task);
    }

    void ParkUntilTime(PromiseBase& task, double due) {
        if (task.slot != PromiseBase::Slot::None) Unslot(task);
        task.slot = PromiseBase::Slot::Delay;
        task.slotIndex = Index(delays_.size());
        task.seq = next_.nextSeq++;
        delays_.push_back({due, task.seq, &task});
        SiftUp(delays_.size() - 1);
    }

    // Takes the task out of whichever queue holds it.
    void Unslot(PromiseBase& task) noexcept {
        if (tearingDown_) return;
        switch (task.slot) {
            case PromiseBase::Slot::None: break;
            case PromiseBase::Slot::Ready: ready_[task.slotIndex] = nullptr; break;
            case PromiseBase::Slot::Waiting: waits_[task.slotIndex].task = nullptr; break;
            case PromiseBase::Slot::NextFrame: {
                // Those that began to wait before the current step's split are in its due list.
                // A task in a frame list does not know its index (the inline park does not write
                // it): it is looked for, which only a task destroyed while it waits needs.
                auto& list = task.seq < frameSplitSeq_ ? dueFrames_ : next_.tasks;
                auto at = std::find(list.begin(), list.end(), &task);
                if (at != list.end()) *at = nullptr;
                break;
            }
            case PromiseBase::Slot::Delay: RemoveDelay(task.slotIndex); break;
            case PromiseBase::Slot::Due: due_[task.slotIndex].task = nullptr; break;
            case PromiseBase::Slot::Signal: break;
            case PromiseBase::Slot::Woken: woken_[task.slotIndex].task = nullptr; break;
            case PromiseBase::Slot::Asking: asking_[task.slotIndex].task = nullptr; break;
        }
        task.slot = PromiseBase::Slot::None;
        task.wait = nullptr;
    }

    void Finish(PromiseBase& task) noexcept {
        task.finished = true;
        if (task.detached) {
            // Nobody owns it: free it now, or, while its body is still on the call stack of Run,
            // as soon as Run has it back.
            if (!task.running) Free(task);
        } else if (task.awaiter != nullptr) {
            Enqueue(*task.awaiter);
        }
    }

    void Detach(PromiseBase& task) {
        task.detached = true;
        detached_.insert(&task);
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
    // Every resumption of a task goes through here, so that `running` tells whether its body is
    // on the call stack. Nothing frees a task whose body is running (a detached one that ends is
    // freed here), so `task` is still there when resume() returns.
    void Run(PromiseBase& task) noexcept {
        ++depth_;
        RunCounted(task);
        --depth_;
    }
    // Run for a loop that has counted the depth of its bodies once for all of them.
    void RunCounted(PromiseBase& task) noexcept {
        task.running = true;
        task.self.resume();
        task.running = false;
        if (task.finished && task.detached) [[unlikely]] Free(task);
    }

    // Frees an ended task that nobody owns. An awaiter, if any, learns that it is gone and not
    // what it raised, so its error is reported here in every case.
    void Free(PromiseBase& task) noexcept {
        if (task.error) ReportUnobserved(task.error);
        detached_.erase(&task);
        task.self.destroy();
    }

    void Drain() noexcept {
        const bool wasDraining = std::exchange(draining_, true);
        ++depth_;
        while (readyHead_ < ready_.size()) {
            PromiseBase* task = ready_[readyHead_++];
            if (task == nullptr) continue;
            task->slot = PromiseBase::Slot::None;
            RunCounted(*task);
        }
        --depth_;
        ready_.clear();
        readyHead_ = 0;
        draining_ = wasDraining;
    }

    // The frame's task step: wakes the tasks whose waits are ready, in the order they began to
    // wait, then runs everything that became ready, including what those tasks hand back.
    // Waits for the next frame lie in the order they began, so the due ones are a prefix of their
    // list; delays come out of the time queue only once due; woken waits are asked only once
    // woken. All are merged by their place in the order of waiting with the polled waits, whose
    // conditions are asked in that order too.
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
        SortBySeq(due_, PromiseBase::Slot::Due);

        TakeDueFrameWaits(frame);

        if (!woken_.empty()) {
            asking_.swap(woken_);
            SortBySeq(asking_, PromiseBase::Slot::Asking);
        }

        if (waits_.empty() && due_.empty() && asking_.empty() && ready_.empty()) {
            // Only next-frame waits are due: they run in their order, straight from their list.
            // The tasks' frames are fetched a few ahead: each resumption is a few loads and
            // stores into a frame that is rarely in the cache.
            constexpr std::size_t kAhead = 16;
            const std::size_t count = dueFrames_.size();
            ++depth_;
            for (std::size_t i = 0; i < count; ++i) {
                if (i + kAhead < count) {
                    if (const PromiseBase* ahead = dueFrames_[i + kAhead]) {
                        const char* frame = reinterpret_cast<const char*>(ahead);
                        __builtin_prefetch(frame, 1);
                        __builtin_prefetch(frame + 64, 1);
                        __builtin_prefetch(frame + 128, 1);
                    }
                }
                PromiseBase* task = dueFrames_[i];
                if (task == nullptr) continue;
                task->slot = PromiseBase::Slot::None;
                RunCounted(*task);
            }
            --depth_;
            dueFrames_.clear();
            draining_ = wasDraining;
            Drain();
            return;
        }

        const std::size_t polled = waits_.size();
        const std::size_t delayed = due_.size();
        const std::size_t frameDue = dueFrames_.size();
        std::size_t p = 0;
        std::size_t f = 0;
        std::size_t d = 0;
        constexpr std::uint64_t kNone = ~std::uint64_t{0};
        merging_ = true;
        mergeEndSeq_ = next_.nextSeq;
        while (true) {
            // Positions are re-read each time: a condition may park new tasks, which go to the ends,
            // drop tasks, or wake woken waits, which join the list being asked.
            while (f < frameDue && dueFrames_[f] == nullptr) ++f;
            const std::uint64_t ps = p < polled ? waits_[p].seq : kNone;
            const std::uint64_t fs = f < frameDue ? dueFrames_[f]->seq : kNone;
            const std::uint64_t ds = d < delayed ? due_[d].seq : kNone;
            const std::uint64_t as = askHead_ < asking_.size() ? asking_[askHead_].seq : kNone;
            const std::uint64_t first = std::min(std::min(ps, fs), std::min(ds, as));
            if (first == kNone) break;
            mergeSeq_ = first;
            if (first == ps) {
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
            } else if (first == fs) {
                PromiseBase* task = std::exchange(dueFrames_[f++], nullptr);
                task->slot = PromiseBase::Slot::None;
                Enqueue(*task);
            } else if (first == ds) {
                if (PromiseBase* task = due_[d].task) Enqueue(*task);
                ++d;
            } else {
                Ask(askHead_++);
            }
        }
        merging_ = false;
        due_.clear();
        dueFrames_.clear();
        asking_.clear();
        askHead_ = 0;

        std::size_t kept = 0;
        for (std::size_t i = 0; i < waits_.size(); ++i) {
            if (PromiseBase* task = waits_[i].task) {
                task->slotIndex = Index(kept);
                waits_[kept++] = waits_[i];
            }
        }
        waits_.resize(kept);
        draining_ = wasDraining;
        Drain();
    }

    // Asks a woken wait whether it is ready: a task that is goes to the ready queue, one that is
    // not waits for the next wake.
    void Ask(std::size_t i) {
        PromiseBase* task = asking_[i].task;
        if (task == nullptr) return;
        auto& wait = static_cast<SignalledWait&>(*task->wait);
        bool ready = false;
        try {
            ready = wait.Ready();
        } catch (...) {
            task->resumeError = std::current_exception();
            ready = true;
        }
        if (ready) {
            Enqueue(*task);
            return;
        }
        asking_[i].task = nullptr;
        task->slot = PromiseBase::Slot::Signal;
        bool linked = false;
        try {
            linked = wait.Rearm();
        } catch (...) {
        }
        if (!linked) Wake(*task);  // asked again in the next step, and so on until it is ready
    }

    // Moves the next-frame waits that are due in this frame's step to the due list: the prefix of
    // those that began to wait before this frame (the whole list, unless tasks began to wait in
    // this frame before its task step).
    void TakeDueFrameWaits(int frame) {
        auto& tasks = next_.tasks;
        const std::size_t due = next_.lastFrame < frame ? tasks.size() : next_.lastFrameStart;
        if (due == tasks.size()) {
            dueFrames_.swap(tasks);
            tasks.clear();
            next_.lastFrame = frame;
            next_.lastFrameStart = 0;
            frameSplitSeq_ = next_.nextSeq;
            return;
        }
        dueFrames_.assign(tasks.begin(), tasks.begin() + static_cast<std::ptrdiff_t>(due));
        std::size_t kept = 0;
        for (std::size_t i = due; i < tasks.size(); ++i) {
            if (PromiseBase* task = tasks[i]) tasks[kept++] = task;
        }
        tasks.resize(kept);
        next_.lastFrameStart = 0;
        // The kept ones all began to wait after the due ones.
        frameSplitSeq_ = kept > 0 ? tasks.front()->seq : next_.nextSeq;
    }

    // A parked task with its place in the order of waiting.
    struct Parked {
        PromiseBase* task;
        std::uint64_t seq;
    };

    static void SortBySeq(std::vector<Parked>& list, PromiseBase::Slot slot) {
        std::sort(list.begin(), list.end(), [](const Parked& a, const Parked& b) { return a.seq < b.seq; });
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (PromiseBase* task = list[i].task) {
                task->slot = slot;
                task->slotIndex = Index(i);
            }
        }
    }

    // A delay in the time queue: a binary min-heap by due time, then order of waiting; every
    // task knows its position, so a destroyed task leaves the queue at once.
    struct Timed {
        double due;
        std::uint64_t seq;
        PromiseBase* task;
    };

    static bool Earlier(const Timed& a, const Timed& b) { return a.due < b.due || (a.due == b.due && a.seq < b.seq); }

    void Place(std::size_t i, Timed entry) noexcept {
        entry.task->slotIndex = Index(i);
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
    // Next-frame waits: those still waiting (reached inline through frameWaits), and those taken
    // out as due by the current task step. A task in either knows its index; which list holds it
    // follows from its place in the order of waiting (below frameSplitSeq_: the due list).
    FrameWaits next_;
    std::vector<PromiseBase*> dueFrames_;
    std::uint64_t frameSplitSeq_ = 0;
    std::vector<Timed> delays_;
    std::vector<Parked> due_;
    // Woken waits: woken since the last step, and those being asked in the current step (sorted
    // by place in the order of waiting, asked from askHead_ on).
    std::vector<Parked> woken_;
    std::vector<Parked> asking_;
    std::size_t askHead_ = 0;
    // While the step asks the waits: the place of the wait being asked, and the first place of
    // the tasks that began to wait after the asking began.
    bool merging_ = false;
    std::uint64_t mergeSeq_ = 0;
    std::uint64_t mergeEndSeq_ = 0;
    std::unordered_set<PromiseBase*> detached_;
    int depth_ = 0;
    bool draining_ = false;
    bool tearingDown_ = false;  // the scheduler is freeing its given-up tasks: nothing to unslot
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
void ParkUntilWoken(PromiseBase& task, SignalledWait& wait) {
    if (Scheduler* s = Scheduler::Get()) s->ParkUntilWoken(task, wait);
}
void Wake(PromiseBase& task) noexcept {
    if (Scheduler* s = Scheduler::Get()) s->Wake(task);
}
void ParkUntilNextFrameSlow(PromiseBase& task, int frame) {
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
