// The start-up behaviour on the demo's first scene, stepped by hand: what it logs and sets on
// creation, what it builds before its first frame, and how a second start-up fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineTest.h"
#include "Engine/Application.h"
#include "Engine/Content/SceneAssets.h"
#include "Engine/Content/Scenes.h"
#include "Engine/World.h"
#include "Framework/Event/EkEvent.h"
#include "Framework/GameStart.h"
#include "Framework/MainLogic/Manager/TimeManager.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Patch/ProcessStateMachien.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/StateMachine/StateMachineManager.h"

using EkFrameWork::Manager::PatchManager;
using EkFrameWork::Singleton::EkSingleton;
using EkFrameWork::StateMachine::StateMachineManager;

namespace {

// What the probes saw of the play timer when they were ticked.
std::vector<std::string>* ticks = nullptr;

std::string Seen(const char* who) { return std::string(who) + "@" + std::to_string(TimeManager::Instance()->nowTime() > 0 ? 1 : 0); }

// A machine added after the flow's: StateMachineManager updates it in its own tick.
class ProbeMachine : public EkFrameWork::StateMachine::EkStateMachine {
public:
    void Update() override { ticks->push_back(Seen("StateMachineManager")); }
};

// A manager created after start-up, at priority 0: ticked after all of the start-up's.
class ProbeManager : public EkFrameWork::Singleton::SingletonInstance<ProbeManager>, public EkFrameWork::Singleton::ISingleton {
public:
    void OnCreate(const Runtime::ObjectRef&) override {}
    void OnUpdate() override { ticks->push_back(Seen("after all")); }
    void OnDestroy() override {}
};

class GameStartTest : public EkTest::EngineTest {
protected:
    GameStartTest() {
        Engine::Application::SetBuiltinFolder(EK_DEMO_BUILTIN_DIR);
        Engine::Application::SetTargetFrameRate(-1);
        Engine::Application::SetRunInBackground(false);
    }
    ~GameStartTest() override { GameStart::SetPlayModeOverride(std::nullopt); }

    Engine::Handle<GameStart> Start() {
        const auto load = Engine::Scenes::Load("Launch");
        EXPECT_TRUE(load.IsSucceeded()) << load.Error();
        auto manager = Engine::SceneObject::Find("GameManager");
        return manager ? manager->GetBehaviour<GameStart>() : Engine::Handle<GameStart>();
    }

    // The texts of the log so far, in order, without the package manager's own lines.
    std::vector<std::string> Texts() const { return log->AllTexts(); }
};

}  // namespace

TEST_F(GameStartTest, CreationLogsTheModeAndSetsTheAppThenTheFirstFrameBringsTheSystemUp) {
    auto start = Start();
    ASSERT_TRUE(start);
    // The scene's play mode, 2.
    EXPECT_EQ(start->PlayMode, Packages::PlayMode::HostServer);
    EXPECT_EQ(Texts(), std::vector<std::string>{"资源运行模式:HostServer"});
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 60);
    EXPECT_TRUE(Engine::Application::RunInBackground());
    EXPECT_FALSE(EkSingleton::driver);

    Frame();
    const std::vector<std::string> expected = {"资源运行模式:HostServer", "事件系统初始化", "单例系统初始化", "开始热更", "启动状态机", "进入资源更新准备界面"};
    const auto texts = Texts();
    ASSERT_GE(texts.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(PatchManager::Instance()->playMode, start->PlayMode);

    // Under the kept "GameManager": "EkEvent", then "EkSingleton", which holds the pool root.
    auto gameManager = Engine::SceneObject::Find("GameManager");
    auto t = gameManager->GetTransform();
    ASSERT_EQ(t->ChildCount(), 2);
    EXPECT_EQ(t->GetChild(0)->GetSceneObject()->Name(), "EkEvent");
    EXPECT_EQ(t->GetChild(1)->GetSceneObject()->Name(), "EkSingleton");
    auto host = EkSingleton::driver->GetTransform();
    auto pools = Engine::SceneObject::Find("PoolManager");
    ASSERT_TRUE(pools);
    EXPECT_EQ(pools->GetTransform()->Parent(), host);
    auto machine = StateMachineManager::Instance()->GetStateMachine<ProcessStateMachien>();
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->Owner(), Runtime::ObjectRef(host.Shared()));
    EXPECT_EQ(machine->CurrentNode(), "PatchPrepareNode");
    // Six managers at priorities -1 to -6, so they tick in creation order.
    EXPECT_EQ(EkSingleton::GetMinPriority(), -6);

    // "GameManager" survives a single-mode load.
    Engine::World::UnloadScenes();
    EXPECT_TRUE(Engine::SceneObject::Find("GameManager"));
    EXPECT_FALSE(Engine::SceneObject::Find("LoadingWindow"));
}

