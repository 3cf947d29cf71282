#pragma once
// The frame's time: frame counter, scaled and unscaled frame time, time scale, local date and time.
#include "Engine/Clock.h"

namespace Engine {

namespace detail {
// Frames begun so far: advanced by World::Step, read inline by Time::FrameCount (frame-stepped
// waits read it every time they park).
extern int frameCount;
}  // namespace detail

class Time {
public:
    Time() = delete;
    // Frames begun so far; 0 before the first frame.
    static int FrameCount() { return detail::frameCount; }
    // Scaled seconds of the current frame (unscaled × time scale).
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float TimeScale();
    // Scales the frame time from the next frame on; negative values count as 0.
    static void SetTimeScale(float scale);
    // Scaled and unscaled seconds since the first frame.
    static double TimeSinceStart();
    static double UnscaledTimeSinceStart();
    // The local date and time now, read from the engine's clock.
    static LocalTicks LocalNow();
};

}  // namespace Engine
