#include "Framework/Singleton/EkSingleton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Framework/Singleton/SingletonDriver.h"
#include "Framework/Singleton/SingletonInstance.h"

using EkFrameWork::Singleton::EkSingleton;
using EkFrameWork::Singleton::ISingleton;
using EkFrameWork::Singleton::SingletonDriver;
using EkFrameWork::Singleton::SingletonInstance;
using Engine::LogLevel;
using ::testing::ElementsAre;

namespace Managers {

// What the managers did, in order: "create:N", "tick:N", "destroy:N".
std::vector<std::string> journal;
// Optional hooks run inside a manager's calls, per manager number.
std::function<void(int)> onCreate, onUpdate, onDestroy;

template <int N>
class Recorder : public SingletonInstance<Recorder<N>>, public ISingleton {
public:
    void OnCreate(const Runtime::ObjectRef& param) override {
        createParam = param;
        journal.push_back("create:" + std::to_string(N));
        if (onCreate) onCreate(N);
    }
    void OnUpdate() override {
        journal.push_back("tick:" + std::to_string(N));
        if (onUpdate) onUpdate(N);
    }
    void OnDestroy() override {
        journal.push_back("destroy:" + std::to_string(N));
        if (onDestroy) onDestroy(N);
    }
    Recorder() { ++alive; }
    ~Recorder() { --alive; }
    Runtime::ObjectRef createParam;
    static inline int alive = 0;  // live managers of this type
};

// A subclass: its own type is not Recorder<1>.
class SubRecorder : public Recorder<1> {};

}  // namespace Managers

namespace {

using namespace Managers;

std::vector<std::string> Ticks() {
    std::vector<std::string> out;
    for (auto& j : journal) {
        if (j.rfind("tick:", 0) == 0) out.push_back(j.substr(5));
    }
    return out;
}

class EkSingletonTest : public EkTest::EngineTest {
protected:
    EkSingletonTest() { journal.clear(); }
    ~EkSingletonTest() override {
        onCreate = nullptr;
        onUpdate = nullptr;
        onDestroy = nullptr;
    }
    // One tick as the driver runs it.
    void Tick() {
        journal.clear();
        EkSingleton::Update();
    }
    Engine::Handle<Engine::SceneObject> parent = Engine::SceneObject::Create("GameManager");
};

TEST_F(EkSingletonTest, AutomaticPrioritiesTickInCreationOrderAndExplicitOnesFirst) {
    const std::vector<int> expectedMin = {-1, -2, -3, -4, -5, -6};
    std::vector<int> mins;
    (void)EkSingleton::CreateSingleton<Recorder<1>>(0);
    mins.push_back(EkSingleton::GetMinPriority());
    (void)EkSingleton::CreateSingleton<Recorder<2>>(0);
    mins.push_back(EkSingleton::GetMinPriority());
    (void)EkSingleton::CreateSingleton<Recorder<3>>(0);
    mins.push_back(EkSingleton::GetMinPriority());
    (void)EkSingleton::CreateSingleton<Recorder<4>>(0);
    mins.push_back(EkSingleton::GetMinPriority());
    (void)EkSingleton::CreateSingleton<Recorder<5>>(0);
    mins.push_back(EkSingleton::GetMinPriority());
    (void)EkSingleton::CreateSingleton<Recorder<6>>(0);
    mins.push_back(EkSingleton::GetMinPriority());
    EXPECT_EQ(mins, expectedMin);

    Tick();
    EXPECT_THAT(Ticks(), ElementsAre("1", "2", "3", "4", "5", "6"));

    (void)EkSingleton::CreateSingleton<Recorder<7>>(5);
    EXPECT_EQ(EkSingleton::GetMinPriority(), -6);
    Tick();
    EXPECT_THAT(Ticks(), ElementsAre("7", "1", "2", "3", "4", "5", "6"));
    // A later automatic one goes below all, an explicit higher one above all.
    (void)EkSingleton::CreateSingleton<Recorder<8>>(0);
    (void)EkSingleton::CreateSingleton<Recorder<9>>(9);
    Tick();
    EXPECT_THAT(Ticks(), ElementsAre("9", "7", "1", "2", "3", "4", "5", "6", "8"));
}

TEST_F(EkSingletonTest, EqualExplicitPrioritiesBothTickEveryFrame) {
    (void)EkSingleton::CreateSingleton<Recorder<1>>(3);
    (void)EkSingleton::CreateSingleton<Recorder<2>>(3);
    (void)EkSingleton::CreateSingleton<Recorder<3>>(0);
    for (int frame = 0; frame < 3; ++frame) {
        Tick();
        EXPECT_THAT(Ticks(), ::testing::UnorderedElementsAre("1", "2", "3"));
        EXPECT_EQ(Ticks().back(), "3");
    }
}

TEST_F(EkSingletonTest, CreationFailuresCreateNothing) {
    EXPECT_THROW(
        {
            try {
                (void)EkSingleton::CreateSingleton<Recorder<1>>(-1);
            } catch (const Runtime::Exception& e) {
                EXPECT_STREQ(e.what(), "单例运行优先级不能小于0");
                throw;
            }
        },
        Runtime::Exception);
    EXPECT_FALSE(EkSingleton::Contains<Recorder<1>>());
    EXPECT_TRUE(journal.empty());

    auto* first = EkSingleton::CreateSingleton<Recorder<2>>(0);
    try {
        (void)EkSingleton::CreateSingleton<Recorder<2>>(4);
        FAIL() << "a second manager of one type was created";
    } catch (const Runtime::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "单例Managers::Recorder<2>已经存在");
    }
    EXPECT_EQ(Recorder<2>::Instance(), first);
    EXPECT_EQ(EkSingleton::GetMinPriority(), -1);
    EXPECT_THAT(journal, ElementsAre("create:2"));
    EXPECT_TRUE(log->Lines(LogLevel::Info).empty()) << "no \"already loaded\" from a refused creation";
}

