/*
 * Keeps the scene hierarchy consistent and runs behaviours and their routines on it. Scene objects
 * own their children and behaviours through shared pointers, while the links back up are weak; an
 * object without a parent is held in the world's list of roots instead. World placement is worked
 * out from the local values at each call, but the active state is cached and pushed down by
 * RefreshActive through SetOwnerActive. Routines pass through Launch, which runs the first step
 * and records unfinished ones in the world's list and in the behaviour's book. Destruction takes
 * children first, then behaviours, then the transform.
 */
#include "Engine/SceneObject.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "Engine/CallbackGuard.h"
#include "Engine/Log.h"
#include "Engine/WorldState.h"
#include "Runtime/Exceptions.h"
#include "Runtime/Immortal.h"

namespace Engine {

using detail::State;

// ---- Component ----

Handle<SceneObject> Component::GetSceneObject() const {
    auto owner = sceneObject_.lock();
    // The weak pointer still locks while anyone holds a destroyed object, so the destroyed flag
    // has to be tested as well.
    if (!owner || owner->IsDestroyed()) return {};
    return Handle<SceneObject>(std::move(owner));
}

Handle<Transform> Component::GetTransform() const {
    auto owner = GetSceneObject();
    return owner ? owner->GetTransform() : Handle<Transform>();
}

// ---- Transform ----

namespace {
// Whether the scene object above `transform` is active in the hierarchy (true at the top level).
bool ParentActive(const Transform& transform) {
    auto parent = transform.Parent();
    if (!parent) return true;
    auto owner = parent->GetSceneObject();
    return owner && owner->ActiveInHierarchy();
}
}  // namespace

Handle<Transform> Transform::Parent() const {
    auto parent = parent_.lock();
    if (!parent || parent->IsDestroyed()) return {};
    return Handle<Transform>(std::move(parent));
}

Handle<Transform> Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount())
        throw Runtime::ArgumentOutOfRangeException("Transform child index out of range.");
    return children_[static_cast<std::size_t>(index)]->GetTransform();
}

Handle<Transform> Transform::Root() const {
    auto self = HandleOf(const_cast<Transform*>(this));
    for (auto parent = self->Parent(); parent; parent = parent->Parent()) self = parent;
    return self;
}

void Transform::SetParent(const Handle<Transform>& parent, bool keepWorldPlacement) {
    auto self = sceneObject_.lock();
    if (!self || IsDestroyed()) throw MissingObjectException("The transform has been destroyed.");
    // Walks up from the new parent before anything is changed. With A above B above C, putting A
    // under C visits C, B, then A itself and throws; such a loop would make every upward walk
    // endless.
    for (auto p = parent; p; p = p->Parent()) {
        if (p.Get() == this) throw Runtime::InvalidOperationException("A transform cannot become a child of itself or of its own descendant.");
    }
    // Read before the links change, because all three are computed through parent_.
    const Vector3 worldPosition = Position();
    const Quaternion worldRotation = Rotation();
    const Vector3 worldScale = LossyScale();

    // Locks parent_ directly instead of calling Parent(), which hides a destroyed parent whose
    // list may still hold this object. The erase drops an owning pointer; self keeps the object
    // alive until it is in its new list.
    if (auto old = parent_.lock()) {
        std::erase(old->children_, self);
    } else {
        World::RemoveRoot(*self);
    }
    if (parent) {
        parent_ = parent.Shared();
        parent->children_.push_back(self);
    } else {
        parent_.reset();
        World::AddRoot(self);
    }
    self->RefreshActive(ParentActive(*this));
    if (keepWorldPlacement) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        auto p = Parent();
        // Per axis, a world scale of 6 under a parent scale of 2 gives a local scale of 3.
        localScale_ = p ? Vector3::Divide(worldScale, p->LossyScale()) : worldScale;
    }
}

