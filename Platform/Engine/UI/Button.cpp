/*
 * Keeps a pressed flag and a list of click handlers, both governed by the interactable flag that
 * SetInteractable and the scene fields set.
 */
#include "Engine/UI/Button.h"

#include "Engine/CallbackGuard.h"
#include "Engine/Content/Fields.h"


namespace Engine::UI {

void Button::ReadFields(const Fields& fields) { SetInteractable(fields.GetBool("interactable", interactable_)); }

void Button::SetInteractable(bool interactable) {
    interactable_ = interactable;
    if (!interactable) pressed_ = false;
}

int Button::AddClickHandler(std::function<void()> handler) {
    // Ids start at 1 and are not reused after removal, so a stale id removes nothing.
    const int id = nextHandlerId_++;
    clickHandlers_.push_back({id, std::move(handler)});
    return id;
}

void Button::RemoveClickHandler(int id) {
    std::erase_if(clickHandlers_, [id](const ClickHandler& h) { return h.id == id; });
}

void Button::HandlePointerDown(const PointerEvent&) {
    if (interactable_) pressed_ = true;
}

void Button::HandlePointerUp(const PointerEvent&) { pressed_ = false; }

void Button::HandleClick(const PointerEvent&) {
    // Checked once per click: a handler that turns the button off does not stop the handlers after
    // it.
    if (!interactable_) return;
    // Copied: a handler may add or remove handlers.
    const auto handlers = clickHandlers_;
    for (const auto& h : handlers) {
        if (h.run) detail::Guarded(h.run);
    }
}

}  // namespace Engine::UI
