#include "Engine/UI/Slider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Exceptions.h"

namespace Engine::UI {

void Slider::SetValue(float value) { value_ = std::isnan(value) ? min_ : std::clamp(value, min_, max_); }

void Slider::SetRange(float minValue, float maxValue) {
    if (!std::isfinite(minValue) || !std::isfinite(maxValue))
        throw Runtime::ArgumentException("A slider's range needs finite bounds.");
    if (minValue > maxValue) throw Runtime::ArgumentException("A slider's minimum must not lie above its maximum.");
    min_ = minValue;
    max_ = maxValue;
    SetValue(value_);
}

}  // namespace Engine::UI
