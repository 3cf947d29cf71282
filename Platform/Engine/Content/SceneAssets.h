#pragma once
// Scene files and object templates: descriptions of scene objects, their hierarchy and their
// behaviours (by registered type name, Engine/BehaviourTypes.h) with stored fields.
//
// Both files are JSON with one list of top-level objects (an object template has exactly one):
//   {"objects": [
//     {"name": "GameManager", "active": true,
//      "position": [0, 0, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1],
//      "behaviours": [{"type": "GameStart", "enabled": true, "fields": {"PlayMode": 1}}],
//      "children": [ ...objects... ]}]}
// Only "name" is required. Unknown keys are errors, so a misspelt key is not silently lost.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Content/Asset.h"
#include "Engine/Content/Fields.h"
#include "Engine/Math.h"
#include "Engine/SceneObject.h"

namespace Engine {

// One behaviour of a described object.
struct BehaviourDescription {
    std::string type;
    bool enabled = true;
    Fields fields;
};

// One described scene object with its children.
struct ObjectDescription {
    std::string name;
    bool active = true;
    Vector3 position = Vector3::Zero();
    Quaternion rotation = Quaternion::Identity();
    Vector3 scale = Vector3::One();
    std::vector<BehaviourDescription> behaviours;
    std::vector<ObjectDescription> children;
};

// Reads the object list of a scene file or object template; raises Runtime::FormatException
// (with `what` in the text) for anything malformed.
std::vector<ObjectDescription> ParseObjectDescriptions(std::string_view json, const std::string& what);

// Creates described objects. Every object of the list, and the whole hierarchy below it, exists
// with its behaviours attached before any behaviour's creation callback runs (in description
// order), so a creation callback can find its neighbours by name. A behaviour type that is not
// registered is skipped with a warning; a behaviour whose fields do not fit is kept and the error logged.
class SceneBuilder {
public:
    SceneBuilder() = delete;
    // Creates the objects under `parent` (top level when empty) and returns the created top objects.
    static std::vector<Handle<SceneObject>> Build(const std::vector<ObjectDescription>& objects,
                                                  const Handle<Transform>& parent = {}, const std::string& source = {});

private:
    static void Create(const ObjectDescription& d, const Handle<Transform>& parent, std::vector<std::shared_ptr<Behaviour>>& pending,
                       std::vector<Handle<SceneObject>>* tops, const std::string& source);
};

// A scene: its objects, ready to be instantiated by a scene load (Engine/Content/Scenes.h).
class SceneAsset final : public Asset {
public:
    SceneAsset(std::string name, std::vector<ObjectDescription> objects) : Asset(std::move(name)), objects_(std::move(objects)) {}
    // Reads a scene file; raises Runtime::FormatException for anything malformed.
    static std::shared_ptr<SceneAsset> FromJson(std::string name, std::string_view json);
    const std::vector<ObjectDescription>& Objects() const { return objects_; }

private:
    std::vector<ObjectDescription> objects_;
};

// A stored scene-object template: one object with its hierarchy and behaviours.
class ObjectTemplate final : public Asset {
public:
    ObjectTemplate(std::string name, ObjectDescription root) : Asset(std::move(name)), root_(std::move(root)) {}
    // Reads a template file (exactly one top-level object); raises Runtime::FormatException otherwise.
    static std::shared_ptr<ObjectTemplate> FromJson(std::string name, std::string_view json);
    const ObjectDescription& Root() const { return root_; }
    // Creates a copy of the template's objects, under `parent` with the template's local placement
    // (top level when empty), and returns its top object.
    Handle<SceneObject> Instantiate(const Handle<Transform>& parent = {}) const;

private:
    ObjectDescription root_;
};

}  // namespace Engine
