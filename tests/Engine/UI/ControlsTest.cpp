/*
 * Checks the text, slider and button controls and how Pointer delivers events to them. Each test
 * adds a control to a fresh scene object, changes it through its setters or through Pointer calls,
 * and reads the state back. Button tests share a fixture whose click handler counts into a member,
 * so a click that is ignored shows up as an unchanged count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/BehaviourTypes.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/Pointer.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"

using namespace Engine;
using namespace Engine::UI;

namespace {
class ControlsTest : public EkTest::EngineTest {};
}  // namespace

TEST_F(ControlsTest, SceneFilesCanNameTheControls) {
    // The cast gives null when the name maps to some other class, so this checks the type made as
    // well as the name.
    EXPECT_TRUE(std::dynamic_pointer_cast<Text>(BehaviourTypes::Create("Text")));
    EXPECT_TRUE(std::dynamic_pointer_cast<Slider>(BehaviourTypes::Create("Slider")));
    EXPECT_TRUE(std::dynamic_pointer_cast<Button>(BehaviourTypes::Create("Button")));
}

TEST_F(ControlsTest, TextKeepsWhatItIsGiven) {
    auto text = SceneObject::Create("Tips")->AddBehaviour<Text>();
    EXPECT_EQ(text->GetText(), "");
    text->SetText("正在初始化资源包");
    EXPECT_EQ(text->GetText(), "正在初始化资源包");
}

// ---- Slider ----

namespace {
struct SliderCase {
    float given;
    float expected;
};
class SliderValueTest : public ControlsTest, public ::testing::WithParamInterface<SliderCase> {};
}  // namespace

TEST_P(SliderValueTest, KeepsTheValueWithinTheDefaultRange) {
    auto slider = SceneObject::Create("LoadingSlider")->AddBehaviour<Slider>();
    slider->SetValue(GetParam().given);
    EXPECT_EQ(slider->Value(), GetParam().expected);
}

// Tests are named by index, Case0 to Case5, because a gtest name cannot hold the minus sign or
// point of a float. NaN is neither below nor above a bound, so it has its own case: it must end at
// 0, whereas infinity is clamped to 1.
INSTANTIATE_TEST_SUITE_P(Values, SliderValueTest,
                         ::testing::Values(SliderCase{0.5f, 0.5f}, SliderCase{-0.25f, 0.0f}, SliderCase{1.5f, 1.0f},
                                           SliderCase{1.0f, 1.0f}, SliderCase{std::nanf(""), 0.0f},
                                           SliderCase{INFINITY, 1.0f}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ControlsTest, SliderRangeClampsTheValueAndRefusesBadBounds) {
    auto slider = SceneObject::Create("s")->AddBehaviour<Slider>();
    EXPECT_EQ(slider->MinValue(), 0.0f);
    EXPECT_EQ(slider->MaxValue(), 1.0f);
    slider->SetValue(0.75f);
    // Narrowing the range must itself pull the stored 0.75 down to 0.5, with no further SetValue
    // call.
    slider->SetRange(0.0f, 0.5f);
    EXPECT_EQ(slider->Value(), 0.5f);
    slider->SetRange(-10.0f, 10.0f);
    slider->SetValue(-3.0f);
    EXPECT_EQ(slider->Value(), -3.0f);
    // Reversed bounds and a NaN bound both throw. The three checks afterwards show that a refused
    // call changes nothing: storing the minimum before checking the maximum would leave 2 or 0
    // there instead of -10.
    EXPECT_THROW(slider->SetRange(2.0f, 1.0f), Runtime::ArgumentException);
    EXPECT_THROW(slider->SetRange(0.0f, std::nanf("")), Runtime::ArgumentException);
    EXPECT_EQ(slider->MinValue(), -10.0f);
    EXPECT_EQ(slider->MaxValue(), 10.0f);
    EXPECT_EQ(slider->Value(), -3.0f);
}

// ---- Button and pointer delivery ----

namespace {

class ButtonTest : public ControlsTest {
protected:
    // Members are initialised in declaration order, so object has to stay declared above button,
    // which is made from it.
    ButtonTest() : object(SceneObject::Create("button")), button(object->AddBehaviour<Button>()) {
        button->AddClickHandler([this] { ++clicks; });
    }
    Handle<SceneObject> object;
    Handle<Button> button;
    int clicks = 0;
};

// A button that replaces the base's pointer handling.
class CountingButton : public Button {
public:
    void HandlePointerDown(const PointerEvent& e) override {
        downs.push_back(e.button);
    }
    void HandlePointerUp(const PointerEvent&) override { ++ups; }
    std::vector<PointerButton> downs;
    int ups = 0;
};

}  // namespace

TEST_F(ButtonTest, AClickRunsTheHandlersOnlyWhileInteractable) {
    Pointer::Click(button);
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(false);
    Pointer::Click(button);
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    // Aiming at the scene object instead of the button reaches the button attached to it.
    Pointer::Click(object);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, PressedBetweenDownAndUpWhenInteractable) {
    Pointer::Down(button);
    EXPECT_TRUE(button->IsPressed());
    Pointer::Up(button);
    EXPECT_FALSE(button->IsPressed());
    button->SetInteractable(false);
    Pointer::Down(button);
    EXPECT_FALSE(button->IsPressed());
}

TEST_F(ButtonTest, HandlersCanBeRemovedAndAFailingOneDoesNotStopTheOthers) {
    // The failing handler sits between the fixture's counter and the later one, so later reaching
    // 1 proves that delivery went on past the throw. The exception ends up as one error line in
    // the log and does not reach the caller of Click.
    const int failing = button->AddClickHandler([] { throw Runtime::Exception("handler failed"); });
    int later = 0;
    button->AddClickHandler([&later] { ++later; });
    Pointer::Click(button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(log->Lines(LogLevel::Error), std::vector<std::string>{"handler failed"});
    button->RemoveClickHandler(failing);
    Pointer::Click(button);
    EXPECT_EQ(later, 2);
    // Still the single line from the first click: the removed handler did not run again.
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 1u);
}

TEST_F(ControlsTest, PointerEventsReachReplacedHandlersWhateverTheInteractableFlag) {
    auto object = SceneObject::Create("custom");
    auto button = object->AddBehaviour<CountingButton>();
    // Interactable is off, yet both overrides run, so the flag is applied by Button's own handling
    // and not by Pointer. An override that needs the flag has to test it itself.
    button->SetInteractable(false);
    Pointer::Down(button, {PointerButton::Secondary});
    Pointer::Up(button);
    EXPECT_EQ(button->downs, std::vector<PointerButton>{PointerButton::Secondary});
    EXPECT_EQ(button->ups, 1);
    EXPECT_FALSE(button->IsPressed()) << "the replaced base handling did not run";
}

TEST_F(ButtonTest, InactiveObjectsAndDisabledButtonsReceiveNothing) {
    object->SetActive(false);
    Pointer::Click(object);
    // Reactivated first, so that the next click is stopped by the disabled button alone.
    object->SetActive(true);
    button->SetEnabled(false);
    Pointer::Click(object);
    EXPECT_EQ(clicks, 0);
    EXPECT_THROW(Pointer::Click(Handle<SceneObject>()), Runtime::ArgumentNullException);
    // A handle whose object has been destroyed is refused just like an empty one, while an
    // inactive object is skipped without an error.
    DestroyNow(object);
    EXPECT_THROW(Pointer::Down(object), Runtime::ArgumentNullException);
}
