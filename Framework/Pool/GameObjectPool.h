#pragma once
// The pool for scene objects, kept deactivated under the pool's own scene object while parked.
#include "Framework/Pool/PoolBase.h"

namespace EkFrameWork::Pool {

// Holds live scene objects only: Set raises an argument error for anything else (an asset, an
// empty or destroyed object) and parks nothing.
class GameObjectPool : public PoolBase {
public:
    // Takes the oldest entry out; empty when there is none or its object was destroyed meanwhile
    // (the entry is gone either way); otherwise activates the scene object and returns it, still
    // under the pool's object.
    Engine::Handle<Engine::Object> Get(const std::string& name) override;
    // Moves the scene object under the pool's own object without keeping its world placement,
    // deactivates it and parks it.
    void Set(const std::string& name, const Engine::Handle<Engine::Object>& obj) override;
    // Destroys the object of each due entry through the engine and forgets the entry.
    void Release() override;
};

}  // namespace EkFrameWork::Pool
