/*
 * Registers the button for scene files, picks the transform to animate once at creation, and runs
 * a scale tween on it for each pointer press and release.
 */
#include "Framework/Unit/ButtonBase.h"

#include "Engine/Content/Fields.h"

#include "Engine/BehaviourTypes.h"
#include "Framework/Log/EkLog.h"
#include "Tweens/Tween.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    Engine::BehaviourTypes::Register<ButtonBase>("ButtonBase");
    return true;
}();

}  // namespace

void ButtonBase::ReadFields(const Engine::Fields& fields) {
    Button::ReadFields(fields);
    // The current value is the fallback, so a missing field leaves the flag as it was.
    isOtherTarget = fields.GetBool("isOtherTarget", isOtherTarget);
}

void ButtonBase::OnCreated() {
    auto own = GetTransform();
    if (!isOtherTarget) {
        target = own;
    } else if (own && own->ChildCount() > 0) {
        target = own->GetChild(0);
    } else {
        EkFrameWork::Log::EkLog::Warning("ButtonBase: isOtherTarget is set but the button has no child; it gives no press feedback");
    }
}

void ButtonBase::HandlePointerDown(const Engine::UI::PointerEvent&) {
    if (!target) return;
    // A press can come within the 0.4 s of the release tween; stopping that first keeps two tweens
    // from driving the same scale.
    Tweens::StopAll(target);
    Tweens::ScaleTo(target, 0.95f, 0.1f).SetEase(Tweens::Ease::OutCubic).SetUnscaled(true);
}

void ButtonBase::HandlePointerUp(const Engine::UI::PointerEvent&) {
    if (!target) return;
    Tweens::StopAll(target);
    Tweens::ScaleTo(target, 1.0f, 0.4f).SetEase(Tweens::Ease::OutElastic).SetUnscaled(true);
}
