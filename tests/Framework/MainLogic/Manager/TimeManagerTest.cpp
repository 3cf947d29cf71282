#include "Framework/MainLogic/Manager/TimeManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Framework/Singleton/EkSingleton.h"

using EkFrameWork::Singleton::EkSingleton;
using Engine::LogLevel;

namespace {

constexpr char kRepeatedOpen[] = "计时器已经开始，无法重复计时";

// Runs a hook once, in its next per-frame callback.
class Hook : public Engine::Behaviour {
public:
    std::function<void()> run;

protected:
    void OnFrame() override {
        if (run) std::exchange(run, nullptr)();
    }
};

// The timer as start-up makes it: ticked by the singleton host's every-frame callback. `earlier`
// is a behaviour whose per-frame callback runs before the host's.
class TimeManagerTest : public EkTest::EngineTest {
protected:
    TimeManagerTest() {
        earlier = Engine::SceneObject::Create("Earlier")->AddBehaviour<Hook>();
        EkSingleton::Init(Engine::SceneObject::Create("GameManager"));
        timer = EkSingleton::CreateSingleton<TimeManager>(0);
    }
    Engine::Handle<Hook> earlier;
    TimeManager* timer = nullptr;
};

TEST_F(TimeManagerTest, StaysAtZeroUntilOpenedAndThenFollowsTheTimeScale) {
    for (int i = 0; i < 5; ++i) {
        Frame(0.25);
        EXPECT_EQ(timer->nowTime(), 0.0f) << "frame " << i;
    }

    // Opened between frames: the next frame's tick already counts that frame.
    timer->OpenTime();
    EXPECT_EQ(timer->nowTime(), 0.0f);
    Frame(0.5);
    EXPECT_EQ(timer->nowTime(), 0.5f);

    Engine::Time::SetTimeScale(0.0f);
    Frames(3, 0.5);
    EXPECT_EQ(timer->nowTime(), 0.5f) << "frames of time scale 0 add nothing";

    Engine::Time::SetTimeScale(2.0f);
    Frame(0.25);
    EXPECT_EQ(timer->nowTime(), 1.0f);
}

TEST_F(TimeManagerTest, OpenedInsideAFrameBeforeTheTickCountsThatFrame) {
    Frame(0.25);
    // The hook behaviour was made before the singleton host, so it runs first in the frame.
    earlier->run = [this] { timer->OpenTime(); };
    Frame(0.125);
    EXPECT_EQ(timer->nowTime(), 0.125f);
}

TEST_F(TimeManagerTest, SumsFrameByFrameInSinglePrecision) {
    timer->OpenTime();
    float expected = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        Frame(0.1);
        expected += static_cast<float>(0.1);
    }
    EXPECT_EQ(timer->nowTime(), expected);
    // The single-precision sum has drifted from the true 100 s: the count is not a clock difference.
    ASSERT_NE(expected, 100.0f);
    EXPECT_NE(timer->nowTime(), static_cast<float>(Engine::Time::TimeSinceStart()));
}

TEST_F(TimeManagerTest, ASecondOpenIsRefusedAndTheCountRunsOn) {
    timer->OpenTime();
    Frames(4, 0.25);
    ASSERT_EQ(timer->nowTime(), 1.0f);

    timer->OpenTime();
    EXPECT_EQ(timer->nowTime(), 1.0f) << "not reset";
    EXPECT_EQ(log->Lines(LogLevel::Error), std::vector<std::string>{kRepeatedOpen});
    Frame(0.5);
    EXPECT_EQ(timer->nowTime(), 1.5f);

    timer->OpenTime();
    EXPECT_EQ(log->Count(kRepeatedOpen), 2);
}

}  // namespace
