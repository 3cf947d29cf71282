/*
 * Drives the frame: Step advances the time, then runs stage steps, behaviour callbacks, routines
 * and queued destruction in a fixed order, and Run repeats it at the target rate. Behaviours live
 * in three parallel lists (owner, raw pointer, flags) that share one index, worldSlot_, and must
 * change together. Register, Refresh and Unregister maintain them. Callbacks may change these
 * lists or call Step again, so removal leaves holes that the outermost Step closes up later.
 */
#include "Engine/World.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Engine/Application.h"
#include "Engine/CallbackGuard.h"
#include "Engine/Log.h"
#include "Engine/Time.h"
#include "Engine/WorldState.h"
#include "Runtime/Exceptions.h"

namespace Engine {

using detail::State;

namespace {

// Rebuilds the per-stage lists only after a step was added or removed. Steps keep the order they
// were added in within a stage, and each rebuild makes new lists instead of editing those a
// running stage may hold.
const detail::WorldState::StageSteps& StageStepsOf(FrameStage stage) {
    auto& s = State();
    if (s.stepsChanged) {
        // Present has to stay the last stage: the count comes from it, and a later enumerator
        // would index past the lists.
        constexpr std::size_t kStages = static_cast<std::size_t>(FrameStage::Present) + 1;
        std::vector<detail::WorldState::StageSteps> lists(kStages);
        for (auto& step : s.steps) lists[static_cast<std::size_t>(step->stage)].push_back(step);
        s.stageSteps.clear();
        for (auto& list : lists) s.stageSteps.push_back(std::make_shared<const detail::WorldState::StageSteps>(std::move(list)));
        s.stepsChanged = false;
    }
    return *s.stageSteps[static_cast<std::size_t>(stage)];
}

void RunStage(FrameStage stage) {
    // The list as it stands now: a step may add or remove steps, which changes the next run.
    if (State().stepsChanged) (void)StageStepsOf(stage);
    // Shared ownership keeps this list alive if a nested run rebuilds the lists; a step removed
    // during the run is still called this time.
    const auto steps = State().stageSteps[static_cast<std::size_t>(stage)];
    for (auto& step : *steps) detail::Guarded(step->run);
}

void StepRoutines() {
    // Routines started during the step wait for the next frame; the list only grows meanwhile.
    auto& routines = State().routines;
    const std::size_t count = routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineState* r = routines[i].get();
        if (!r->finished) detail::AdvanceRoutine(*r);
    }
    // Only the outermost pass erases finished routines, since an erase in a nested Step would
    // shift the entries an outer loop is still indexing.
    if (State().passDepth == 1 && State().routinesFinished) {
        std::erase_if(routines, [](const auto& r) { return r->finished; });
        State().routinesFinished = false;
    }
}

std::uint8_t FlagsOf(const Behaviour& b, bool enabled, bool ownerActive, bool firstFrameDone) {
    std::uint8_t flags = 0;
    if (enabled) flags |= detail::kBehaviourEnabled;
    if (ownerActive) flags |= detail::kBehaviourOwnerActive;
    if (firstFrameDone) flags |= detail::kBehaviourFirstFrameDone;
    if (!b.IsDestroyed()) flags |= detail::kBehaviourLive;
    return flags;
}

// Calls `call` on every behaviour of the list's first `count` whose state is `want` (entries that
// read the behaviour itself: that `wanted` picks), keeping a behaviour destroyed inside its own
// callback alive until that returns. The list may grow during a call, so it is indexed afresh
// each time.
template <class Wanted, class Call>
void CallBehaviours(std::size_t count, std::uint8_t want, Wanted wanted, Call call) {
    auto& s = State();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t flags = s.behaviourFlags[i];
        // An exact match, not a mask test: a set first-frame bit alone keeps a behaviour out of
        // the first-frame pass.
        if (flags != want) {
            if ((flags & detail::kBehaviourReadItself) == 0) continue;
            Behaviour* b = s.behaviourCalls[i];
            if (b == nullptr || !wanted(*b)) continue;
        }
        Behaviour* b = s.behaviourCalls[i];
        const Behaviour* outer = std::exchange(s.calling, b);
        try {
            call(*b);
        } catch (...) {
            Log::Error(Runtime::ErrorText(std::current_exception()));
        }
        s.calling = outer;
        // Waits for the outermost callback, because an outer behaviour destroyed in its own
        // callback may be on the list. Moving the list out first leaves it empty and usable while
        // the destructors run.
        if (!s.calledAndDestroyed.empty() && outer == nullptr) {
            auto released = std::move(s.calledAndDestroyed);
            s.calledAndDestroyed.clear();
        }
    }
}

