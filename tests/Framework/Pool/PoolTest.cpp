#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Framework/Pool/AssetPool.h"
#include "Framework/Pool/GameObjectPool.h"
#include "Runtime/Exceptions.h"
#include "support/EngineTest.h"

namespace {

using EkFrameWork::Pool::AssetPool;
using EkFrameWork::Pool::GameObjectPool;
using Engine::Handle;
using Engine::SceneObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An asset pool that shows its entry count and the frames of its release passes.
class WatchedPool : public AssetPool {
public:
    std::size_t Count() const { return m_objs ? m_objs->size() : 0; }
    void Release() override {
        passes.push_back(Engine::Time::FrameCount());
        AssetPool::Release();
    }
    std::vector<int> passes;
};

Handle<Engine::Object> Asset(const std::string& name) { return Handle<Engine::Object>(std::make_shared<Engine::Object>(name)); }

class PoolTest : public EkTest::EngineTest {
protected:
    template <class P>
    Handle<P> MakePool(float period, const std::string& name = "pool") {
        auto pool = SceneObject::Create(name)->AddBehaviour<P>();
        pool->Init(period);
        return pool;
    }
};

TEST_F(PoolTest, OldestEntryFirstByExactName) {
    auto pool = MakePool<AssetPool>(20);
    auto a = Asset("a");
    auto b = Asset("b");
    pool->Set("x", a);
    pool->Set("x", b);
    EXPECT_FALSE(pool->Get("X")) << "names compare case-sensitively";
    EXPECT_EQ(pool->Get("x"), a);
    EXPECT_EQ(pool->Get("x"), b);
    EXPECT_FALSE(pool->Get("x"));

    // One object parked twice is handed out twice.
    pool->Set("y", a);
    pool->Set("y", a);
    EXPECT_EQ(pool->Get("y"), a);
    EXPECT_EQ(pool->Get("y"), a);
    EXPECT_FALSE(pool->Get("y"));
}

TEST_F(PoolTest, GameObjectPoolParksUnderItsObjectInactiveInLocalPlacement) {
    auto pool = MakePool<GameObjectPool>(20);
    pool->GetTransform()->SetLocalPosition({100, 0, 0});
    auto object = SceneObject::Create("enemy");
    object->GetTransform()->SetLocalPosition({5, 0, 0});
    object->GetTransform()->SetLocalScale({2, 2, 2});
    pool->Set("enemy", object);
    EXPECT_FALSE(object->ActiveSelf());
    EXPECT_EQ(object->GetTransform()->Parent(), pool->GetTransform());
    EXPECT_FLOAT_EQ(object->GetTransform()->LocalPosition().x, 5);
    EXPECT_FLOAT_EQ(object->GetTransform()->LocalScale().x, 2);
    EXPECT_FLOAT_EQ(object->GetTransform()->Position().x, 105) << "the world placement is not kept";

    auto back = pool->Get("enemy");
    EXPECT_EQ(back, object);
    EXPECT_TRUE(object->ActiveSelf());
    EXPECT_EQ(object->GetTransform()->Parent(), pool->GetTransform());
}

TEST_F(PoolTest, GameObjectPoolDropsAnObjectDestroyedWhileParked) {
    auto pool = MakePool<GameObjectPool>(20);
    auto first = SceneObject::Create("first");
    auto second = SceneObject::Create("second");
    pool->Set("x", first);
    pool->Set("x", second);
    Engine::DestroyNow(first);
    EXPECT_FALSE(pool->Get("x")) << "the destroyed object's entry answers none";
    EXPECT_EQ(pool->Get("x"), second) << "and is gone";
}

TEST_F(PoolTest, GameObjectPoolRefusesWhatIsNotALiveSceneObject) {
    auto pool = MakePool<GameObjectPool>(20);
    auto gone = SceneObject::Create("gone");
    Engine::DestroyNow(gone);
    for (const auto& obj : {Asset("texture"), Handle<Engine::Object>(), Handle<Engine::Object>(gone)}) {
        try {
            pool->Set("x", obj);
            ADD_FAILURE() << "parked something that is not a live scene object";
        } catch (const Runtime::ArgumentException& e) {
            EXPECT_STREQ(e.what(), "The pool \"pool\" holds live scene objects only; \"x\" was not parked.");
        }
    }
    EXPECT_FALSE(pool->Get("x"));
    EXPECT_EQ(pool->GetTransform()->ChildCount(), 0);
}

TEST_F(PoolTest, BeforeInitNothingIsFoundAndNothingIsParked) {
    auto assets = SceneObject::Create("assets")->AddBehaviour<AssetPool>();
    auto objects = SceneObject::Create("objects")->AddBehaviour<GameObjectPool>();
    auto object = SceneObject::Create("enemy");
    EXPECT_FALSE(assets->Get("x"));
    EXPECT_FALSE(objects->Get("x"));
    EXPECT_THROW(assets->Set("x", Asset("a")), Runtime::InvalidOperationException);
    EXPECT_THROW(objects->Set("x", object), Runtime::InvalidOperationException);
    EXPECT_TRUE(object->ActiveSelf()) << "the refused object is untouched";
    EXPECT_FALSE(object->GetTransform()->Parent());
    Frames(3);  // the timers run without a list
    objects->Init(20);
    objects->Set("x", object);
    EXPECT_EQ(objects->Get("x"), object);
}

TEST_F(PoolTest, ASecondInitDropsTheEntriesAndLeavesTheirObjects) {
    auto pool = MakePool<GameObjectPool>(1);
    auto object = SceneObject::Create("enemy");
    pool->Set("x", object);
    pool->Init(1);
    EXPECT_FALSE(pool->Get("x"));
    Frames(5, 1.0);  // release passes run, but the object is no longer an entry
    EXPECT_TRUE(object);
    EXPECT_FALSE(object->ActiveSelf());
    EXPECT_EQ(object->GetTransform()->Parent(), pool->GetTransform());
}

TEST_F(PoolTest, AnEntryLeavesAtTheFirstPassAfterItsPeriod) {
    auto pool = MakePool<WatchedPool>(20);
    Frames(27, 1.0);  // first-frame stamp at frame 1; the first pass at frame 22 (21 s > 20 s)
    EXPECT_THAT(pool->passes, ElementsAre(22));
    pool->Set("x", Asset("a"));  // 5 s after that pass
    Frames(16, 1.0);
    EXPECT_THAT(pool->passes, ElementsAre(22, 43));
    EXPECT_EQ(pool->Count(), 1u) << "16 s old at the next pass: stays";
    Frames(20, 1.0);
    EXPECT_EQ(pool->Count(), 1u);
    Frame(1.0);
    EXPECT_THAT(pool->passes, ElementsAre(22, 43, 64));
    EXPECT_EQ(pool->Count(), 0u) << "37 s old at the pass after next: gone";
}

TEST_F(PoolTest, GameObjectPoolDestroysWhatItReleases) {
    auto pool = MakePool<GameObjectPool>(2);
    Frame(1.0);
    auto object = SceneObject::Create("enemy");
    pool->Set("x", object);
    Frames(2, 1.0);  // 2 s after the stamp: not more than the period, no pass yet
    EXPECT_TRUE(object);
    Frames(3, 1.0);
    EXPECT_FALSE(object) << "destroyed through the engine";
    EXPECT_FALSE(pool->Get("x"));
}

struct PeriodCase {
    const char* what;
    float period;
    double frameAfterParking;  // seconds of the frame after the object is parked
    bool passRuns;
    bool released;
};

TEST_F(PoolTest, ZeroAndNegativePeriods) {
    const PeriodCase cases[] = {
        {"period 0, time moves", 0, 1.0 / 60, true, true},
        {"period 0, no time passes", 0, 0, false, false},
        {"negative period, no time passes", -1, 0, true, true},
        {"negative period, time moves", -5, 1.0 / 60, true, true},
        {"period 20", 20, 1.0 / 60, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pool = MakePool<WatchedPool>(c.period);
        Frames(2);
        pool->passes.clear();
        pool->Set("x", Asset("a"));
        Frame(c.frameAfterParking);
        EXPECT_EQ(!pool->passes.empty(), c.passRuns);
        EXPECT_EQ(pool->Count() == 0, c.released);
    }
}

TEST_F(PoolTest, TheTimerFollowsTheLocalClock) {
    // Back by an hour: the hour is waited on top of the period.
    auto back = MakePool<WatchedPool>(20, "back");
    Frame(1.0);
    back->Set("x", Asset("a"));
    clock->ShiftLocal(-3600);
    int frames = 0;
    while (back->passes.empty() && frames < 400) {
        Frame(10.0);
        ++frames;
    }
    EXPECT_EQ(frames, 363) << "the first frame more than 3600 + 20 s after the stamp";
    EXPECT_EQ(back->Count(), 0u);

    // Forward past the period: the next frame runs the pass and every entry is due.
    auto ahead = MakePool<WatchedPool>(20, "ahead");
    Frame(1.0);
    ahead->Set("x", Asset("a"));
    ahead->Set("y", Asset("b"));
    clock->ShiftLocal(25);
    Frame();
    EXPECT_EQ(ahead->passes.size(), 1u);
    EXPECT_EQ(ahead->Count(), 0u);
}

}  // namespace
