/*
 * Answers handle queries by looking through the shared HandleState to the provider that does the
 * load. An empty or released handle gives an empty answer, and results are read from the provider
 * on demand instead of being kept in the handle.
 */
#include "Packages/Handles.h"

#include "Packages/Internal/PackageState.h"

namespace Packages {

template class PendingResult<detail::HandleState>;

std::string HandleBase::Location() const { return state_ ? state_->Location() : std::string(); }

void HandleBase::Release() {
    if (state_) state_->Release();
}

Engine::Handle<Engine::Object> AssetHandle::AssetObject() const {
    auto* p = state_ ? state_->Live() : nullptr;
    if (!p || p->status != OperationStatus::Succeed) return {};
    auto objects = p->Objects();
    return objects.empty() ? Engine::Handle<Engine::Object>() : objects.front();
}

void AssetHandle::Completed(std::function<void(const AssetHandle&)> callback) const {
    CompletedWith(*this, std::move(callback));
}

std::vector<Engine::Handle<Engine::Object>> AllAssetsHandle::AllAssetObjects() const {
    auto* p = state_ ? state_->Live() : nullptr;
    if (!p || p->status != OperationStatus::Succeed) return {};
    return p->Objects();
}

void AllAssetsHandle::Completed(std::function<void(const AllAssetsHandle&)> callback) const {
    CompletedWith(*this, std::move(callback));
}

namespace {
// Null for an empty or released handle and also for one whose load is not a scene, so callers need
// one check.
detail::SceneProvider* SceneOf(const std::shared_ptr<detail::HandleState>& state) {
    return state ? dynamic_cast<detail::SceneProvider*>(state->Live()) : nullptr;
}
}  // namespace

std::string SceneHandle::SceneName() const {
    // There is no status check here: the provider sets the name once the scene asset is read,
    // before the scene itself has loaded.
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
    // Clearing `suspend` covers a load whose scene has not begun, since SceneProvider::Update
    // passes it on; the next line covers a scene already loading.
    p->suspend = false;
    p->scene.SetAllowActivation(true);
}

void SceneHandle::Completed(std::function<void(const SceneHandle&)> callback) const {
    CompletedWith(*this, std::move(callback));
}

}  // namespace Packages
