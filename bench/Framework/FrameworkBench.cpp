// One singleton tick with six managers; immediate delivery to 1, 10 and 100 listeners; 100,000
// posted messages delivered by one pass. Each event case runs beside a vector of std::function,
// Boost.Signals2 and libsigc++ doing the same work: the same member function called on the same
// objects with the same shared message (and, for immediate delivery, the listeners found by the
// event id first).
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>
#include <functional>
#include <memory>
#include <sigc++/sigc++.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/Log.h"
#include "Engine/World.h"
#include "Framework/Event/EkEvent.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/Singleton/SingletonInstance.h"

namespace {

using EkFrameWork::Event::EkEvent;
using EkFrameWork::Event::EventListener;
using EkFrameWork::Event::EventMessagePtr;
using EkFrameWork::Event::IEventMessage;
using EkFrameWork::Singleton::EkSingleton;
using EkFrameWork::Singleton::ISingleton;
using EkFrameWork::Singleton::SingletonInstance;

// ---- singleton tick ----

template <int N>
class Manager : public SingletonInstance<Manager<N>>, public ISingleton {
public:
    void OnCreate(const Runtime::ObjectRef&) override {}
    void OnUpdate() override { benchmark::DoNotOptimize(++ticks); }
    void OnDestroy() override {}
    long ticks = 0;
};

void BM_SingletonUpdate_SixManagers(benchmark::State& state) {
    static const bool created = [] {
        (void)EkSingleton::CreateSingleton<Manager<1>>(0);
        (void)EkSingleton::CreateSingleton<Manager<2>>(0);
        (void)EkSingleton::CreateSingleton<Manager<3>>(0);
        (void)EkSingleton::CreateSingleton<Manager<4>>(0);
        (void)EkSingleton::CreateSingleton<Manager<5>>(0);
        (void)EkSingleton::CreateSingleton<Manager<6>>(0);
        EkSingleton::Update();
        return true;
    }();
    benchmark::DoNotOptimize(created);
    for (auto _ : state) EkSingleton::Update();
}
BENCHMARK(BM_SingletonUpdate_SixManagers);

// ---- immediate delivery ----

struct Message : IEventMessage {
    int value = 1;
};

struct Receiver {
    void On(const EventMessagePtr& message) { sum += static_cast<const Message&>(*message).value; }
    long sum = 0;
};

struct SharedReceiver : Receiver, std::enable_shared_from_this<SharedReceiver> {};

std::vector<std::shared_ptr<SharedReceiver>> MakeReceivers(int n) {
    std::vector<std::shared_ptr<SharedReceiver>> out;
    for (int i = 0; i < n; ++i) out.push_back(std::make_shared<SharedReceiver>());
    return out;
}

long Total(const std::vector<std::shared_ptr<SharedReceiver>>& receivers) {
    long total = 0;
    for (auto& r : receivers) total += r->sum;
    return total;
}

void BM_Send_EkEvent(benchmark::State& state) {
    EkEvent::ClearAll();
    auto receivers = MakeReceivers(static_cast<int>(state.range(0)));
    for (auto& r : receivers) EkEvent::AddListener<Message>(EventListener(r, &Receiver::On));
    const EventMessagePtr message = std::make_shared<Message>();
    const int id = EkEvent::EventIdOf<Message>();
    for (auto _ : state) EkEvent::SendMessage(id, message);
    benchmark::DoNotOptimize(Total(receivers));
    EkEvent::ClearAll();
}
BENCHMARK(BM_Send_EkEvent)->Arg(1)->Arg(10)->Arg(100);

// The message-only form: the id comes from the message's runtime type.
void BM_Send_EkEventByType(benchmark::State& state) {
    EkEvent::ClearAll();
    auto receivers = MakeReceivers(static_cast<int>(state.range(0)));
    for (auto& r : receivers) EkEvent::AddListener<Message>(EventListener(r, &Receiver::On));
    const EventMessagePtr message = std::make_shared<Message>();
    for (auto _ : state) EkEvent::SendMessage(message);
    benchmark::DoNotOptimize(Total(receivers));
    EkEvent::ClearAll();
}
BENCHMARK(BM_Send_EkEventByType)->Arg(1)->Arg(10)->Arg(100);

// The peers find their listeners by the event id in a standard hash table, as EkEvent does.
constexpr int kEventId = 1;

void BM_Send_StdFunctionVector(benchmark::State& state) {
    auto receivers = MakeReceivers(static_cast<int>(state.range(0)));
    std::unordered_map<int, std::vector<std::function<void(const EventMessagePtr&)>>> table;
    auto& listeners = table[kEventId];
    for (auto& r : receivers) listeners.emplace_back([r](const EventMessagePtr& m) { r->On(m); });
    const EventMessagePtr message = std::make_shared<Message>();
    benchmark::DoNotOptimize(table);
    int id = kEventId;
    benchmark::DoNotOptimize(id);
    for (auto _ : state) {
        auto found = table.find(id);
        if (found == table.end()) continue;
        auto& list = found->second;
        for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)(message);
    }
    benchmark::DoNotOptimize(Total(receivers));
}
BENCHMARK(BM_Send_StdFunctionVector)->Arg(1)->Arg(10)->Arg(100);