TEST_F(EkSingletonTest, LookupFindsTheExactTypeAndLogsAMiss) {
    EXPECT_EQ(Recorder<1>::Instance(), nullptr);
    EXPECT_THAT(log->Lines(LogLevel::Error),
                ElementsAre("Managers::Recorder<1> was not create,please use EkSingleton.Create() to create"));

    EXPECT_EQ(EkSingleton::GetInstance<Recorder<1>>(), nullptr);
    EXPECT_THAT(log->Lines(LogLevel::Info), ElementsAre("Managers::Recorder<1> 单例不存在"));

    auto* created = EkSingleton::CreateSingleton<Recorder<1>>(0);
    EXPECT_TRUE(EkSingleton::Contains<Recorder<1>>());
    EXPECT_EQ(EkSingleton::GetInstance<Recorder<1>>(), created);
    EXPECT_EQ(Recorder<1>::Instance(), created);

    // A subclass is a different type: not found as its base, and creatable beside it.
    EXPECT_FALSE(EkSingleton::Contains<SubRecorder>());
    (void)EkSingleton::CreateSingleton<SubRecorder>(0);
    EXPECT_TRUE(EkSingleton::Contains<SubRecorder>());
    EXPECT_EQ(EkSingleton::GetInstance<Recorder<1>>(), created);
}

TEST_F(EkSingletonTest, InsideItsOwnOnCreateAManagerIsNotYetHeld) {
    bool containsInside = true;
    int minInside = 1;
    onCreate = [&](int) {
        containsInside = EkSingleton::Contains<Recorder<1>>();
        minInside = EkSingleton::GetMinPriority();
        EXPECT_EQ(EkSingleton::GetInstance<Recorder<1>>(), nullptr);
    };
    auto param = std::make_shared<Runtime::Object>();
    auto* m = EkSingleton::CreateSingleton<Recorder<1>>(param, 0);
    EXPECT_FALSE(containsInside);
    EXPECT_EQ(minInside, 0);
    EXPECT_EQ(m->createParam, param);
    EXPECT_TRUE(log->Contains("Managers::Recorder<1> 单例不存在"));
}

TEST_F(EkSingletonTest, ManagerCreatedDuringAPassTicksAtItsEndThenInItsPlace) {
    (void)EkSingleton::CreateSingleton<Recorder<1>>(0);
    (void)EkSingleton::CreateSingleton<Recorder<2>>(0);
    onUpdate = [](int n) {
        if (n == 1 && !EkSingleton::Contains<Recorder<3>>()) (void)EkSingleton::CreateSingleton<Recorder<3>>(8);
    };
    Tick();
    EXPECT_THAT(Ticks(), ElementsAre("1", "2", "3"));
    Tick();
    EXPECT_THAT(Ticks(), ElementsAre("3", "1", "2"));
}

TEST_F(EkSingletonTest, ExceptionsFromManagersFollowTheirCalls) {
    onCreate = [](int n) {
        if (n == 2) throw std::runtime_error("create failed");
    };
    EXPECT_THROW((void)EkSingleton::CreateSingleton<Recorder<2>>(0), std::runtime_error);
    EXPECT_NE(Recorder<2>::Instance(), nullptr) << "published before OnCreate";
    EXPECT_FALSE(EkSingleton::Contains<Recorder<2>>());

    (void)EkSingleton::CreateSingleton<Recorder<1>>(0);
    (void)EkSingleton::CreateSingleton<Recorder<3>>(0);
    (void)EkSingleton::CreateSingleton<Recorder<4>>(0);
    int failures = 1;
    onUpdate = [&](int n) {
        if (n == 3 && failures-- > 0) throw std::runtime_error("tick failed");
    };
    EXPECT_THROW(Tick(), std::runtime_error);
    EXPECT_THAT(Ticks(), ElementsAre("1", "3"));
    Tick();
    EXPECT_THAT(Ticks(), ElementsAre("1", "3", "4"));
}

