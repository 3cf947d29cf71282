/*
 * Runs scene loads as queued content work and records the names of the scenes that were activated.
 * A load first gets its scene asset, by reading a file or from the caller, and then activates,
 * which builds the objects. Between the two it normally parks in a shared waiting list, from which
 * ActivationStep picks the loads whose activation is allowed. A load forced by Complete skips the
 * waiting list and activates directly from Step.
 */
#include "Engine/Content/Scenes.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Engine/Application.h"
#include "Engine/CallbackGuard.h"
#include "Engine/Content/ContentLoads.h"
#include "Engine/Content/ContentNaming.h"
#include "Engine/World.h"

namespace Engine {

namespace {

struct SceneState {
    // Read and waiting for activation, in order; held here, since a load goes on when its caller lets go of it.
    std::vector<std::shared_ptr<detail::SceneLoadWork>> awaiting;
    // One entry per activation, so a scene activated twice without a Single load in between is
    // listed twice.
    std::vector<std::string> loaded;
    bool stepAdded = false;
};

SceneState& S() {
    static SceneState state;
    return state;
}

void ActivationStep();

void EnsureActivationStep() {
    if (S().stepAdded) return;
    S().stepAdded = true;
    detail::AddAfterLoadsStep(ActivationStep);
}

}  // namespace

namespace detail {

class SceneLoadWork final : public ContentWork {
public:
    SceneLoadWork(std::string name, std::string path, Handle<SceneAsset> scene, SceneLoadMode mode, bool allow, int priority)
        : ContentWork(priority), name_(std::move(name)), path_(std::move(path)), scene_(std::move(scene)), mode_(mode), allow_(allow) {}

    const std::string& Name() const { return name_; }
    bool allow() const { return allow_; }
    void SetAllow(bool allow) { allow_ = allow; }
    std::string Error() const override { return error_; }
    const std::vector<Handle<SceneObject>>& roots() const { return roots_; }
    bool Succeeded() const override { return error_.empty(); }
    // Stays at 0.9 while the scene is read but not yet activated, so a caller holding activation
    // back sees that value and not 1. A failed load also reports 1 once it is done.
    float Progress() const override { return IsDone() ? 1.0f : ready_ ? 0.9f : 0.0f; }

    void Complete() override {
        // Set before the base class takes over, because Step reads the flag to choose between
        // parking and activating at once.
        forced_ = true;
        ContentWork::Complete();
    }

    // Creates the scene's objects; the scene-load step calls it once activation is allowed.
    void Activate() {
        // Activation can be reached both from ActivationStep and from Step; whichever comes second
        // finds the work done and must not build the scene again.
        if (IsDone()) return;
        if (!scene_) {
            // Its bundle was closed and the scene asset destroyed while the load waited.
            Fail("Scene '" + name_ + "' was unloaded before it was activated.");
            return;
        }
        if (mode_ == SceneLoadMode::Single) {
            // The old scenes go before the new objects are built, so that unloading cannot take
            // the new ones with it; the name list is cleared to match.
            World::UnloadScenes();
            S().loaded.clear();
        }
        roots_ = SceneBuilder::Build(scene_->Objects(), {}, "scene '" + name_ + "'");
        S().loaded.push_back(name_);
        // Let go only after Build, which reads the descriptions by reference out of the asset.
        scene_.Reset();
        Finish();
    }

protected:
    void Step() override {
        if (!ready_) {
            if (!scene_) {
                std::ifstream in(path_, std::ios::binary);
                if (!in) {
                    Fail("Scene file '" + path_ + "' could not be opened.");
                    return;
                }
                std::stringstream text;
                text << in.rdbuf();
                scene_ = Handle<SceneAsset>(SceneAsset::FromJson(name_, text.str()));
            }
            ready_ = true;
            if (!forced_) {
                Park();
                S().awaiting.push_back(std::static_pointer_cast<SceneLoadWork>(self_.lock()));
                EnsureActivationStep();
                return;
            }
        }
        // Reached by a forced load, or when a parked one is stepped again. allow_ is not consulted
        // here, so this path activates even a load whose activation is held back.
        Activate();
    }

