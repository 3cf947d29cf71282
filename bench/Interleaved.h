#pragma once
// Side-by-side measurement for the benchmarks: our code and its peer are timed in alternating
// rounds of the same process (the one that goes first alternates too), and the figure is the
// median of the per-round ratios, printed with its aim in a summary when the program ends.
//
// EK_BENCH_ROUNDS sets the number of rounds (default 11); EK_BENCH_ROUNDS=3 gives a quick run.
// Each comparison is one Google Benchmark case run for exactly that many iterations, so the
// library's own repetition settings do not apply to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace EkBench {

inline int Rounds() {
    static const int rounds = [] {
        const char* text = std::getenv("EK_BENCH_ROUNDS");
        const int value = text != nullptr ? std::atoi(text) : 0;
        return value > 0 ? value : 11;
    }();
    return rounds;
}

inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds that `run` takes on this thread: the work measured is all on this thread,
// and other programs on a busy machine do not count against it.
template <class F>
double Seconds(F&& run) {
    const double start = ThreadSeconds();
    run();
    return ThreadSeconds() - start;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// An aim for a figure: at most or at least `value`.
struct Aim {
    bool atMost;
    double value;
    bool Holds(double figure) const { return atMost ? figure <= value : figure >= value; }
};
inline Aim AtMost(double value) { return {true, value}; }
inline Aim AtLeast(double value) { return {false, value}; }

// The lines printed when the program ends, after Google Benchmark's own table.
class Summary {
public:
    static Summary& Get() {
        static Summary summary;
        return summary;
    }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    ~Summary() {
        if (lines_.empty()) return;
        std::printf("\nFigures (medians over %d interleaved rounds):\n", Rounds());
        for (const auto& line : lines_) std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    Summary() = default;
    std::vector<std::string> lines_;
};

// Puts a figure on the benchmark's row and in the summary.
inline void Report(benchmark::State& state, const std::string& what, double figure, Aim aim, const std::string& unit = "x") {
    state.counters["figure"] = figure;
    state.counters["aim"] = aim.value;
    state.counters["holds"] = aim.Holds(figure) ? 1 : 0;
    char line[512];
    std::snprintf(line, sizeof line, "%-72s %10.4g%s   aim %s %g%s   %s", what.c_str(), figure, unit.c_str(),
                  aim.atMost ? "<=" : ">=", aim.value, unit.c_str(), aim.Holds(figure) ? "holds" : "DOES NOT HOLD");
    Summary::Get().Add(line);
}

// Puts a figure without an aim (shown for reference) on the row and in the summary.
inline void Note(benchmark::State& state, const std::string& what, double figure, const std::string& unit = "x") {
    state.counters["figure"] = figure;
    char line[512];
    std::snprintf(line, sizeof line, "%-72s %10.4g%s   (for reference)", what.c_str(), figure, unit.c_str());
    Summary::Get().Add(line);
}

// As MedianRatio, for rounds that time themselves: `ours` and `peer` each do one round's work and
// return its seconds (so set-up inside a round can be left out of the figure).
template <class Ours, class Peer>
double MedianRatioOfTimedRounds(benchmark::State& state, Ours&& ours, Peer&& peer) {
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double a = 0;
        double b = 0;
        if (oursFirst) {
            a = ours();
            b = peer();
        } else {
            b = peer();
            a = ours();
        }
        oursFirst = !oursFirst;
        if (b > 0) ratios.push_back(a / b);
    }
    return Median(ratios);
}

// Times `ours` and `peer` (each a callable doing one round's work) once per benchmark iteration,
// alternating which goes first, and hands back the median of ours/peer.
template <class Ours, class Peer>
double MedianRatio(benchmark::State& state, Ours&& ours, Peer&& peer) {
    return MedianRatioOfTimedRounds(state, [&] { return Seconds(ours); }, [&] { return Seconds(peer); });
}

// A plain coroutine queue: the floor of "suspend until the next frame, then resume". Each
// coroutine waits on `Next`, which puts it at the end of the queue that the next Resume drains.
class PlainQueue {
public:
    struct Routine {
        struct promise_type {
            Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
            std::suspend_never initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            void return_void() {}
            void unhandled_exception() { std::terminate(); }
        };
        explicit Routine(std::coroutine_handle<promise_type> h) : handle(h) {}
        Routine(Routine&& other) noexcept : handle(std::exchange(other.handle, {})) {}
        Routine& operator=(Routine&&) = delete;
        ~Routine() {
            if (handle) handle.destroy();
        }
        std::coroutine_handle<promise_type> handle;
    };

    struct NextAwaiter {
        PlainQueue& queue;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { queue.next_.push_back(h); }
        void await_resume() const noexcept {}
    };
    NextAwaiter Next() { return {*this}; }

    // Resumes every coroutine that waited for this frame, in the order they began to wait.
    void Resume() {
        current_.swap(next_);
        for (auto h : current_) h.resume();
        current_.clear();
    }

private:
    std::vector<std::coroutine_handle<>> current_;
    std::vector<std::coroutine_handle<>> next_;
};

// A coroutine of the plain queue that counts each frame it is resumed in.
inline PlainQueue::Routine CountEachFrame(PlainQueue& queue, long& resumed) {
    while (true) {
        co_await queue.Next();
        ++resumed;
    }
}

// Nanoseconds per item and frame of `frames` plain-queue frames with `count` waiters, timed
// together. (Reading the processor clock costs about a microsecond here, as much as a quarter of a
// frame of 1,000 waiters, so frames are not timed one by one.)
inline double PlainQueueNsPerItem(std::size_t count, int frames) {
    PlainQueue queue;
    long resumed = 0;
    std::vector<PlainQueue::Routine> routines;
    routines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) routines.push_back(CountEachFrame(queue, resumed));
    queue.Resume();  // warm
    queue.Resume();
    const double seconds = Seconds([&] {
        for (int f = 0; f < frames; ++f) queue.Resume();
    });
    benchmark::DoNotOptimize(resumed);
    return seconds * 1e9 / static_cast<double>(count * static_cast<std::size_t>(frames));
}

}  // namespace EkBench
