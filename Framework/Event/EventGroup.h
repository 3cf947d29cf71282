#pragma once
// One owner's record of what it registered with EkEvent, so that it can drop all of it at once.
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Framework/Event/IEventMessage.h"
#include "Runtime/Type.h"

namespace EkFrameWork::Event {

// An owner makes one group and keeps it for its lifetime. Move-only: a copy would be a second
// record of the same registrations.
class EventGroup {
public:
    EventGroup() = default;
    EventGroup(EventGroup&&) = default;
    EventGroup& operator=(EventGroup&&) = default;
    EventGroup(const EventGroup&) = delete;
    EventGroup& operator=(const EventGroup&) = delete;

    // Records `listener` under TEvent and registers it with EkEvent, unless an equal listener is
    // already recorded under TEvent (then nothing happens). An empty listener raises an
    // argument-null error and nothing is recorded.
    template <class TEvent>
    void AddListener(const EventListener& listener) {
        static_assert(std::is_base_of_v<IEventMessage, TEvent>, "a message type implements IEventMessage");
        Record(Runtime::TypeOf<TEvent>(), listener);
    }

    // Removes every recorded listener from EkEvent and forgets them; the group can be used again.
    void RemoveAllListeners();

private:
    void Record(const Runtime::Type& type, const EventListener& listener);
    std::unordered_map<Runtime::Type, std::vector<EventListener>> cacheListener;
};

}  // namespace EkFrameWork::Event
