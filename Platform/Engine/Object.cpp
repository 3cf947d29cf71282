#include "Engine/Object.h"

#include <memory>
#include <mutex>
#include <vector>

#include "Engine/ObjectStorage.h"
#include "Engine/WorldState.h"
#include "Runtime/Immortal.h"

namespace Engine {

namespace {

// The names and instance ids of the objects that have one; an object holds the number of its
// entry. Objects without a name whose id nobody asked for have no entry. Entries never move (a
// name read through a reference stays valid however the table grows), and a freed entry is
// handed out again. The entries come in large chunks, so the table does not scatter small
// blocks through the heap that stay when the objects are gone. Never destroyed: objects released
// by static destructors at exit still give their entries back.
struct Identities {
    struct Entry {
        std::string name;
        std::int64_t instanceId = 0;  // 0: not given yet
    };
    static constexpr std::uint32_t kChunk = 4096;
    detail::SpinLock mutex;
    std::vector<std::unique_ptr<Entry[]>> chunks;
    std::uint32_t used = 1;  // entry 0 stands for "none" and is never handed out
    std::vector<std::uint32_t> freed;
    std::int64_t nextInstanceId = 1;

    Entry& At(std::uint32_t identity) { return chunks[identity / kChunk][identity % kChunk]; }

    // The entry of an object, made when it has none (with the table locked).
    Entry& Of(std::uint32_t& identity) {
        if (identity == 0) {
            if (!freed.empty()) {
                identity = freed.back();
                freed.pop_back();
            } else {
                if (used / kChunk == chunks.size()) chunks.push_back(std::make_unique<Entry[]>(kChunk));
                identity = used++;
            }
        }
        return At(identity);
    }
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
    if (identity_ == 0) return;
    auto& table = IdentityTable();
    std::string name;
    std::lock_guard lock(table.mutex);
    auto& entry = table.At(identity_);
    name.swap(entry.name);  // freed outside the lock
    entry.instanceId = 0;
    table.freed.push_back(identity_);
}

const std::string& Object::Name() const {
    auto& table = IdentityTable();
    if (identity_ == 0) return NoName();
    std::lock_guard lock(table.mutex);
    return table.At(identity_).name;
}

void Object::SetName(std::string name) {
    if (name.empty() && identity_ == 0) return;
    auto& table = IdentityTable();
    std::lock_guard lock(table.mutex);
    table.Of(identity_).name = std::move(name);
}

std::int64_t Object::InstanceId() const {
    auto& table = IdentityTable();
    std::lock_guard lock(table.mutex);
    auto& entry = table.Of(identity_);
    if (entry.instanceId == 0) entry.instanceId = table.nextInstanceId++;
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
