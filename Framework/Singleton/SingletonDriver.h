#pragma once
// The behaviour on the "EkSingleton" host object.
#include "Engine/SceneObject.h"

namespace EkFrameWork::Singleton {

// Its every-frame callback runs EkSingleton::Update() and nothing else; it is also the
// behaviour on which the framework's routines run.
class SingletonDriver : public Engine::Behaviour {
protected:
    void OnFrame() override;
};

}  // namespace EkFrameWork::Singleton