// The floor: the same calls with no lookup at all.
void BM_Send_StdFunctionVectorNoLookup(benchmark::State& state) {
    auto receivers = MakeReceivers(static_cast<int>(state.range(0)));
    std::vector<std::function<void(const EventMessagePtr&)>> listeners;
    for (auto& r : receivers) listeners.emplace_back([r](const EventMessagePtr& m) { r->On(m); });
    const EventMessagePtr message = std::make_shared<Message>();
    for (auto _ : state) {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) (*it)(message);
    }
    benchmark::DoNotOptimize(Total(receivers));
}
BENCHMARK(BM_Send_StdFunctionVectorNoLookup)->Arg(1)->Arg(10)->Arg(100);

void BM_Send_BoostSignals2(benchmark::State& state) {
    auto receivers = MakeReceivers(static_cast<int>(state.range(0)));
    std::unordered_map<int, boost::signals2::signal<void(const EventMessagePtr&)>> table;
    auto& signal = table[kEventId];
    for (auto& r : receivers) signal.connect([r](const EventMessagePtr& m) { r->On(m); });
    const EventMessagePtr message = std::make_shared<Message>();
    benchmark::DoNotOptimize(table);
    int id = kEventId;
    benchmark::DoNotOptimize(id);
    for (auto _ : state) {
        auto found = table.find(id);
        if (found != table.end()) found->second(message);
    }
    benchmark::DoNotOptimize(Total(receivers));
}
BENCHMARK(BM_Send_BoostSignals2)->Arg(1)->Arg(10)->Arg(100);

void BM_Send_Sigc(benchmark::State& state) {
    auto receivers = MakeReceivers(static_cast<int>(state.range(0)));
    std::unordered_map<int, sigc::signal<void(const EventMessagePtr&)>> table;
    auto& signal = table[kEventId];
    for (auto& r : receivers) signal.connect(sigc::mem_fun(*r, &Receiver::On));
    const EventMessagePtr message = std::make_shared<Message>();
    benchmark::DoNotOptimize(table);
    int id = kEventId;
    benchmark::DoNotOptimize(id);
    for (auto _ : state) {
        auto found = table.find(id);
        if (found != table.end()) found->second.emit(message);
    }
    benchmark::DoNotOptimize(Total(receivers));
}
BENCHMARK(BM_Send_Sigc)->Arg(1)->Arg(10)->Arg(100);

// ---- 100,000 posts delivered by one pass ----

constexpr int kPosts = 100'000;

void BM_Post100k_EkEvent(benchmark::State& state) {
    static const bool quiet = [] {
        Engine::Log::SetConsoleEnabled(false);
        (void)Engine::World::UseManualClock();
        return true;
    }();
    benchmark::DoNotOptimize(quiet);
    EkEvent::ClearAll();
    auto receiver = std::make_shared<SharedReceiver>();
    EkEvent::AddListener<Message>(EventListener(receiver, &Receiver::On));
    const EventMessagePtr message = std::make_shared<Message>();
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) EkEvent::PostMessage(message);
        Engine::World::Step();  // the next frame: the posts are due
        EkEvent::Update();
    }
    if (receiver->sum != static_cast<long>(state.iterations()) * kPosts) state.SkipWithError("not every post was delivered");
    EkEvent::ClearAll();
}
BENCHMARK(BM_Post100k_EkEvent)->Unit(benchmark::kMillisecond);

// The peers queue (id, message) pairs and deliver them newest first.
void BM_Post100k_StdFunctionVector(benchmark::State& state) {
    auto receiver = std::make_shared<SharedReceiver>();
    std::vector<std::function<void(const EventMessagePtr&)>> listeners;
    listeners.emplace_back([receiver](const EventMessagePtr& m) { receiver->On(m); });
    std::vector<std::pair<int, EventMessagePtr>> queue;
    const EventMessagePtr message = std::make_shared<Message>();
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) queue.emplace_back(1, message);
        while (!queue.empty()) {
            for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) (*it)(queue.back().second);
            queue.pop_back();
        }
    }
    benchmark::DoNotOptimize(receiver->sum);
}
BENCHMARK(BM_Post100k_StdFunctionVector)->Unit(benchmark::kMillisecond);

void BM_Post100k_BoostSignals2(benchmark::State& state) {
    auto receiver = std::make_shared<SharedReceiver>();
    boost::signals2::signal<void(const EventMessagePtr&)> signal;
    signal.connect([receiver](const EventMessagePtr& m) { receiver->On(m); });
    std::vector<std::pair<int, EventMessagePtr>> queue;
    const EventMessagePtr message = std::make_shared<Message>();
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) queue.emplace_back(1, message);
        while (!queue.empty()) {
            signal(queue.back().second);
            queue.pop_back();
        }
    }
    benchmark::DoNotOptimize(receiver->sum);
}
BENCHMARK(BM_Post100k_BoostSignals2)->Unit(benchmark::kMillisecond);

void BM_Post100k_Sigc(benchmark::State& state) {
    auto receiver = std::make_shared<SharedReceiver>();
    sigc::signal<void(const EventMessagePtr&)> signal;
    signal.connect(sigc::mem_fun(*receiver, &Receiver::On));
    std::vector<std::pair<int, EventMessagePtr>> queue;
    const EventMessagePtr message = std::make_shared<Message>();
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) queue.emplace_back(1, message);
        while (!queue.empty()) {
            signal.emit(queue.back().second);
            queue.pop_back();
        }
    }
    benchmark::DoNotOptimize(receiver->sum);
}
BENCHMARK(BM_Post100k_Sigc)->Unit(benchmark::kMillisecond);

}  // namespace
