#include "Engine/Clock.h"

#include <chrono>
#include <ctime>

namespace Engine {

namespace {
// Days from 0001-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t fromEpoch = era * 146097 + doe - 719468;  // days since 1970-01-01
    return fromEpoch + 719162;                                   // 0001-01-01 .. 1970-01-01
}
}  // namespace

LocalTicks TicksFromDate(int year, int month, int day, int hour, int minute, int second) {
    const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return seconds * kTicksPerSecond;
}

double RealClock::Seconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

LocalTicks RealClock::LocalNow() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto sinceEpoch = duration_cast<microseconds>(now.time_since_epoch()).count();
    const std::int64_t unixTicks = sinceEpoch * 10 + static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
    return TicksFromDate(1970, 1, 1) + unixTicks;
}

ManualClock::ManualClock(LocalTicks localStart) : local_(localStart) {}

void ManualClock::Advance(double seconds) {
    seconds_ += seconds;
    ShiftLocal(seconds);
}

void ManualClock::ShiftLocal(double seconds) {
    local_ += static_cast<LocalTicks>(seconds * static_cast<double>(kTicksPerSecond));
}

LocalTicks ManualClock::DefaultLocalStart() { return TicksFromDate(2026, 1, 1); }

}  // namespace Engine
