/*
 * Keeps the slider's value inside finite, ordered bounds, and loads slider and text fields from
 * scene files.
 */
#include "Engine/UI/Slider.h"

#include <algorithm>
#include <cmath>

#include "Engine/Content/Fields.h"
#include "Engine/UI/Text.h"
#include "Runtime/Exceptions.h"

namespace Engine::UI {

void Slider::SetValue(float value) { value_ = std::isnan(value) ? min_ : std::clamp(value, min_, max_); }

void Slider::SetRange(float minValue, float maxValue) {
    if (!std::isfinite(minValue) || !std::isfinite(maxValue))
        throw Runtime::ArgumentException("A slider's range needs finite bounds.");
    if (minValue > maxValue) throw Runtime::ArgumentException("A slider's minimum must not lie above its maximum.");
    min_ = minValue;
    max_ = maxValue;
    // Narrowing 0 to 1 down to 0 to 0.5 turns a value of 0.8 into 0.5.
    SetValue(value_);
}

void Slider::ReadFields(const Fields& fields) {
    // The range goes first: with bounds 0 to 100, a value of 40 set earlier would be clamped to
    // the default maximum of 1.
    SetRange(fields.GetFloat("minValue", min_), fields.GetFloat("maxValue", max_));
    SetValue(fields.GetFloat("value", value_));
}

void Text::ReadFields(const Fields& fields) { SetText(fields.GetString("text", text_)); }

}  // namespace Engine::UI
