#include "Packages/Handles.h"

#include "Packages/Internal/PackageState.h"

namespace Packages {

namespace {
const char* kReleased = "The handle was released or never held a load.";
}

bool HandleBase::IsValid() const { return state_ && state_->Live(); }

OperationStatus HandleBase::Status() const {
    auto* p = state_ ? state_->Live() : nullptr;
    return p ? p->status : OperationStatus::Failed;
}

bool HandleBase::IsDone() const {
    auto* p = state_ ? state_->Live() : nullptr;
    return !p || p->IsDone();
}

bool HandleBase::IsSucceeded() const { return Status() == OperationStatus::Succeed; }

std::string HandleBase::Error() const {
    auto* p = state_ ? state_->Live() : nullptr;
    return p ? p->error : std::string(kReleased);
}

float HandleBase::Progress() const {
    auto* p = state_ ? state_->Live() : nullptr;
    return p ? p->progress : 0.0f;
}

std::string HandleBase::Location() const { return state_ ? state_->Location() : std::string(); }

void HandleBase::WaitForCompletion() const {
    if (auto* p = state_ ? state_->Live() : nullptr) p->CompleteNow();
}

void HandleBase::Release() {
    if (state_) state_->Release();
}

void HandleBase::OnCompleted(std::function<void()> callback) const {
    auto* p = state_ ? state_->Live() : nullptr;
    if (!p) return;
    p->OnDone(std::move(callback));
}

Engine::Handle<Engine::Object> AssetHandle::AssetObject() const {
    auto* p = state_ ? state_->Live() : nullptr;
    if (!p || p->status != OperationStatus::Succeed) return {};
    auto objects = p->Objects();
    return objects.empty() ? Engine::Handle<Engine::Object>() : objects.front();
}

void AssetHandle::Completed(std::function<void(const AssetHandle&)> callback) const {
    if (!callback) return;
    // The callback holds this handle's use until it has run.
    OnCompleted([self = *this, callback = std::move(callback)] { callback(self); });
}

std::vector<Engine::Handle<Engine::Object>> AllAssetsHandle::AllAssetObjects() const {
    auto* p = state_ ? state_->Live() : nullptr;
    if (!p || p->status != OperationStatus::Succeed) return {};
    return p->Objects();
}

void AllAssetsHandle::Completed(std::function<void(const AllAssetsHandle&)> callback) const {
    if (!callback) return;
    OnCompleted([self = *this, callback = std::move(callback)] { callback(self); });
}

namespace {
detail::SceneProvider* SceneOf(const std::shared_ptr<detail::HandleState>& state) {
    return state ? dynamic_cast<detail::SceneProvider*>(state->Live()) : nullptr;
}
}  // namespace

std::string SceneHandle::SceneName() const {
    auto* p = SceneOf(state_);
    return p ? p->sceneName : std::string();
}

std::vector<Engine::Handle<Engine::SceneObject>> SceneHandle::RootObjects() const {
    auto* p = SceneOf(state_);
    if (!p || p->status != OperationStatus::Succeed) return {};
    return p->scene.RootObjects();
}

void SceneHandle::Activate() const {
    auto* p = SceneOf(state_);
    if (!p) return;
    p->suspend = false;
    p->scene.SetAllowActivation(true);
}

void SceneHandle::Completed(std::function<void(const SceneHandle&)> callback) const {
    if (!callback) return;
    OnCompleted([self = *this, callback = std::move(callback)] { callback(self); });
}

}  // namespace Packages
