/*
 * Steps a test clock through frames and checks scaled and unscaled time, local dates counted in
 * ticks, and stored application settings.
 */
#include <gtest/gtest.h>

#include "support/EngineTest.h"
#include "Engine/Application.h"
#include "Engine/Time.h"

using namespace Engine;

using TimeTest = EkTest::EngineTest;

TEST_F(TimeTest, FrameTimeFollowsTheClockAndTheScale) {
    EXPECT_EQ(Time::FrameCount(), 0);
    Frame(0.5);
    EXPECT_EQ(Time::FrameCount(), 1);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.5f);
    Time::SetTimeScale(2);
    Frame(0.25);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.5f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.25f);
    // Scaled time adds 0.5 × 1 and 0.25 × 2 to give 1.0, while unscaled time adds 0.5 and 0.25.
    EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), 1.0);
    EXPECT_DOUBLE_EQ(Time::UnscaledTimeSinceStart(), 0.75);
    Time::SetTimeScale(-1);
    EXPECT_EQ(Time::TimeScale(), 0.0f);
}

TEST_F(TimeTest, LocalDateAndTimeAreTicksSinceYearOne) {
    EXPECT_EQ(TicksFromDate(1, 1, 1), 0);
    EXPECT_EQ(TicksFromDate(1970, 1, 1), 621355968000000000LL);
    // 2000 is a leap year, so 29 February lies between these dates and they are two days apart.
    EXPECT_EQ(TicksFromDate(2000, 3, 1) - TicksFromDate(2000, 2, 28), 2 * 86400 * kTicksPerSecond);
    const auto start = Time::LocalNow();
    clock->Advance(1.5);
    EXPECT_EQ(Time::LocalNow() - start, 15'000'000);
    // Moving local time back an hour may make LocalNow smaller than start; the difference is then
    // negative.
    clock->ShiftLocal(-3600);
    EXPECT_EQ(Time::LocalNow() - start, 15'000'000 - 3600 * kTicksPerSecond);
    RealClock real;
    EXPECT_GT(real.LocalNow(), TicksFromDate(2020, 1, 1));
}

TEST(Application, SettingsAreStored) {
    Application::SetTargetFrameRate(60);
    Application::SetRunInBackground(true);
    Application::SetPlatform(PlatformId::Android);
    EXPECT_EQ(Application::TargetFrameRate(), 60);
    EXPECT_TRUE(Application::RunInBackground());
    EXPECT_EQ(Application::Platform(), PlatformId::Android);
}
