#pragma once
// The interface of every manager of the singleton system.
#include <memory>

#include "Runtime/Object.h"

namespace EkFrameWork::Singleton {

// A manager: created, ticked and torn down by EkSingleton only. Managers are always shared-owned
// (EkSingleton makes them with std::make_shared), so a manager may bind its own methods as
// listeners: `Runtime::Delegate<...>(this, &MyManager::OnMessage)`.
class ISingleton : public std::enable_shared_from_this<ISingleton> {
public:
    virtual ~ISingleton() = default;
    // Called once, right after construction, with the creation parameter (may be empty).
    virtual void OnCreate(const Runtime::ObjectRef& createParam) = 0;
    // Called once per tick.
    virtual void OnUpdate() = 0;
    // Called once by EkSingleton::Destroy.
    virtual void OnDestroy() = 0;
};

}  // namespace EkFrameWork::Singleton
