#pragma once
// The loading screen of the first scene: the tip line, the percentage, the content version and
// the progress bar, found by name when the behaviour is created.
#include <optional>
#include <string>

#include "Engine/SceneObject.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"

// A behaviour on the first scene's object "LoadingWindow", registered for scene files as
// "LoadingWindow". It only finds its four controls once and shows, hides and writes them; every
// operation does nothing with a control that is absent (never found, or destroyed since), so a
// screen missing a control never stops the update flow.
class LoadingWindow : public Engine::Behaviour {
public:
    // The tip line, from the scene object "Tips".
    Engine::Handle<Engine::UI::Text> tipsText;
    // The percentage, from the scene object "Percent".
    Engine::Handle<Engine::UI::Text> percentText;
    // The content version, from the scene object "VersionText"; hidden at creation. The version
    // step shows and writes it directly.
    Engine::Handle<Engine::UI::Text> versionText;
    // The progress bar, from the scene object "LoadingSlider".
    Engine::Handle<Engine::UI::Slider> loadingSlider;

    // Writes the tip line. A missing or empty text logs the error "提示内容不能为空" and empties
    // the line.
    void SetTips(const std::optional<std::string>& tips);
    // Writes the percent text and, while the slider's own object is active, the slider value.
    // Without a percent text nothing changes, the slider included.
    void UpdateProgress(float progress);
    // Deactivates the slider's object.
    void HideSlider();
    // Activates the slider's object and sets its value.
    void ShowSlider(float progress = 0);
    // Deactivates the percent text's object.
    void HidePercent();
    // Activates the percent text's object and writes the percent text.
    void ShowPercent(float progress = 0);

    // "{0}%" of progress × 100, computed in single precision, in the general number form
    // (0.5 gives "50%", one third "33.33334%", 0.00001 "0.001%"). Not clamped.
    static std::string PercentText(float progress);

protected:
    // Finds the four controls by name (the lookup sees active objects only) and hides the version text.
    void OnCreated() override;
};
