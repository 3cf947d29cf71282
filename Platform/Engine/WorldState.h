#pragma once
// The world's process-wide state; private to the engine library.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Clock.h"
#include "Engine/RoutineState.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"

namespace Engine {

namespace detail {

// The bits of WorldState::behaviourFlags.
enum BehaviourFlag : std::uint8_t {
    kBehaviourEnabled = 1,
    kBehaviourOwnerActive = 2,
    kBehaviourFirstFrameDone = 4,
    kBehaviourLive = 8,
    // The behaviour was attached again and has a later entry, which its state is copied to: this
    // entry reads the behaviour itself.
    kBehaviourReadItself = 16,
};

struct WorldState {
    std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    double lastSeconds = 0;
    bool clockStarted = false;

    float delta = 0;
    float unscaledDelta = 0;
    float timeScale = 1;
    double time = 0;
    double unscaledTime = 0;

    // The top-level objects in creation order, with holes where some were taken out (see
    // World::RemoveRoot): readers skip empty entries.
    std::vector<std::shared_ptr<SceneObject>> roots;
    std::size_t vacatedRoots = 0;
    // Every behaviour attached and not yet destroyed, in creation order; a destroyed one leaves
    // an empty slot that the end of the frame closes up. Held here as well as by its scene
    // object, so the frame loop calls it without locking anything.
    std::vector<std::shared_ptr<Behaviour>> behaviours;
    std::size_t vacatedBehaviours = 0;
    // Beside each entry of `behaviours`, what the frame loop reads to decide whether to call it
    // and how to call it, so that a frame touches only the behaviours it calls: the behaviour
    // (null once it left the list) and its state as of its last change (BehaviourFlag bits).
    std::vector<Behaviour*> behaviourCalls;
    std::vector<std::uint8_t> behaviourFlags;
    // The behaviour whose callback the frame loop is running, and where it goes when it is
    // destroyed inside it: it lives until the callback returns.
    const Behaviour* calling = nullptr;
    std::vector<std::shared_ptr<Behaviour>> calledAndDestroyed;
    int passDepth = 0;  // frames running (a callback may run one): slots are closed up at depth 0 only
    std::vector<std::shared_ptr<RoutineState>> routines;
    bool routinesFinished = false;  // some routine of the list finished since it was last closed up
    std::vector<std::shared_ptr<Object>> destroyQueue;

    struct StepEntry {
        int id;
        FrameStage stage;
        std::function<void()> run;
    };
    std::vector<std::shared_ptr<const StepEntry>> steps;
    // Each stage's steps as they stood when it last ran, rebuilt after steps are added or
    // removed; a running stage keeps the list it began with.
    using StageSteps = std::vector<std::shared_ptr<const StepEntry>>;
    std::vector<std::shared_ptr<const StageSteps>> stageSteps;
    bool stepsChanged = true;
    int nextStepId = 1;
    std::function<void(double)> frameWait;
};

// Inline, so the frame loop's hot paths (a routine's waits read the frame count each step) reach
// it without a call.
inline WorldState& State() {
    static WorldState state;
    return state;
}

}  // namespace detail
}  // namespace Engine
