// Package scene loads of MySceneManager and LevelManager, against packages that the content builder made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageContent.h"
#include "Engine/Content/Scenes.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Framework/MainLogic/Manager/LevelManager.h"
#include "Framework/MainLogic/Manager/MySceneManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Runtime/Exceptions.h"
#include "Tasks/Task.h"

using EkFrameWork::Singleton::EkSingleton;
using Engine::LogLevel;
using ::testing::IsEmpty;
using namespace PackageContent;

namespace {

// Turns the outcome of a finished task into text: the message of the exception that Result
// rethrows, or an empty string for a normal end. The IsDone check does not stop the test, so call
// this only once the task has ended.
std::string ErrorOf(const Tasks::Task<>& task) {
    EXPECT_TRUE(task.IsDone());
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

bool Has(const char* name) { return static_cast<bool>(Engine::SceneObject::Find(name)); }

class SceneManagerPackageLoadTest : public ContentWorld {
protected:
    // The flag is handed on to ContentWorld and decides whether ResManager exists. MySceneManager
    // is created in both cases, which lets the derived fixture test it without its partner.
    explicit SceneManagerPackageLoadTest(bool withResources = true) : ContentWorld(true, withResources) {
        scenes = EkSingleton::CreateSingleton<MySceneManager>(0);
    }
    // The callback holds the fixture's address and counts in its member, so it may run in any
    // later frame of the same test.
    MySceneManager::Callback Count() {
        return [this] { ++calls; };
    }
    MySceneManager* scenes = nullptr;
    int calls = 0;
};

TEST_F(SceneManagerPackageLoadTest, TheDefaultPackageLoadRunsTheCallbackOnSuccess) {
    // Object names carry the package they were built into: "defaultLevel1" comes from the default
    // package and "otherLevel1" from "Other". That is how the tests tell which package served a
    // load of the same scene.
    auto task = scenes->LoadSceneAsync2("Level1", "MainWorld", Count());
    EXPECT_FALSE(task.IsDone());
    ASSERT_TRUE(FramesUntil([&] { return task.IsDone(); }, 50));
    EXPECT_EQ(ErrorOf(task), "");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Has("defaultLevel1"));
    // A package load writes no success line, unlike a load of a built-in scene by name.
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

TEST_F(SceneManagerPackageLoadTest, LoadsStartedWithoutKeepingTheirTaskRunToTheirCallback) {
    (void)scenes->LoadSceneAsync2("Level1", "MainWorld", Count());
    // The returned task is gone by now, so the callback count is the only thing left to wait for.
    // The load must not depend on its task being kept.
    ASSERT_TRUE(FramesUntil([&] { return calls == 1; }, 50));
    EXPECT_TRUE(Has("defaultLevel1"));
    (void)scenes->LoadSceneByPackage("Camp", "Other", "Forest", Count());
    ASSERT_TRUE(FramesUntil([&] { return calls == 2; }, 50));
    EXPECT_TRUE(Has("otherCamp"));
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

// The handle has already failed when the manager first looks at it, so the task has to end within
// the call. Waiting only for a later completion would leave it pending forever.
TEST_F(SceneManagerPackageLoadTest, AHandleDoneAlreadyIsTestedInsideTheCall) {
    // A location the package does not have fails its handle at once.
    auto task = scenes->LoadSceneAsync2("Nowhere", "MainWorld", Count());
    ASSERT_TRUE(task.IsDone()) << "no frame was needed";
    // The task alone does not tell success from failure here: both end without an exception. A
    // caller that needs to know has to rely on the callback.
    EXPECT_EQ(ErrorOf(task), "") << "a failed load ends the task normally";
    auto other = scenes->LoadSceneByPackage("Nowhere", "Other", "MainWorld", Count());
    ASSERT_TRUE(other.IsDone());
    EXPECT_EQ(ErrorOf(other), "");
    // LevelManager takes the whole location, where the scene manager builds it from a scene name
    // and a world.
    auto level = EkSingleton::CreateSingleton<LevelManager>(0)->LoadSceneByBundle("Assets/BundleRes/MainWorld/Levels/Nowhere.scene");
    ASSERT_TRUE(level.IsDone());
    EXPECT_EQ(ErrorOf(level), "");
    // Gives a late callback the chance to show itself before the count is checked.
    Frames(3);
    EXPECT_EQ(calls, 0) << "only the status Succeed runs the callback";
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

TEST_F(SceneManagerPackageLoadTest, TheNamedPackageLoadUsesThatPackageAndWorld) {
    auto level = scenes->LoadSceneByPackage("Level1", "Other", "MainWorld", Count());
    ASSERT_TRUE(FramesUntil([&] { return level.IsDone(); }, 50));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Has("otherLevel1"));

    // A null callback is allowed: the load still runs and the task ends normally.
    auto camp = scenes->LoadSceneByPackage("Camp", "Other", "Forest", nullptr);
    ASSERT_TRUE(FramesUntil([&] { return camp.IsDone(); }, 50));
    EXPECT_EQ(ErrorOf(camp), "");
    EXPECT_TRUE(Has("otherCamp"));
    EXPECT_FALSE(Has("otherLevel1")) << "single mode";
}

TEST_F(SceneManagerPackageLoadTest, ASwitchOfTheCurrentPackageLeavesTheDefaultPackageLoads) {
    // Changes the current package of ResManager only. LoadSceneAsync2 and LoadSceneByBundle go to
    // the default package, so both objects below still carry the "default" prefix.
    res->SwitchPackage("Other");
    auto task = scenes->LoadSceneAsync2("Level1", "MainWorld", Count());
    ASSERT_TRUE(FramesUntil([&] { return task.IsDone(); }, 50));
    EXPECT_TRUE(Has("defaultLevel1"));

    auto level = EkSingleton::CreateSingleton<LevelManager>(0)->LoadSceneByBundle("Assets/BundleRes/Forest/Levels/Camp.scene");
    ASSERT_TRUE(FramesUntil([&] { return level.IsDone(); }, 50));
    EXPECT_EQ(ErrorOf(level), "");
    EXPECT_TRUE(Has("defaultCamp"));
}

// The exception does not escape through the frame loop that ran the callback. It is kept in the
// task and appears when the result is read, so a caller that drops the task never sees it.
TEST_F(SceneManagerPackageLoadTest, AnErrorOfTheCallbackEndsTheTask) {
    auto task = scenes->LoadSceneAsync2("Level1", "MainWorld", [] { throw Runtime::InvalidOperationException("callback failed"); });
    ASSERT_TRUE(FramesUntil([&] { return task.IsDone(); }, 50));
    EXPECT_EQ(ErrorOf(task), "callback failed");
}

TEST_F(SceneManagerPackageLoadTest, WithoutADefaultPackageThePackageManagersErrorEndsTheTask) {
    // The two calls below do not throw themselves. Each returns a task that is already done and
    // holds the error, which is why no frame runs before ErrorOf.
    Packages::PackageManager::SetDefaultPackage(nullptr);
    auto task = scenes->LoadSceneAsync2("Level1", "MainWorld", Count());
    auto level = EkSingleton::CreateSingleton<LevelManager>(0)->LoadSceneByBundle(kLevel);
    EXPECT_THAT(ErrorOf(task), ::testing::HasSubstr("default package"));
    EXPECT_THAT(ErrorOf(level), ::testing::HasSubstr("default package"));
    EXPECT_EQ(calls, 0);
}

// The same world without ResManager, to show which load paths need it and at what point.
class SceneManagerWithoutResourcesTest : public SceneManagerPackageLoadTest {
protected:
    SceneManagerWithoutResourcesTest() : SceneManagerPackageLoadTest(false) {}
};

// The package is looked up before ResManager. An unknown package ends the task quietly, and the
// empty log proves that the second lookup was not reached.
TEST_F(SceneManagerWithoutResourcesTest, AMissingPackageEndsAtOnceWithoutAskingForResManager) {
    auto task = scenes->LoadSceneByPackage("Level1", "NoSuchPackage", "MainWorld", Count());
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(ErrorOf(task), "");
    Frames(3);
    EXPECT_EQ(calls, 0);
    EXPECT_THAT(log->AllTexts(), IsEmpty()) << "ResManager's instance lookup would have logged";
}

TEST_F(SceneManagerWithoutResourcesTest, APackageLoadNeedsResManager) {
    // Must match the log text of the singleton lookup letter by letter, as whole lines are
    // compared below.
    const std::string missing = "ResManager was not create,please use EkSingleton.Create() to create";
    auto task = scenes->LoadSceneAsync2("Level1", "MainWorld", Count());
    auto named = scenes->LoadSceneByPackage("Level1", "Other", "MainWorld", Count());
    EXPECT_NE(ErrorOf(task), "");
    EXPECT_NE(ErrorOf(named), "");
    // One line for each of the two calls: the failed lookup is neither cached nor reported only
    // once.
    EXPECT_EQ(log->Lines(LogLevel::Error), std::vector<std::string>(2, missing));
    // Shows that no load was left running behind the failed tasks.
    Frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Has("defaultLevel1"));
    EXPECT_FALSE(Has("otherLevel1"));
}

}  // namespace
