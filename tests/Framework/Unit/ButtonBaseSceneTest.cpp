// Controls placed by a scene file take their fields from it before their creation callbacks run.
#include <gtest/gtest.h>

#include "support/EngineTest.h"
#include "Engine/Content/SceneAssets.h"
#include "Engine/Content/Scenes.h"
#include "Engine/UI/Pointer.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Framework/Unit/ButtonBase.h"

using namespace Engine;

namespace {

// The slider's 0.5 lies within its range of 0 to 2. Play needs the Icon child because
// isOtherTarget makes the first child the one that scales.
const char* kScene = R"({"objects":[
  {"name":"Tips","behaviours":[{"type":"Text","fields":{"text":"正在初始化游戏......"}}]},
  {"name":"LoadingSlider","behaviours":[{"type":"Slider","fields":{"minValue":0,"maxValue":2,"value":0.5}}]},
  {"name":"Play","behaviours":[{"type":"ButtonBase","fields":{"isOtherTarget":true,"interactable":false}}],
   "children":[{"name":"Icon"}]}
]})";

using ControlsFromSceneTest = EkTest::EngineTest;

}  // namespace

// Complete finishes the asynchronous load before anything is looked up, so the objects can be
// found by name without running frames first.
TEST_F(ControlsFromSceneTest, FieldsReachTheControls) {
    auto op = Scenes::LoadAsync(Handle<SceneAsset>(SceneAsset::FromJson("Loading", kScene)));
    op.Complete();
    ASSERT_TRUE(op.IsSucceeded()) << op.Error();

    EXPECT_EQ(SceneObject::Find("Tips")->GetBehaviour<UI::Text>()->GetText(), "正在初始化游戏......");
    auto slider = SceneObject::Find("LoadingSlider")->GetBehaviour<UI::Slider>();
    EXPECT_EQ(slider->MaxValue(), 2.0f);
    EXPECT_EQ(slider->Value(), 0.5f);

    auto play = SceneObject::Find("Play");
    auto button = play->GetBehaviour<ButtonBase>();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isOtherTarget);
    EXPECT_FALSE(button->Interactable());
    // The target was chosen at creation from the stored flag: the child scales, the button does not.
    UI::Pointer::Down(play);
    // Lets the press run to its end value of 0.95. It animates although the scene file made the
    // button non-interactable.
    Frames(10);
    EXPECT_FLOAT_EQ(SceneObject::Find("Icon")->GetTransform()->LocalScale().x, 0.95f);
    EXPECT_EQ(play->GetTransform()->LocalScale().x, 1.0f);
}

// Text where the slider expects a number does not fail the load: the operation succeeds, the
// slider stays at 0 and exactly one error line is logged.
TEST_F(ControlsFromSceneTest, AFieldOfTheWrongKindIsReportedAndTheControlKeepsItsDefaults) {
    auto op = Scenes::LoadAsync(Handle<SceneAsset>(
        SceneAsset::FromJson("Bad", R"({"objects":[{"name":"S","behaviours":[{"type":"Slider","fields":{"value":"high"}}]}]})")));
    op.Complete();
    ASSERT_TRUE(op.IsSucceeded()) << op.Error();
    EXPECT_EQ(SceneObject::Find("S")->GetBehaviour<UI::Slider>()->Value(), 0.0f);
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 1u);
}
