#pragma once
// Clock sources: a real clock for the player, a manual clock for tests.
#include <cstdint>

namespace Engine {

// Ticks of 100 ns since the start of the year 1 (local date and time).
using LocalTicks = std::int64_t;
inline constexpr LocalTicks kTicksPerSecond = 10'000'000;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin; frame times are differences of it.
    virtual double Seconds() const = 0;
    // The local date and time now.
    virtual LocalTicks LocalNow() const = 0;
};

// Reads the system's steady clock and its local date and time.
class RealClock final : public Clock {
public:
    double Seconds() const override;
    LocalTicks LocalNow() const override;
};

// Moves only when told: frames see exactly the time a test gives them.
class ManualClock final : public Clock {
public:
    // Starts at 0 seconds and at the given local date and time (default 2026-01-01 00:00).
    explicit ManualClock(LocalTicks localStart = DefaultLocalStart());
    double Seconds() const override { return seconds_; }
    LocalTicks LocalNow() const override { return local_; }
    // Moves both the monotonic time and the local date and time forward.
    void Advance(double seconds);
    // Moves only the local date and time (a user or a time-zone change), by seconds (may be negative).
    void ShiftLocal(double seconds);
    void SetLocalNow(LocalTicks ticks) { local_ = ticks; }
    static LocalTicks DefaultLocalStart();

private:
    double seconds_ = 0;
    LocalTicks local_;
};

// Ticks since the year 1 for a civil date and time.
LocalTicks TicksFromDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace Engine
