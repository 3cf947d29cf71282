#include "Packages/Operation.h"

#include "Packages/Internal/OperationState.h"
#include "Packages/Internal/PlayModes.h"
#include "Packages/PlayMode.h"

namespace Packages {

const char* PlayModeName(PlayMode mode) {
    switch (mode) {
        case PlayMode::EditorSimulate: return "EditorSimulate";
        case PlayMode::Offline: return "Offline";
        case PlayMode::HostServer: return "HostServer";
        case PlayMode::Web: return "Web";
    }
    return "Unknown";
}

OperationStatus Operation::Status() const { return state_ ? state_->status : OperationStatus::Failed; }
bool Operation::IsDone() const { return !state_ || state_->IsDone(); }
bool Operation::IsSucceeded() const { return state_ && state_->status == OperationStatus::Succeed; }
std::string Operation::Error() const { return state_ ? state_->error : std::string("The operation is empty."); }
float Operation::Progress() const { return state_ ? state_->progress : 0.0f; }

void Operation::Completed(std::function<void(const Operation&)> callback) const {
    if (!state_ || !callback) return;
    std::weak_ptr<detail::OperationState> weak = state_;
    state_->OnDone([weak, callback = std::move(callback)] {
        if (auto s = weak.lock()) callback(Operation(s));
    });
}

void Operation::WaitForCompletion() const {
    if (state_) state_->CompleteNow();
}

std::string VersionRequestOperation::PackageVersion() const {
    auto* request = dynamic_cast<const detail::VersionRequestState*>(State().get());
    return request && IsSucceeded() && request->version ? *request->version : std::string();
}

bool VersionRequestOperation::HasPackageVersion() const {
    auto* request = dynamic_cast<const detail::VersionRequestState*>(State().get());
    return request && IsSucceeded() && request->version.has_value();
}

}  // namespace Packages
