#pragma once
// The point from which a scene is heard.
#include "Engine/SceneObject.h"

namespace Engine {

// Marks its scene object as the place the scene's sound sources are heard from. The engine has
// no sound device, so a listener carries no state of its own: it is there to be found on its object.
class SoundListener : public Behaviour {};

}  // namespace Engine
