/*
 * Turns scene and template JSON into plain descriptions, and descriptions into live scene objects.
 * Parsing finishes before anything is created: Reader walks the tree recursively and raises at the
 * first value it does not accept, so a malformed file leaves no objects behind. Building takes two
 * passes: Create makes the objects depth first and collects their behaviours in a pending list,
 * then Build runs the creation callbacks in that list's order.
 */
#include "Engine/Content/SceneAssets.h"

#include <cmath>

#include "Engine/BehaviourTypes.h"
#include "Engine/CallbackGuard.h"
#include "Engine/Content/FieldsJson.h"
#include "Engine/Log.h"
#include "Runtime/Exceptions.h"

namespace Engine {

using Json = nlohmann::ordered_json;

namespace {

// Bounds the recursion of Reader::Object, and through it that of SceneBuilder::Create on parsed
// files. Top-level objects count as depth 1, so 64 nested levels are accepted and a 65th is
// refused.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxObjects = 100'000;

// State for reading one file. The text in `what` is held by reference and must outlive the reader;
// the count runs on across all top-level objects and their children, so the object limit applies
// to the file as a whole and not to each tree.
struct Reader {
    const std::string& what;
    std::size_t count = 0;

    [[noreturn]] void Fail(const std::string& why) const { throw Runtime::FormatException(what + ": " + why); }

    // N is deduced from the caller's array, so the same check demands three numbers for a position
    // and four for a rotation; a rotation of [0, 0, 0] is refused. The array may be partly written
    // when this raises, which does no harm because the description is then dropped.
    template <std::size_t N>
    void Numbers(const Json& value, const std::string& key, const std::string& object, float (&out)[N]) const {
        if (!value.is_array() || value.size() != N) Fail("'" + key + "' of object '" + object + "' is not a list of " + std::to_string(N) + " numbers.");
        for (std::size_t i = 0; i < N; ++i) {
            if (!value[i].is_number() || !std::isfinite(value[i].get<double>())) {
                Fail("'" + key + "' of object '" + object + "' holds something that is not a finite number.");
            }
            out[i] = value[i].get<float>();
        }
    }

    BehaviourDescription Behaviour(const Json& json, const std::string& object) const {
        if (!json.is_object()) Fail("a behaviour of object '" + object + "' is not an object.");
        BehaviourDescription b;
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (it.key() == "type") {
                if (!it->is_string() || it->get<std::string>().empty()) Fail("a behaviour of object '" + object + "' has no type name.");
                b.type = it->get<std::string>();
            } else if (it.key() == "enabled") {
                if (!it->is_boolean()) Fail("'enabled' of a behaviour of object '" + object + "' is not a flag.");
                b.enabled = it->get<bool>();
            } else if (it.key() == "fields") {
                if (!it->is_object()) Fail("the fields of a behaviour of object '" + object + "' are not an object.");
                b.fields = FieldsFromJson(*it);
            } else {
                Fail("a behaviour of object '" + object + "' has an unknown key '" + it.key() + "'.");
            }
        }
        // Catches a behaviour with no "type" key at all; the check inside the loop only sees a key
        // that is present. Testing after the loop also lets the keys come in any order.
        if (b.type.empty()) Fail("a behaviour of object '" + object + "' has no type name.");
        return b;
    }

    ObjectDescription Object(const Json& json, int depth) {
        if (depth > kMaxDepth) Fail("the hierarchy is deeper than " + std::to_string(kMaxDepth) + " levels.");
        if (++count > kMaxObjects) Fail("more than " + std::to_string(kMaxObjects) + " objects.");
        if (!json.is_object()) Fail("an object description is not a JSON object.");
        ObjectDescription d;
        // Looked up ahead of the loop because the messages for the other keys quote the object's
        // name, and "name" need not be the first key. An empty text is accepted as a name.
        auto name = json.find("name");
        if (name == json.end() || !name->is_string()) Fail("an object has no name.");
        d.name = name->get<std::string>();
        for (auto it = json.begin(); it != json.end(); ++it) {
            const std::string& key = it.key();
            if (key == "name") continue;
            if (key == "active") {
                if (!it->is_boolean()) Fail("'active' of object '" + d.name + "' is not a flag.");
                d.active = it->get<bool>();
            } else if (key == "position") {
                float v[3];
                Numbers(*it, key, d.name, v);
                d.position = {v[0], v[1], v[2]};
            } else if (key == "rotation") {
                float v[4];
                Numbers(*it, key, d.name, v);
                d.rotation = {v[0], v[1], v[2], v[3]};
            } else if (key == "scale") {
                float v[3];
                Numbers(*it, key, d.name, v);
                d.scale = {v[0], v[1], v[2]};
            } else if (key == "behaviours") {
                if (!it->is_array()) Fail("'behaviours' of object '" + d.name + "' is not a list.");
                for (const auto& b : *it) d.behaviours.push_back(Behaviour(b, d.name));
            } else if (key == "children") {
                if (!it->is_array()) Fail("'children' of object '" + d.name + "' is not a list.");
                for (const auto& c : *it) d.children.push_back(Object(c, depth + 1));
            } else {
                Fail("object '" + d.name + "' has an unknown key '" + key + "'.");
            }
        }
        return d;
    }
};

}  // namespace

