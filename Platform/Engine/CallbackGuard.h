#pragma once
// The guard around the engine's calls into game code (behaviour callbacks, completion callbacks,
// frame steps): an exception that leaves the call is logged as an error and goes no further, so one
// failing callback never ends the frame. Private to the engine library.
#include <functional>

namespace Engine::detail {

// Runs `call`, logging an exception as an error instead of letting it leave.
void Guarded(const std::function<void()>& call);

}  // namespace Engine::detail
