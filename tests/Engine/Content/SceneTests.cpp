/*
 * Tests how scene JSON becomes live objects, both through loaded scenes and through a template
 * instantiated in place. The fixture points the application at a temporary folder, so writing
 * Scenes/Start.scene there makes a scene loadable as Start, and it registers Probe so that JSON
 * entries of that type can be built. Probe records the order of its own callbacks, which the tests
 * read back after the load. A queued load does its work only when a frame runs, so the
 * asynchronous tests look at the world both before and after stepping one.
 */
#include <gtest/gtest.h>

#include "support/ContentTestUtil.h"
#include "support/EngineTest.h"
#include "Engine/Application.h"
#include "Engine/BehaviourTypes.h"
#include "Engine/Content/Fields.h"
#include "Engine/Content/SceneAssets.h"
#include "Engine/Content/Scenes.h"
#include "Engine/World.h"

using namespace Engine;

namespace {

// Records what it saw: its fields before creation, and its neighbours at creation.
class Probe : public Behaviour {
public:
    void ReadFields(const Fields& fields) override {
        // The outcomes stay apart: -2 means ReadFields never ran, -1 that it ran without a
        // PlayMode entry, and 1 that the scene's value arrived.
        mode = static_cast<int>(fields.GetInt("PlayMode", -1));
        label = fields.GetString("label");
        // OnCreated sets created, so this is true only when the fields came first.
        fieldsReadBeforeCreation = !created;
    }
    void OnCreated() override {
        created = true;
        auto other = SceneObject::Find(lookFor);
        // The object alone is not enough: its Probe must be attached as well, which tells a
        // finished hierarchy from one whose behaviours are still to come.
        sawNeighbour = other && other->GetBehaviour<Probe>();
        ++creations;
    }
    int mode = -2;
    std::string label;
    std::string lookFor = "Tips";
    bool created = false;
    bool fieldsReadBeforeCreation = false;
    bool sawNeighbour = false;
    inline static int creations = 0;
};

class SceneTest : public EkTest::EngineTest {
protected:
    SceneTest() {
        Application::SetBuiltinFolder(dir.path.string());
        BehaviourTypes::Register<Probe>("Probe");
    }
    ContentTest::TempFolder dir;
};

const char* kFirstScene = R"({"format":1,"objects":[
  {"name":"GameManager","behaviours":[{"type":"Probe","fields":{"PlayMode":1,"label":"start"}}]},
  {"name":"LoadingWindow","position":[1,2,3],"children":[
     {"name":"Tips","scale":[2,2,2],"behaviours":[{"type":"Probe"}]},
     {"name":"Hidden","active":false}]},
  {"name":"Ghost","behaviours":[{"type":"NotRegistered"}]}
]})";

}  // namespace

TEST_F(SceneTest, ABuiltinSceneBuildsItsHierarchyAndBehaviours) {
    dir.Write("Scenes/Start.scene", kFirstScene);
    auto op = Scenes::Load("Start");
    ASSERT_TRUE(op.IsValid());
    ASSERT_TRUE(op.IsSucceeded()) << op.Error();
    EXPECT_EQ(op.RootObjects().size(), 3u);
    EXPECT_EQ(Scenes::LoadedScenes(), std::vector<std::string>{"Start"});

    auto manager = SceneObject::Find("GameManager");
    ASSERT_TRUE(manager);
    auto probe = manager->GetBehaviour<Probe>();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->mode, 1);
    EXPECT_EQ(probe->label, "start");
    EXPECT_TRUE(probe->fieldsReadBeforeCreation);
    // "Tips" comes later in the file, yet its object and behaviour exist when GameManager is created.
    EXPECT_TRUE(probe->sawNeighbour);

    auto tips = SceneObject::Find("Tips");
    ASSERT_TRUE(tips);
    EXPECT_EQ(tips->GetTransform()->Parent()->GetSceneObject()->Name(), "LoadingWindow");
    // Tips gives no position, so it lands on its parent's (1, 2, 3); the parent gives no scale, so
    // only the (2, 2, 2) of Tips shows.
    EXPECT_EQ(tips->GetTransform()->Position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(tips->GetTransform()->LossyScale(), (Vector3{2, 2, 2}));
    // Find passes over inactive objects, so an empty result is right even though the scene
    // declares Hidden.
    EXPECT_FALSE(SceneObject::Find("Hidden"));
    ASSERT_TRUE(SceneObject::Find("Ghost"));
    EXPECT_TRUE(SceneObject::Find("Ghost")->Behaviours().empty());
    EXPECT_TRUE(log->Contains("Behaviour type 'NotRegistered' on object 'Ghost' of scene 'Start' is not registered; the behaviour is left out."));

    // The engine calls the loaded behaviours like any other.
    Frame();
    // One Probe on GameManager and one on Tips; the entry left out on Ghost adds nothing.
    EXPECT_EQ(World::LiveBehaviourCount(), 2);
}

