#pragma once
// The slider control: a behaviour that shows a value within a range, as a progress bar does.
#include "Engine/SceneObject.h"

namespace Engine::UI {

// A value kept within [MinValue, MaxValue], by default 0 to 1, starting at the minimum.
// Registered for scene files as "Slider".
class Slider : public Behaviour {
public:
    float Value() const { return value_; }
    // Sets the value, clamped into the range; a value that is not a number counts as the minimum
    // (a fraction computed from an empty total must not leave the bar unreadable).
    void SetValue(float value);
    float MinValue() const { return min_; }
    float MaxValue() const { return max_; }
    // Sets the range and clamps the value into it. Bounds that are not finite, or a minimum above
    // the maximum, are an argument error and change nothing.
    void SetRange(float minValue, float maxValue);
    // Scene-file fields: "minValue", "maxValue", "value" (each optional).
    void ReadFields(const Fields& fields) override;

private:
    float min_ = 0.0f;
    float max_ = 1.0f;
    float value_ = 0.0f;
};

}  // namespace Engine::UI