TEST_F(EkSingletonTest, InitMakesTheHostUnderTheParentKeepingItsWorldPlacement) {
    parent->GetTransform()->SetLocalPosition({1, 2, 3});
    EkSingleton::Init(parent);
    ASSERT_TRUE(EkSingleton::driver);
    EXPECT_EQ(EkSingleton::driver->Name(), "EkSingleton");
    EXPECT_EQ(EkSingleton::driver->GetTransform()->Parent(), parent->GetTransform());
    const auto world = EkSingleton::driver->GetTransform()->Position();
    EXPECT_FLOAT_EQ(world.x, 0);
    EXPECT_FLOAT_EQ(world.z, 0);
    EXPECT_TRUE(EkSingleton::driver->GetBehaviour<SingletonDriver>());
    EXPECT_THAT(log->Lines(LogLevel::Info), ElementsAre("单例系统初始化"));

    // The driver ticks the managers once per frame.
    (void)EkSingleton::CreateSingleton<Recorder<1>>(0);
    journal.clear();
    Frames(3);
    EXPECT_THAT(Ticks(), ElementsAre("1", "1", "1"));
}

TEST_F(EkSingletonTest, InitFailuresChangeNothing) {
    EXPECT_THROW(EkSingleton::Init({}), Runtime::ArgumentNullException);
    EXPECT_FALSE(EkSingleton::driver);
    EXPECT_TRUE(Engine::World::Roots().size() == 1u) << "no host object was made";

    EkSingleton::Init(parent);
    auto firstHost = EkSingleton::driver;
    try {
        EkSingleton::Init(parent);
        FAIL() << "a second Init was accepted";
    } catch (const Runtime::Exception& e) {
        EXPECT_STREQ(e.what(), "EkSingleton is initialized !");
    }
    EXPECT_EQ(EkSingleton::driver, firstHost);
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
}

TEST_F(EkSingletonTest, DestroyTearsDownInListOrderAndInitWorksAgain) {
    EkSingleton::Destroy();  // before Init: nothing at all
    EXPECT_TRUE(log->AllTexts().empty());

    EkSingleton::Init(parent);
    auto* one = EkSingleton::CreateSingleton<Recorder<1>>(0);
    auto* two = EkSingleton::CreateSingleton<Recorder<2>>(6);
    Tick();
    journal.clear();
    auto firstHost = EkSingleton::driver;
    EkSingleton::Destroy();
    EXPECT_THAT(journal, ElementsAre("destroy:2", "destroy:1"));
    EXPECT_TRUE(log->Contains("单例管理销毁"));
    Frame();
    EXPECT_FALSE(firstHost) << "the host is destroyed through the engine";
    EXPECT_EQ(EkSingleton::driver.Shared(), firstHost.Shared()) << "driver keeps naming the old host";

    // Managers stay reachable through Instance(), but the system holds none.
    EXPECT_EQ(Recorder<1>::Instance(), one);
    EXPECT_EQ(Recorder<2>::Instance(), two);
    EXPECT_EQ(EkSingleton::GetInstance<Recorder<1>>(), nullptr);
    Tick();
    EXPECT_TRUE(journal.empty());

    log->Clear();
    EkSingleton::Destroy();
    EXPECT_TRUE(log->AllTexts().empty());

    EkSingleton::Init(parent);
    EXPECT_TRUE(EkSingleton::driver);
    EXPECT_NE(EkSingleton::driver.Shared(), firstHost.Shared());
    auto* again = EkSingleton::CreateSingleton<Recorder<1>>(0);
    EXPECT_TRUE(log->Contains("Managers::Recorder<1> is already loaded"));
    EXPECT_EQ(Recorder<1>::Instance(), again);
    EXPECT_EQ(EkSingleton::GetMinPriority(), -1);
}

// A manager the system made is never deleted: a caller that kept its pointer across a teardown
// and a second creation of the type still reaches a live object (the sanitizer build reads it).
TEST_F(EkSingletonTest, AManagerOutlivesTeardownAndASecondCreationOfItsType) {
    EkSingleton::Init(parent);
    auto* first = EkSingleton::CreateSingleton<Recorder<3>>(0);
    const Runtime::ObjectRef param = Engine::SceneObject::Create("param");
    first->createParam = param;
    EkSingleton::Destroy();
    EkSingleton::Init(parent);
    auto* second = EkSingleton::CreateSingleton<Recorder<3>>(0);
    ASSERT_NE(first, second);
    (void)EkSingleton::CreateSingleton<Recorder<4>>(0);
    EkSingleton::Destroy();
    EkSingleton::Init(parent);
    (void)EkSingleton::CreateSingleton<Recorder<3>>(0);

    EXPECT_EQ(Recorder<3>::alive, 3) << "every manager made stays alive";
    EXPECT_EQ(first->createParam, param) << "the first manager is intact";
    EXPECT_NE(Recorder<3>::Instance(), first);
}

