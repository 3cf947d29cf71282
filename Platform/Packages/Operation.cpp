/*
 * Gives the operation values their behaviour over the shared OperationState: Completed hands the
 * finished operation back to its callback, and the version accessors look for a version result in
 * the state.
 */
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

// The header's extern template declaration relies on this single instantiation for the members'
// code.
template class PendingResult<detail::OperationState>;

void Operation::Completed(std::function<void(const Operation&)> callback) const {
    if (!callback) return;
    // The callback holds the operation weakly: its state keeps the callback, not the other way round.
    std::weak_ptr<detail::OperationState> weak = state_;
    OnCompleted([weak, callback = std::move(callback)] {
        if (auto s = weak.lock()) callback(Operation(s));
    });
}

std::string VersionRequestOperation::PackageVersion() const {
    // The cast gives null for an operation without a state and for a state of another type; both
    // read as an empty version.
    auto* request = dynamic_cast<const detail::VersionRequestState*>(State().get());
    return request && IsSucceeded() && request->version ? *request->version : std::string();
}

bool VersionRequestOperation::HasPackageVersion() const {
    auto* request = dynamic_cast<const detail::VersionRequestState*>(State().get());
    return request && IsSucceeded() && request->version.has_value();
}

}  // namespace Packages
