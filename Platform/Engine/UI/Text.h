#pragma once
// The text control: a behaviour that shows one line of text.
#include <string>

#include "Engine/SceneObject.h"

namespace Engine::UI {

// Shows a text; empty by default. Registered for scene files as "Text".
class Text : public Behaviour {
public:
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    // Scene-file fields: "text".
    void ReadFields(const Fields& fields) override;

private:
    std::string text_;
};

}  // namespace Engine::UI
