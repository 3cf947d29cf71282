#include "Framework/Event/EkEvent.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Engine/Time.h"
#include "Framework/Event/EkEventDriver.h"
#include "Framework/Log/EkLog.h"
#include "Runtime/Exceptions.h"
#include "Runtime/FlatTable.h"

namespace EkFrameWork::Event {

namespace {

// One listener in its id's doubly linked list. Unlinking clears both neighbour links.
// The walk's link comes first, beside the delegate's call data, so a delivery step reads one place.
struct ListenerEntry {
    ListenerEntry* older = nullptr;
    EventListener listener;
    ListenerEntry* newer = nullptr;
    std::size_t slot = 0;  // index of its owner in ListenerList::owned_
};

using EntryOwner = std::unique_ptr<ListenerEntry>;

// The listeners of one id in registration order. The links are plain pointers; the entries are
// owned by `owned_` (in no particular order), so removal hands ownership back to the caller.
class ListenerList {
public:
    ListenerList() = default;
    ListenerList(ListenerList&&) = default;
    ListenerList& operator=(ListenerList&&) = default;

    ListenerEntry* Newest() const { return newest_; }

    ListenerEntry* Find(const EventListener& listener) const {
        for (ListenerEntry* e = newest_; e != nullptr; e = e->older) {
            if (e->listener == listener) return e;
        }
        return nullptr;
    }

    void Append(const EventListener& listener) {
        auto entry = std::make_unique<ListenerEntry>();
        entry->listener = listener;
        entry->slot = owned_.size();
        entry->older = newest_;
        if (newest_ != nullptr) newest_->newer = entry.get();
        else oldest_ = entry.get();
        newest_ = entry.get();
        owned_.push_back(std::move(entry));
    }

    EntryOwner Unlink(ListenerEntry* entry) {
        if (entry->older != nullptr) entry->older->newer = entry->newer;
        else oldest_ = entry->newer;
        if (entry->newer != nullptr) entry->newer->older = entry->older;
        else newest_ = entry->older;
        entry->older = nullptr;
        entry->newer = nullptr;
        EntryOwner owner = std::move(owned_[entry->slot]);
        if (entry->slot + 1 != owned_.size()) {
            owned_[entry->slot] = std::move(owned_.back());
            owned_[entry->slot]->slot = entry->slot;
        }
        owned_.pop_back();
        return owner;
    }

    std::vector<EntryOwner> UnlinkAll() {
        for (auto& e : owned_) {
            e->older = nullptr;
            e->newer = nullptr;
        }
        newest_ = nullptr;
        oldest_ = nullptr;
        return std::exchange(owned_, {});
    }

private:
    std::vector<EntryOwner> owned_;
    ListenerEntry* newest_ = nullptr;
    ListenerEntry* oldest_ = nullptr;
};

}  // namespace

// One posted message not yet delivered.
struct EkEvent::PostWarp {
    int PostFrame;
    int EventId;
    EventMessagePtr Message;
};

struct EkEvent::State {
    bool isInit = false;
    Engine::Handle<Engine::SceneObject> driver;
    Runtime::FlatTable<int, ListenerList> listeners;
    std::vector<PostWarp> postList;

    // Entries unlinked while a delivery walk may still stand on them: freed when the outermost
    // delivery returns, so a walk never reads a freed entry.
    int deliveryDepth = 0;
    std::vector<EntryOwner> retired;
    // Counts ClearAll calls, so a deferred pass sees that a listener emptied the posted list.
    std::uint64_t clears = 0;
    bool passRunning = false;
    // Event ids of message classes by their type_info object (a different object for one class
    // only costs a second entry with the same id).
    Runtime::FlatTable<const std::type_info*, int> typeIds;

