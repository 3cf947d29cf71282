/*
 * Gives the event tests two unrelated message types, one derived type and a probe that turns what
 * it receives into journal lines. A test registers the probe's listener, sends messages and
 * compares the journal, which the test owns and must keep alive longer than the probe.
 */
#pragma once
// Listener objects and messages shared by the event tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Framework/Event/IEventMessage.h"

namespace EventTest {

using EkFrameWork::Event::EventListener;
using EkFrameWork::Event::EventMessagePtr;
using EkFrameWork::Event::IEventMessage;

struct Ping : IEventMessage {
    explicit Ping(std::string t = "ping") : text(std::move(t)) {}
    std::string text;
};
// Inherits Ping's constructors, so Make works for it as well.
struct DerivedPing : Ping {
    using Ping::Ping;
};
struct Pong : IEventMessage {
    std::string text = "pong";
};

// The casts are dynamic, so a DerivedPing answers with its Ping text. A null pointer or another
// message type gives "?".
inline std::string TextOf(const EventMessagePtr& message) {
    if (auto ping = std::dynamic_pointer_cast<Ping>(message)) return ping->text;
    if (auto pong = std::dynamic_pointer_cast<Pong>(message)) return pong->text;
    return "?";
}

// Writes "name:text" to a journal for every message it receives, then runs its action.
struct Probe : std::enable_shared_from_this<Probe> {
    Probe(std::string n, std::vector<std::string>& j) : name(std::move(n)), journal(&j) {}
    void On(const EventMessagePtr& message) {
        journal->push_back(name + ":" + TextOf(message));
        if (action) action(message);
    }
    void Also(const EventMessagePtr& message) { journal->push_back(name + "/also:" + TextOf(message)); }
    // Compares equal to EventListener(owner, &Probe::On), which the group tests rely on.
    EventListener Listener() { return {this, &Probe::On}; }

    std::string name;
    std::vector<std::string>* journal;
    // Empty by default, and then On only writes to the journal.
    std::function<void(const EventMessagePtr&)> action;
};

// M needs a constructor taking a string. Pong has none, so tests create it with std::make_shared.
template <class M>
EventMessagePtr Make(const std::string& text) {
    return std::make_shared<M>(text);
}

}  // namespace EventTest