Vector3 Transform::Position() const {
    auto p = Parent();
    if (!p) return localPosition_;
    // Scales, then rotates, then moves. An unrotated parent at x = 10 with scale 2 puts a local x
    // of 1 at 12. Each of the three parent calls climbs to the root again, so the cost grows
    // faster than the depth.
    return p->Position() + p->Rotation().Rotate(Vector3::Scale(p->LossyScale(), localPosition_));
}

void Transform::SetPosition(Vector3 world) {
    auto p = Parent();
    if (!p) {
        localPosition_ = world;
        return;
    }
    // Undoes the steps of Position() in reverse order: (12 - 10) / 2 gives back the local x of 1.
    localPosition_ = Vector3::Divide(p->Rotation().Inverse().Rotate(world - p->Position()), p->LossyScale());
}

Quaternion Transform::Rotation() const {
    auto p = Parent();
    return p ? p->Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion world) {
    auto p = Parent();
    // The inverse stands on the left because Rotation() multiplies the parent's rotation in from
    // the left, so the two cancel.
    localRotation_ = p ? p->Rotation().Inverse() * world : world;
}

Vector3 Transform::LossyScale() const {
    auto p = Parent();
    return p ? Vector3::Scale(p->LossyScale(), localScale_) : localScale_;
}

// ---- Behaviour ----

// The base is small enough that a derived class's first eight bytes of fields lie within the
// object's first 64 bytes, which pooled storage puts at the start of a cache line (see the class
// comment).
namespace {
struct FirstFieldProbe final : Behaviour {
    std::uint64_t first = 0;
};
}  // namespace
static_assert(sizeof(FirstFieldProbe) <= 64, "a behaviour's first field of its own must lie in its first cache line");

// Never destroyed: behaviours released by static destructors at exit still take their books out.
struct Behaviour::BookTable {
    // Guards the map only. Book() and FindBook() hand out a book after releasing the lock; it
    // stays valid until its behaviour's destructor takes the entry out.
    std::mutex mutex;
    std::unordered_map<const Behaviour*, std::unique_ptr<RoutineBook>> books;
};

Behaviour::BookTable& Behaviour::Books() {
    static Runtime::Immortal<BookTable> table;
    return table.Get();
}

Behaviour::RoutineBook& Behaviour::Book() {
    if (auto* book = FindBook()) return *book;
    auto& table = Books();
    auto book = std::make_unique<RoutineBook>();
    auto& held = *book;
    std::lock_guard lock(table.mutex);
    table.books.emplace(this, std::move(book));
    // Set only once the entry is in the table: FindBook() and the destructor rely on the flag and
    // do not check that the lookup succeeded.
    hasBook_ = true;
    return held;
}

Behaviour::RoutineBook* Behaviour::FindBook() const {
    if (!hasBook_) return nullptr;
    auto& table = Books();
    std::lock_guard lock(table.mutex);
    return table.books.find(this)->second.get();
}

Behaviour::~Behaviour() {
    if (!hasBook_) return;
    auto& table = Books();
    std::unique_lock lock(table.mutex);
    // The entry is declared after the lock and would be destroyed before it at the end of the
    // scope, hence the explicit unlock: another behaviour's destructor run from here takes the
    // same mutex and would deadlock.
    auto entry = table.books.extract(this);
    // Its routines and routine makers are released outside the lock: releasing them may release
    // other behaviours.
    lock.unlock();
}

bool Behaviour::IsActiveAndEnabled() const { return enabled_ && ownerActive_ && !IsDestroyed(); }

void Behaviour::SetEnabled(bool enabled) {
    enabled_ = enabled;
    World::Refresh(*this);
}

void Behaviour::SetOwnerActive(bool active) {
    ownerActive_ = active;
    World::Refresh(*this);
}

RoutineHandle Behaviour::StartRoutine(Routine routine) { return Launch(std::move(routine), {}); }

RoutineHandle Behaviour::StartRoutine(const std::string& name) {
    if (auto* book = FindBook()) {
        // Each start calls the maker for a fresh coroutine, so several routines of one name can
        // run at once.
        if (auto found = book->declared.find(name); found != book->declared.end()) return Launch(found->second(), name);
    }
    Log::Error("Routine \"" + name + "\" is not declared on " + GetType().FullName() + ".");
    return {};
}