    void Retire(EntryOwner entry) {
        if (deliveryDepth > 0) retired.push_back(std::move(entry));
    }
};

// A plain static rather than a function-local one: the hot paths read it without a guard.
EkEvent::State EkEvent::state;

namespace {

template <class S>
class DeliveryScope {
public:
    explicit DeliveryScope(S& state) : state_(state) { ++state_.deliveryDepth; }
    ~DeliveryScope() {
        if (--state_.deliveryDepth == 0 && !state_.retired.empty()) FreeRetired(state_);
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    // Out of line: rarely needed, and kept inline it makes every delivery save and restore the
    // registers its loop uses.
    [[gnu::noinline, gnu::cold]] static void FreeRetired(S& state) {
        // Moved out first: a freed delegate may free its target, whose destructor may call back in.
        auto doomed = std::move(state.retired);
        state.retired.clear();
    }
    S& state_;
};

// The immediate delivery walk. A template only so that it can take the system's private state
// without naming its type; being file-local, the public entry points call it directly rather
// than through the shared library's symbol table. Inlined into each of them: the deferred pass
// makes one delivery per record, and a call with its register saves per record showed there.
template <class S>
[[gnu::always_inline]] inline void Deliver(S& s, int eventId, const EventMessagePtr& message) {
    ListenerList* list = s.listeners.Find(eventId);
    if (list == nullptr) return;
    ListenerEntry* entry = list->Newest();
    if (entry == nullptr) return;
    DeliveryScope scope(s);
    // The older link is read only after the listener has returned: an entry unlinked meanwhile
    // has no neighbours, which ends the walk.
    do {
        entry->listener(message);
        entry = entry->older;
    } while (entry != nullptr);
}

}  // namespace

int EkEvent::EventIdOf(const IEventMessage& message) {
    auto& typeIds = state.typeIds;
    const std::type_info* type = &typeid(message);
    if (const int* found = typeIds.Find(type)) return *found;
    const int id = Runtime::TypeOfObject(message).GetHashCode();
    typeIds.FindOrAdd(type) = id;
    return id;
}

void EkEvent::Init(const Engine::Handle<Engine::SceneObject>& parent) {
    auto& s = state;
    if (s.isInit) throw Runtime::Exception("事件系统已经初始化");
    // Checked before anything changes, so a bad parent leaves the system as it was.
    if (!parent) throw Runtime::ArgumentNullException("parent");
    s.isInit = true;
    s.driver = Engine::SceneObject::Create("EkEvent");
    (void)s.driver->AddBehaviour<EkEventDriver>();
    s.driver->GetTransform()->SetParent(parent->GetTransform(), true);
    Log::EkLog::Log("事件系统初始化");
}

void EkEvent::Destroy() {
    auto& s = state;
    if (!s.isInit) return;
    ClearAll();
    s.isInit = false;
    // Disabled now, as the engine destroys at the end of the frame: no second pass in this frame
    // beside a new Init's driver.
    if (auto driverBehaviour = s.driver ? s.driver->GetBehaviour<EkEventDriver>() : nullptr) driverBehaviour->SetEnabled(false);
    Engine::Destroy(s.driver);
    Log::EkLog::Log("EventDriver Destory All");
}

void EkEvent::ClearAll() {
    auto& s = state;
    std::vector<EntryOwner> doomed;
    s.listeners.ForEach([&](int, ListenerList& list) {
        for (auto& entry : list.UnlinkAll()) doomed.push_back(std::move(entry));
    });
    s.listeners.Clear();
    auto dropped = std::move(s.postList);
    s.postList.clear();
    ++s.clears;
    if (s.deliveryDepth > 0) {
        for (auto& entry : doomed) s.retired.push_back(std::move(entry));
    }
    // Whatever is left in `doomed` and `dropped` is freed here, after the tables are consistent.
}

void EkEvent::AddListener(const Runtime::Type& eventType, const EventListener& listener) {
    if (eventType.IsEmpty()) throw Runtime::ArgumentNullException("eventType");
    AddListener(eventType.GetHashCode(), listener);
}

void EkEvent::AddListener(int eventId, const EventListener& listener) {
    if (!listener) throw Runtime::ArgumentNullException("listener");
    auto& list = state.listeners.FindOrAdd(eventId);
    if (list.Find(listener) != nullptr) return;
    list.Append(listener);
}

void EkEvent::RemoveListener(const Runtime::Type& eventType, const EventListener& listener) {
    if (eventType.IsEmpty()) return;
    RemoveListener(eventType.GetHashCode(), listener);
}

void EkEvent::RemoveListener(int eventId, const EventListener& listener) {
    auto& s = state;
    ListenerList* list = s.listeners.Find(eventId);
    if (list == nullptr) return;
    ListenerEntry* entry = list->Find(listener);
    if (entry == nullptr) return;
    s.Retire(list->Unlink(entry));
}

void EkEvent::SendMessage(const EventMessagePtr& message) {
    if (!message) throw Runtime::ArgumentNullException("message");
    Deliver(state, EventIdOf(*message), message);
}

void EkEvent::SendMessage(int eventId, const EventMessagePtr& message) {
    if (!message) throw Runtime::ArgumentNullException("message");
    Deliver(state, eventId, message);
}

void EkEvent::PostMessage(const EventMessagePtr& message) {
    if (!message) throw Runtime::ArgumentNullException("message");
    state.postList.push_back(PostWarp{Engine::Time::FrameCount(), EventIdOf(*message), message});
}

void EkEvent::PostMessage(int eventId, const EventMessagePtr& message) {
    if (!message) throw Runtime::ArgumentNullException("message");
    state.postList.push_back(PostWarp{Engine::Time::FrameCount(), eventId, message});
}

// Two cases the pass decides for itself:
// - A listener that empties the posted list (ClearAll, Destroy) ends the pass: every record it
//   would still visit is gone, and what was posted after the clearing waits for the next frame.
// - A pass started while a pass runs (a listener calling Update) does nothing, so the outer
//   pass's positions stay valid.
void EkEvent::Update() {
    auto& s = state;
    if (s.passRunning) return;
    const std::size_t n = s.postList.size();
    if (n == 0) return;
    s.passRunning = true;
    // A delivered record is left in place with its message taken out and the list is closed up
    // once, when the pass ends however it ends, so a pass costs one walk over the records it sees
    // however many wait behind due ones or are posted meanwhile. (No record is posted without a
    // message, so an empty one is a delivered one.) After a clearing the list holds only records
    // posted since, none of them empty.
    const std::uint64_t clears = s.clears;
    struct PassEnd {
        State& s;
        std::uint64_t clears;
        std::size_t walked;     // records below this position were all delivered
        std::size_t delivered;
        ~PassEnd() {
            s.passRunning = false;
            if (delivered == 0 || s.clears != clears) return;
            if (delivered == walked) {
                s.postList.erase(s.postList.begin(), s.postList.begin() + static_cast<std::ptrdiff_t>(walked));
            } else {
                std::erase_if(s.postList, [](const PostWarp& r) { return !r.Message; });
            }
        }
    } passEnd{s, clears, 0, 0};
    // Read once: no frame begins while the pass runs.
    const int frame = Engine::Time::FrameCount();
    // Records posted during the pass are appended beyond position n - 1 and carry this frame.
    for (std::size_t i = n; i-- > 0;) {
        PostWarp& record = s.postList[i];
        if (record.PostFrame >= frame) continue;
        const int eventId = record.EventId;
        // Taken out of the record for the delivery (the list may grow and move meanwhile) and put
        // back if a listener throws: the record stays for the next pass.
        EventMessagePtr message = std::move(record.Message);
        ++passEnd.delivered;
        try {
            Deliver(s, eventId, message);
        } catch (...) {
            if (s.clears == clears) s.postList[i].Message = std::move(message);
            throw;
        }
        if (s.clears != clears) return;
    }
    passEnd.walked = n;
}

}  // namespace EkFrameWork::Event
