#pragma once
// The button control.
#include <functional>
#include <vector>

#include "Engine/SceneObject.h"
#include "Engine/UI/Pointer.h"

namespace Engine::UI {

// A button: click handlers run on each click while it is interactable. Its pointer-down and
// pointer-up handlers are virtual, so a button with its own feedback may replace them.
// Registered for scene files as "Button".
class Button : public Behaviour, public PointerDownListener, public PointerUpListener, public ClickListener {
public:
    bool Interactable() const { return interactable_; }
    // A button that is not interactable ignores clicks and shows no pressed state; it is released.
    void SetInteractable(bool interactable);
    // Scene-file fields: "interactable" (default true).
    void ReadFields(const Fields& fields) override;

    // Adds a handler run on every click while the button is interactable; returns its id.
    int AddClickHandler(std::function<void()> handler);
    void RemoveClickHandler(int id);

    // True between a pointer going down and up on the button while it is interactable.
    bool IsPressed() const { return pressed_; }

    // The button's own handling: pressed while a pointer is down on it (when interactable).
    void HandlePointerDown(const PointerEvent& eventData) override;
    void HandlePointerUp(const PointerEvent& eventData) override;
    // Runs the click handlers in the order they were added, when interactable. A handler that
    // raises is logged as an error and the others still run.
    void HandleClick(const PointerEvent& eventData) override;

private:
    struct ClickHandler {
        int id;
        std::function<void()> run;
    };
    std::vector<ClickHandler> clickHandlers_;
    int nextHandlerId_ = 1;
    bool interactable_ = true;
    bool pressed_ = false;
};

}  // namespace Engine::UI