std::vector<ObjectDescription> ParseObjectDescriptions(std::string_view text, const std::string& what) {
    auto json = ParseJson(text, what);
    if (!json.is_object()) throw Runtime::FormatException(what + " is not a JSON object.");
    Reader reader{what};
    std::vector<ObjectDescription> out;
    // "format" may be left out, but when present it must be the integer 1; 1.0 is stored as a
    // float and is refused. A file without "objects" gives an empty list, which a scene accepts
    // and a template rejects by its count.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() == "objects") {
            if (!it->is_array()) reader.Fail("'objects' is not a list.");
            for (const auto& o : *it) out.push_back(reader.Object(o, 1));
        } else if (it.key() != "format") {
            reader.Fail("unknown key '" + it.key() + "'.");
        } else if (!it->is_number_integer() || it->get<std::int64_t>() != 1) {
            reader.Fail("the format number is not 1.");
        }
    }
    return out;
}

// Adds an object's own behaviours to `pending` before it descends into the children, so creation
// callbacks later run from parent to child. Only Build passes `tops`; the recursive call passes
// null, which keeps children out of the returned list.
void SceneBuilder::Create(const ObjectDescription& d, const Handle<Transform>& parent, std::vector<std::shared_ptr<Behaviour>>& pending,
                          std::vector<Handle<SceneObject>>* tops, const std::string& source) {
    auto object = SceneObject::Create(d.name);
    auto transform = object->GetTransform();
    // The parent is set before the placement, so the stored local values are written last and are
    // what the transform ends up with under that parent.
    if (parent) transform->SetParent(parent, false);
    transform->SetLocalPosition(d.position);
    transform->SetLocalRotation(d.rotation);
    transform->SetLocalScale(d.scale);
    object->SetActive(d.active);
    if (tops) tops->push_back(object);
    for (const auto& b : d.behaviours) {
        auto behaviour = BehaviourTypes::Create(b.type);
        if (!behaviour) {
            Log::Warning("Behaviour type '" + b.type + "' on object '" + d.name + "'" + (source.empty() ? "" : " of " + source) +
                         " is not registered; the behaviour is left out.");
            continue;
        }
        // The enabled flag and the fields are set before the behaviour is attached and long before
        // its creation callback, so that callback already sees the stored values.
        behaviour->SetEnabled(b.enabled);
        try {
            behaviour->ReadFields(b.fields);
        } catch (const std::exception& e) {
            // Not rethrown: the behaviour goes on to be attached with whatever it had read before
            // the exception, and the rest of the hierarchy is still built.
            Log::Error("Behaviour '" + b.type + "' on object '" + d.name + "' could not read its fields: " + e.what());
        }
        // Build runs the creation callback once the whole hierarchy exists.
        SceneConstruction::AttachWithoutCreation(*object, behaviour);
        pending.push_back(std::move(behaviour));
    }
    for (const auto& c : d.children) Create(c, transform, pending, nullptr, source);
}

std::vector<Handle<SceneObject>> SceneBuilder::Build(const std::vector<ObjectDescription>& objects, const Handle<Transform>& parent,
                                                     const std::string& source) {
    // Holds shared ownership, so a behaviour that an earlier callback destroyed is still a valid
    // object to ask IsDestroyed in the loop below.
    std::vector<std::shared_ptr<Behaviour>> pending;
    std::vector<Handle<SceneObject>> tops;
    for (const auto& d : objects) Create(d, parent, pending, &tops, source);
    for (auto& b : pending) {
        if (b->IsDestroyed()) continue;  // an earlier creation callback destroyed it
        detail::Guarded([&] { SceneConstruction::RunCreation(*b); });
    }
    return tops;
}

std::shared_ptr<SceneAsset> SceneAsset::FromJson(std::string name, std::string_view json) {
    // Parsed before `name` is moved into the asset, because the error texts are built from it.
    auto objects = ParseObjectDescriptions(json, "Scene '" + name + "'");
    return std::make_shared<SceneAsset>(std::move(name), std::move(objects));
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromJson(std::string name, std::string_view json) {
    auto objects = ParseObjectDescriptions(json, "Object template '" + name + "'");
    if (objects.size() != 1) {
        throw Runtime::FormatException("Object template '" + name + "' must hold exactly one top-level object, not " +
                                       std::to_string(objects.size()) + ".");
    }
    return std::make_shared<ObjectTemplate>(std::move(name), std::move(objects.front()));
}

Handle<SceneObject> ObjectTemplate::Instantiate(const Handle<Transform>& parent) const {
    // The description is copied into a one-element list and the template itself is left unchanged,
    // so it can be instantiated repeatedly.
    auto tops = SceneBuilder::Build({root_}, parent, "template '" + Name() + "'");
    return tops.empty() ? Handle<SceneObject>() : tops.front();
}

}  // namespace Engine
