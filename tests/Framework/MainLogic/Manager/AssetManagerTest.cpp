/*
 * Checks how the asset manager builds its "PoolManager" root, makes pools by name below it and
 * moves objects in and out of them. The tests find the pools through the scene tree, since the
 * manager's own calls do not hand them out, and step one-second frames where a pool's release
 * period matters. Most tests create the manager through EkSingleton; the one about the root's
 * placement calls OnCreate directly, so that it can pass different parameters.
 */
#include "Framework/MainLogic/Manager/AssetManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Engine/SceneObject.h"
#include "Framework/Pool/AssetPool.h"
#include "Framework/Pool/GameObjectPool.h"
#include "Framework/Singleton/EkSingleton.h"
#include "support/EngineTest.h"

namespace {

using EkFrameWork::Pool::AssetPool;
using EkFrameWork::Pool::GameObjectPool;
using EkFrameWork::Pool::PoolBase;
using EkFrameWork::Singleton::EkSingleton;
using Engine::Handle;
using Engine::SceneObject;

// A plain engine object that is not in the scene, for pools that do not hold scene objects.
Handle<Engine::Object> Asset(const std::string& name) { return Handle<Engine::Object>(std::make_shared<Engine::Object>(name)); }

class AssetManagerTest : public EkTest::EngineTest {
protected:
    // The scene object of the pool named `name` under "PoolManager", or empty.
    Handle<SceneObject> PoolObject(const std::string& name) const {
        // A missing root gives an empty handle here, while PoolCount needs the root to exist.
        auto root = SceneObject::Find("PoolManager");
        if (!root) return {};
        for (int i = 0; i < root->GetTransform()->ChildCount(); ++i) {
            auto child = root->GetTransform()->GetChild(i)->GetSceneObject();
            if (child->Name() == name) return child;
        }
        return {};
    }
    int PoolCount() const { return SceneObject::Find("PoolManager")->GetTransform()->ChildCount(); }
    // Frames of one second until `gone` holds; the number of frames run.
    int SecondsUntil(const std::function<bool()>& gone) {
        // Stops at 100 frames, so a condition that never holds yields a wrong count instead of an
        // endless loop.
        int frames = 0;
        while (!gone() && frames < 100) {
            Frame(1.0);
            ++frames;
        }
        return frames;
    }
};

// One kind of create parameter, and whether the pool root is expected below the host.
struct RootCase {
    const char* what;
    std::function<Runtime::ObjectRef(Handle<SceneObject> host)> param;
    bool underHost;
};

TEST_F(AssetManagerTest, TheRootGoesUnderATransformOrToTheTopLevel) {
    const RootCase cases[] = {
        {"the host's transform", [](auto host) { return Runtime::ObjectRef(host->GetTransform()); }, true},
        {"a scene object, not a transform", [](auto host) { return Runtime::ObjectRef(host); }, false},
        {"a plain object", [](auto) { return std::make_shared<Runtime::Object>(); }, false},
        {"none", [](auto) { return Runtime::ObjectRef(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = SceneObject::Create("EkSingleton");
        // Moves the host off the origin. A root attached with its local placement kept would end
        // up at x = 3, while keeping the world placement leaves it at 0.
        host->GetTransform()->SetLocalPosition({3, 0, 0});
        AssetManager manager;
        manager.OnCreate(c.param(host));
        auto root = SceneObject::Find("PoolManager");
        ASSERT_TRUE(root);
        if (c.underHost) {
            EXPECT_EQ(root->GetTransform()->Parent(), host->GetTransform());
            EXPECT_FLOAT_EQ(root->GetTransform()->Position().x, 0) << "the world placement is kept";
        } else {
            EXPECT_FALSE(root->GetTransform()->Parent());
        }
        // Both go before the next row, or Find could return the previous row's root.
        Engine::DestroyNow(root);
        Engine::DestroyNow(host);
    }
}

TEST_F(AssetManagerTest, SetMakesAMissingPoolOfTheAskedKindWithTwentySeconds) {
    auto* manager = EkSingleton::CreateSingleton<AssetManager>(nullptr, 0);
    auto first = SceneObject::Create("first");
    auto second = SceneObject::Create("second");
    // The flag asks for a scene object pool, which switches the object off and puts it under the
    // pool.
    manager->Set("p", "a", first, true);
    auto pool = PoolObject("p");
    ASSERT_TRUE(pool);
    EXPECT_TRUE(pool->GetBehaviour<GameObjectPool>());
    EXPECT_FALSE(first->ActiveSelf());
    EXPECT_EQ(first->GetTransform()->Parent(), pool->GetTransform());

    // The pool exists: its kind decides, whatever the flag says.
    manager->Set("p", "b", second, false);
    EXPECT_EQ(second->GetTransform()->Parent(), pool->GetTransform());
    EXPECT_FALSE(second->ActiveSelf());
    EXPECT_EQ(PoolCount(), 1);

    // A creator for a name in use changes nothing: the kind and the 20-second period stay.
    manager->CreateAssetPool("p", 5);
    // A second pool named "p" would make this 2.
    EXPECT_EQ(PoolCount(), 1);
    EXPECT_FALSE(pool->GetBehaviour<AssetPool>());
    // The handle turns false once the pool has destroyed the object. Counting the frames tells the
    // kept 20 seconds from the 5 asked for above.
    EXPECT_EQ(SecondsUntil([&] { return !first; }), 22) << "a 20-second period: the first pass after 20 s";
}

TEST_F(AssetManagerTest, SetMakesAnAssetPoolWhenNotAskedForSceneObjects) {
    auto* manager = EkSingleton::CreateSingleton<AssetManager>(nullptr, 0);
    auto texture = Asset("texture");
    manager->Set("q", "t", texture, false);
    EXPECT_TRUE(PoolObject("q")->GetBehaviour<AssetPool>());
    // Get hands the object over and removes it from the pool, so the same call misses the second
    // time.
    EXPECT_EQ(manager->Get("q", "t"), texture);
    EXPECT_FALSE(manager->Get("q", "t")) << "taken out once";
}

TEST_F(AssetManagerTest, LookupsThatMissAnswerNoneAndMakeNothing) {
    auto* manager = EkSingleton::CreateSingleton<AssetManager>(nullptr, 0);
    EXPECT_FALSE(manager->Get("nowhere", "a"));
    // Looking up an unknown pool must not create it, unlike Set.
    EXPECT_EQ(PoolCount(), 0);
    manager->CreateGameObjectPool("p", 20);
    EXPECT_FALSE(manager->Get("p", "a"));

    // Names differing only in case are two pools.
    manager->CreateAssetPool("P", 20);
    EXPECT_EQ(PoolCount(), 2);
    auto texture = Asset("texture");
    manager->Set("P", "a", texture, false);
    // The texture went into "P", so "p" still has nothing under the same asset name.
    EXPECT_FALSE(manager->Get("p", "a"));
    EXPECT_EQ(manager->Get("P", "a"), texture);
}

TEST_F(AssetManagerTest, CreatePoolTakesAnyPoolKindAndPeriod) {
    auto* manager = EkSingleton::CreateSingleton<AssetManager>(nullptr, 0);
    // Uses the base class itself as the pool kind, next to an asset pool with a period of one
    // second.
    manager->CreatePool<PoolBase>("keep", 0);
    manager->CreateAssetPool("short", 1);
    auto kept = Asset("kept");
    auto brief = Asset("brief");
    manager->Set("keep", "k", kept, false);
    manager->Set("short", "b", brief, false);
    // Five seconds are enough for the short pool to drop its asset, while the other still has its
    // own.
    Frames(5, 1.0);
    EXPECT_EQ(manager->Get("keep", "k"), kept) << "a plain PoolBase never lets go";
    EXPECT_FALSE(manager->Get("short", "b"));
}

TEST_F(AssetManagerTest, TheRegistryChainsUnderTheSingletonHost) {
    auto gameManager = SceneObject::Create("GameManager");
    // Init has to come first: it creates the driver whose transform is passed as the parent below.
    EkSingleton::Init(gameManager);
    auto* manager = EkSingleton::CreateSingleton<AssetManager>(EkSingleton::driver->GetTransform(), 0);
    EXPECT_EQ(AssetManager::Instance(), manager);
    manager->CreateGameObjectPool("enemies", 20);
    auto pool = PoolObject("enemies");
    ASSERT_TRUE(pool);
    auto root = pool->GetTransform()->Parent();
    EXPECT_EQ(root->GetSceneObject()->Name(), "PoolManager");
    // The full chain is "GameManager", the singleton driver, "PoolManager", then the pool.
    EXPECT_EQ(root->Parent(), EkSingleton::driver->GetTransform());
    EXPECT_EQ(root->Parent()->Parent(), gameManager->GetTransform());

    // Tearing the manager down leaves the pools in place.
    EkSingleton::Destroy();
    EXPECT_TRUE(pool);
}

TEST_F(AssetManagerTest, ADestroyedPoolCountsAsMissing) {
    auto* manager = EkSingleton::CreateSingleton<AssetManager>(nullptr, 0);
    auto texture = Asset("texture");
    manager->Set("p", "a", texture, false);
    // Destroys the pool behind the manager's back. The manager must notice that its entry is dead,
    // both when reading and when storing.
    Engine::DestroyNow(PoolObject("p"));
    EXPECT_FALSE(manager->Get("p", "a"));
    auto enemy = SceneObject::Create("enemy");
    // The name first belonged to an asset pool. Since that one is gone, the flag decides the kind
    // again.
    manager->Set("p", "e", enemy, true);  // a new pool, of the kind now asked for
    auto pool = PoolObject("p");
    ASSERT_TRUE(pool);
    EXPECT_TRUE(pool->GetBehaviour<GameObjectPool>());
    EXPECT_EQ(manager->Get("p", "e"), enemy);
}

TEST_F(AssetManagerTest, WithoutItsRootNoPoolIsMade) {
    auto* manager = EkSingleton::CreateSingleton<AssetManager>(nullptr, 0);
    Engine::DestroyNow(SceneObject::Find("PoolManager"));
    // Counted after the root is gone and compared after the throw, to show that the failed call
    // leaves no stray pool object at the top level.
    const auto roots = Engine::World::Roots().size();
    EXPECT_THROW(manager->CreateAssetPool("p", 20), Engine::MissingObjectException);
    EXPECT_EQ(Engine::World::Roots().size(), roots);
}

}  // namespace
