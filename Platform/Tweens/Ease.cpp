#include "Tweens/Ease.h"

#include <cmath>
#include <numbers>

namespace Tweens {

float Evaluate(Ease ease, float t) {
    if (!(t > 0.0f)) return 0.0f;  // also a t that is not a number
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutCubic: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case Ease::OutElastic: {
            constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
            // With amplitude 1 the phase shift is a quarter period.
            const float shift = kElasticPeriod / twoPi * std::asin(1.0f / kElasticAmplitude);
            return kElasticAmplitude * std::exp2(-10.0f * t) * std::sin((t - shift) * twoPi / kElasticPeriod) +
                   1.0f;
        }
    }
    return t;
}

}  // namespace Tweens
