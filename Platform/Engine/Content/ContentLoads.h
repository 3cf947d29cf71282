#pragma once
// The engine's loads that run over frames: bundle opens, asset reads and scene loads. Each frame's
// scene-load step advances them, highest priority first (first come first among equals), for as
// long as the frame's loading budget lasts; at least one piece of work runs in every frame that
// has any. A piece of work is bounded (about a megabyte of reading, or one asset's decoding), and
// any load can also be finished at once, which is how the synchronous loads work.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class ContentLoads {
public:
    ContentLoads() = delete;
    // Seconds of loading work per frame, measured on the steady clock of the machine (default 0.010).
    static void SetFrameBudget(double seconds);
    static double FrameBudget();
    // Loads that are waiting for or in the middle of their work.
    static int PendingCount();
};

namespace detail {

// A load that the engine advances a piece at a time.
class ContentWork {
public:
    virtual ~ContentWork() = default;
    ContentWork(const ContentWork&) = delete;
    ContentWork& operator=(const ContentWork&) = delete;

    bool IsDone() const { return done_; }
    // Out of the loading queue without being done (a scene load waiting for its activation).
    bool IsParked() const { return parked_; }
    int Priority() const { return priority_; }
    // Runs the remaining work now.
    virtual void Complete();
    // Runs `callback` when the work is done (at once when it is done already).
    void OnDone(std::function<void()> callback);

protected:
    explicit ContentWork(int priority) : priority_(priority) {}
    // Does one bounded piece of the work; calls Finish when nothing is left.
    virtual void Step() = 0;
    // Ends the work after Step raised; the default ends it as it stands.
    virtual void Abort(const std::string& error) { (void)error; }
    // Marks the work done and runs its completion callbacks.
    void Finish();
    // Takes the work out of the loading queue for good; it is finished by other means.
    void Park() { parked_ = true; }

private:
    friend void RunStep(ContentWork& work);
    int priority_;
    bool done_ = false;
    bool parked_ = false;
    std::vector<std::function<void()>> callbacks_;
};

// Runs one step of `work`, turning an exception into Abort.
void RunStep(ContentWork& work);
// Queues work for the frames' loading step.
void Enqueue(std::shared_ptr<ContentWork> work);
// Adds a step that runs right after the loading work in every frame (scene activation).
void AddAfterLoadsStep(std::function<void()> step);

}  // namespace detail
}  // namespace Engine
