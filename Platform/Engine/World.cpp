#include "Engine/World.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Engine/Application.h"
#include "Engine/Log.h"
#include "Engine/Time.h"
#include "Engine/WorldState.h"
#include "Runtime/Exceptions.h"

namespace Engine {

namespace detail {

WorldState& State() {
    static WorldState state;
    return state;
}

void Guarded(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        Log::Error(Runtime::ErrorText(std::current_exception()));
    }
}

}  // namespace detail

using detail::State;

namespace {

void RunStage(FrameStage stage) {
    // Copied so a step may add or remove steps.
    auto steps = State().steps;
    for (auto& s : steps) {
        if (s.stage == stage) detail::Guarded(s.run);
    }
}

void StepRoutines() {
    auto routines = State().routines;
    for (auto& r : routines) {
        if (!r->finished) detail::AdvanceRoutine(*r);
    }
    std::erase_if(State().routines, [](const auto& r) { return r->finished; });
}

void FlushDestroyQueue() {
    auto& queue = State().destroyQueue;
    while (!queue.empty()) {
        auto batch = std::move(queue);
        queue.clear();
        for (auto& object : batch) DestroyNow(object);
    }
}

}  // namespace

void World::SetClock(std::shared_ptr<Clock> clock) {
    auto& s = State();
    s.clock = std::move(clock);
    s.lastSeconds = s.clock->Seconds();
    s.clockStarted = true;
}

Clock& World::GetClock() { return *State().clock; }

std::shared_ptr<ManualClock> World::UseManualClock() {
    auto clock = std::make_shared<ManualClock>();
    SetClock(clock);
    return clock;
}

void World::Step() {
    auto& s = State();
    const double now = s.clock->Seconds();
    if (!s.clockStarted) {
        s.lastSeconds = now;
        s.clockStarted = true;
    }
    const double dt = std::max(0.0, now - s.lastSeconds);
    s.lastSeconds = now;
    ++s.frameCount;
    s.unscaledDelta = static_cast<float>(dt);
    s.delta = static_cast<float>(dt * static_cast<double>(s.timeScale));
    s.time += dt * static_cast<double>(s.timeScale);
    s.unscaledTime += dt;

    RunStage(FrameStage::SceneLoads);

    // Behaviours added during a pass wait for the next frame's passes.
    std::size_t count = s.behaviours.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto b = s.behaviours[i].lock();
        if (!b || b->firstFrameDone_ || !b->IsActiveAndEnabled()) continue;
        b->firstFrameDone_ = true;
        detail::Guarded([&] { b->OnFirstFrame(); });
    }
    count = s.behaviours.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto b = s.behaviours[i].lock();
        if (!b || !b->firstFrameDone_ || !b->IsActiveAndEnabled()) continue;
        detail::Guarded([&] { b->OnFrame(); });
    }

    RunStage(FrameStage::Tasks);
    StepRoutines();
    RunStage(FrameStage::Packages);
    RunStage(FrameStage::Tweens);
    FlushDestroyQueue();
    std::erase_if(s.behaviours, [](const std::weak_ptr<Behaviour>& w) {
        auto b = w.lock();
        return !b || b->IsDestroyed();
    });
    RunStage(FrameStage::Present);
}

void World::Run(const std::function<bool()>& keepRunning) {
    while (true) {
        const double start = GetClock().Seconds();
        Step();
        if (Application::QuitRequested() || !keepRunning()) break;
        const int fps = Application::TargetFrameRate();
        const double frame = fps > 0 ? 1.0 / fps : 0.0;
        WaitFor(std::max(0.0, frame - (GetClock().Seconds() - start)));
    }
}

void World::SetFrameWait(std::function<void(double)> wait) { State().frameWait = std::move(wait); }

void World::WaitFor(double seconds) {
    auto& wait = State().frameWait;
    if (wait) {
        wait(seconds);
    } else if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

int World::AddStep(FrameStage stage, std::function<void()> step) {
    auto& s = State();
    const int id = s.nextStepId++;
    s.steps.push_back({id, stage, std::move(step)});
    return id;
}

void World::RemoveStep(int id) {
    std::erase_if(State().steps, [id](const auto& s) { return s.id == id; });
}

std::vector<Handle<SceneObject>> World::Roots() {
    std::vector<Handle<SceneObject>> out;
    for (auto& r : State().roots) out.emplace_back(r);
    return out;
}

void World::KeepAcrossLoads(const Handle<SceneObject>& object) {
    if (!object) return;
    auto root = object->GetTransform()->Root()->GetSceneObject();
    root->keptAcrossLoads_ = true;
}

void World::UnloadScenes() {
    auto roots = State().roots;
    for (auto& r : roots) {
        if (!r->keptAcrossLoads_) DestroyNow(r);
    }
}

int World::LiveBehaviourCount() {
    int n = 0;
    for (auto& w : State().behaviours) {
        auto b = w.lock();
        if (b && !b->IsDestroyed()) ++n;
    }
    return n;
}

// ---- Time ----

int Time::FrameCount() { return State().frameCount; }
float Time::DeltaTime() { return State().delta; }
float Time::UnscaledDeltaTime() { return State().unscaledDelta; }
float Time::TimeScale() { return State().timeScale; }
void Time::SetTimeScale(float scale) { State().timeScale = scale > 0 ? scale : 0.0f; }
double Time::TimeSinceStart() { return State().time; }
double Time::UnscaledTimeSinceStart() { return State().unscaledTime; }
LocalTicks Time::LocalNow() { return State().clock->LocalNow(); }

}  // namespace Engine