TEST_F(EkSingletonTest, DestroyAndInitBetweenTwoFramesTickOncePerFrame) {
    EkSingleton::Init(parent);
    (void)EkSingleton::CreateSingleton<Recorder<1>>(0);
    Frame();
    EkSingleton::Destroy();
    EkSingleton::Init(parent);
    (void)EkSingleton::CreateSingleton<Recorder<1>>(0);
    journal.clear();
    Frame();  // the old host is still there until this frame ends
    EXPECT_THAT(Ticks(), ElementsAre("1"));
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
}

TEST_F(EkSingletonTest, DestroyDuringAPassEndsItAfterTheCurrentManager) {
    EkSingleton::Init(parent);
    (void)EkSingleton::CreateSingleton<Recorder<1>>(0);
    (void)EkSingleton::CreateSingleton<Recorder<2>>(0);
    onUpdate = [](int n) {
        if (n == 1) EkSingleton::Destroy();
    };
    Tick();
    EXPECT_THAT(journal, ElementsAre("tick:1", "destroy:1", "destroy:2"));
}

TEST_F(EkSingletonTest, SecondConstructionReplacesTheInstance) {
    auto* held = EkSingleton::CreateSingleton<Recorder<1>>(0);
    {
        Recorder<1> another;
        EXPECT_TRUE(log->Contains("Managers::Recorder<1> is already loaded"));
        EXPECT_EQ(Recorder<1>::Instance(), &another);
    }
    // The replacement went away; Instance() does not dangle but reports none.
    log->Clear();
    EXPECT_EQ(Recorder<1>::Instance(), nullptr);
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 1u);
    EXPECT_EQ(EkSingleton::GetInstance<Recorder<1>>(), held) << "the list still holds the first";
}

// ---- routines on the host ----

Engine::Routine Counting(std::shared_ptr<int> steps) {
    while (true) {
        ++*steps;
        co_yield nullptr;
    }
}

TEST_F(EkSingletonTest, RoutinesRunOnTheHostAndStop) {
    EkSingleton::Init(parent);
    auto a = std::make_shared<int>(0);
    auto b = std::make_shared<int>(0);
    auto c = std::make_shared<int>(0);
    auto ha = EkSingleton::StartCoroutine(Counting(a));
    auto hb = EkSingleton::StartCoroutine(Counting(b));
    // Started by someone else directly on the host behaviour.
    auto hc = EkSingleton::driver->GetBehaviour<SingletonDriver>()->StartRoutine(Counting(c));
    EXPECT_EQ(*a, 1) << "the first step runs inside the start call";
    Frames(2);
    EXPECT_EQ(*a, 3);

    EkSingleton::StopCoroutine(ha);
    EXPECT_TRUE(ha.IsDone());
    EXPECT_EQ(a.use_count(), 1) << "a stopped routine releases its locals";
    Frame();
    EXPECT_EQ(*a, 3);
    EXPECT_EQ(*b, 4);

    EkSingleton::StopAllCoroutine();
    EXPECT_TRUE(hb.IsDone());
    EXPECT_TRUE(hc.IsDone());
    Frame();
    EXPECT_EQ(*b, 4);
    EXPECT_EQ(*c, 4);
}

TEST_F(EkSingletonTest, RoutinesByMethodNameFindNoneOnTheHost) {
    EkSingleton::Init(parent);
    auto handle = EkSingleton::StartCoroutine("Load");
    EXPECT_TRUE(handle.IsDone());
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 1u);
    EkSingleton::StopCoroutine("Load");  // nothing to stop, no failure
}

TEST_F(EkSingletonTest, RoutineOperationsBeforeInitTouchNothing) {
    auto steps = std::make_shared<int>(0);
    auto handle = EkSingleton::StartCoroutine(Counting(steps));
    EXPECT_TRUE(handle.IsDone());
    EXPECT_EQ(*steps, 0) << "the routine never ran";
    EXPECT_EQ(steps.use_count(), 1) << "and was released";
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 1u);
    EXPECT_TRUE(EkSingleton::StartCoroutine("Load").IsDone());
    EkSingleton::StopCoroutine(handle);
    EkSingleton::StopCoroutine("Load");
    EkSingleton::StopAllCoroutine();
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 2u);
}

}  // namespace