    // Succeeded judges by an empty error text, so an abort without a message needs one put in or
    // it would count as a success.
    void Abort(const std::string& what) override { error_ = what.empty() ? "The scene load failed." : what; }

public:
    // Weak, since an owning pointer to itself would keep the work alive for good. Start must set
    // it before queueing, as Step turns it into the owning entry in the waiting list.
    std::weak_ptr<ContentWork> self_;

private:
    void Fail(std::string why) {
        error_ = std::move(why);
        Finish();
    }

    std::string name_;
    std::string path_;
    Handle<SceneAsset> scene_;
    SceneLoadMode mode_;
    bool allow_;
    bool ready_ = false;
    bool forced_ = false;
    std::string error_;
    std::vector<Handle<SceneObject>> roots_;
};

}  // namespace detail

namespace {

void ActivationStep() {
    // Iterates over a copy because Activate runs creation callbacks, and one of those may start or
    // complete another load and so change the list. For the same reason IsDone is checked again
    // for each entry.
    auto awaiting = S().awaiting;
    for (auto& work : awaiting) {
        if (work->IsDone() || !work->allow()) continue;
        detail::Guarded([&] { work->Activate(); });
    }
    std::erase_if(S().awaiting, [](const auto& work) { return work->IsDone(); });
}

SceneLoadOperation Start(std::shared_ptr<detail::SceneLoadWork> work) {
    work->self_ = work;
    detail::Enqueue(work);
    return SceneLoadOperation(std::move(work));
}

}  // namespace

// ---- SceneLoadOperation ----

SceneLoadOperation::SceneLoadOperation(std::shared_ptr<detail::SceneLoadWork> work) : ContentLoadRequest(std::move(work)) {}
// The downcast holds because the constructor accepts nothing but a SceneLoadWork.
detail::SceneLoadWork* SceneLoadOperation::Work() const { return static_cast<detail::SceneLoadWork*>(work_.get()); }
bool SceneLoadOperation::AllowActivation() const { return work_ && Work()->allow(); }
void SceneLoadOperation::SetAllowActivation(bool allow) const {
    if (work_) Work()->SetAllow(allow);
}
const std::string& SceneLoadOperation::SceneName() const {
    static const std::string none;
    return work_ ? Work()->Name() : none;
}
std::vector<Handle<SceneObject>> SceneLoadOperation::RootObjects() const { return work_ ? Work()->roots() : std::vector<Handle<SceneObject>>(); }

// ---- Scenes ----

std::string Scenes::BuiltinScenePath(const std::string& name) {
    return (std::filesystem::path(Application::BuiltinFolder()) / "Scenes" / (name + ContentNaming::SceneSuffix)).string();
}

SceneLoadOperation Scenes::LoadAsync(const std::string& name, SceneLoadMode mode) {
    // The name must be a plain file name: "a/b" or ".." gives an empty operation, just as a scene
    // that does not exist does, and no exception is raised.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == "..") return {};
    const std::string path = BuiltinScenePath(name);
    std::error_code ec;
    // This overload reports a file system error through `ec` and returns false, so an unreadable
    // path is treated like a missing scene.
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    return Start(std::make_shared<detail::SceneLoadWork>(name, path, Handle<SceneAsset>(), mode, true, 0));
}

SceneLoadOperation Scenes::LoadAsync(const Handle<SceneAsset>& scene, SceneLoadMode mode, bool allowActivation, int priority) {
    if (!scene) return {};
    return Start(std::make_shared<detail::SceneLoadWork>(scene->Name(), std::string(), scene, mode, allowActivation, priority));
}

SceneLoadOperation Scenes::Load(const std::string& name, SceneLoadMode mode) {
    auto op = LoadAsync(name, mode);
    op.Complete();
    return op;
}

std::vector<std::string> Scenes::LoadedScenes() { return S().loaded; }

}  // namespace Engine
