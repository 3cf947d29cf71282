// The loading screen: its controls found at creation, the percent text, and each operation with
// present, inactive and absent controls.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Engine/BehaviourTypes.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Framework/Unit/LoadingWindow.h"
#include "support/EngineTest.h"

namespace {

using Engine::Handle;
using Engine::SceneObject;

struct PercentCase {
    float progress;
    const char* text;
};

class PercentTextTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTextTest, SinglePrecisionInTheGeneralForm) {
    EXPECT_EQ(LoadingWindow::PercentText(GetParam().progress), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, PercentTextTest,
                         ::testing::Values(PercentCase{0.0f, "0%"}, PercentCase{0.5f, "50%"}, PercentCase{1.0f, "100%"},
                                           PercentCase{1.0f / 3.0f, "33.33334%"},
                                           // 0.3f * 100 is 30.000002 in single precision: seven digits write 30.
                                           PercentCase{0.3f, "30%"},
                                           // The single-precision product, not 0.001.
                                           PercentCase{0.00001f, "0.0009999999%"},
                                           // A product below 0.0001 is written in scientific notation.
                                           PercentCase{0.0000001f, "1E-05%"},
                                           // Not clamped.
                                           PercentCase{1.5f, "150%"}));

// A first scene's loading screen, built as a scene file would build it: the four objects first,
// then the window, whose creation finds them.
class LoadingWindowTest : public EkTest::EngineTest {
protected:
    struct Screen {
        Handle<SceneObject> tips, percent, version, slider;
        Handle<LoadingWindow> window;
    };

    static Handle<SceneObject> WithText(const std::string& name, bool withControl = true) {
        auto object = SceneObject::Create(name);
        if (withControl) (void)object->AddBehaviour<Engine::UI::Text>();
        return object;
    }