RoutineHandle Behaviour::Launch(Routine routine, std::string name) {
    if (!routine) return {};
    if (IsDestroyed()) {
        Log::Error("A routine cannot start on a destroyed behaviour.");
        return {};
    }
    auto state = MakePooled<RoutineState>();
    state->stack.push_back(std::move(routine));
    // Weak, so a running routine does not keep its behaviour alive. shared_from_this needs a
    // shared pointer that already owns the behaviour, so a constructor cannot start routines.
    state->owner = std::static_pointer_cast<Behaviour>(shared_from_this());
    state->ownerKey = this;
    state->name = std::move(name);
    RoutineHandle handle{state};
    // A routine that ends within this first step enters neither list; its state goes away on
    // return, and the handle then reports done because its weak pointer has expired.
    detail::AdvanceRoutine(*state);
    if (!state->finished) {
        State().routines.push_back(state);
        auto& book = Book();
        // Finished routines are dropped once the list has doubled since the last time, so
        // starting routines stays linear however many run.
        if (book.started.size() >= 2 * book.startedAfterLastDrop + 8) {
            std::erase_if(book.started, [](const auto& r) { return r->finished; });
            book.startedAfterLastDrop = book.started.size();
        }
        book.started.push_back(std::move(state));
    }
    return handle;
}

void Behaviour::StopRoutine(const RoutineHandle& routine) {
    auto state = routine.State().lock();
    // Another behaviour's routine is left alone, and an expired handle does nothing.
    if (state && state->ownerKey == this) detail::StopRoutineState(*state);
}

// Both walk only the routines this behaviour started, as they stood when the call began: a
// routine started while they stop others (by a released local) keeps running.
void Behaviour::StopRoutine(const std::string& name) {
    auto* book = FindBook();
    if (book == nullptr) return;
    // A copy, because stopping destroys routine locals, whose destructors may start routines and
    // so grow the book's list during the loop.
    auto routines = book->started;
    for (auto& r : routines) {
        if (r->name == name) detail::StopRoutineState(*r);
    }
}

void Behaviour::StopAllRoutines() {
    auto* book = FindBook();
    if (book == nullptr) return;
    auto routines = std::move(book->started);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly before routines
    // started during the loop are added to it.
    book->started.clear();
    book->startedAfterLastDrop = 0;
    for (auto& r : routines) detail::StopRoutineState(*r);
}

int Behaviour::RunningRoutineCount() const {
    int count = 0;
    // Walks the world's list, so the cost depends on all routines in the world, not just on this
    // behaviour's.
    for (auto& r : State().routines) {
        if (r->ownerKey == this && !r->finished) ++count;
    }
    return count;
}

void Behaviour::DeclareRoutine(std::string name, std::function<Routine()> make) {
    // Declaring a name again replaces its maker; routines already started from the old one carry
    // on.
    Book().declared[std::move(name)] = std::move(make);
}

void Behaviour::OnEngineDestroy() {
    SetOwnerActive(false);
    // Held here until the end of this call; kept until its callback returns when the frame loop
    // is calling it.
    auto registered = World::Unregister(*this);
    StopAllRoutines();
    detail::Guarded([this] { OnDestroying(); });
    // Detached only after OnDestroying, so the callback can still reach a scene object that is not
    // itself being destroyed.
    if (auto owner = sceneObject_.lock()) {
        std::erase_if(owner->behaviours_, [this](const std::shared_ptr<Behaviour>& b) { return b.get() == this; });
    }
}

// ---- SceneObject ----

SceneObject::SceneObject(Key, std::string name) : Object(std::move(name)) {}

