// Registers the user-interface controls under the names that scene files use.
#include "Engine/BehaviourTypes.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"

namespace Engine::UI {
namespace {

[[maybe_unused]] const bool registered = [] {
    BehaviourTypes::Register<Text>("Text");
    BehaviourTypes::Register<Slider>("Slider");
    BehaviourTypes::Register<Button>("Button");
    return true;
}();

}  // namespace
}  // namespace Engine::UI
