#pragma once
// Scene objects with their transform hierarchy and behaviours.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Math.h"
#include "Engine/Object.h"
#include "Engine/ObjectStorage.h"
#include "Engine/Routine.h"

namespace Engine {

class SceneObject;
class Transform;
class Fields;
struct RoutineState;

// Something attached to a scene object: its transform or a behaviour.
class Component : public Object {
public:
    using Object::Object;
    // The scene object this is attached to (empty once it is destroyed).
    Handle<SceneObject> GetSceneObject() const;
    Handle<Transform> GetTransform() const;

protected:
    std::weak_ptr<SceneObject> sceneObject_;
};

// Placement of a scene object and its place in the hierarchy. A parent owns its children;
// a child points back weakly.
class alignas(64) Transform final : public Component {
public:
    using Component::Component;

    Handle<Transform> Parent() const;
    // Re-parents under `parent` (empty: top level). With keepWorldPlacement the world position,
    // rotation and scale stay as they were; without it the local values apply under the new parent.
    void SetParent(const Handle<Transform>& parent, bool keepWorldPlacement = true);
    int ChildCount() const { return static_cast<int>(children_.size()); }
    // The child at `index`; raises an argument error when there is none.
    Handle<Transform> GetChild(int index) const;
    // The topmost transform above this one (itself at the top level).
    Handle<Transform> Root() const;

    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 v) { localPosition_ = v; }
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) { localRotation_ = q; }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vector3 v) { localScale_ = v; }

    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    // The world scale, as far as a scale can be read off a rotated hierarchy.
    Vector3 LossyScale() const;

private:
    friend class SceneObject;
    // The placement first, next to the destroyed flag of the object's base, so that a tween
    // reads and writes one stretch of the transform.
    Vector3 localScale_ = Vector3::One();
    Vector3 localPosition_;
    Quaternion localRotation_;
    std::weak_ptr<Transform> parent_;
    std::vector<std::shared_ptr<SceneObject>> children_;
};

// A component with the engine's callbacks: creation when added, first frame before its first
// per-frame callback, per frame while it is enabled and its object is active. Routines run on it.
//
// Kept small (see the static_assert in SceneObject.cpp) and pooled at the start of a cache line:
// a derived class's first fields lie in the line that holds the type's dispatch pointer, so the
// frame loop's call of a behaviour that reads or writes them touches that one line of it.
class Behaviour : public Component {
public:
    using Component::Component;
    static constexpr bool kPooledOnCacheLine = true;
    ~Behaviour() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, attached, and its scene object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Starts a routine: its first step runs inside this call.
    RoutineHandle StartRoutine(Routine routine);
    // Starts the routine that this behaviour declared under `name`; logs an error and
    // returns an empty handle when it declares none of that name.
    RoutineHandle StartRoutine(const std::string& name);
    void StopRoutine(const RoutineHandle& routine);
    // Stops every running routine that was started by `name`.
    void StopRoutine(const std::string& name);
    void StopAllRoutines();
    // How many of this behaviour's routines are running.
    int RunningRoutineCount() const;

    // Takes the fields that a scene file or an object template stores for this behaviour; the
    // scene loader calls it before the creation callback. Raise Runtime::FormatException for
    // fields that do not fit.
    virtual void ReadFields(const Fields& fields) { (void)fields; }

protected:
    virtual void OnCreated() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnDestroying() {}
    // Declares a routine that StartRoutine(name) can start.
    void DeclareRoutine(std::string name, std::function<Routine()> make);
    // Behaviours release what they hold in OnDestroying.
    void OnEngineDestroy() final;

private:
    friend class SceneObject;
    friend class World;
    friend class SceneConstruction;
    RoutineHandle Launch(Routine routine, std::string name);
    // Sets the cached active-in-hierarchy state of its scene object.
    void SetOwnerActive(bool active);
    bool enabled_ = true;
    bool firstFrameDone_ = false;
    // Whether its scene object is active in the hierarchy, kept by the scene object whenever
    // that changes, so the frame loop decides without walking the hierarchy.
    bool ownerActive_ = false;
    bool hasBook_ = false;         // it has a routine book (see Book)
    std::uint32_t worldSlot_ = 0;  // its place in the world's list of behaviours (four bytes, beside the flags)
    // What only routines need, held apart from the behaviour, in a table of the engine's by
    // behaviour (BookTable): the frame loop's walk over behaviours reads the memory of each one it
    // calls, and most behaviours start no routines.
    struct RoutineBook {
        std::map<std::string, std::function<Routine()>, std::less<>> declared;
        // The routines it started that were still running after their first step, in order of
        // starting; finished ones are dropped now and then (see Launch).
        std::vector<std::shared_ptr<RoutineState>> started;
        std::size_t startedAfterLastDrop = 0;
    };
    struct BookTable;
    static BookTable& Books();
    // Its book, made on first use; it lives until the behaviour does.
    RoutineBook& Book();
    // Its book, or null when it has none.
    RoutineBook* FindBook() const;
};

