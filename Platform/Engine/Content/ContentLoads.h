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
    // Once done: whether the load gave its result, and why not (empty after success).
    virtual bool Succeeded() const = 0;
    virtual std::string Error() const = 0;
    // From 0 to 1.
    virtual float Progress() const = 0;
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

// What every load request of the engine is: a value sharing the work of one load (copies see the
// same load), done and failed when default-made. `Self` is the request class, which adds its
// result getters and says what an empty request's error is (Self::kEmptyError).
template <class Self>
class ContentLoadRequest {
public:
    // False for a default-made request.
    bool IsValid() const { return static_cast<bool>(work_); }
    bool IsDone() const { return !work_ || work_->IsDone(); }
    bool IsSucceeded() const { return work_ && work_->IsDone() && work_->Succeeded(); }
    // Why the load failed; empty while it runs and after success.
    std::string Error() const { return work_ ? work_->Error() : std::string(Self::kEmptyError); }
    float Progress() const { return work_ ? work_->Progress() : 0.0f; }
    // Runs `callback` when the load is done (at once when it is done already). The registration
    // does not keep the load alive.
    void Completed(std::function<void(const Self&)> callback) const {
        if (!work_ || !callback) return;
        std::weak_ptr<detail::ContentWork> weak = work_;
        work_->OnDone([weak, callback = std::move(callback)] {
            if (auto work = weak.lock()) {
                Self request;
                static_cast<ContentLoadRequest&>(request).work_ = std::move(work);
                callback(request);
            }
        });
    }
    // Finishes the load now.
    void Complete() const {
        if (work_) work_->Complete();
    }

protected:
    ContentLoadRequest() = default;
    explicit ContentLoadRequest(std::shared_ptr<detail::ContentWork> work) : work_(std::move(work)) {}

    std::shared_ptr<detail::ContentWork> work_;
};

}  // namespace Engine
