#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"

using namespace Engine;

namespace {

std::vector<std::string>* journal = nullptr;

class Recorder : public Behaviour {
public:
    std::string tag = "r";

protected:
    void OnCreated() override { journal->push_back(tag + ".created"); }
    void OnFirstFrame() override { journal->push_back(tag + ".first"); }
    void OnFrame() override { journal->push_back(tag + ".frame"); }
    void OnDestroying() override { journal->push_back(tag + ".destroying"); }
};

class SceneObjectTest : public EkTest::EngineTest {
protected:
    SceneObjectTest() { journal = &events; }
    ~SceneObjectTest() override { journal = nullptr; }
    std::vector<std::string> events;
};

}  // namespace

TEST_F(SceneObjectTest, CallbacksRunInOrderAcrossFrames) {
    auto a = SceneObject::Create("a");
    (void)a->AddBehaviour<Recorder>();
    EXPECT_EQ(events, (std::vector<std::string>{"r.created"}));
    Frame();
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"r.created", "r.first", "r.frame", "r.frame"}));
}

TEST_F(SceneObjectTest, PerFrameCallbacksFollowCreationOrderAndSkipInactive) {
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b");
    auto rb = b->AddBehaviour<Recorder>();
    auto ra = a->AddBehaviour<Recorder>();
    rb->tag = "b";
    ra->tag = "a";
    events.clear();
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"b.first", "a.first", "b.frame", "a.frame"}));
    events.clear();
    b->SetActive(false);
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"a.frame"}));
}

TEST_F(SceneObjectTest, LookupByNameSeesActiveObjectsOnly) {
    auto root = SceneObject::Create("root");
    auto child = SceneObject::Create("child");
    child->GetTransform()->SetParent(root->GetTransform());
    EXPECT_EQ(SceneObject::Find("child"), child);
    child->SetActive(false);
    EXPECT_FALSE(SceneObject::Find("child"));
    child->SetActive(true);
    root->SetActive(false);
    EXPECT_FALSE(SceneObject::Find("child"));
    EXPECT_FALSE(SceneObject::Find("root"));
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());
}

TEST_F(SceneObjectTest, DestroyedObjectsTestEmptyAndTakeTheirChildren) {
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    auto behaviour = child->AddBehaviour<Recorder>();
    Handle<Object> asObject = child;
    Destroy(parent);
    EXPECT_TRUE(parent);  // destruction happens at the end of the frame
    Frame();
    EXPECT_FALSE(parent);
    EXPECT_FALSE(child);
    EXPECT_FALSE(asObject);
    EXPECT_FALSE(behaviour);
    EXPECT_TRUE(parent == nullptr);
    EXPECT_THROW(parent->Name(), MissingObjectException);
    EXPECT_FALSE(SceneObject::Find("child"));
    EXPECT_EQ(events.back(), "r.destroying");
    events.clear();
    Frame();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(World::LiveBehaviourCount(), 0);
}

TEST_F(SceneObjectTest, ReparentingKeepsOrDropsWorldPlacement) {
    auto parent = SceneObject::Create("parent");
    parent->GetTransform()->SetLocalPosition({10, 0, 0});
    parent->GetTransform()->SetLocalScale({2, 2, 2});
    auto kept = SceneObject::Create("kept");
    kept->GetTransform()->SetLocalPosition({12, 4, 0});
    kept->GetTransform()->SetParent(parent->GetTransform(), true);
    EXPECT_EQ(kept->GetTransform()->Position(), (Vector3{12, 4, 0}));
    EXPECT_EQ(kept->GetTransform()->LocalPosition(), (Vector3{1, 2, 0}));
    EXPECT_EQ(kept->GetTransform()->LossyScale(), (Vector3{1, 1, 1}));

    auto dropped = SceneObject::Create("dropped");
    dropped->GetTransform()->SetLocalPosition({1, 2, 0});
    dropped->GetTransform()->SetParent(parent->GetTransform(), false);
    EXPECT_EQ(dropped->GetTransform()->LocalPosition(), (Vector3{1, 2, 0}));
    EXPECT_EQ(dropped->GetTransform()->Position(), (Vector3{12, 4, 0}));
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 2);
    EXPECT_EQ(parent->GetTransform()->GetChild(0)->GetSceneObject(), kept);

    dropped->GetTransform()->SetParent({});
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
    EXPECT_EQ(dropped->GetTransform()->Position(), (Vector3{12, 4, 0}));
    EXPECT_THROW(parent->GetTransform()->SetParent(kept->GetTransform()), Runtime::InvalidOperationException);
}

TEST_F(SceneObjectTest, KeptObjectsSurviveSceneUnload) {
    auto manager = SceneObject::Create("GameManager");
    auto host = SceneObject::Create("Host");
    host->GetTransform()->SetParent(manager->GetTransform());
    auto level = SceneObject::Create("Level");
    World::KeepAcrossLoads(manager);
    World::UnloadScenes();
    EXPECT_TRUE(manager);
    EXPECT_TRUE(host);
    EXPECT_FALSE(level);
    EXPECT_EQ(World::Roots().size(), 1u);
}

TEST_F(SceneObjectTest, HandlesCastToKindsAndCompareByIdentity) {
    auto obj = SceneObject::Create("x");
    Runtime::ObjectRef untyped = obj->GetTransform();
    EXPECT_TRUE(Cast<Transform>(untyped));
    EXPECT_FALSE(Cast<SceneObject>(untyped));
    Handle<Object> base = obj;
    EXPECT_EQ(base.As<SceneObject>(), obj);
    EXPECT_FALSE(base.As<Transform>());
    EXPECT_TRUE(Handle<SceneObject>() == Handle<Transform>());
    DestroyNow(obj);
    EXPECT_FALSE(Cast<Transform>(untyped));
}
