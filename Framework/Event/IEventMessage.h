#pragma once
// The marker interface of every message class, and the shapes of messages and listeners.
#include <memory>

#include "Runtime/Delegate.h"

namespace EkFrameWork::Event {

// Every message class implements this empty interface; a message class may carry public fields.
class IEventMessage {
public:
    virtual ~IEventMessage() = default;
};

// Messages travel as shared pointers; posted ones are stored until delivered.
using EventMessagePtr = std::shared_ptr<IEventMessage>;

// A listener: a comparable delegate bound to an object's method or to a free function.
using EventListener = Runtime::Delegate<void(const EventMessagePtr&)>;

}  // namespace EkFrameWork::Event
