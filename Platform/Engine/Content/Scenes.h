#pragma once
// Scene loads. A load reads its scene (a built-in scene file by name, or a scene asset from a
// bundle) over frames, then waits until its activation is allowed; the frame's scene-load step
// activates it: in single mode every loaded scene is unloaded first, except the kept objects
// (World::UnloadScenes), then the scene's objects are created (SceneBuilder).
// Progress runs to 0.9 while the scene is read, stays there while activation is held, and is 1 once done.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Content/ContentLoads.h"
#include "Engine/Content/SceneAssets.h"
#include "Engine/SceneObject.h"

namespace Engine {

// Single replaces every loaded scene but the kept objects; additive adds to them.
enum class SceneLoadMode { Single, Additive };

namespace detail {
class SceneLoadWork;
}

// A running scene load. Its Complete() reads and activates the scene now, whatever the activation
// flag says.
class [[nodiscard]] SceneLoadOperation : public ContentLoadRequest<SceneLoadOperation> {
public:
    static constexpr const char* kEmptyError = "There is no scene to load.";

    SceneLoadOperation() = default;
    explicit SceneLoadOperation(std::shared_ptr<detail::SceneLoadWork> work);

    // False when there was no scene to load.
    explicit operator bool() const { return IsValid(); }
    // While false the scene is read but not activated.
    bool AllowActivation() const;
    void SetAllowActivation(bool allow) const;
    const std::string& SceneName() const;
    // The scene's top objects once it is activated.
    std::vector<Handle<SceneObject>> RootObjects() const;

private:
    detail::SceneLoadWork* Work() const;
};

class Scenes {
public:
    Scenes() = delete;
    // Where the built-in scene `name` lives: BuiltinFolder()/Scenes/<name>.scene.
    static std::string BuiltinScenePath(const std::string& name);
    // Starts loading the built-in scene `name`; an invalid operation when there is no such scene file.
    static SceneLoadOperation LoadAsync(const std::string& name, SceneLoadMode mode = SceneLoadMode::Single);
    // Starts loading a scene asset.
    static SceneLoadOperation LoadAsync(const Handle<SceneAsset>& scene, SceneLoadMode mode = SceneLoadMode::Single,
                                        bool allowActivation = true, int priority = 0);
    // Loads the built-in scene `name` now; the operation is done on return (invalid without a scene file).
    static SceneLoadOperation Load(const std::string& name, SceneLoadMode mode = SceneLoadMode::Single);
    // The names of the scenes loaded so far and not replaced by a single-mode load, in load order.
    static std::vector<std::string> LoadedScenes();
};

}  // namespace Engine