// A named object in the scene.
class SceneObject final : public Object {
    struct Key {
        explicit Key() = default;
    };

public:
    // Made only through Create, which also gives the object its transform.
    SceneObject(Key, std::string name);

    // Creates a scene object at the top level of the loaded scene.
    static Handle<SceneObject> Create(std::string name);
    // The first active object of that name in the loaded scenes (depth first, roots in order);
    // inactive objects and those under inactive parents are not seen.
    static Handle<SceneObject> Find(const std::string& name);

    Handle<Transform> GetTransform() const { return Handle<Transform>(transform_); }
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return !IsDestroyed() && activeInHierarchy_; }
    void SetActive(bool active);

    // Adds a behaviour of type B; its creation callback runs inside this call.
    template <class B, class... Args>
    Handle<B> AddBehaviour(Args&&... args) {
        static_assert(std::is_base_of_v<Behaviour, B>, "AddBehaviour takes a Behaviour type");
        // Pooled, so the behaviours that the frame loop calls in creation order lie side by side.
        auto behaviour = MakePooled<B>(std::forward<Args>(args)...);
        Attach(behaviour);
        return Handle<B>(std::move(behaviour));
    }
    // Adds a behaviour made elsewhere (for instance by type name from a scene file).
    void AddBehaviour(const std::shared_ptr<Behaviour>& behaviour) { Attach(behaviour); }

    // The first behaviour that is a B, or empty.
    template <class B>
    Handle<B> GetBehaviour() const {
        for (const auto& b : behaviours_) {
            if (auto cast = std::dynamic_pointer_cast<B>(b); cast && cast->IsAlive()) return Handle<B>(cast);
        }
        return {};
    }
    template <class B>
    std::vector<Handle<B>> GetBehaviours() const {
        std::vector<Handle<B>> out;
        for (const auto& b : behaviours_) {
            if (auto cast = std::dynamic_pointer_cast<B>(b); cast && cast->IsAlive()) out.emplace_back(cast);
        }
        return out;
    }
    // The first behaviour that is a B on this object or any descendant, or empty.
    template <class B>
    Handle<B> GetBehaviourInChildren() const {
        if (auto own = GetBehaviour<B>()) return own;
        for (const auto& child : transform_->children_) {
            if (auto found = child->GetBehaviourInChildren<B>()) return found;
        }
        return {};
    }
    const std::vector<std::shared_ptr<Behaviour>>& Behaviours() const { return behaviours_; }

protected:
    void OnEngineDestroy() override;

private:
    friend class World;
    friend class Transform;
    friend class Behaviour;
    friend class SceneConstruction;
    void Attach(const std::shared_ptr<Behaviour>& behaviour);
    // Attaches without the creation callback (the caller runs it).
    void AttachSilently(const std::shared_ptr<Behaviour>& behaviour);
    // Brings the cached active-in-hierarchy state of this object, its behaviours and its
    // descendants up to date under a parent whose state is `parentActive`.
    void RefreshActive(bool parentActive);
    std::shared_ptr<Transform> transform_;
    std::vector<std::shared_ptr<Behaviour>> behaviours_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;  // kept by RefreshActive; a new object is active at the top level
    std::size_t rootSlot_ = 0;       // its place in the world's list of top-level objects
    bool keptAcrossLoads_ = false;
};

// The two steps of building a loaded hierarchy that ordinary callers do not get: the scene loader
// (SceneBuilder) attaches every behaviour of the hierarchy first, without its creation callback,
// and runs the callbacks once the whole hierarchy exists, so each sees its siblings and children.
class SceneConstruction {
public:
    SceneConstruction() = delete;
    // Attaches as SceneObject::AddBehaviour does, without the creation callback.
    static void AttachWithoutCreation(SceneObject& object, const std::shared_ptr<Behaviour>& behaviour);
    // The creation callback of a behaviour attached that way.
    static void RunCreation(Behaviour& behaviour);
};

}  // namespace Engine
