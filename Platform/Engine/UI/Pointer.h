#pragma once
// Pointer input for user-interface controls: the event data, the listener interfaces that
// behaviours implement, and the small event system that delivers injected input to them.
#include "Engine/SceneObject.h"

namespace Engine::UI {

enum class PointerButton { Primary, Secondary, Middle };

// What a listener learns about a pointer event.
struct PointerEvent {
    PointerButton button = PointerButton::Primary;
};

// A behaviour told when a pointer goes down on its scene object.
class PointerDownListener {
public:
    virtual ~PointerDownListener() = default;
    virtual void HandlePointerDown(const PointerEvent& eventData) = 0;
};

// A behaviour told when a pointer that went down on its scene object goes up.
class PointerUpListener {
public:
    virtual ~PointerUpListener() = default;
    virtual void HandlePointerUp(const PointerEvent& eventData) = 0;
};

// A behaviour told when a pointer goes down and up again on its scene object.
class ClickListener {
public:
    virtual ~ClickListener() = default;
    virtual void HandleClick(const PointerEvent& eventData) = 0;
};

// Injects pointer input (tests and the player). Each call delivers the event to every behaviour
// of the target's scene object that listens to it and is enabled, in the order the behaviours
// were added; an inactive object receives nothing. Controls decide themselves what an event
// means to them (a button that is not interactable still receives it). An empty or destroyed
// target is an argument-null error.
class Pointer {
public:
    Pointer() = delete;
    static void Down(const Handle<SceneObject>& target, PointerEvent eventData = {});
    static void Down(const Handle<Component>& target, PointerEvent eventData = {});
    static void Up(const Handle<SceneObject>& target, PointerEvent eventData = {});
    static void Up(const Handle<Component>& target, PointerEvent eventData = {});
    // A whole click: down, up, then the click itself; it ends early when a listener destroys the target.
    static void Click(const Handle<SceneObject>& target, PointerEvent eventData = {});
    static void Click(const Handle<Component>& target, PointerEvent eventData = {});
};

}  // namespace Engine::UI
