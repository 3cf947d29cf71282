#include "Engine/Object.h"

#include <mutex>
#include <unordered_map>

#include "Engine/WorldState.h"
#include "Runtime/Immortal.h"

namespace Engine {

namespace {

// The names and instance ids of the objects that have one, by object. Objects without a name
// whose id nobody asked for have no entry. Never destroyed: objects released by static
// destructors at exit still take their entries out.
struct Identities {
    struct Entry {
        std::string name;
        std::int64_t instanceId = 0;  // 0: not given yet
    };
    std::mutex mutex;
    std::unordered_map<const Object*, Entry> entries;
    std::int64_t nextInstanceId = 1;
};

Identities& IdentityTable() {
    static Runtime::Immortal<Identities> table;
    return table.Get();
}

const std::string& NoName() {
    static Runtime::Immortal<std::string> none;
    return none.Get();
}

}  // namespace

Object::Object(std::string name) {
    if (!name.empty()) SetName(std::move(name));
}

Object::~Object() {
    if (!hasIdentity_) return;
    auto& table = IdentityTable();
    std::unique_lock lock(table.mutex);
    auto entry = table.entries.extract(this);
    lock.unlock();  // the name is freed outside the lock
}

// The entry's name is a node of the table: references to it stay valid until the object goes,
// whatever else the table gains or loses meanwhile.
const std::string& Object::Name() const {
    if (!hasIdentity_) return NoName();
    auto& table = IdentityTable();
    std::lock_guard lock(table.mutex);
    return table.entries.find(this)->second.name;
}

void Object::SetName(std::string name) {
    if (name.empty() && !hasIdentity_) return;
    auto& table = IdentityTable();
    std::lock_guard lock(table.mutex);
    table.entries[this].name.swap(name);
    hasIdentity_ = true;
}

std::int64_t Object::InstanceId() const {
    auto& table = IdentityTable();
    std::lock_guard lock(table.mutex);
    auto& entry = table.entries[this];
    if (entry.instanceId == 0) entry.instanceId = table.nextInstanceId++;
    hasIdentity_ = true;
    return entry.instanceId;
}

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