    static Screen Make(bool withControls = true) {
        Screen s;
        s.tips = WithText("Tips", withControls);
        s.percent = WithText("Percent", withControls);
        s.version = WithText("VersionText", withControls);
        s.slider = SceneObject::Create("LoadingSlider");
        if (withControls) (void)s.slider->AddBehaviour<Engine::UI::Slider>();
        s.window = SceneObject::Create("LoadingWindow")->AddBehaviour<LoadingWindow>();
        return s;
    }
};

TEST_F(LoadingWindowTest, CreationFindsTheControlsAndHidesOnlyTheVersionText) {
    auto s = Make();
    EXPECT_EQ(s.window->tipsText, s.tips->GetBehaviour<Engine::UI::Text>());
    EXPECT_EQ(s.window->percentText, s.percent->GetBehaviour<Engine::UI::Text>());
    EXPECT_EQ(s.window->versionText, s.version->GetBehaviour<Engine::UI::Text>());
    EXPECT_EQ(s.window->loadingSlider, s.slider->GetBehaviour<Engine::UI::Slider>());
    EXPECT_FALSE(s.version->ActiveSelf());
    EXPECT_TRUE(s.tips->ActiveSelf());
    EXPECT_TRUE(s.percent->ActiveSelf());
    EXPECT_TRUE(s.slider->ActiveSelf());
}

TEST_F(LoadingWindowTest, TheLookupSeesActiveObjectsOnly) {
    auto tips = WithText("Tips");
    tips->SetActive(false);
    auto window = SceneObject::Create("LoadingWindow")->AddBehaviour<LoadingWindow>();
    EXPECT_FALSE(window->tipsText);
    EXPECT_FALSE(window->versionText);
}

TEST_F(LoadingWindowTest, ObjectsWithoutControlsLeaveEveryOperationHarmless) {
    auto s = Make(/*withControls=*/false);
    EXPECT_FALSE(s.window->tipsText);
    EXPECT_FALSE(s.window->percentText);
    EXPECT_FALSE(s.window->versionText);
    EXPECT_FALSE(s.window->loadingSlider);
    EXPECT_TRUE(s.version->ActiveSelf());  // no control: nothing hidden

    s.window->SetTips("提示");
    s.window->ShowSlider(0.5f);
    s.window->ShowPercent(0.5f);
    s.window->UpdateProgress(0.5f);
    s.window->HideSlider();
    s.window->HidePercent();
    EXPECT_TRUE(s.slider->ActiveSelf());
    EXPECT_TRUE(s.percent->ActiveSelf());
    EXPECT_TRUE(log->AllTexts().empty());
}

TEST_F(LoadingWindowTest, NoSceneObjectsAtAllIsNoCrash) {
    auto window = SceneObject::Create("LoadingWindow")->AddBehaviour<LoadingWindow>();
    window->UpdateProgress(1.0f);
    window->HidePercent();
    EXPECT_TRUE(log->AllTexts().empty());
}

TEST_F(LoadingWindowTest, ADestroyedControlCountsAsAbsent) {
    auto s = Make();
    Engine::DestroyNow(s.percent);
    s.window->ShowPercent(0.5f);
    s.window->UpdateProgress(0.5f);
    EXPECT_EQ(s.window->loadingSlider->Value(), 0.0f);  // without a percent text the slider is left too
    EXPECT_TRUE(log->AllTexts().empty());
}

TEST_F(LoadingWindowTest, ShowWithoutArgumentsMeansZero) {
    auto s = Make();
    s.window->HideSlider();
    s.window->HidePercent();
    s.window->loadingSlider->SetValue(0.7f);
    s.window->ShowSlider();
    s.window->ShowPercent();
    EXPECT_TRUE(s.slider->ActiveSelf());
    EXPECT_EQ(s.window->loadingSlider->Value(), 0.0f);
    EXPECT_TRUE(s.percent->ActiveSelf());
    EXPECT_EQ(s.window->percentText->GetText(), "0%");
}

TEST_F(LoadingWindowTest, UpdateProgressMovesTheSliderOnlyWhileItsOwnObjectIsActive) {
    auto s = Make();
    s.window->UpdateProgress(0.5f);
    EXPECT_EQ(s.window->percentText->GetText(), "50%");
    EXPECT_EQ(s.window->loadingSlider->Value(), 0.5f);

    s.window->HideSlider();
    s.window->UpdateProgress(0.25f);
    EXPECT_EQ(s.window->percentText->GetText(), "25%");
    EXPECT_EQ(s.window->loadingSlider->Value(), 0.5f);
}

TEST_F(LoadingWindowTest, AnInactiveParentDoesNotStopTheSlider) {
    auto s = Make();
    auto parent = SceneObject::Create("Panel");
    s.slider->GetTransform()->SetParent(parent->GetTransform());
    parent->SetActive(false);
    s.window->UpdateProgress(0.75f);
    EXPECT_EQ(s.window->loadingSlider->Value(), 0.75f);
}

TEST_F(LoadingWindowTest, AHiddenPercentTextIsRewrittenAndStaysHidden) {
    auto s = Make();
    s.window->HidePercent();
    s.window->UpdateProgress(0.5f);
    EXPECT_EQ(s.window->percentText->GetText(), "50%");
    EXPECT_FALSE(s.percent->ActiveSelf());
}

TEST_F(LoadingWindowTest, EmptyOrMissingTipsAreAnErrorAndEmptyTheLine) {
    auto s = Make();
    s.window->SetTips("正在初始化游戏......");
    EXPECT_EQ(s.window->tipsText->GetText(), "正在初始化游戏......");
    EXPECT_TRUE(log->AllTexts().empty());

    s.window->SetTips("");
    EXPECT_EQ(s.window->tipsText->GetText(), "");
    EXPECT_EQ(log->Lines(Engine::LogLevel::Error), std::vector<std::string>{"提示内容不能为空"});

    s.window->SetTips("again");
    s.window->SetTips(std::nullopt);
    EXPECT_EQ(s.window->tipsText->GetText(), "");
    EXPECT_EQ(log->Count("提示内容不能为空"), 2);
}

TEST_F(LoadingWindowTest, ASceneFileCanCarryTheWindow) {
    EXPECT_TRUE(Engine::BehaviourTypes::Contains("LoadingWindow"));
    auto made = Engine::BehaviourTypes::Create("LoadingWindow");
    EXPECT_NE(std::dynamic_pointer_cast<LoadingWindow>(made), nullptr);
}

}  // namespace
