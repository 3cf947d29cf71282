// An object's name, instance id and routine book are held apart from it, in tables of the
// engine's, and its memory comes from a pool that hands a freed block straight out again: what
// one object had must never show through on the next one made in the same place.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Counted.h"
#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"

using namespace Engine;

namespace {

using EkTest::Counted;

class Plain : public Behaviour {
public:
    long frames = 0;

protected:
    void OnFrame() override { ++frames; }
};

// Declares a routine whose maker holds a counted value, so the test sees when the book is released.
class Declarer : public Behaviour {
public:
    Declarer() {
        DeclareRoutine("Hold", [held = Counted()] { return Forever(); });
    }
    static Routine Forever() {
        while (true) co_yield nullptr;
    }
};

class Throwing : public Behaviour {
public:
    Throwing() { throw std::runtime_error("no"); }
};

class ObjectStorageTest : public EkTest::EngineTest {
protected:
    // Destroys the object and lets go of every share the test and the world hold.
    void Release(Handle<SceneObject>& object) {
        DestroyNow(object);
        object.Reset();
        Frame();
    }
};

}  // namespace

TEST_F(ObjectStorageTest, ANameFollowsItsObjectAndStaysReadableAsOthersComeAndGo) {
    auto a = SceneObject::Create("a");
    const std::string& name = a->Name();
    EXPECT_EQ(a->GetTransform()->Name(), "a");
    std::vector<Handle<SceneObject>> many;
    for (int i = 0; i < 2000; ++i) many.push_back(SceneObject::Create("n" + std::to_string(i)));
    for (auto& m : many) Release(m);
    EXPECT_EQ(name, "a");  // the reference taken before still reads the object's own name
    a->SetName("renamed");
    EXPECT_EQ(name, "renamed");
    a->SetName("");
    EXPECT_EQ(a->Name(), "");
    auto b = a->AddBehaviour<Plain>();
    EXPECT_EQ(b->Name(), "");
    b->SetName("plain");
    EXPECT_EQ(b->Name(), "plain");
    EXPECT_EQ(a->Name(), "");
}

// The pool hands out the block of the object freed last, so the objects made after a release sit
// where the released ones were: they must start with no name, no routines and fresh ids.
TEST_F(ObjectStorageTest, AnObjectMadeWhereAnotherWasStartsFresh) {
    std::set<std::int64_t> ids;
    auto first = SceneObject::Create("first");
    auto plain = first->AddBehaviour<Plain>();
    plain->SetName("named behaviour");
    ids.insert(first->InstanceId());
    ids.insert(plain->InstanceId());
    EXPECT_EQ(first->InstanceId(), *ids.begin());  // the same id when asked again
    const void* oldObject = first.Get();
    const void* oldBehaviour = plain.Get();
    plain.Reset();
    Release(first);

    auto second = SceneObject::Create("");
    auto again = second->AddBehaviour<Plain>();
    ASSERT_EQ(static_cast<const void*>(second.Get()), oldObject) << "the case needs a reused block";
    ASSERT_EQ(static_cast<const void*>(again.Get()), oldBehaviour) << "the case needs a reused block";
    EXPECT_EQ(second->Name(), "");
    EXPECT_EQ(again->Name(), "");
    EXPECT_TRUE(ids.insert(second->InstanceId()).second);
    EXPECT_TRUE(ids.insert(again->InstanceId()).second);
    EXPECT_TRUE(ids.insert(second->GetTransform()->InstanceId()).second);
}

TEST_F(ObjectStorageTest, ABehavioursRoutineBookGoesWithItAndIsNotInherited) {
    auto object = SceneObject::Create("host");
    auto declarer = object->AddBehaviour<Declarer>();
    const int heldByBook = Counted::alive;
    EXPECT_GE(heldByBook, 1);
    auto running = declarer->StartRoutine("Hold");
    EXPECT_EQ(declarer->RunningRoutineCount(), 1);
    const void* oldBehaviour = declarer.Get();
    declarer.Reset();
    Release(object);
    EXPECT_TRUE(running.IsDone());
    EXPECT_EQ(Counted::alive, 0);  // the book and its makers went with the behaviour

    auto next = SceneObject::Create("next");
    auto plain = next->AddBehaviour<Declarer>();
    ASSERT_EQ(static_cast<const void*>(plain.Get()), oldBehaviour) << "the case needs a reused block";
    EXPECT_EQ(plain->RunningRoutineCount(), 0);
    (void)plain->StartRoutine("Hold");
    EXPECT_EQ(plain->RunningRoutineCount(), 1);
    plain.Reset();
    Release(next);
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(ObjectStorageTest, ABehaviourWhoseConstructorThrowsLeavesNothingBehind) {
    auto object = SceneObject::Create("o");
    EXPECT_THROW((void)object->AddBehaviour<Throwing>(), std::runtime_error);
    EXPECT_TRUE(object->Behaviours().empty());
    const int live = World::LiveBehaviourCount();
    auto plain = object->AddBehaviour<Plain>();
    EXPECT_EQ(World::LiveBehaviourCount(), live + 1);
    Frame();
    EXPECT_EQ(plain->frames, 1);
    // The counts of a pooled object are a block of their own: a weak reference outliving the
    // object sees it gone.
    std::weak_ptr<Plain> weak = plain.Shared();
    plain.Reset();
    Release(object);
    EXPECT_TRUE(weak.expired());
}
