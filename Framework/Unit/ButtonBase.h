#pragma once
// The button with press feedback.
#include "Engine/SceneObject.h"
#include "Engine/UI/Button.h"

// A button whose target shrinks to 95 % in 0.1 s (out-cubic) when a pointer goes down on it and
// springs back to full size in 0.4 s (out-elastic) when it goes up, in unscaled time, so the
// feedback plays while the game is paused. Its click is the base button's. Every pointer event
// that reaches it animates it, interactable or not. Registered for scene files as "ButtonBase".
class ButtonBase : public Engine::UI::Button {
public:
    // Animate the first child of the button's transform instead of the button itself. Read once,
    // when the button is created; set it before that (the scene file or object template does).
    bool isOtherTarget = false;

protected:
    // Chooses the target. With isOtherTarget and no child there is no target: a warning is
    // logged and the button gives no feedback.
    void OnCreated() override;

public:
    // Scene-file fields: the base button's, and "isOtherTarget".
    void ReadFields(const Engine::Fields& fields) override;
    // Press feedback; replaces the base button's pointer-down handling.
    void HandlePointerDown(const Engine::UI::PointerEvent& eventData) override;
    // Release feedback; replaces the base button's pointer-up handling.
    void HandlePointerUp(const Engine::UI::PointerEvent& eventData) override;

private:
    Engine::Handle<Engine::Transform> target;
};
