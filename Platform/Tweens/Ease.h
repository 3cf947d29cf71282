#pragma once
// Easing curves: how a tween's fraction of time maps to its fraction of the way.
namespace Tweens {

enum class Ease {
    Linear,      // t
    OutCubic,    // 1 - (1 - t)^3
    OutElastic,  // overshoots the end and settles on it in a decaying oscillation
};

// The library's out-elastic shape: amplitude 1 and period 0.3 (of the tween's duration), that is
// 2^(-10 t) * sin((t - 0.075) * 2 pi / 0.3) + 1.
inline constexpr float kElasticAmplitude = 1.0f;
inline constexpr float kElasticPeriod = 0.3f;

// The eased fraction for the time fraction `t`; t is clamped to [0, 1], and every curve gives
// exactly 0 at 0 and exactly 1 at 1.
float Evaluate(Ease ease, float t);

// The curve of `ease` as a function, chosen once so that a caller evaluating it many times makes
// one direct call each time: Curve(ease)(t) == Evaluate(ease, t).
using EaseCurve = float (*)(float t);
EaseCurve Curve(Ease ease);

}  // namespace Tweens
