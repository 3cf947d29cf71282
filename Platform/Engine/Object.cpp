#include "Engine/Object.h"

#include <atomic>

#include "Engine/WorldState.h"

namespace Engine {

namespace {
std::atomic<std::int64_t> nextInstanceId{1};
}

Object::Object(std::string name) : name_(std::move(name)), instanceId_(nextInstanceId++) {}

Object::~Object() = default;

void Destroy(const Handle<Object>& object) {
    const auto& p = object.Shared();
    if (!p || p->destroyed_ || p->destroyQueued_) return;
    p->destroyQueued_ = true;
    detail::State().destroyQueue.push_back(p);
}

void DestroyNow(const std::shared_ptr<Object>& object) {
    if (!object || object->destroyed_) return;
    // Marked first so that destruction reached again from inside (a child naming its parent) stops here.
    object->destroyed_ = true;
    object->OnEngineDestroy();
}

}  // namespace Engine
