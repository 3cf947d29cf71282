#pragma once
// The event system: typed messages delivered to the listeners of their event id, at once
// (SendMessage) or at the first delivery pass of a later frame (PostMessage). One set of tables
// for the whole process; a host object "EkEvent" whose EkEventDriver runs the deferred delivery.
#include <cstdint>
#include <type_traits>

#include "Engine/SceneObject.h"
#include "Framework/Event/IEventMessage.h"
#include "Runtime/Type.h"

namespace EkFrameWork::Event {

// Static system; never instantiated. Runs on the engine's main thread only.
//
// A message type's event id is the hash code of its type descriptor; callers may pass ids of
// their own, which share the one table. Each id has a list of listeners, oldest first; a
// listener is held once per id (by delegate equality). Delivery walks from the newest listener
// to the oldest and reads the next (older) link only after a listener returns, so a listener
// that unlinks itself or an older one during the walk ends or shortens it.
//
// Empty inputs are refused: an empty listener by AddListener with an argument-null error (and it
// is never found by RemoveListener); a null message by SendMessage and PostMessage with an
// argument-null error, and nothing is delivered or queued.
class EkEvent {
public:
    EkEvent() = delete;

    // Creates the host object "EkEvent" with its driver under `parent` (a live scene object).
    // Raises "事件系统已经初始化" when already initialised, and an argument-null error for an
    // empty or destroyed parent; neither changes anything.
    static void Init(const Engine::Handle<Engine::SceneObject>& parent);
    // The deferred delivery pass: delivers every record posted in an earlier frame, newest first,
    // and removes each after its delivery. See EkEvent.cpp for what a pass does when a listener
    // empties the posted list or starts a pass of its own.
    static void Update();
    // ClearAll, then destroys the host object. Does nothing when not initialised.
    static void Destroy();
    // Forgets every listener and every posted message.
    static void ClearAll();

    // Registers `listener` under the id of TEvnet; the same as AddListener(id, listener).
    template <class TEvnet>
    static void AddListener(const EventListener& listener) {
        AddListener(EventIdOf<TEvnet>(), listener);
    }
    // Registers `listener` under the id of `eventType` (an empty type raises an argument-null error).
    static void AddListener(const Runtime::Type& eventType, const EventListener& listener);
    // Appends `listener` as the newest of `eventId`'s list unless an equal one is there.
    static void AddListener(int eventId, const EventListener& listener);

    template <class TEvent>
    static void RemoveListener(const EventListener& listener) {
        RemoveListener(EventIdOf<TEvent>(), listener);
    }
    static void RemoveListener(const Runtime::Type& eventType, const EventListener& listener);
    // Unlinks the listener equal to `listener` from `eventId`'s list; nothing when there is none.
    static void RemoveListener(int eventId, const EventListener& listener);

    // Delivers at once under the id of the message's exact runtime type, newest listener first.
    // A listener's exception leaves at once and reaches the caller; older listeners do not run.
    static void SendMessage(const EventMessagePtr& message);
    static void SendMessage(int eventId, const EventMessagePtr& message);
    // Queues the message for the first delivery pass of a later frame.
    static void PostMessage(const EventMessagePtr& message);
    static void PostMessage(int eventId, const EventMessagePtr& message);

    // The event id of a message type: the hash code of its type descriptor.
    template <class TEvent>
    static int EventIdOf() {
        static_assert(std::is_base_of_v<IEventMessage, TEvent>, "a message type implements IEventMessage");
        static const int id = Runtime::TypeOf<TEvent>().GetHashCode();
        return id;
    }

private:
    struct PostWarp;
    struct State;
    static State state;
    // The id of the message's exact runtime type.
    static int EventIdOf(const IEventMessage& message);
};

}  // namespace EkFrameWork::Event
