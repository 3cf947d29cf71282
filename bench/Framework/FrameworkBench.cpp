// One singleton tick with six managers; immediate delivery to 1, 10 and 100 listeners; 100,000
// posted messages delivered by one pass. Each event case runs beside a vector of std::function,
// Boost.Signals2 and libsigc++ doing the same work: the same member function called on the same
// objects with the same shared message (and, for immediate delivery, the listeners found by the
// event id first).
#include <benchmark/benchmark.h>

#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/signal_type.hpp>
#include <functional>
#include <memory>
#include <sigc++/sigc++.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../Interleaved.h"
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

// kEventId as a value the compiler cannot see through. (Handing an int to DoNotOptimize is not
// safe with this benchmark library under g++ 12: the int may read back as garbage afterwards,
// and the lookup then finds nothing.)
int OpaqueId() {
    static volatile int id = kEventId;
    return id;
}

void BM_Send_StdFunctionVector(benchmark::State& state) {
    auto receivers = MakeReceivers(static_cast<int>(state.range(0)));
    std::unordered_map<int, std::vector<std::function<void(const EventMessagePtr&)>>> table;
    auto& listeners = table[kEventId];
    for (auto& r : receivers) listeners.emplace_back([r](const EventMessagePtr& m) { r->On(m); });
    const EventMessagePtr message = std::make_shared<Message>();
    benchmark::DoNotOptimize(table);
    const int id = OpaqueId();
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
    const int id = OpaqueId();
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
    const int id = OpaqueId();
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

// ---- Interleaved comparisons with their aims (see bench/Interleaved.h) ----

namespace {

using DummySignal = boost::signals2::signal_type<void(const EventMessagePtr&),
                                                 boost::signals2::keywords::mutex_type<boost::signals2::dummy_mutex>>::type;

void Quiet() {
    static const bool quiet = [] {
        Engine::Log::SetConsoleEnabled(false);
        (void)Engine::World::UseManualClock();
        return true;
    }();
    benchmark::DoNotOptimize(quiet);
}

// Immediate delivery to range(0) listeners, found by id: ours, a std::function table by id, and
// Boost.Signals2 with a no-op mutex in a table by id.
void Compare_Send(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int reps = 200'000 / n;
    EkEvent::ClearAll();
    auto receivers = MakeReceivers(n);
    for (auto& r : receivers) EkEvent::AddListener<Message>(EventListener(r, &Receiver::On));
    std::unordered_map<int, std::vector<std::function<void(const EventMessagePtr&)>>> table;
    std::unordered_map<int, DummySignal> signals;
    for (auto& r : receivers) {
        table[kEventId].emplace_back([r](const EventMessagePtr& m) { r->On(m); });
        signals[kEventId].connect([r](const EventMessagePtr& m) { r->On(m); });
    }
    const EventMessagePtr message = std::make_shared<Message>();
    const int ourId = EkEvent::EventIdOf<Message>();
    const int peerId = OpaqueId();
    auto ours = [&] {
        for (int i = 0; i < reps; ++i) EkEvent::SendMessage(ourId, message);
    };
    auto byTable = [&] {
        for (int i = 0; i < reps; ++i) {
            auto found = table.find(peerId);
            if (found == table.end()) continue;
            auto& list = found->second;
            for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)(message);
        }
    };
    auto bySignal = [&] {
        for (int i = 0; i < reps; ++i) {
            auto found = signals.find(peerId);
            if (found != signals.end()) found->second(message);
        }
    };
    std::vector<double> toTable;
    std::vector<double> signalOverOurs;
    std::vector<double> signalOverTable;
    int turn = 0;
    for (auto _ : state) {
        double o = 0, t = 0, g = 0;
        switch (turn++ % 3) {
            case 0: o = EkBench::Seconds(ours); t = EkBench::Seconds(byTable); g = EkBench::Seconds(bySignal); break;
            case 1: t = EkBench::Seconds(byTable); g = EkBench::Seconds(bySignal); o = EkBench::Seconds(ours); break;
            default: g = EkBench::Seconds(bySignal); o = EkBench::Seconds(ours); t = EkBench::Seconds(byTable); break;
        }
        toTable.push_back(o / t);
        signalOverOurs.push_back(g / o);
        signalOverTable.push_back(g / t);
    }
    benchmark::DoNotOptimize(Total(receivers));
    EkEvent::ClearAll();
    const std::string what = "dispatch to " + std::to_string(n) + " listener(s)";
    EkBench::Report(state, what + " / std::function table by id", EkBench::Median(toTable), EkBench::AtMost(1.3));
    EkBench::Report(state, what + ": Signals2 (no-op mutex) / ours", EkBench::Median(signalOverOurs), EkBench::AtLeast(6));
    // The two peers against each other: both aims can hold together only if Signals2 / table
    // is at least 6 / 1.3, or ours is faster than the table.
    EkBench::Note(state, what + ": Signals2 (no-op mutex) / std::function table", EkBench::Median(signalOverTable));
}
BENCHMARK(Compare_Send)->Arg(1)->Arg(10)->Arg(100)->Iterations(EkBench::Rounds());

// Seconds for posting `n` messages and delivering them in the next frame's pass (the frame's
// own step is not counted). With `repost`, each delivery posts a new message as well, and the
// pass measured is one in which the n re-posts of the previous pass are due.
double OurPostPass(int n, bool repost) {
    Quiet();
    // Listeners come and go by RemoveListener, not ClearAll, which would also drop the posted
    // list's storage: a game's list keeps its capacity from frame to frame, as the peer's does.
    struct Reposter : Receiver, std::enable_shared_from_this<Reposter> {
        bool repost = false;
        EventMessagePtr again = std::make_shared<Message>();
        void OnAndRepost(const EventMessagePtr& m) {
            On(m);
            if (repost) EkEvent::PostMessage(EkEvent::EventIdOf<Message>(), again);
        }
    };
    auto receiver = std::make_shared<Reposter>();
    receiver->repost = repost;
    const EventListener listener(receiver, &Reposter::OnAndRepost);
    EkEvent::AddListener<Message>(listener);
    const EventMessagePtr message = std::make_shared<Message>();
    const int id = EkEvent::EventIdOf<Message>();
    double seconds = 0;
    if (repost) {
        for (int i = 0; i < n; ++i) EkEvent::PostMessage(id, message);
        Engine::World::Step();
        EkEvent::Update();  // delivers n and re-posts n
        Engine::World::Step();
        seconds = EkBench::Seconds(EkEvent::Update);
    } else {
        seconds = EkBench::Seconds([&] {
            for (int i = 0; i < n; ++i) EkEvent::PostMessage(id, message);
        });
        Engine::World::Step();
        seconds += EkBench::Seconds(EkEvent::Update);
    }
    benchmark::DoNotOptimize(receiver->sum);
    EkEvent::RemoveListener<Message>(listener);
    if (repost) {
        Engine::World::Step();
        EkEvent::Update();  // the last re-posts find no listener
    }
    return seconds;
}

// The peer: (id, message) records in a vector that keeps its capacity, delivered newest first to
// the std::function listeners found by id.
struct PeerQueue {
    std::unordered_map<int, std::vector<std::function<void(const EventMessagePtr&)>>> table;
    std::vector<std::pair<int, EventMessagePtr>> queue;
    std::vector<std::pair<int, EventMessagePtr>> next;
    double Pass(int n, const EventMessagePtr& message) {
        queue.reserve(static_cast<std::size_t>(n));
        double seconds = EkBench::Seconds([&] {
            for (int i = 0; i < n; ++i) queue.emplace_back(kEventId, message);
        });
        seconds += EkBench::Seconds([&] {
            while (!queue.empty()) {
                auto found = table.find(queue.back().first);
                if (found != table.end()) {
                    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) (*it)(queue.back().second);
                }
                queue.pop_back();
            }
        });
        return seconds;
    }
};

