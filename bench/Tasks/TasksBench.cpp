// What one task suspension and resumption through the frame loop costs, beside a plain queue of
// callbacks that re-queue themselves in the same frame stage. Both run `range(0)` waiters per
// frame; items per second count resumptions.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "Engine/Clock.h"
#include "Engine/World.h"
#include "Tasks/Task.h"
#include "Tasks/Wait.h"

namespace {

std::shared_ptr<Engine::ManualClock> Clock() {
    static auto clock = Engine::World::UseManualClock();
    return clock;
}

void NextWorldFrame() {
    Clock()->Advance(1.0 / 60.0);
    Engine::World::Step();
}

Tasks::Task<> EveryFrame(long& resumed) {
    while (true) {
        co_await Tasks::NextFrame();
        ++resumed;
    }
}

void TaskResumedEachFrame(benchmark::State& state) {
    long resumed = 0;
    std::vector<Tasks::Task<>> tasks;
    for (long i = 0; i < state.range(0); ++i) tasks.push_back(EveryFrame(resumed));
    for (auto _ : state) NextWorldFrame();
    state.SetItemsProcessed(resumed);
}

// The peer: callbacks kept in a queue that the frame's task stage drains; each one puts itself
// back for the next frame, as a waiting task does.
void CallbackQueuedEachFrame(benchmark::State& state) {
    long resumed = 0;
    std::vector<std::function<void()>> queue;
    std::vector<std::function<void()>> next;
    std::function<void()> callback = [&] {
        ++resumed;
        next.push_back(callback);
    };
    for (long i = 0; i < state.range(0); ++i) queue.push_back(callback);
    const int step = Engine::World::AddStep(Engine::FrameStage::Tasks, [&] {
        for (auto& c : queue) c();
        queue.swap(next);
        next.clear();
    });
    for (auto _ : state) NextWorldFrame();
    Engine::World::RemoveStep(step);
    state.SetItemsProcessed(resumed);
}

}  // namespace

BENCHMARK(TaskResumedEachFrame)->Arg(1000);
BENCHMARK(CallbackQueuedEachFrame)->Arg(1000);