void FlushDestroyQueue() {
    auto& queue = State().destroyQueue;
    // Destroying an object may queue more, so batches are taken until the queue stays empty.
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
    // Restarts the baseline on the new clock, so the difference between two clocks' readings does
    // not enter a frame's delta. The clock is read at once and must not be null.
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
    // A clock that runs backwards gives a zero-length frame. With 0.02 s elapsed and a scale of
    // 0.5, delta is 0.01 and unscaledDelta 0.02.
    const double dt = std::max(0.0, now - s.lastSeconds);
    s.lastSeconds = now;
    ++detail::frameCount;
    s.unscaledDelta = static_cast<float>(dt);
    s.delta = static_cast<float>(dt * static_cast<double>(s.timeScale));
    s.time += dt * static_cast<double>(s.timeScale);
    s.unscaledTime += dt;

    ++s.passDepth;
    // Lowers the depth even when an exception leaves Step; a count stuck above zero would stop
    // later passes from cleaning up.
    struct PassEnd {
        detail::WorldState& s;
        ~PassEnd() { --s.passDepth; }
    } passEnd{s};

    RunStage(FrameStage::SceneLoads);

    // Behaviours added during a pass wait for the next frame's passes.
    constexpr std::uint8_t kActive = detail::kBehaviourEnabled | detail::kBehaviourOwnerActive | detail::kBehaviourLive;
    CallBehaviours(
        s.behaviours.size(), kActive, [](const Behaviour& b) { return !b.firstFrameDone_ && b.IsActiveAndEnabled(); },
        [](Behaviour& b) {
            // Set before the callback, so a throwing OnFirstFrame is not tried again and a nested
            // Step does not repeat it. Refresh then updates the flags, which lets OnFrame follow
            // in the same frame.
            b.firstFrameDone_ = true;
            Refresh(b);
            b.OnFirstFrame();
        });
    CallBehaviours(
        s.behaviours.size(), kActive | detail::kBehaviourFirstFrameDone,
        [](const Behaviour& b) { return b.firstFrameDone_ && b.IsActiveAndEnabled(); }, [](Behaviour& b) { b.OnFrame(); });

    RunStage(FrameStage::Tasks);
    StepRoutines();
    RunStage(FrameStage::Packages);
    RunStage(FrameStage::Tweens);
    FlushDestroyQueue();
    // A nested Step must not move entries: an outer CallBehaviours may still be walking them by
    // index with a count taken earlier.
    if (s.vacatedBehaviours > 0 && s.passDepth == 1) {
        // Closes up the slots of destroyed behaviours, keeping creation order; the entries before
        // the first empty one stay where they are.
        std::size_t kept = 0;
        while (kept < s.behaviours.size() && s.behaviourCalls[kept] != nullptr && !s.behaviours[kept]->IsDestroyed()) ++kept;
        for (std::size_t i = kept; i < s.behaviours.size(); ++i) {
            // (A behaviour attached twice has a second entry, which goes when the first does.)
            if (s.behaviourCalls[i] == nullptr || s.behaviours[i]->IsDestroyed()) continue;
            s.behaviours[kept] = std::move(s.behaviours[i]);
            s.behaviourCalls[kept] = s.behaviourCalls[i];
            s.behaviourFlags[kept] = s.behaviourFlags[i];
            s.behaviours[kept]->worldSlot_ = static_cast<std::uint32_t>(kept);
            ++kept;
        }
        s.behaviours.resize(kept);
        s.behaviourCalls.resize(kept);
        s.behaviourFlags.resize(kept);
        s.vacatedBehaviours = 0;
    }
    RunStage(FrameStage::Present);
}

