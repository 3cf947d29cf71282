/*
 * Tests what the world promises about objects: callback order, lookup by name, activity,
 * parenting, deferred and immediate destruction, and which objects outlive a scene. Many cases
 * have small behaviours write to a list, run one or more frames and compare the list as a whole,
 * so a missing, extra or misplaced call fails alike. Two table-driven tests go further: one
 * applies a chain of hierarchy changes and checks the cached activity against a fresh walk, the
 * other changes the world in the middle of the per-frame pass and checks that frame and the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"

using namespace Engine;

namespace {

// Recorder writes through this without a check, even while it is being added, so the fixture sets
// it before a test body starts.
std::vector<std::string>* journal = nullptr;

class Recorder : public Behaviour {
public:
    // OnCreated runs inside AddBehaviour, before a test can set the tag, so creation is logged as
    // r.created even for behaviours tagged a or b later.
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
    // b's behaviour is added first although object a is older: the order follows the behaviours,
    // not their objects.
    auto rb = b->AddBehaviour<Recorder>();
    auto ra = a->AddBehaviour<Recorder>();
    rb->tag = "b";
    ra->tag = "a";
    events.clear();
    Frame();
    // All first-frame callbacks come before the first per-frame one, rather than in pairs for each
    // behaviour.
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
    // An inactive parent hides the child without touching its own flag, so the child comes back
    // when the parent does.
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
    // Going through an empty handle throws instead of reaching the destroyed object.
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
    // Kept in the world at (12, 4, 0) under a parent at x 10 with scale 2: (12 - 10) / 2 = 1 and 4
    // / 2 = 2. The local scale has to become 0.5 for the world scale to stay 1.
    EXPECT_EQ(kept->GetTransform()->LocalPosition(), (Vector3{1, 2, 0}));
    EXPECT_EQ(kept->GetTransform()->LossyScale(), (Vector3{1, 1, 1}));

    auto dropped = SceneObject::Create("dropped");
    dropped->GetTransform()->SetLocalPosition({1, 2, 0});
    dropped->GetTransform()->SetParent(parent->GetTransform(), false);
    EXPECT_EQ(dropped->GetTransform()->LocalPosition(), (Vector3{1, 2, 0}));
    // Here the local values stand and the world ones follow: 10 + 1 * 2 = 12 and 2 * 2 = 4.
    EXPECT_EQ(dropped->GetTransform()->Position(), (Vector3{12, 4, 0}));
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 2);
    EXPECT_EQ(parent->GetTransform()->GetChild(0)->GetSceneObject(), kept);

    // An empty parent means top level, and leaving the flag out keeps the world placement.
    dropped->GetTransform()->SetParent({});
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
    EXPECT_EQ(dropped->GetTransform()->Position(), (Vector3{12, 4, 0}));
    // kept is a child of parent, so this would close the chain into a loop that a walk up the
    // parents could never leave.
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
    // untyped was taken before the destruction, so the cast must also test whether the object is
    // still there.
    EXPECT_FALSE(Cast<Transform>(untyped));
}

// ---- Active in the hierarchy ----

namespace {

// Counts its per-frame callbacks.
class Ticker : public Behaviour {
public:
    int frames = 0;

protected:
    void OnFrame() override { ++frames; }
};

// What ActiveInHierarchy must answer, read off the own flags up the chain.
bool ActiveUpTheChain(const Handle<SceneObject>& object) {
    // Worked out from the own flags only, never from ActiveInHierarchy, so the cached answer is
    // tested against something independent of it.
    for (auto t = object->GetTransform(); t; t = t->Parent()) {
        if (!t->GetSceneObject()->ActiveSelf()) return false;
    }
    return true;
}

struct HierarchyStep {
    const char* what;
    void (*apply)(std::vector<Handle<SceneObject>>& objects);  // r, a (under r), b (under a), c (under b), d (top level)
};

// objects and tickers run in parallel: the ticker at an index sits on the object at the same
// index, which Check relies on.
class ActiveInHierarchyTest : public EkTest::EngineTest {
protected:
    void Check(const char* after) {
        std::vector<int> before;
        // Counts grow over the whole test, so each check compares the difference made by its own
        // frame, which must be 0 or 1.
        for (auto& t : tickers) before.push_back(t->frames);
        Frame();
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const bool expected = ActiveUpTheChain(objects[i]);
            EXPECT_EQ(objects[i]->ActiveInHierarchy(), expected) << objects[i]->Name() << " after " << after;
            EXPECT_EQ(tickers[i]->IsActiveAndEnabled(), expected && tickers[i]->Enabled()) << objects[i]->Name() << " after " << after;
            EXPECT_EQ(tickers[i]->frames - before[i], expected && tickers[i]->Enabled() ? 1 : 0) << objects[i]->Name() << " after " << after;
        }
    }
    std::vector<Handle<SceneObject>> objects;
    std::vector<Handle<Ticker>> tickers;
};

}  // namespace

// The cached state follows every change anywhere up the chain: own flags, re-parenting in
// both directions and with the whole subtree, and enabling.
TEST_F(ActiveInHierarchyTest, FollowsSetActiveAndReparentingAnywhereUpTheChain) {
    for (const char* name : {"r", "a", "b", "c", "d"}) {
        objects.push_back(SceneObject::Create(name));
        tickers.push_back(objects.back()->AddBehaviour<Ticker>());
    }
    objects[1]->GetTransform()->SetParent(objects[0]->GetTransform());
    objects[2]->GetTransform()->SetParent(objects[1]->GetTransform());
    objects[3]->GetTransform()->SetParent(objects[2]->GetTransform());
    Frame();  // first-frame callbacks

    // Nothing is reset between steps, so each one starts from the state the earlier ones left and
    // the order matters.
    const std::vector<HierarchyStep> steps = {
        {"nothing", [](auto&) {}},
        {"the root goes inactive", [](auto& o) { o[0]->SetActive(false); }},
        {"a middle object goes inactive under the inactive root", [](auto& o) { o[2]->SetActive(false); }},
        {"the root comes back", [](auto& o) { o[0]->SetActive(true); }},
        {"the middle object comes back", [](auto& o) { o[2]->SetActive(true); }},
        {"the leaf goes inactive and back", [](auto& o) { o[3]->SetActive(false); o[3]->SetActive(true); }},
        {"d goes inactive", [](auto& o) { o[4]->SetActive(false); }},
        {"b with c moves under inactive d", [](auto& o) { o[2]->GetTransform()->SetParent(o[4]->GetTransform()); }},
        {"c moves back under active a", [](auto& o) { o[3]->GetTransform()->SetParent(o[1]->GetTransform(), false); }},
        {"d comes back", [](auto& o) { o[4]->SetActive(true); }},
        {"a goes inactive, then b moves to the top level", [](auto& o) {
             // By now b is under the active d and c is under a. Switching a off therefore silences
             // c, while b stays active through its move to the top level.
             o[1]->SetActive(false);
             o[2]->GetTransform()->SetParent({});
         }},
        {"inactive a with c moves under b", [](auto& o) { o[1]->GetTransform()->SetParent(o[2]->GetTransform()); }},
        {"a comes back", [](auto& o) { o[1]->SetActive(true); }},
        {"b goes inactive while its parent chain is long", [](auto& o) { o[2]->SetActive(false); }},
    };
    for (const auto& step : steps) {
        step.apply(objects);
        Check(step.what);
    }
    // The chain is now b, a, c. With b active again c's object is active too, so only the disabled
    // flag keeps its ticker silent.
    tickers[3]->SetEnabled(false);
    objects[2]->SetActive(true);
    Check("the leaf's behaviour is disabled");
}

// A behaviour destroyed inside its own per-frame callback is still there until the callback
// returns; one destroyed by an earlier behaviour in the same pass is not called.
namespace {
class SelfDestroyer : public Behaviour {
public:
    // Null except for the one behaviour that destroys others before itself.
    std::vector<Handle<SceneObject>>* victims = nullptr;
    std::vector<std::string>* trace = nullptr;
    std::string tag;

protected:
    void OnFrame() override {
        trace->push_back(tag);
        if (victims != nullptr) {
            for (auto& v : *victims) DestroyNow(v);
        }
        // This destroys the object that owns the running behaviour. The world has to keep the
        // behaviour alive until the callback returns, or reading tag below would touch freed
        // memory.
        DestroyNow(GetSceneObject());
        trace->push_back(tag + " still here");  // reads the destroyed behaviour's own members
    }
};
}  // namespace

TEST_F(SceneObjectTest, ABehaviourDestroyedInItsCallbackLivesUntilItReturns) {
    std::vector<std::string> trace;
    std::vector<Handle<SceneObject>> victims;
    auto first = SceneObject::Create("first");
    auto second = SceneObject::Create("second");
    auto third = SceneObject::Create("third");
    for (auto& [object, tag] : {std::pair{first, "first"}, std::pair{second, "second"}, std::pair{third, "third"}}) {
        auto b = object->AddBehaviour<SelfDestroyer>();
        b->trace = &trace;
        b->tag = tag;
        if (object == first) b->victims = &victims;
    }
    victims.push_back(second);
    Frame();  // first-frame callbacks only
    Frame();
    // second is destroyed before the pass reaches it and so leaves no entry; first and third each
    // run exactly once, with both their lines.
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "first still here", "third", "third still here"}));
    EXPECT_EQ(World::LiveBehaviourCount(), 0);
    EXPECT_FALSE(first);
    Frame();
    EXPECT_EQ(trace.size(), 4u);
}

// Top-level objects keep creation order through removals (by destruction and by re-parenting),
// however many go, and a re-parented object moves to the end.
TEST_F(SceneObjectTest, RootsKeepTheirOrderThroughManyRemovals) {
    std::vector<Handle<SceneObject>> objects;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) objects.push_back(SceneObject::Create(name));
    // Joins the one-letter names, so a single string shows which roots exist and in what order.
    auto names = [] {
        std::string out;
        for (auto& r : World::Roots()) out += r->Name();
        return out;
    };
    DestroyNow(objects[1]);
    objects[3]->GetTransform()->SetParent(objects[0]->GetTransform());
    EXPECT_EQ(names(), "acefg");
    DestroyNow(objects[4]);
    DestroyNow(objects[5]);  // more than half are gone: the list is closed up
    EXPECT_EQ(names(), "acg");
    objects[3]->GetTransform()->SetParent({});
    (void)SceneObject::Create("h");
    // d returns as a new entry behind g rather than to its old place, and h, made later, follows
    // it.
    EXPECT_EQ(names(), "acgdh");
    EXPECT_EQ(SceneObject::Find("g"), objects[6]);
    World::UnloadScenes();
    EXPECT_EQ(names(), "");
}

// ---- Changes made during the per-frame pass ----

namespace {

// Records its callbacks; the one tagged "b" runs the case's change once, in its per-frame callback.
class Actor : public Behaviour {
public:
    std::string tag;
    std::vector<std::string>* trace = nullptr;
    std::function<void()> change;

protected:
    void OnFirstFrame() override { trace->push_back(tag + ".first"); }
    void OnFrame() override {
        trace->push_back(tag);
        // The exchange empties change before calling it, so it runs once only, and the call works
        // on a temporary that does not depend on the member.
        if (change) std::exchange(change, nullptr)();
    }
};

struct PassCase {
    const char* what;
    // Sets the world up before the frame (may be empty), and the change that b makes.
    void (*setUp)(std::vector<Handle<SceneObject>>& objects, std::vector<Handle<Actor>>& actors);
    void (*change)(std::vector<Handle<SceneObject>>& objects, std::vector<Handle<Actor>>& actors, std::vector<std::string>& trace);
    std::vector<std::string> thisFrame;
    std::vector<std::string> nextFrame;
};

Handle<Actor> AddActor(std::vector<Handle<SceneObject>>& objects, std::vector<Handle<Actor>>& actors, std::vector<std::string>& trace,
                       const std::string& tag) {
    // Both lists grow together here, so 0 to 3 stand for a to d in each, and the cases pick their
    // targets by index.
    objects.push_back(SceneObject::Create(tag));
    auto actor = objects.back()->AddBehaviour<Actor>();
    actor->tag = tag;
    actor->trace = &trace;
    actors.push_back(actor);
    return actor;
}

}  // namespace

// The pass decides on each behaviour when it reaches it: changes that a callback makes to later
// behaviours count in the same pass, behaviours added during it wait for the next frame, and
// creation order survives the closing-up of destroyed entries at the end of the frame.
TEST_F(SceneObjectTest, ThePerFramePassSeesChangesMadeDuringItInCreationOrder) {
    const std::vector<PassCase> cases = {
        {"b disables c", nullptr, [](auto&, auto& a, auto&) { a[2]->SetEnabled(false); }, {"a", "b", "d"}, {"a", "b", "d"}},
        {"b enables the disabled c",
         [](auto&, auto& a) { a[2]->SetEnabled(false); },
         [](auto&, auto& a, auto&) { a[2]->SetEnabled(true); },
         {"a", "b", "c", "d"},
         {"a", "b", "c", "d"}},
        {"b disables itself and a", nullptr,
         [](auto&, auto& a, auto&) {
             // a has run and b is running when this happens, so the current frame is complete and
             // only the next one lacks them.
             a[1]->SetEnabled(false);
             a[0]->SetEnabled(false);
         },
         {"a", "b", "c", "d"},
         {"c", "d"}},
        {"b deactivates d's object", nullptr, [](auto& o, auto&, auto&) { o[3]->SetActive(false); }, {"a", "b", "c"}, {"a", "b", "c"}},
        {"b moves d under the inactive e",
         [](auto& o, auto&) {
             o.push_back(SceneObject::Create("e"));
             o.back()->SetActive(false);
         },
         [](auto& o, auto&, auto&) { o[3]->GetTransform()->SetParent(o[4]->GetTransform()); },
         {"a", "b", "c"},
         {"a", "b", "c"}},
        {"b destroys c now", nullptr, [](auto& o, auto&, auto&) { DestroyNow(o[2]); }, {"a", "b", "d"}, {"a", "b", "d"}},
        {"b destroys c at the end of the frame", nullptr, [](auto& o, auto&, auto&) { Destroy(o[2]); }, {"a", "b", "c", "d"}, {"a", "b", "d"}},
        {"b adds e", nullptr, [](auto& o, auto& a, auto& t) { (void)AddActor(o, a, t, "e"); }, {"a", "b", "c", "d"},
         {"e.first", "a", "b", "c", "d", "e"}},
        {"b destroys a now and adds e", nullptr,
         [](auto& o, auto& a, auto& t) {
             // a has already run, so its entry stays in this frame; e joins during the pass and
             // gets its first callbacks in the next frame, behind d.
             DestroyNow(o[0]);
             (void)AddActor(o, a, t, "e");
         },
         {"a", "b", "c", "d"},
         {"e.first", "b", "c", "d", "e"}},
        {"b destroys a and c now and adds a second behaviour to d", nullptr,
         [](auto& o, auto&, auto& t) {
             DestroyNow(o[0]);
             // c has not been reached yet, so unlike a it is missing from this frame already.
             DestroyNow(o[2]);
             // o is an auto parameter, so its type is dependent and the template keyword is needed
             // for the call to parse.
             auto second = o[3]->template AddBehaviour<Actor>();
             second->tag = "d2";
             second->trace = &t;
         },
         {"a", "b", "d"},
         {"d2.first", "b", "d", "d2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> trace;
        std::vector<Handle<SceneObject>> objects;
        std::vector<Handle<Actor>> actors;
        for (const char* tag : {"a", "b", "c", "d"}) (void)AddActor(objects, actors, trace, tag);
        auto step = [this] { Frame(); };
        // Spends the first-frame callbacks of a to d, so a .first entry in the expected lists can
        // only come from a behaviour added by the change.
        step();  // first-frame callbacks
        if (c.setUp != nullptr) c.setUp(objects, actors);
        actors[1]->change = [&, change = c.change] { change(objects, actors, trace); };
        trace.clear();
        step();
        EXPECT_EQ(trace, c.thisFrame) << c.what;
        trace.clear();
        step();
        EXPECT_EQ(trace, c.nextFrame) << c.what;
        // Cases share one world, and the actors point at this round's trace, so they must be gone
        // before it goes out of scope.
        World::UnloadScenes();
        step();
        EXPECT_EQ(World::LiveBehaviourCount(), 0) << c.what;
    }
}

// A behaviour attached to a second object is called once per entry, and disabling or destroying
// it reaches every entry.
TEST_F(SceneObjectTest, ABehaviourAttachedTwiceFollowsItsStateInBothEntries) {
    auto first = SceneObject::Create("first");
    auto second = SceneObject::Create("second");
    auto ticker = first->AddBehaviour<Ticker>();
    // Hands the same behaviour to a second object instead of making a new one, so it holds two
    // entries in the per-frame pass.
    second->AddBehaviour(ticker.Shared());
    Frame();
    Frame();
    EXPECT_EQ(ticker->frames, 4);
    ticker->SetEnabled(false);
    Frame();
    EXPECT_EQ(ticker->frames, 4);
    ticker->SetEnabled(true);
    Frame();
    EXPECT_EQ(ticker->frames, 6);
    // Destroys the behaviour itself, leaving both objects, and the one call has to clear both
    // entries.
    DestroyNow(ticker);
    Frame();
    EXPECT_FALSE(ticker);
    EXPECT_EQ(World::LiveBehaviourCount(), 0);
}