Handle<SceneObject> SceneObject::Create(std::string name) {
    auto object = MakePooled<SceneObject>(Key{}, name);
    object->transform_ = MakePooled<Transform>(std::move(name));
    // The object owns the transform and the transform points back weakly, so the two form no
    // ownership cycle.
    object->transform_->sceneObject_ = object;
    World::AddRoot(object);
    return Handle<SceneObject>(std::move(object));
}

namespace {
Handle<SceneObject> FindIn(const std::shared_ptr<SceneObject>& object, const std::string& name) {
    // Testing the object's own flag is enough: the search comes down from the roots and never
    // enters the children of an inactive object.
    if (object->IsDestroyed() || !object->ActiveSelf()) return {};
    if (object->Name() == name) return Handle<SceneObject>(object);
    auto transform = object->GetTransform();
    for (int i = 0; i < transform->ChildCount(); ++i) {
        if (auto found = FindIn(transform->GetChild(i)->GetSceneObject().Shared(), name)) return found;
    }
    return {};
}
}  // namespace

Handle<SceneObject> SceneObject::Find(const std::string& name) {
    auto roots = State().roots;
    for (auto& root : roots) {
        if (!root) continue;
        if (auto found = FindIn(root, name)) return found;
    }
    return {};
}

void SceneObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    activeSelf_ = active;
    RefreshActive(ParentActive(*transform_));
}

void SceneObject::RefreshActive(bool parentActive) {
    const bool active = parentActive && activeSelf_ && !IsDestroyed();
    // With A above B above C and B switched off, switching A on or off stops at B, whose result
    // stays false, and never reaches C.
    if (active == activeInHierarchy_) return;  // the descendants depend on nothing else that changed
    activeInHierarchy_ = active;
    for (auto& b : behaviours_) b->SetOwnerActive(active && !b->IsDestroyed());
    for (auto& child : transform_->children_) child->RefreshActive(active);
}

void SceneObject::AttachSilently(const std::shared_ptr<Behaviour>& behaviour) {
    behaviour->sceneObject_ = std::static_pointer_cast<SceneObject>(shared_from_this());
    // Linked and given its active state before World::Register sees it.
    behaviour->SetOwnerActive(activeInHierarchy_);
    behaviours_.push_back(behaviour);
    World::Register(behaviour);
}

void SceneObject::Attach(const std::shared_ptr<Behaviour>& behaviour) {
    if (!behaviour) throw Runtime::ArgumentNullException("behaviour");
    if (IsDestroyed()) throw MissingObjectException("Cannot add a behaviour to a destroyed scene object.");
    AttachSilently(behaviour);
    // Runs last, so the callback already finds its scene object and can start routines. If it
    // throws, the behaviour stays attached.
    behaviour->OnCreated();
}

void SceneConstruction::AttachWithoutCreation(SceneObject& object, const std::shared_ptr<Behaviour>& behaviour) {
    // Skips the null and destroyed checks of Attach, so the caller must pass a real behaviour and
    // a live object.
    object.AttachSilently(behaviour);
}

void SceneConstruction::RunCreation(Behaviour& behaviour) { behaviour.OnCreated(); }

void SceneObject::OnEngineDestroy() {
    // Marked destroyed already: this object and everything under it are inactive from here on.
    RefreshActive(false);
    auto self = std::static_pointer_cast<SceneObject>(shared_from_this());
    // Copies, here and for the behaviours, because each one destroyed erases itself from the
    // original list.
    auto children = transform_->children_;
    for (auto& child : children) DestroyNow(child);
    auto behaviours = behaviours_;
    for (auto& b : behaviours) DestroyNow(b);
    behaviours_.clear();
    // Uses parent_ and not Parent(): when the parent's destruction led here, the parent is already
    // marked destroyed, and Parent() would make this object look like a root.
    if (auto parent = transform_->parent_.lock()) {
        std::erase(parent->children_, self);
    } else {
        World::RemoveRoot(*this);
    }
    transform_->children_.clear();
    // The transform goes last because the steps above, and the children's own removal, still work
    // through it.
    DestroyNow(transform_);
}

}  // namespace Engine