TEST_F(SceneTest, ASingleLoadReplacesTheScenesButTheKeptObjects) {
    dir.Write("Scenes/A.scene", R"({"objects":[{"name":"FromA"},{"name":"KeepMe","children":[{"name":"KeptChild"}]}]})");
    dir.Write("Scenes/B.scene", R"({"objects":[{"name":"FromB"}]})");
    dir.Write("Scenes/C.scene", R"({"objects":[{"name":"FromC"}]})");
    ASSERT_TRUE(Scenes::Load("A").IsSucceeded());
    // The request names the child, yet its root KeepMe must survive with it, as the checks after
    // the load show.
    World::KeepAcrossLoads(SceneObject::Find("KeptChild"));
    auto load = Scenes::LoadAsync("B");
    ASSERT_TRUE(load);
    // The load is only queued, so scene A stays untouched until the next frame.
    EXPECT_FALSE(load.IsDone());
    EXPECT_TRUE(SceneObject::Find("FromA"));
    Frame();
    ASSERT_TRUE(load.IsDone());
    EXPECT_FALSE(SceneObject::Find("FromA"));
    EXPECT_TRUE(SceneObject::Find("KeepMe"));
    EXPECT_TRUE(SceneObject::Find("KeptChild"));
    EXPECT_TRUE(SceneObject::Find("FromB"));
    ASSERT_TRUE(Scenes::LoadAsync("C", SceneLoadMode::Additive));
    Frame();
    EXPECT_TRUE(SceneObject::Find("FromB"));
    EXPECT_TRUE(SceneObject::Find("FromC"));
    EXPECT_EQ(Scenes::LoadedScenes(), (std::vector<std::string>{"B", "C"}));
}

TEST_F(SceneTest, ActivationWaitsUntilItIsAllowed) {
    auto scene = Handle<SceneAsset>(SceneAsset::FromJson("Held", R"({"objects":[{"name":"HeldRoot"}]})"));
    auto op = Scenes::LoadAsync(scene, SceneLoadMode::Single, false);
    int completions = 0;
    op.Completed([&](const SceneLoadOperation& o) {
        ++completions;
        EXPECT_TRUE(o.IsSucceeded());
        EXPECT_TRUE(SceneObject::Find("HeldRoot"));
    });
    Frames(3);
    EXPECT_FALSE(op.IsDone());
    // Progress stops at 0.9 while activation is held back; 1.0 is kept for the finished operation.
    EXPECT_FLOAT_EQ(op.Progress(), 0.9f);
    EXPECT_FALSE(SceneObject::Find("HeldRoot"));
    op.SetAllowActivation(true);
    EXPECT_FALSE(op.IsDone());  // activation happens in the frame's scene-load step
    Frame();
    EXPECT_TRUE(op.IsDone());
    EXPECT_EQ(op.Progress(), 1.0f);
    EXPECT_EQ(completions, 1);
}

TEST_F(SceneTest, ScenesThatCannotLoadSaySo) {
    EXPECT_FALSE(Scenes::LoadAsync("Missing").IsValid());
    EXPECT_FALSE(Scenes::LoadAsync("../Scenes/Start").IsValid());
    EXPECT_FALSE(Scenes::LoadAsync(Handle<SceneAsset>()).IsValid());
    dir.Write("Scenes/Bad.scene", "{\"objects\":[{\"nam\":1}]}");
    // The file exists, so the operation starts out valid and the bad content shows only as a
    // failure once it is done.
    auto bad = Scenes::LoadAsync("Bad");
    ASSERT_TRUE(bad);
    EXPECT_TRUE(FramesUntil([&] { return bad.IsDone(); }, 3));
    EXPECT_FALSE(bad.IsSucceeded());
    EXPECT_NE(bad.Error().find("Bad"), std::string::npos) << bad.Error();
}

TEST_F(SceneTest, ATemplateInstantiatesUnderItsParentWithItsLocalPlacement) {
    auto parent = SceneObject::Create("Parent");
    parent->GetTransform()->SetLocalPosition({10, 0, 0});
    auto tree = ObjectTemplate::FromJson(
        "Tree", R"({"objects":[{"name":"Tree","position":[1,0,0],"children":[{"name":"Tips","behaviours":[{"type":"Probe","fields":{"label":"leaf"}}]}]}]})");
    auto a = tree->Instantiate(parent->GetTransform());
    auto b = tree->Instantiate();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a.Get(), b.Get());
    // The parent stands at x 10 and the template's root at local x 1, giving 11; without a parent
    // the same root stays at 1.
    EXPECT_EQ(a->GetTransform()->Position(), (Vector3{11, 0, 0}));
    EXPECT_EQ(b->GetTransform()->Position(), (Vector3{1, 0, 0}));
    auto leaf = a->GetBehaviourInChildren<Probe>();
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->label, "leaf");
    EXPECT_TRUE(leaf->created);
}