void Compare_Post100k(benchmark::State& state) {
    auto receiver = std::make_shared<SharedReceiver>();
    PeerQueue peer;
    peer.table[kEventId].emplace_back([receiver](const EventMessagePtr& m) { receiver->On(m); });
    const EventMessagePtr message = std::make_shared<Message>();
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0, p = 0;
        if (oursFirst) {
            o = OurPostPass(kPosts, false);
            p = peer.Pass(kPosts, message);
        } else {
            p = peer.Pass(kPosts, message);
            o = OurPostPass(kPosts, false);
        }
        oursFirst = !oursFirst;
        ratios.push_back(o / p);
    }
    benchmark::DoNotOptimize(receiver->sum);
    EkEvent::ClearAll();
    EkBench::Report(state, "100,000 posts in one pass / std::function queue", EkBench::Median(ratios), EkBench::AtMost(1.5));
}
BENCHMARK(Compare_Post100k)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

// 1,000, 10,000 and 100,000 posts per pass, plain and with every listener posting again.
void Scale_Posts(benchmark::State& state) {
    const int sizes[] = {1000, 10'000, 100'000};
    std::vector<double> plain[3];
    std::vector<double> again[3];
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            plain[i].push_back(OurPostPass(sizes[i], false));
            again[i].push_back(OurPostPass(sizes[i], true));
        }
    }
    double p[3];
    double a[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = EkBench::Median(plain[i]);
        a[i] = EkBench::Median(again[i]);
        state.counters["ns_per_post_" + std::to_string(sizes[i])] = p[i] * 1e9 / sizes[i];
        state.counters["ns_per_repost_" + std::to_string(sizes[i])] = a[i] * 1e9 / sizes[i];
    }
    char line[160];
    std::snprintf(line, sizeof line, "posts: ns per post at 1k/10k/100k %.1f/%.1f/%.1f; time 100k / time 1k", p[0] * 1e6, p[1] * 1e5,
                  p[2] * 1e4);
    EkBench::Report(state, line, p[2] / p[0], EkBench::AtMost(120));
    std::snprintf(line, sizeof line, "re-posting listeners: ns per post at 1k/10k/100k %.1f/%.1f/%.1f; time 100k / time 1k", a[0] * 1e6,
                  a[1] * 1e5, a[2] * 1e4);
    EkBench::Report(state, line, a[2] / a[0], EkBench::AtMost(120));
}
BENCHMARK(Scale_Posts)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace
