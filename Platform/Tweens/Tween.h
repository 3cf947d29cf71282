#pragma once
// Tweens: a transform's value moved towards a target over a duration, advanced once per frame in
// the frame's tween step (Engine::FrameStage::Tweens).
//
//   Tweens::StopAll(button);
//   Tweens::ScaleTo(button, 0.95f, 0.1f).SetEase(Tweens::Ease::OutCubic).SetUnscaled();
//
// A tween starts from the value its target has when the tween is made and counts time from the
// next frame on; it ends on exactly the target value. The library runs a tween to its end whether
// or not anyone keeps its handle. A tween whose target is destroyed ends quietly.
#include <cstdint>
#include <memory>

#include "Engine/SceneObject.h"
#include "Tweens/Ease.h"

namespace Tweens {

// The handle of a running tween; it does not own the tween. Settings apply from the next frame.
class [[nodiscard]] Tween {
public:
    // An empty handle, as of a tween that has ended.
    Tween() = default;
    // The handle of the tween that was given `id` (ids are never reused).
    explicit Tween(std::uint64_t id) : id_(id) {}

    // Sets the easing curve (default Ease::Linear).
    Tween& SetEase(Ease ease);
    // Counts unscaled frame time, so the tween runs at full speed whatever the time scale; the
    // default counts scaled time.
    Tween& SetUnscaled(bool unscaled = true);
    // True once the tween has ended: completed, stopped, or its target destroyed.
    bool IsDone() const;

private:
    std::uint64_t id_ = 0;  // 0: none
};

// Tweens the transform's local scale to `value` on all three axes over `seconds`. An empty or
// destroyed transform is an argument-null error; a value that is not finite, or a duration that
// is negative or not finite, an argument error (0 reaches the value in the next tween step).
Tween ScaleTo(const Engine::Handle<Engine::Transform>& transform, float value, float seconds);

// Stops every tween whose target is `transform`, without completing it: the transform keeps the
// values it has now. Nothing happens for an empty transform or one without tweens.
void StopAll(const Engine::Handle<Engine::Transform>& transform);

}  // namespace Tweens
