#pragma once
// The engine's world: the loaded scene's objects and the frame loop.
//
// One frame, in this order: advance time; finish scene loads whose activation is allowed;
// first-frame callbacks of new behaviours; per-frame callbacks of active behaviours in creation
// order; the update step of awaitable tasks; routines; the package manager's asynchronous work;
// tweens; end-of-frame destruction; present; wait for the next frame.
// The layers above the engine plug their steps in with AddStep.
#include <functional>
#include <memory>
#include <vector>

#include "Engine/Clock.h"
#include "Engine/SceneObject.h"

namespace Engine {

enum class FrameStage { SceneLoads, Tasks, Packages, Tweens, Present };

class World {
public:
    World() = delete;

    // Replaces the clock (tests pass a ManualClock). Frame time is measured from this moment.
    static void SetClock(std::shared_ptr<Clock> clock);
    static Clock& GetClock();
    // Installs a fresh ManualClock and returns it.
    static std::shared_ptr<ManualClock> UseManualClock();

    // Runs one frame.
    static void Step();
    // Runs frames at the target frame rate until the application is asked to quit
    // (Application::Quit) or `keepRunning` answers false, both checked after each frame; between
    // frames it waits through the frame-wait hook (which the package manager uses to poll the network).
    static void Run(const std::function<bool()>& keepRunning);
    // Sets how the loop waits `seconds` between frames; the default sleeps.
    static void SetFrameWait(std::function<void(double seconds)> wait);
    // Waits as the loop does between frames.
    static void WaitFor(double seconds);

    // Plugs a step into the frame; returns an id for RemoveStep. Steps of one stage run in order of adding.
    static int AddStep(FrameStage stage, std::function<void()> step);
    static void RemoveStep(int id);

    // The top-level objects of the loaded scenes and of the kept objects, in creation order.
    static std::vector<Handle<SceneObject>> Roots();
    // Keeps the object's whole hierarchy (its top-level object) alive across scene loads.
    static void KeepAcrossLoads(const Handle<SceneObject>& object);
    // Destroys every top-level object that is not kept (a single-mode scene load).
    static void UnloadScenes();
    // Counts the behaviours the world still calls (tests use it to see that nothing leaks).
    static int LiveBehaviourCount();

private:
    // Adds a behaviour to the list that the frame loop calls (it must not be in it).
    static void Register(const std::shared_ptr<Behaviour>& behaviour);
    // Adds a top-level object at the end of the list of roots; takes one out of it (nothing when
    // it is not there).
    static void AddRoot(const std::shared_ptr<SceneObject>& object);
    static void RemoveRoot(SceneObject& object);
    // Takes a behaviour out of that list and hands back the list's hold on it (empty when it was
    // not in it). When the frame loop is calling it, the hold is kept until the callback returns.
    static std::shared_ptr<Behaviour> Unregister(Behaviour& behaviour);
    // Copies the behaviour's enabled and active state into the world's list, which the frame loop
    // reads instead of the behaviour (nothing when it is not in the list).
    static void Refresh(const Behaviour& behaviour);

    friend class SceneObject;
    friend class Transform;
    friend class Behaviour;
};

}  // namespace Engine
