#pragma once
// The world's process-wide state; private to the engine library.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Clock.h"
#include "Engine/Routine.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"

namespace Engine {

struct RoutineState {
    std::vector<Routine> stack;  // the running routine and the nested ones it waits on, innermost last
    std::weak_ptr<Behaviour> owner;
    const Behaviour* ownerKey = nullptr;
    std::string name;
    bool finished = false;
    bool running = false;
    bool stopRequested = false;
};

namespace detail {

struct WorldState {
    std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    double lastSeconds = 0;
    bool clockStarted = false;

    int frameCount = 0;
    float delta = 0;
    float unscaledDelta = 0;
    float timeScale = 1;
    double time = 0;
    double unscaledTime = 0;

    std::vector<std::shared_ptr<SceneObject>> roots;
    std::vector<std::weak_ptr<Behaviour>> behaviours;
    std::vector<std::shared_ptr<RoutineState>> routines;
    std::vector<std::shared_ptr<Object>> destroyQueue;

    struct StepEntry {
        int id;
        FrameStage stage;
        std::function<void()> run;
    };
    std::vector<StepEntry> steps;
    int nextStepId = 1;
    std::function<void(double)> frameWait;
};

WorldState& State();

// Steps one routine as far as its waits allow.
void AdvanceRoutine(RoutineState& state);
// Ends a routine now, or as soon as its current step returns when it is running.
void StopRoutineState(RoutineState& state);
// Runs a callback, logging an exception as an error instead of letting it leave the frame.
void Guarded(const std::function<void()>& call);

}  // namespace detail
}  // namespace Engine
