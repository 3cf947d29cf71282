#pragma once
// The behaviour on the "EkEvent" host object.
#include "Engine/SceneObject.h"

namespace EkFrameWork::Event {

// Every frame it runs EkEvent::Update(), the deferred delivery pass.
class EkEventDriver : public Engine::Behaviour {
protected:
    void OnFrame() override;
};

}  // namespace EkFrameWork::Event
