/*
 * Checks the ease curves as plain functions of time from 0 to 1, then scale tweens on live
 * objects, moved on by hand with the fixture's Frame calls. ScaleTo only registers a tween; the
 * scale first changes in the next frame, and the returned handle tells when the tween is done.
 * Most steps are a quarter or half of a second, which floats hold exactly, so many results can be
 * compared for equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Tweens/Tween.h"

using namespace Engine;
using Tweens::Ease;

namespace {

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};

class EaseTest : public ::testing::TestWithParam<EaseCase> {};

}  // namespace

TEST_P(EaseTest, GivesTheCurvesValueAtKnownPoints) {
    const EaseCase c = GetParam();
    EXPECT_FLOAT_EQ(Tweens::Evaluate(c.ease, c.t), c.expected);
}

// With OutCubic, half the time leaves 0.5 cubed, or 0.125, of the way, hence 0.875. The elastic
// points lie at a crest and a trough, where the distance from 1 is 2 to the power of -10t:
// 0.35355339 at 0.15 and 0.125 at 0.3.
INSTANTIATE_TEST_SUITE_P(KnownPoints, EaseTest,
                         ::testing::Values(EaseCase{Ease::Linear, 0.25f, 0.25f},
                                           EaseCase{Ease::OutCubic, 0.5f, 0.875f},
                                           EaseCase{Ease::OutCubic, 0.25f, 1.0f - 0.421875f},
                                           // The first crest, a quarter period after the start.
                                           EaseCase{Ease::OutElastic, 0.15f, 1.0f + 0.35355339f},
                                           EaseCase{Ease::OutElastic, 0.3f, 1.0f - 0.125f}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Compared exactly, since a finished tween has to land on its value and not just near it. Times
// outside 0 to 1 are held at the nearer end.
TEST(EaseEnds, EveryCurveStartsAtExactlyZeroAndEndsAtExactlyOne) {
    for (Ease ease : {Ease::Linear, Ease::OutCubic, Ease::OutElastic}) {
        EXPECT_EQ(Tweens::Evaluate(ease, 0.0f), 0.0f);
        EXPECT_EQ(Tweens::Evaluate(ease, 1.0f), 1.0f);
        EXPECT_EQ(Tweens::Evaluate(ease, -0.5f), 0.0f);
        EXPECT_EQ(Tweens::Evaluate(ease, 2.0f), 1.0f);
    }
}

TEST(EaseEnds, OutElasticOvershootsAndSettles) {
    float highest = 0;
    // The samples lie 0.001 apart, so i = 150 falls on the first crest, about 1.354.
    for (int i = 0; i <= 1000; ++i) highest = std::max(highest, Tweens::Evaluate(Ease::OutElastic, i / 1000.0f));
    EXPECT_GT(highest, 1.3f);
    // The swing has shrunk to about 0.001 by this time, which is within the tolerance.
    EXPECT_NEAR(Tweens::Evaluate(Ease::OutElastic, 0.999f), 1.0f, 0.002f);
}

namespace {

class TweenTest : public EkTest::EngineTest {
protected:
    // `target` is made from `object`, so `object` has to stay declared first: members are
    // initialised in the order of their declaration.
    TweenTest() : object(SceneObject::Create("target")), target(object->GetTransform()) {}
    // Reads x alone, which is enough for tests whose target starts with the same scale on all
    // axes.
    float Scale() const { return target->LocalScale().x; }
    Handle<SceneObject> object;
    Handle<Transform> target;
};

}  // namespace

TEST_F(TweenTest, ScalesAllThreeAxesFromTheCurrentScaleAndEndsOnTheValue) {
    // Unequal axes show that each one runs from its own start: after a quarter of the way to 1,
    // they stand at 1.75, 2.5 and 3.25.
    target->SetLocalScale({2.0f, 3.0f, 4.0f});
    auto tween = Tweens::ScaleTo(target, 1.0f, 1.0f);
    EXPECT_EQ(target->LocalScale(), (Vector3{2.0f, 3.0f, 4.0f})) << "nothing moves before the next frame";
    Frame(0.25);
    EXPECT_EQ(target->LocalScale(), (Vector3{1.75f, 2.5f, 3.25f}));
    Frames(2, 0.25);
    EXPECT_FALSE(tween.IsDone());
    Frame(0.25);
    EXPECT_EQ(target->LocalScale(), Vector3::One());
    EXPECT_TRUE(tween.IsDone());
    // One more frame after the end must not carry the scale past its value.
    Frame(0.25);
    EXPECT_EQ(target->LocalScale(), Vector3::One());
}

TEST_F(TweenTest, TheEaseShapesTheWay) {
    (void)Tweens::ScaleTo(target, 0.0f, 1.0f).SetEase(Ease::OutCubic);
    Frame(0.5);
    // Half the time is 0.875 of the way on this curve, and going from 1 to 0 that leaves 0.125.
    EXPECT_FLOAT_EQ(Scale(), 0.125f);
}

TEST_F(TweenTest, StoppingLeavesTheScaleWhereItWasAndSparesOtherTargets) {
    auto other = SceneObject::Create("other")->GetTransform();
    auto stopped = Tweens::ScaleTo(target, 0.0f, 1.0f);
    auto second = Tweens::ScaleTo(target, 5.0f, 1.0f);  // a second tween on the same target
    auto spared = Tweens::ScaleTo(other, 0.0f, 1.0f);
    Tweens::StopAll(target);
    EXPECT_TRUE(stopped.IsDone());
    EXPECT_TRUE(second.IsDone());
    Frame(0.5);
    // The tweens were stopped before their first frame, so the scale is still the initial 1.
    EXPECT_EQ(Scale(), 1.0f);

    (void)Tweens::ScaleTo(target, 0.0f, 1.0f);
    Frame(0.25);
    Tweens::StopAll(target);
    // These frames would have finished the stopped tween. They do finish the spared one, which has
    // now had 1.75 seconds in all.
    Frames(4, 0.25);
    EXPECT_EQ(Scale(), 0.75f) << "where it was after a quarter of the way";
    EXPECT_EQ(other->LocalScale(), Vector3::Zero());
    EXPECT_TRUE(spared.IsDone());
}

TEST_F(TweenTest, UnscaledTweensRunAtTimeScaleZeroAndScaledOnesWait) {
    auto other = SceneObject::Create("other")->GetTransform();
    // At time scale zero a frame adds no scaled time, so only a tween marked as unscaled moves.
    Time::SetTimeScale(0);
    auto unscaled = Tweens::ScaleTo(target, 0.0f, 1.0f).SetUnscaled();
    auto scaled = Tweens::ScaleTo(other, 0.0f, 1.0f);
    Frame(0.5);
    EXPECT_EQ(Scale(), 0.5f);
    EXPECT_EQ(other->LocalScale().x, 1.0f);
    Frame(0.5);
    EXPECT_TRUE(unscaled.IsDone());
    EXPECT_FALSE(scaled.IsDone());
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedEndsQuietly) {
    auto tween = Tweens::ScaleTo(target, 0.0f, 1.0f);
    Frame(0.25);
    DestroyNow(object);
    Frame(0.25);
    EXPECT_TRUE(tween.IsDone());
    // The tween has to notice the missing target without logging anything, besides ending.
    EXPECT_TRUE(log->AllTexts().empty());
}

TEST_F(TweenTest, BadArgumentsAreRefused) {
    EXPECT_THROW((void)Tweens::ScaleTo(Handle<Transform>(), 1.0f, 1.0f), Runtime::ArgumentNullException);
    EXPECT_THROW((void)Tweens::ScaleTo(target, 1.0f, -1.0f), Runtime::ArgumentOutOfRangeException);
    EXPECT_THROW((void)Tweens::ScaleTo(target, std::nanf(""), 1.0f), Runtime::ArgumentOutOfRangeException);
    (void)Tweens::ScaleTo(target, 3.0f, 0.0f);
    // A duration of zero is accepted, unlike a negative one, and puts the final value in place at
    // the next frame.
    Frame();
    EXPECT_EQ(Scale(), 3.0f);
}

// The running tweens keep their targets' memory, never their lives: a destroyed target's handle
// tests empty at once, while its tween is still listed.
TEST_F(TweenTest, ARunningTweenDoesNotKeepItsTargetAlive) {
    auto tween = Tweens::ScaleTo(target, 0.0f, 1.0f);
    Frame(0.25);
    DestroyNow(object);
    EXPECT_FALSE(target);
    EXPECT_FALSE(object);
    EXPECT_THROW((void)target->LocalScale(), MissingObjectException);
    // The tween drops out in the first frame after its target is gone.
    Frame(0.25);
    EXPECT_TRUE(tween.IsDone());
}

// Handles find their own tween however many others start and end around them.
TEST_F(TweenTest, HandlesStayWithTheirTweensAsOthersStartAndEnd) {
    auto other = SceneObject::Create("other")->GetTransform();
    auto slow = Tweens::ScaleTo(target, 0.0f, 1.0f);
    auto quick = Tweens::ScaleTo(other, 3.0f, 0.25f);
    auto later = Tweens::ScaleTo(other, 5.0f, 1.0f);  // both run on `other`; the later one writes last
    // `quick` lasts exactly this one frame, so it leaves the list while tweens started before and
    // after it go on. Their handles must still find them.
    Frame(0.25);
    EXPECT_TRUE(quick.IsDone());
    EXPECT_FALSE(slow.IsDone());
    EXPECT_FALSE(later.IsDone());
    quick.SetEase(Ease::OutElastic);  // an ended tween's handle changes nothing
    auto fresh = Tweens::ScaleTo(other, 1.0f, 0.5f).SetEase(Ease::OutCubic);
    EXPECT_TRUE(quick.IsDone());
    EXPECT_FALSE(fresh.IsDone());
    Frame(0.25);
    EXPECT_FLOAT_EQ(Scale(), 0.5f);
    Tweens::StopAll(other);
    EXPECT_TRUE(later.IsDone());
    EXPECT_TRUE(fresh.IsDone());
    EXPECT_FALSE(slow.IsDone());
    // A handle that never belonged to a tween counts as done.
    EXPECT_TRUE(Tweens::Tween().IsDone());
    Frames(2, 0.25);
    EXPECT_TRUE(slow.IsDone());
    EXPECT_EQ(Scale(), 0.0f);
}

// Tweens that end at different times are taken out of the middle of the list again and again: each
// remaining tween keeps writing its own target, and the list lets go of a target's memory when
// the target's last tween ends.
TEST_F(TweenTest, TweensEndingOutOfOrderKeepTheirTargetsAndLetGoOfThem) {
    constexpr int kCount = 200;
    std::vector<Handle<SceneObject>> objects;
    std::vector<Tweens::Tween> tweens;
    std::vector<std::weak_ptr<Transform>> memory;
    for (int i = 0; i < kCount; ++i) {
        objects.push_back(SceneObject::Create("t" + std::to_string(i)));
        auto transform = objects.back()->GetTransform();
        // Weak pointers watch the memory without holding it, so the check at the end sees whether
        // anything else still does.
        memory.push_back(transform.Shared());
        // Durations of 1 to 7 frames, mixed, so ended tweens lie all through the list.
        tweens.push_back(Tweens::ScaleTo(transform, static_cast<float>(i), static_cast<float>(1 + (i * 5) % 7) * 0.25f));
    }
    // Seven frames cover the longest duration. For i = 3 the duration is 1 + 15 % 7 = 2 frames:
    // the scale goes from 1 to 2 after the first frame and to 3 after the second.
    for (int frame = 1; frame <= 7; ++frame) {
        Frame(0.25);
        for (int i = 0; i < kCount; ++i) {
            // Must stay the same formula as the duration above, or the expected values no longer
            // fit the tweens.
            const int frames = 1 + (i * 5) % 7;
            const float x = objects[i]->GetTransform()->LocalScale().x;
            if (frame >= frames) {
                EXPECT_TRUE(tweens[i].IsDone()) << i;
                EXPECT_EQ(x, static_cast<float>(i)) << i;
            } else {
                EXPECT_FALSE(tweens[i].IsDone()) << i;
                EXPECT_FLOAT_EQ(x, 1.0f + (static_cast<float>(i) - 1.0f) * static_cast<float>(frame) / static_cast<float>(frames)) << i;
            }
        }
    }
    // The tween handles are still in their vector here, so the memory can expire only if neither
    // they nor the list of tweens hold on to it.
    for (auto& o : objects) DestroyNow(o);
    objects.clear();
    for (auto& m : memory) EXPECT_TRUE(m.expired());
}
