// How the frame loop's cost per item grows with the world: behaviours called each frame,
// routines waiting for the next frame, and tweens, each at 1,000, 10,000 and 100,000, beside a
// hand-written coroutine queue of the same sizes measured in the same rounds. The aims: the time
// per item with 10,000 at most 1.3 times that with 1,000, and from 1,000 to 100,000 growing no
// faster than the queue's. Rounds: EK_BENCH_ROUNDS (see bench/Interleaved.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../BenchSupport.h"
#include "../Interleaved.h"
#include "Engine/Clock.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"
#include "Tweens/Tween.h"

namespace {

using Engine::Handle;
using Engine::SceneObject;

using EkBench::Clock;
using EkBench::NextWorldFrame;

class Ticker : public Engine::Behaviour {
public:
    long frames = 0;

protected:
    void OnFrame() override { ++frames; }
};

class Host : public Engine::Behaviour {
public:
    long resumed = 0;
    Engine::Routine EveryFrame() {
        while (true) {
            co_yield nullptr;
            ++resumed;
        }
    }
};

// Builds a world of `count` items with `make`, runs two frames, then times `frames` frames;
// nanoseconds per item and frame. The world is emptied afterwards.
double NsPerItem(std::size_t count, const std::function<void(std::size_t)>& make, int frames) {
    make(count);
    NextWorldFrame();
    NextWorldFrame();
    const double seconds = EkBench::Seconds([&] {
        for (int f = 0; f < frames; ++f) NextWorldFrame();
    });
    Engine::World::UnloadScenes();
    NextWorldFrame();
    return seconds * 1e9 / static_cast<double>(count * static_cast<std::size_t>(frames));
}

void MakeBehaviours(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) (void)SceneObject::Create("ticker")->AddBehaviour<Ticker>();
}

void MakeRoutines(std::size_t count) {
    auto host = SceneObject::Create("host")->AddBehaviour<Host>();
    for (std::size_t i = 0; i < count; ++i) (void)host->StartRoutine(host->EveryFrame());
}

void MakeTweens(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        auto object = SceneObject::Create("tweened");
        (void)Tweens::ScaleTo(object->GetTransform(), 2.0f, 3600.0f);
    }
}

void Scale(benchmark::State& state, const char* what, void (*make)(std::size_t)) {
    const std::size_t sizes[] = {1000, 10'000, 100'000};
    std::vector<double> ours[3];
    std::vector<double> peer[3];
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const int frames = i == 2 ? 5 : 20;
            ours[i].push_back(NsPerItem(sizes[i], make, frames));
            peer[i].push_back(EkBench::PlainQueueNsPerItem(sizes[i], frames));
        }
    }
    double o[3];
    double p[3];
    for (int i = 0; i < 3; ++i) {
        o[i] = EkBench::Median(ours[i]);
        p[i] = EkBench::Median(peer[i]);
        state.counters["ns_per_item_" + std::to_string(sizes[i])] = o[i];
        state.counters["ns_per_queued_" + std::to_string(sizes[i])] = p[i];
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s: ns per item at 1k/10k/100k %.1f/%.1f/%.1f (queue %.1f/%.1f/%.1f); 10k/1k", what, o[0], o[1], o[2],
                  p[0], p[1], p[2]);
    EkBench::Report(state, line, o[1] / o[0], EkBench::AtMost(1.3));
    EkBench::Report(state, std::string(what) + ": growth 1k->100k over the coroutine queue's growth", (o[2] / o[0]) / (p[2] / p[0]),
                    EkBench::AtMost(1.0));
}

void BehavioursScale(benchmark::State& state) { Scale(state, "behaviours", MakeBehaviours); }
void RoutinesScale(benchmark::State& state) { Scale(state, "routines", MakeRoutines); }
void TweensScale(benchmark::State& state) { Scale(state, "tweens", MakeTweens); }

BENCHMARK(BehavioursScale)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(RoutinesScale)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(TweensScale)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace
