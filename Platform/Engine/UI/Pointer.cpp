/*
 * Delivers injected pointer events to the behaviours on a scene object. Down, Up and Click all go
 * through Deliver, which finds listeners by dynamic_cast; the component overloads first resolve
 * the owning object and then share the same path.
 */
#include "Engine/UI/Pointer.h"

#include <memory>
#include <vector>

#include "Runtime/Exceptions.h"

namespace Engine::UI {

namespace {

const Handle<SceneObject>& Required(const Handle<SceneObject>& target) {
    if (!target) throw Runtime::ArgumentNullException("target");
    return target;
}

Handle<SceneObject> ObjectOf(const Handle<Component>& target) {
    if (!target) throw Runtime::ArgumentNullException("target");
    return target->GetSceneObject();
}

template <class Listener, class Call>
void Deliver(const Handle<SceneObject>& target, Call call) {
    if (!Required(target)->ActiveInHierarchy()) return;
    // Copied: a listener may add or remove behaviours.
    const std::vector<std::shared_ptr<Behaviour>> behaviours = target->Behaviours();
    for (const auto& b : behaviours) {
        // Tested just before each call, since an earlier listener may have destroyed or disabled
        // this behaviour after the list was copied.
        if (b->IsDestroyed() || !b->IsActiveAndEnabled()) continue;
        if (auto* listener = dynamic_cast<Listener*>(b.get())) call(*listener);
    }
}

}  // namespace

void Pointer::Down(const Handle<SceneObject>& target, PointerEvent eventData) {
    Deliver<PointerDownListener>(target, [&](PointerDownListener& l) { l.HandlePointerDown(eventData); });
}

void Pointer::Up(const Handle<SceneObject>& target, PointerEvent eventData) {
    Deliver<PointerUpListener>(target, [&](PointerUpListener& l) { l.HandlePointerUp(eventData); });
}

void Pointer::Click(const Handle<SceneObject>& target, PointerEvent eventData) {
    Down(target, eventData);
    // The handle reads as empty once its object is destroyed, and Deliver would then throw for a
    // null target instead of ending quietly.
    if (!target) return;  // a listener destroyed it
    Up(target, eventData);
    if (!target) return;
    Deliver<ClickListener>(target, [&](ClickListener& l) { l.HandleClick(eventData); });
}

void Pointer::Down(const Handle<Component>& target, PointerEvent eventData) { Down(ObjectOf(target), eventData); }
void Pointer::Up(const Handle<Component>& target, PointerEvent eventData) { Up(ObjectOf(target), eventData); }
// The object is looked up once, so a listener that destroys only the component does not cut the
// click short.
void Pointer::Click(const Handle<Component>& target, PointerEvent eventData) { Click(ObjectOf(target), eventData); }

}  // namespace Engine::UI
