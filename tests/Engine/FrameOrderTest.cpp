/*
 * Checks the order of work inside one frame by having world steps and a behaviour's callbacks
 * write to the same list, which is then compared as a whole. The fixture owns the list and points
 * trace at it, so it must exist before a Traced runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Engine/World.h"

using namespace Engine;

namespace {

std::vector<std::string>* trace = nullptr;

class Traced : public Behaviour {
public:
    Routine Steps() {
        for (;;) {
            trace->push_back("routine");
            co_yield nullptr;
        }
    }

protected:
    void OnFirstFrame() override { trace->push_back("first-frame"); }
    void OnFrame() override { trace->push_back("per-frame"); }
    void OnDestroying() override { trace->push_back("destruction"); }
};

class FrameOrderTest : public EkTest::EngineTest {
protected:
    FrameOrderTest() { trace = &events; }
    ~FrameOrderTest() override {
        // Each step captures the fixture, so it must leave the world before the fixture is gone.
        for (int id : steps) World::RemoveStep(id);
        trace = nullptr;
    }
    void Stage(FrameStage stage, const char* name) {
        steps.push_back(World::AddStep(stage, [this, name] {
            events.push_back(std::string(name) + "@" + std::to_string(Time::FrameCount()));
        }));
    }
    std::vector<std::string> events;
    std::vector<int> steps;
};

}  // namespace

TEST_F(FrameOrderTest, OneFrameRunsItsStepsInTheFixedOrder) {
    // Added out of order on purpose: the stage decides, not the order of adding.
    Stage(FrameStage::Present, "present");
    Stage(FrameStage::Tweens, "tweens");
    Stage(FrameStage::Packages, "packages");
    Stage(FrameStage::Tasks, "tasks");
    Stage(FrameStage::SceneLoads, "scene-loads");
    auto host = SceneObject::Create("host");
    auto traced = host->AddBehaviour<Traced>();
    (void)traced->StartRoutine(traced->Steps());
    // The object is only marked here, so it still gets its callbacks in the coming frame and is
    // destroyed after the tweens. The clear drops the entry that StartRoutine wrote by running the
    // routine's first step at once.
    Destroy(host);
    events.clear();

    Frame(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"scene-loads@1", "first-frame", "per-frame", "tasks@1", "routine",
                                                "packages@1", "tweens@1", "destruction", "present@1"}));
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.25f);  // time advanced before every step of the frame
}
