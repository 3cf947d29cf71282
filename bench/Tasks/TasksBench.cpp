// What task waits cost through the frame loop, beside a hand-written coroutine queue drained in
// the same frame stage (the floor of "suspend until the next frame, then resume"):
//   NextFrameWaiters1000   1,000 tasks awaiting the next frame, frame after frame (aim: at most
//                          1.5 times the queue);
//   SleepingTasks100k      a frame while 100,000 tasks sleep in long delays (aim: under 0.1 ms);
//   PendingOperations100k  a frame while 100,000 tasks wait on operations that tell when they
//                          are done and are not done (aim: under 0.1 ms);
//   NextFrameWaitersScale  time per waiter at 1,000, 10,000 and 100,000 waiters (aim: 10,000 at
//                          most 1.3 times 1,000; 100,000 growing no faster than the queue grows).
// Rounds: EK_BENCH_ROUNDS (see bench/Interleaved.h).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../BenchSupport.h"
#include "../Interleaved.h"
#include "Engine/Clock.h"
#include "Engine/DoneSignal.h"
#include "Engine/Log.h"
#include "Engine/World.h"
#include "Tasks/Task.h"
#include "Tasks/Wait.h"

namespace {

using EkBench::PlainQueue;

using EkBench::Clock;
using EkBench::NextWorldFrame;

Tasks::Task<> WaitFrames(int frames, long& resumed) {
    for (int i = 0; i < frames; ++i) {
        co_await Tasks::NextFrame();
        ++resumed;
    }
}

PlainQueue::Routine QueueFrames(PlainQueue& queue, int frames, long& resumed) {
    for (int i = 0; i < frames; ++i) {
        co_await queue.Next();
        ++resumed;
    }
}

// The queue, drained in the frame's task stage while it exists.
class QueueInFrame {
public:
    QueueInFrame() : step_(Engine::World::AddStep(Engine::FrameStage::Tasks, [this] { queue.Resume(); })) {}
    ~QueueInFrame() { Engine::World::RemoveStep(step_); }
    QueueInFrame(const QueueInFrame&) = delete;
    QueueInFrame& operator=(const QueueInFrame&) = delete;
    PlainQueue queue;

private:
    int step_;
};

constexpr int kFrames = 30;

// Seconds for `frames` frames with `count` tasks awaiting each next frame (made beforehand).
double TaskFrames(std::size_t count, int frames) {
    long resumed = 0;
    std::vector<Tasks::Task<>> tasks;
    tasks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) tasks.push_back(WaitFrames(frames, resumed));
    const double seconds = EkBench::Seconds([&] {
        for (int f = 0; f < frames; ++f) NextWorldFrame();
    });
    benchmark::DoNotOptimize(resumed);
    return seconds;
}

double QueueFramesSeconds(std::size_t count, int frames) {
    long resumed = 0;
    QueueInFrame q;
    std::vector<PlainQueue::Routine> routines;
    routines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) routines.push_back(QueueFrames(q.queue, frames, resumed));
    const double seconds = EkBench::Seconds([&] {
        for (int f = 0; f < frames; ++f) NextWorldFrame();
    });
    benchmark::DoNotOptimize(resumed);
    return seconds;
}

void NextFrameWaiters1000(benchmark::State& state) {
    const double ratio = EkBench::MedianRatioOfTimedRounds(
        state, [] { return TaskFrames(1000, kFrames); }, [] { return QueueFramesSeconds(1000, kFrames); });
    EkBench::Report(state, "1,000 next-frame task waiters / coroutine queue", ratio, EkBench::AtMost(1.5));
}
BENCHMARK(NextFrameWaiters1000)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

// The median over the rounds of a frame's processor time in milliseconds, with whatever waits now.
double MedianFrameMilliseconds(benchmark::State& state) {
    NextWorldFrame();
    std::vector<double> frames;
    for (auto _ : state) {
        double total = 0;
        for (int f = 0; f < kFrames; ++f) total += EkBench::Seconds(NextWorldFrame);
        frames.push_back(total / kFrames);
    }
    return EkBench::Median(frames) * 1e3;
}

Tasks::Task<> Sleep(double seconds) { co_await Tasks::Delay(seconds); }

void SleepingTasks100k(benchmark::State& state) {
    static std::vector<Tasks::Task<>> sleepers = [] {
        std::vector<Tasks::Task<>> out;
        for (int i = 0; i < 100'000; ++i) out.push_back(Sleep(3600.0 + i));
        return out;
    }();
    const double ms = MedianFrameMilliseconds(state);
    EkBench::Report(state, "a frame with 100,000 sleeping tasks", ms, EkBench::AtMost(0.1), " ms");
}
BENCHMARK(SleepingTasks100k)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

// An operation that tells its waiters when it is done, as the package manager's do; never done here.
class PendingOperation {
public:
    bool IsDone() const { return false; }
    bool IsSucceeded() const { return false; }
    std::string Error() const { return {}; }
    bool WakeWhenDone(Engine::DoneSignal::Waiter& waiter) const {
        waiter.WaitFor(signal_);
        return true;
    }

private:
    mutable Engine::DoneSignal signal_;
};

Tasks::Task<> AwaitOperation(const PendingOperation& op) { co_await Tasks::WaitDone(op); }

void PendingOperations100k(benchmark::State& state) {
    static std::vector<PendingOperation> operations(100'000);
    static std::vector<Tasks::Task<>> waiting = [] {
        std::vector<Tasks::Task<>> out;
        for (const auto& op : operations) out.push_back(AwaitOperation(op));
        return out;
    }();
    const double ms = MedianFrameMilliseconds(state);
    EkBench::Report(state, "a frame with 100,000 tasks waiting on pending operations", ms, EkBench::AtMost(0.1),
                    " ms");
}
BENCHMARK(PendingOperations100k)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

void NextFrameWaitersScale(benchmark::State& state) {
    const std::size_t sizes[] = {1000, 10'000, 100'000};
    std::vector<double> ours[3];
    std::vector<double> peer[3];
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const int frames = i == 2 ? 5 : 10;
            const double scale = 1e9 / static_cast<double>(sizes[i] * static_cast<std::size_t>(frames));
            ours[i].push_back(TaskFrames(sizes[i], frames) * scale);
            peer[i].push_back(QueueFramesSeconds(sizes[i], frames) * scale);
        }
    }
    double o[3];
    double p[3];
    for (int i = 0; i < 3; ++i) {
        o[i] = EkBench::Median(ours[i]);
        p[i] = EkBench::Median(peer[i]);
        state.counters["ns_per_task_" + std::to_string(sizes[i])] = o[i];
        state.counters["ns_per_queued_" + std::to_string(sizes[i])] = p[i];
    }
    char what[128];
    std::snprintf(what, sizeof what, "tasks: ns per waiter at 1k/10k/100k %.1f/%.1f/%.1f (queue %.1f/%.1f/%.1f); 10k/1k", o[0], o[1], o[2],
                  p[0], p[1], p[2]);
    EkBench::Report(state, what, o[1] / o[0], EkBench::AtMost(1.3));
    EkBench::Report(state, "tasks: growth 1k->100k over the coroutine queue's growth", (o[2] / o[0]) / (p[2] / p[0]), EkBench::AtMost(1.0));
}
BENCHMARK(NextFrameWaitersScale)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace
