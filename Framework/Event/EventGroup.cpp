#include "Framework/Event/EventGroup.h"

#include <algorithm>

#include "Framework/Event/EkEvent.h"
#include "Runtime/Exceptions.h"

namespace EkFrameWork::Event {

void EventGroup::Record(const Runtime::Type& type, const EventListener& listener) {
    if (!listener) throw Runtime::ArgumentNullException("listener");
    auto& list = cacheListener[type];
    if (std::find(list.begin(), list.end(), listener) != list.end()) return;
    list.push_back(listener);
    EkEvent::AddListener(type, listener);
}

void EventGroup::RemoveAllListeners() {
    // Taken out first: the recorded delegates may be the last owners of the group's owner, so they
    // must die only after the group is no longer touched.
    auto records = std::move(cacheListener);
    cacheListener.clear();
    for (auto& [type, list] : records) {
        for (const auto& listener : list) EkEvent::RemoveListener(type, listener);
    }
}

}  // namespace EkFrameWork::Event
