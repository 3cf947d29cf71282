#include "Framework/MainLogic/Patch/PatchFlow.h"

#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/Unit/LoadingWindow.h"

namespace PatchFlow {

EkFrameWork::Manager::PatchManager* Manager() {
    using EkFrameWork::Manager::PatchManager;
    if (!EkFrameWork::Singleton::EkSingleton::Contains<PatchManager>()) return nullptr;
    return PatchManager::Instance();
}

LoadingWindow* Window() {
    auto* manager = Manager();
    return manager ? manager->loadingWindow.Get() : nullptr;
}

void SetTips(const std::optional<std::string>& tips) {
    if (auto* window = Window()) window->SetTips(tips);
}

std::weak_ptr<EkFrameWork::StateMachine::EkStateMachine> Hold(EkFrameWork::StateMachine::EkStateMachine* machine) {
    if (machine == nullptr) return {};
    return machine->weak_from_this();
}

}  // namespace PatchFlow
