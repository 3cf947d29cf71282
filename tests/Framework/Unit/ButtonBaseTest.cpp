/*
 * Presses and releases a ButtonBase through pointer calls and follows the scale of its target tick
 * by tick. A press eases to 0.95 with OutCubic in 0.1 s and a release to 1 with OutElastic in 0.4
 * s, each starting from the scale at that moment. Fixed ticks of 1/64 s let the tests name the
 * tick on which a tween ends, and values on the way are computed with the tween library's own
 * easing function. Further tests cover the choice of target, rival tweens, clicks, and a target
 * that is missing or destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/EngineTest.h"
#include "Engine/BehaviourTypes.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Engine/UI/Pointer.h"
#include "Framework/Unit/ButtonBase.h"
#include "Tweens/Tween.h"

using namespace Engine;
using Engine::UI::Pointer;
using Tweens::Ease;

namespace {

// Frames of 1/64 s: exact in binary, so elapsed times and boundaries are exact.
constexpr double kTick = 1.0 / 64.0;
// Six ticks are 0.09375 s, still short of the end, so a press finishes on the seventh and not
// before.
constexpr int kPressTicks = 7;     // 0.109 s: the first tick at or past 0.1 s
// 25 ticks are 0.390625 s and 26 are 0.40625 s.
constexpr int kReleaseTicks = 26;  // 0.406 s: the first tick at or past 0.4 s

// The scale expected part-way through a tween. One tick into a press from 1 to 0.95, the progress
// is 0.015625 / 0.1 = 0.15625, OutCubic gives about 0.399 and the scale is about 0.980. Progress
// is not clamped, so elapsed must not exceed duration.
float Between(float from, float to, Ease ease, double elapsed, double duration) {
    return from + (to - from) * Tweens::Evaluate(ease, static_cast<float>(elapsed / duration));
}

class ButtonBaseTest : public EkTest::EngineTest {
protected:
    // A button made as a scene file makes it: the fields are set before it is attached.
    Handle<ButtonBase> MakeButton(const Handle<SceneObject>& object, bool isOtherTarget = false) {
        // isOtherTarget is read only when the behaviour is created on the object, so it has to be
        // set before AddBehaviour.
        auto button = std::make_shared<ButtonBase>();
        button->isOtherTarget = isOtherTarget;
        object->AddBehaviour(button);
        return Handle<ButtonBase>(button);
    }
    void Ticks(int count) { Frames(count, kTick); }
    static float X(const Handle<Transform>& t) { return t->LocalScale().x; }

    // Must stay above transform, whose initialiser uses it: members are initialised in the order
    // of their declaration.
    Handle<SceneObject> object = SceneObject::Create("button");
    Handle<Transform> transform = object->GetTransform();
};

class TimeScaleTest : public ButtonBaseTest, public ::testing::WithParamInterface<float> {};

}  // namespace

// Scaled time would freeze the tweens at scale 0 and end them early at scale 3. The same tick
// counts have to hold for all three values.
TEST_P(TimeScaleTest, PressAndReleaseRunAtFullSpeedInUnscaledTime) {
    Time::SetTimeScale(GetParam());
    auto button = MakeButton(object);
    Pointer::Down(button);
    Ticks(1);
    EXPECT_FLOAT_EQ(X(transform), Between(1.0f, 0.95f, Ease::OutCubic, kTick, 0.1));
    // Makes 1 + 5 = 6 ticks, one short of the end; the next tick must land on 0.95 exactly.
    Ticks(kPressTicks - 2);
    EXPECT_GT(X(transform), 0.95f);
    Ticks(1);
    EXPECT_EQ(transform->LocalScale(), Vector3::All(0.95f));

    Pointer::Up(button);
    Ticks(4);  // 0.0625 s: near the first crest of the spring
    EXPECT_GT(X(transform), 1.0f) << "the release overshoots";
    // Makes 4 + 21 = 25 ticks, so the spring is still moving and has one tick left.
    Ticks(kReleaseTicks - 5);
    EXPECT_NE(transform->LocalScale(), Vector3::One());
    Ticks(1);
    EXPECT_EQ(transform->LocalScale(), Vector3::One());
}

INSTANTIATE_TEST_SUITE_P(Scales, TimeScaleTest, ::testing::Values(1.0f, 0.0f, 3.0f),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Three ticks leave the press unfinished, between 1 and 0.95. The release has less distance to
// cover but keeps its full duration, so it still ends on tick 26.
TEST_F(ButtonBaseTest, AReleaseDuringThePressStartsFromThereAndStillTakesFourTenths) {
    auto button = MakeButton(object);
    Pointer::Down(button);
    Ticks(3);
    const float pressedTo = X(transform);
    ASSERT_GT(pressedTo, 0.95f);
    Pointer::Up(button);
    EXPECT_EQ(X(transform), pressedTo) << "stopping leaves the scale";
    Ticks(1);
    EXPECT_FLOAT_EQ(X(transform), Between(pressedTo, 1.0f, Ease::OutElastic, kTick, 0.4));
    Ticks(kReleaseTicks - 2);
    EXPECT_NE(X(transform), 1.0f);
    Ticks(1);
    EXPECT_EQ(transform->LocalScale(), Vector3::One());
}

// The new press starts from the overshoot above 1 rather than from 1, and still reaches 0.95 on
// its seventh tick.
TEST_F(ButtonBaseTest, APressDuringTheOvershootGoesFromThereToThePressedSize) {
    auto button = MakeButton(object);
    Pointer::Down(button);
    Ticks(kPressTicks);
    Pointer::Up(button);
    Ticks(4);
    const float overshoot = X(transform);
    ASSERT_GT(overshoot, 1.0f);
    Pointer::Down(button);
    Ticks(1);
    EXPECT_FLOAT_EQ(X(transform), Between(overshoot, 0.95f, Ease::OutCubic, kTick, 0.1));
    Ticks(kPressTicks - 1);
    EXPECT_EQ(transform->LocalScale(), Vector3::All(0.95f));
}

// Both end sizes are absolute and equal on the three axes. The uneven starting scale is not
// remembered, so a release does not bring it back.
TEST_F(ButtonBaseTest, ATargetThatWasNotAtOneEndsAtExactlyOne) {
    transform->SetLocalScale({2.0f, 0.5f, 1.25f});
    auto button = MakeButton(object);
    Pointer::Down(button);
    Ticks(kPressTicks);
    EXPECT_EQ(transform->LocalScale(), Vector3::All(0.95f));
    Pointer::Up(button);
    Ticks(kReleaseTicks);
    EXPECT_EQ(transform->LocalScale(), Vector3::One());
}

// The animation heeds neither the interactable flag nor which pointer button is used, while clicks
// do depend on the flag.
TEST_F(ButtonBaseTest, ANonInteractableButtonStillAnimatesForAnyPointerButtonAndKeepsTheBaseClick) {
    auto button = MakeButton(object);
    int clicks = 0;
    button->AddClickHandler([&clicks] { ++clicks; });
    button->SetInteractable(false);
    Pointer::Down(button, {UI::PointerButton::Secondary});
    Ticks(kPressTicks);
    EXPECT_EQ(X(transform), 0.95f);
    Pointer::Up(button, {UI::PointerButton::Middle});
    Ticks(kReleaseTicks);
    EXPECT_EQ(X(transform), 1.0f);

    Pointer::Click(button);
    EXPECT_EQ(clicks, 0);
    button->SetInteractable(true);
    Pointer::Click(button);
    EXPECT_EQ(clicks, 1);
    Pointer::Down(button);
    EXPECT_FALSE(button->IsPressed()) << "the base's pointer-down handling does not take place";
}

// The rival tweens last 10 s, so they are done early only because the press or the release stopped
// them. The second one is unscaled, which shows that both kinds are stopped.
TEST_F(ButtonBaseTest, PressAndReleaseStopAnyOtherTweenOnTheTarget) {
    auto button = MakeButton(object);
    auto other = Tweens::ScaleTo(transform, 3.0f, 10.0f);
    Ticks(1);
    Pointer::Down(button);
    EXPECT_TRUE(other.IsDone());
    Ticks(kPressTicks);
    EXPECT_EQ(X(transform), 0.95f);

    auto again = Tweens::ScaleTo(transform, 0.0f, 10.0f).SetUnscaled();
    Pointer::Up(button);
    EXPECT_TRUE(again.IsDone());
    Ticks(kReleaseTicks);
    EXPECT_EQ(X(transform), 1.0f);
}

TEST_F(ButtonBaseTest, WithIsOtherTargetOnlyTheFirstChildScales) {
    auto first = SceneObject::Create("first")->GetTransform();
    auto second = SceneObject::Create("second")->GetTransform();
    // The parenting order decides which child is the first, and it has to be settled before the
    // button is created and picks its target.
    first->SetParent(transform);
    second->SetParent(transform);
    auto button = MakeButton(object, true);
    Pointer::Down(button);
    Ticks(kPressTicks);
    EXPECT_EQ(first->LocalScale(), Vector3::All(0.95f));
    EXPECT_EQ(transform->LocalScale(), Vector3::One());
    EXPECT_EQ(second->LocalScale(), Vector3::One());
    button->isOtherTarget = false;  // read only at creation
    Pointer::Up(button);
    Ticks(4);
    EXPECT_GT(first->LocalScale().x, 1.0f);
    EXPECT_EQ(transform->LocalScale(), Vector3::One());
}

// The button does not fall back to scaling itself when the child is missing. The one warning comes
// at creation, and later presses and releases do nothing.
TEST_F(ButtonBaseTest, WithIsOtherTargetAndNoChildTheButtonWarnsAndGivesNoFeedback) {
    auto button = MakeButton(object, true);
    ASSERT_EQ(log->Lines(LogLevel::Warning).size(), 1u);
    Pointer::Down(button);
    Ticks(kPressTicks);
    Pointer::Up(button);
    Ticks(2);
    EXPECT_EQ(transform->LocalScale(), Vector3::One());
    EXPECT_TRUE(log->Lines(LogLevel::Error).empty());
}

// The child goes away one tick into a seven-tick press, while its tween is running. Neither the
// next tick nor the release may log anything or fail.
TEST_F(ButtonBaseTest, ATargetDestroyedAfterCreationLeavesTheButtonQuiet) {
    auto child = SceneObject::Create("child");
    child->GetTransform()->SetParent(transform);
    auto button = MakeButton(object, true);
    Pointer::Down(button);
    Ticks(1);
    DestroyNow(child);
    Ticks(1);
    Pointer::Up(button);
    Ticks(kReleaseTicks);
    EXPECT_TRUE(log->AllTexts().empty());
}

// Creates the control by the type name that a scene file gives. The cast yields null both for an
// unknown name that made nothing and for another class, so one check covers both.
TEST_F(ButtonBaseTest, SceneFilesCanNameIt) {
    auto made = BehaviourTypes::Create("ButtonBase");
    ASSERT_TRUE(std::dynamic_pointer_cast<ButtonBase>(made));
}
