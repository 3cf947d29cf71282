/*
 * Looks up the screen's controls by object name at creation and keeps handles to them. The other
 * methods test a handle before using it, then write the control or switch its object on or off.
 */
#include "Framework/Unit/LoadingWindow.h"

#include "Engine/BehaviourTypes.h"
#include "Framework/Log/EkLog.h"
#include "Runtime/Format.h"

namespace {

// The variable exists only so that its initializer registers the class during static
// initialization.
[[maybe_unused]] const bool registered = [] {
    Engine::BehaviourTypes::Register<LoadingWindow>("LoadingWindow");
    return true;
}();

// The control of kind C on the active scene object `name`; empty when either is missing.
template <class C>
Engine::Handle<C> ControlOf(const std::string& name) {
    auto object = Engine::SceneObject::Find(name);
    if (!object) return {};
    return object->GetBehaviour<C>();
}

void SetObjectActive(const Engine::Component& control, bool active) {
    if (auto object = control.GetSceneObject()) object->SetActive(active);
}

}  // namespace

std::string LoadingWindow::PercentText(float progress) {
    // A progress of 1.5 gives "150%".
    const float percent = progress * 100.0f;
    return Runtime::Format("{0}%", percent);
}

void LoadingWindow::OnCreated() {
    tipsText = ControlOf<Engine::UI::Text>("Tips");
    percentText = ControlOf<Engine::UI::Text>("Percent");
    versionText = ControlOf<Engine::UI::Text>("VersionText");
    // Hidden only after its handle is stored: the lookup skips inactive objects, so a later search
    // by name would miss it.
    if (versionText) SetObjectActive(*versionText, false);
    loadingSlider = ControlOf<Engine::UI::Slider>("LoadingSlider");
}

void LoadingWindow::SetTips(const std::optional<std::string>& tips) {
    // The error does not end the call; the write below still clears the old tip.
    if (!tips || tips->empty()) EkFrameWork::Log::EkLog::Error("提示内容不能为空");
    if (tipsText) tipsText->SetText(tips.value_or(std::string()));
}

void LoadingWindow::UpdateProgress(float progress) {
    if (!percentText) return;
    percentText->SetText(PercentText(progress));
    if (!loadingSlider) return;
    // The slider's own flag decides, not whether its parents are active.
    auto sliderObject = loadingSlider->GetSceneObject();
    // While the bar is hidden, an update to 0.7 changes the text but leaves the slider at its old
    // value. ShowSlider therefore takes a progress of its own, and without one the bar restarts at
    // 0.
    if (sliderObject && sliderObject->ActiveSelf()) loadingSlider->SetValue(progress);
}

void LoadingWindow::HideSlider() {
    if (loadingSlider) SetObjectActive(*loadingSlider, false);
}

void LoadingWindow::ShowSlider(float progress) {
    if (!loadingSlider) return;
    SetObjectActive(*loadingSlider, true);
    loadingSlider->SetValue(progress);
}

void LoadingWindow::HidePercent() {
    if (percentText) SetObjectActive(*percentText, false);
}

// Writes the text only; the bar's value moves through UpdateProgress or ShowSlider.
void LoadingWindow::ShowPercent(float progress) {
    if (!percentText) return;
    SetObjectActive(*percentText, true);
    percentText->SetText(PercentText(progress));
}
