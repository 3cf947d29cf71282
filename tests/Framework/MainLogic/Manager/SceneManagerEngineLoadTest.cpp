// Engine scene loads of MySceneManager and LevelManager: built-in scenes by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/Application.h"
#include "Engine/Content/Scenes.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"
#include "Framework/MainLogic/Manager/LevelManager.h"
#include "Framework/MainLogic/Manager/MySceneManager.h"
#include "Framework/Singleton/EkSingleton.h"

using EkFrameWork::Singleton::EkSingleton;
using Engine::LogLevel;
using Engine::Scenes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Compared as exact text and counted by the tests as the sign that a load has completed.
constexpr char kLoaded[] = "场景加载成功";

// A started framework (the persistent "GameManager" with the singleton host) and a built-in
// folder with the scenes "A" and "B" (one object each, named after the scene) and a broken one.
class SceneManagerEngineLoadTest : public EkTest::EngineTest {
protected:
    // The process id and the test name keep the folders of parallel runs apart. The scene files
    // and the built-in folder are in place before the manager exists, so a test can load at once.
    SceneManagerEngineLoadTest() {
        folder = std::filesystem::temp_directory_path() /
                 ("ek-scenes-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "Scenes");
        for (const char* name : {"A", "B"}) Write(name, std::string(R"({"objects":[{"name":"In)") + name + R"("}]})");
        // The misspelt key is deliberate: the file is valid JSON, so the load gets as far as
        // building the scene and fails there.
        Write("Broken", R"({"objects":[{"nmae":"typo"}]})");
        Engine::Application::SetBuiltinFolder(folder.string());

        auto gameManager = Engine::SceneObject::Create("GameManager");
        // Scene loads here replace what is loaded. Without this call the first load would take
        // away the object that carries the singleton host, and the managers with it.
        Engine::World::KeepAcrossLoads(gameManager);
        EkSingleton::Init(gameManager);
        scenes = EkSingleton::CreateSingleton<MySceneManager>(0);
    }
    ~SceneManagerEngineLoadTest() override { std::filesystem::remove_all(folder); }

    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any load can read it.
        std::ofstream(folder / "Scenes" / (name + ".scene")) << text;
    }
    static bool Has(const char* objectName) { return static_cast<bool>(Engine::SceneObject::Find(objectName)); }

    std::filesystem::path folder;
    MySceneManager* scenes = nullptr;
    // Callbacks append to this list, so a test can check how many ran, which ones, and in what
    // order.
    std::vector<std::string> calls;
};

TEST_F(SceneManagerEngineLoadTest, ActivationIsHeldForOneFrameThenTheCallbackRunsAndTheLoadIsLogged) {
    // The callback records whether the scene's object exists at the moment it runs. "A:1"
    // therefore proves that activation came before the callback, where "A:0" would mean the
    // reverse.
    scenes->LoadScene("A", [this] { calls.push_back("A:" + std::to_string(Has("InA"))); });
    EXPECT_FALSE(Has("InA"));

    Frame();  // the scene is read; its activation is held, and allowed by the routine's second step
    EXPECT_FALSE(Has("InA"));
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_FALSE(log->Contains(kLoaded));

    Frame();  // activated in the next frame's scene step
    EXPECT_TRUE(Has("InA"));
    EXPECT_THAT(calls, ElementsAre("A:1"));
    EXPECT_EQ(log->Lines(LogLevel::Info).back(), kLoaded);
    EXPECT_EQ(Scenes::LoadedScenes(), std::vector<std::string>{"A"});
    EXPECT_TRUE(Has("GameManager")) << "the singleton host's parent is kept across the single-mode load";

    // Further frames must not complete the same load again.
    Frames(3);
    EXPECT_EQ(log->Count(kLoaded), 1);
    EXPECT_EQ(calls.size(), 1u);
}

// The manager has one callback slot, not one for each load. The second LoadScene overwrites
// "first" before A has completed, so A's completion and B's completion both run "second".
TEST_F(SceneManagerEngineLoadTest, EachCompletionRunsTheLatestCallback) {
    scenes->LoadScene("A", [this] { calls.push_back("first"); });
    scenes->LoadScene("B", [this] { calls.push_back("second"); });
    // Waits for both log lines, with 10 frames as the limit. The assertion is fatal because the
    // checks below mean nothing while a load is still pending.
    ASSERT_TRUE(FramesUntil([this] { return log->Count(kLoaded) == 2; }, 10));

    EXPECT_THAT(calls, ElementsAre("second", "second"));
    EXPECT_EQ(Scenes::LoadedScenes(), std::vector<std::string>{"B"}) << "single mode: B replaced A";
    EXPECT_FALSE(Has("InA"));
    EXPECT_TRUE(Has("InB"));
}

TEST_F(SceneManagerEngineLoadTest, ALoadWithoutACallbackOnlyLogs) {
    scenes->LoadScene("A", nullptr);
    Frames(2);
    EXPECT_TRUE(Has("InA"));
    EXPECT_EQ(log->Count(kLoaded), 1);
    EXPECT_THAT(log->Lines(LogLevel::Error), IsEmpty());
}

// Taken as a relative path, "../Scenes/A" would reach the existing A.scene. The single success
// line shows that it starts no second load of A.
TEST_F(SceneManagerEngineLoadTest, ANameWithoutASceneLoadsNothingButStillTakesTheCallbackSlot) {
    scenes->LoadScene("A", [this] { calls.push_back("A"); });
    scenes->LoadScene("Missing", [this] { calls.push_back("missing"); });
    scenes->LoadScene("../Scenes/A", [this] { calls.push_back("escaping"); });
    Frames(4);
    // Only A's load exists; its completion runs the callback that the latest LoadScene stored.
    EXPECT_THAT(calls, ElementsAre("escaping"));
    EXPECT_EQ(log->Count(kLoaded), 1);
    EXPECT_THAT(log->Lines(LogLevel::Error), IsEmpty());
}

// A failed build shows up only as one error line naming the scene. The callback does not run, so a
// caller that waits for it gets no signal.
TEST_F(SceneManagerEngineLoadTest, ASceneThatFailsToBuildIsNotReportedAsLoaded) {
    scenes->LoadScene("Broken", [this] { calls.push_back("broken"); });
    Frames(3);
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_FALSE(log->Contains(kLoaded));
    ASSERT_EQ(log->Lines(LogLevel::Error).size(), 1u);
    EXPECT_THAT(log->Lines(LogLevel::Error)[0], ::testing::HasSubstr("Broken"));
}

TEST_F(SceneManagerEngineLoadTest, TearingTheManagerDownStopsEveryRoutineOfTheHost) {
    int otherSteps = 0;
    struct Counter {
        // A static function with a pointer parameter keeps the pointer in the coroutine's own
        // frame. The counter it points to must outlive the routine, which holds here because the
        // host is destroyed before the test returns.
        static Engine::Routine Run(int* steps) {
            for (;;) {
                ++*steps;
                co_yield nullptr;
            }
        }
    };
    // Starting the routine runs it up to its first co_yield, so the counter is already 1 before
    // any frame.
    static_cast<void>(EkSingleton::StartCoroutine(Counter::Run(&otherSteps)));
    scenes->LoadScene("A", [this] { calls.push_back("A"); });

    // Both routines are pending at this point: the counter would step again in the next frame, and
    // A's routine has not yet allowed the activation. Stopping is per host, so a routine unrelated
    // to scenes ends too.
    EkSingleton::Destroy();  // MySceneManager::OnDestroy stops the host's routines now
    Frames(4);
    EXPECT_EQ(otherSteps, 1) << "only the step inside the start call ran";
    EXPECT_FALSE(Has("InA")) << "the activation that the stopped routine held is never allowed";
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_FALSE(log->Contains(kLoaded));
}

TEST(SceneActivationThreshold, ComparesTheProgressInDoublePrecision) {
    struct Case {
        float progress;
        bool passes;
    };
    const Case cases[] = {
        {0.98f, true},  // the float nearest 0.98 lies above the double 0.98
        {std::nextafter(0.98f, 0.0f), false},
        {0.9f, false},
        {1.0f, true},
        {0.0f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MySceneManager::PassesActivationThreshold(c.progress), c.passes) << c.progress;
}

// In contrast to two loads through one manager, which share a callback slot, B's request does not
// overwrite the callback stored for A. Both loads still go to the same engine, so B is the scene
// that is there at the end.
TEST_F(SceneManagerEngineLoadTest, LevelManagerLoadsWithItsOwnCallback) {
    auto* levels = EkSingleton::CreateSingleton<LevelManager>(0);
    scenes->LoadScene("A", [this] { calls.push_back("scenes"); });
    levels->LoadScene("B", [this] { calls.push_back("levels"); });
    ASSERT_TRUE(FramesUntil([this] { return log->Count(kLoaded) == 2; }, 10));
    // Each manager keeps its own latest callback.
    EXPECT_THAT(calls, ElementsAre("scenes", "levels"));
    EXPECT_TRUE(Has("InB"));
}

}  // namespace
