#include "Tweens/Ease.h"

#include <cmath>
#include <numbers>

namespace Tweens {

namespace {

// Each curve clamps t itself: a t that is not a number counts as 0.
float Linear(float t) {
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    return t;
}

float OutCubic(float t) {
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

float OutElastic(float t) {
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    // With amplitude 1 the phase shift is a quarter period.
    const float shift = kElasticPeriod / twoPi * std::asin(1.0f / kElasticAmplitude);
    return kElasticAmplitude * std::exp2(-10.0f * t) * std::sin((t - shift) * twoPi / kElasticPeriod) + 1.0f;
}

}  // namespace

EaseCurve Curve(Ease ease) {
    switch (ease) {
        case Ease::Linear:
            return Linear;
        case Ease::OutCubic:
            return OutCubic;
        case Ease::OutElastic:
            return OutElastic;
    }
    return Linear;
}

float Evaluate(Ease ease, float t) { return Curve(ease)(t); }

}  // namespace Tweens