void World::Run(const std::function<bool()>& keepRunning) {
    while (true) {
        const double start = GetClock().Seconds();
        Step();
        if (Application::QuitRequested() || !keepRunning()) break;
        const int fps = Application::TargetFrameRate();
        // At 60 frames a second with a 10 ms step, the wait is about 6.7 ms. A target of 0 or less
        // gives a zero wait, which a custom frame wait still receives.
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
    s.steps.push_back(std::make_shared<const detail::WorldState::StepEntry>(detail::WorldState::StepEntry{id, stage, std::move(step)}));
    s.stepsChanged = true;
    return id;
}

void World::RemoveStep(int id) {
    auto& s = State();
    if (std::erase_if(s.steps, [id](const auto& step) { return step->id == id; }) > 0) s.stepsChanged = true;
}

void World::Register(const std::shared_ptr<Behaviour>& behaviour) {
    auto& s = State();
    // The stored slot may be out of date, so it counts only if it still holds this very behaviour.
    const std::size_t previous = behaviour->worldSlot_;
    if (previous < s.behaviourCalls.size() && s.behaviourCalls[previous] == behaviour.get()) {
        // Attached again: the earlier entry stays and is called too, reading the behaviour itself.
        s.behaviourFlags[previous] = detail::kBehaviourReadItself;
    }
    // The slot now names the newest entry, the one Refresh updates. A behaviour attached twice
    // before its first frame gets OnFirstFrame once, because the second entry's flags are
    // refreshed by then, but OnFrame twice.
    behaviour->worldSlot_ = static_cast<std::uint32_t>(s.behaviours.size());
    s.behaviours.push_back(behaviour);
    s.behaviourCalls.push_back(behaviour.get());
    s.behaviourFlags.push_back(0);
    Refresh(*behaviour);
}

void World::Refresh(const Behaviour& behaviour) {
    auto& s = State();
    const std::size_t slot = behaviour.worldSlot_;
    if (slot >= s.behaviourCalls.size() || s.behaviourCalls[slot] != &behaviour) return;
    s.behaviourFlags[slot] = FlagsOf(behaviour, behaviour.enabled_, behaviour.ownerActive_, behaviour.firstFrameDone_);
}

// Empties the slot without shifting the others, so loops running by index stay valid; the caller
// receives the list's ownership, or null when the slot is not this behaviour's.
std::shared_ptr<Behaviour> World::Unregister(Behaviour& behaviour) {
    auto& s = State();
    const std::size_t slot = behaviour.worldSlot_;
    if (slot >= s.behaviours.size() || s.behaviourCalls[slot] != &behaviour) return {};
    auto held = std::move(s.behaviours[slot]);
    s.behaviours[slot].reset();
    s.behaviourCalls[slot] = nullptr;
    s.behaviourFlags[slot] = 0;
    ++s.vacatedBehaviours;
    if (s.calling == &behaviour) s.calledAndDestroyed.push_back(held);
    return held;
}

std::vector<Handle<SceneObject>> World::Roots() {
    std::vector<Handle<SceneObject>> out;
    for (auto& r : State().roots) {
        if (r) out.emplace_back(r);
    }
    return out;
}

// Marks the top-level ancestor, since UnloadScenes looks only at roots; keeping a child therefore
// keeps its whole tree.
void World::KeepAcrossLoads(const Handle<SceneObject>& object) {
    if (!object) return;
    auto root = object->GetTransform()->Root()->GetSceneObject();
    root->keptAcrossLoads_ = true;
}

void World::UnloadScenes() {
    auto roots = State().roots;
    for (auto& r : roots) {
        if (r && !r->keptAcrossLoads_) DestroyNow(r);
    }
}

void World::AddRoot(const std::shared_ptr<SceneObject>& object) {
    auto& s = State();
    object->rootSlot_ = s.roots.size();
    s.roots.push_back(object);
}

void World::RemoveRoot(SceneObject& object) {
    auto& s = State();
    const std::size_t slot = object.rootSlot_;
    if (slot >= s.roots.size() || s.roots[slot].get() != &object) return;
    // Left as a hole, so that removing many top-level objects does not shift the list each time;
    // the list is closed up, keeping its order, once half of it is holes.
    auto held = std::move(s.roots[slot]);
    s.roots[slot].reset();
    // With ten slots, the fifth hole gives 10 <= 10 and returns; the sixth gives 12 and closes the
    // list up to four.
    if (++s.vacatedRoots * 2 <= s.roots.size()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.roots.size(); ++i) {
        if (!s.roots[i]) continue;
        if (kept != i) s.roots[kept] = std::move(s.roots[i]);
        s.roots[kept]->rootSlot_ = kept;
        ++kept;
    }
    s.roots.resize(kept);
    s.vacatedRoots = 0;
}

int World::LiveBehaviourCount() {
    int n = 0;
    for (auto& b : State().behaviours) {
        // Holes and destroyed entries do not count; a behaviour attached twice counts twice.
        if (b && !b->IsDestroyed()) ++n;
    }
    return n;
}

}  // namespace Engine
