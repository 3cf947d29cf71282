#include "Engine/Time.h"

#include "Engine/WorldState.h"

namespace Engine {

// The frame loop (World::Step) advances these; Time only reads them and sets the scale.
using detail::State;

int Time::FrameCount() { return State().frameCount; }
float Time::DeltaTime() { return State().delta; }
float Time::UnscaledDeltaTime() { return State().unscaledDelta; }
float Time::TimeScale() { return State().timeScale; }
void Time::SetTimeScale(float scale) { State().timeScale = scale > 0 ? scale : 0.0f; }
double Time::TimeSinceStart() { return State().time; }
double Time::UnscaledTimeSinceStart() { return State().unscaledTime; }
LocalTicks Time::LocalNow() { return State().clock->LocalNow(); }

}  // namespace Engine