TEST_F(GameStartTest, InTheFirstTickTheManagersRunInCreationOrder) {
    std::vector<std::string> seen;
    ticks = &seen;
    (void)Start();
    Frame();  // the first frame brings the system up; the singleton driver ticks from the next
    // Six managers at -1 to -6 (StateMachineManager first, PatchManager last): creation order.
    EXPECT_EQ(EkSingleton::GetMinPriority(), -6);
    TimeManager::Instance()->OpenTime();
    StateMachineManager::Instance()->AddStateMachine(std::make_shared<ProbeMachine>(), nullptr);
    EkSingleton::CreateSingleton<ProbeManager>(0);
    EXPECT_EQ(EkSingleton::GetMinPriority(), -7);
    Frame();
    // StateMachineManager ticked before TimeManager advanced the timer; the probe after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"StateMachineManager@0", "after all@1"}));
    ticks = nullptr;
}

TEST_F(GameStartTest, ThePlayersOverrideReplacesTheScenesModeForTheRun) {
    GameStart::SetPlayModeOverride(Packages::PlayMode::Web);
    auto start = Start();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->PlayMode, Packages::PlayMode::Web);
    EXPECT_TRUE(log->Contains("资源运行模式:Web"));
    Frame();
    EXPECT_EQ(PatchManager::Instance()->playMode, Packages::PlayMode::Web);
}

TEST_F(GameStartTest, ASecondStartUpStopsAtTheEventSystemAndCreatesNoSecondSetOfManagers) {
    auto first = Start();
    Frame();
    const int minPriority = EkSingleton::GetMinPriority();
    log->Clear();
    Engine::Application::SetTargetFrameRate(30);
    Engine::Application::SetRunInBackground(false);

    // The first scene loaded again (single mode): "GameManager" was kept, so the new one comes beside it.
    ASSERT_TRUE(Engine::Scenes::Load("Launch").IsSucceeded());
    // The creation steps ran again.
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 60);
    EXPECT_TRUE(Engine::Application::RunInBackground());
    Frame();
    const auto errors = log->Lines(Engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(log->AllTexts());
    EXPECT_NE(errors[0].find("事件系统已经初始化"), std::string::npos) << errors[0];
    EXPECT_FALSE(log->Contains("单例系统初始化"));
    EXPECT_FALSE(log->Contains("开始热更"));
    EXPECT_EQ(EkSingleton::GetMinPriority(), minPriority);
}

TEST_F(GameStartTest, APlayModeOutsideTheFourIsAFieldError) {
    Engine::Fields fields = Engine::Fields::Parse(R"({"PlayMode": 4})");
    GameStart start;
    EXPECT_THROW(start.ReadFields(fields), Runtime::FormatException);
    EXPECT_THROW(start.ReadFields(Engine::Fields::Parse(R"({"PlayMode": "web"})")), Runtime::FormatException);
    start.ReadFields(Engine::Fields::Parse(R"({"PlayMode": 3})"));
    EXPECT_EQ(start.PlayMode, Packages::PlayMode::Web);
}
