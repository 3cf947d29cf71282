#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EngineTest.h"
#include "Engine/Application.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Engine/World.h"

using namespace Engine;

namespace {

// Asks the app to quit in its per-frame callback of frame `at`.
class QuitAt : public Behaviour {
public:
    int at = 0;
    int framesSeen = 0;

protected:
    void OnFrame() override {
        ++framesSeen;
        if (Time::FrameCount() == at) Application::Quit();
    }
};

class QuitTest : public EkTest::EngineTest {
protected:
    QuitTest() {
        Application::ClearQuitRequest();
        // The loop's wait moves the manual clock instead of sleeping.
        World::SetFrameWait([this](double seconds) { clock->Advance(seconds); });
        Application::SetTargetFrameRate(60);
    }
    ~QuitTest() override {
        World::SetFrameWait(nullptr);
        Application::ClearQuitRequest();
        Application::SetTargetFrameRate(-1);
    }
};

}  // namespace

TEST_F(QuitTest, TheLoopEndsAfterTheFrameInWhichTheGameAskedToQuit) {
    auto host = SceneObject::Create("host");
    auto quitter = host->AddBehaviour<QuitAt>();
    quitter->at = 5;
    int asked = 0;
    World::Run([&] {
        ++asked;
        return true;  // only the quit request ends this loop
    });
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_EQ(Time::FrameCount(), 5);
    EXPECT_EQ(quitter->framesSeen, 5);
    // The caller's own test is not asked after the quitting frame.
    EXPECT_EQ(asked, 4);
    // Frames came at the target rate through the wait.
    EXPECT_NEAR(Time::UnscaledTimeSinceStart(), 4.0 / 60.0, 1e-9);
}

TEST_F(QuitTest, ARequestStaysUntilClearedAndAnyThreadMayAsk) {
    EXPECT_FALSE(Application::QuitRequested());
    std::thread other([] { Application::Quit(); });
    other.join();
    EXPECT_TRUE(Application::QuitRequested());
    // A loop started while the request stands runs one frame and ends.
    World::Run([] { return true; });
    EXPECT_EQ(Time::FrameCount(), 1);
    Application::ClearQuitRequest();
    EXPECT_FALSE(Application::QuitRequested());
    int frames = 0;
    World::Run([&] { return ++frames < 3; });
    EXPECT_EQ(Time::FrameCount(), 4);
}
