#include "Engine/Time.h"

#include "Engine/WorldState.h"

namespace Engine {

constinit int detail::frameCount = 0;

// The frame loop (World::Step) advances these and detail::frameCount; Time only reads them and sets the scale.
using detail::State;

float Time::DeltaTime() { return State().delta; }
float Time::UnscaledDeltaTime() { return State().unscaledDelta; }
float Time::TimeScale() { return State().timeScale; }
void Time::SetTimeScale(float scale) { State().timeScale = scale > 0 ? scale : 0.0f; }
double Time::TimeSinceStart() { return State().time; }
double Time::UnscaledTimeSinceStart() { return State().unscaledTime; }
LocalTicks Time::LocalNow() { return State().clock->LocalNow(); }

}  // namespace Engine
