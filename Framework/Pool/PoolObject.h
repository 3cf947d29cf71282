#pragma once
// One parked object of a pool.
#include <string>

#include "Engine/Clock.h"
#include "Engine/Object.h"
#include "Engine/Time.h"

namespace EkFrameWork::Pool {

// An entry: the name it was parked under, the object, and when it was parked.
class PoolObject {
public:
    // Stamps lastUseTime with the local date and time now.
    PoolObject(std::string name, Engine::Handle<Engine::Object> obj)
        : name(std::move(name)), obj(std::move(obj)), lastUseTime(Engine::Time::LocalNow()) {}

    std::string name;
    Engine::Handle<Engine::Object> obj;
    Engine::LocalTicks lastUseTime;
};

}  // namespace EkFrameWork::Pool
