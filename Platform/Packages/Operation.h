#pragma once
// The package manager's asynchronous operations. Every operation and handle follows one
// convention, which the awaitable-task library relies on:
//   bool IsDone() const        finished, one way or the other
//   bool IsSucceeded() const   finished with success
//   std::string Error() const  why it failed (empty otherwise)
// plus Status() (None, Processing, Succeed, Failed), Progress() from 0 to 1, and a completion
// callback. Operations advance in the package manager's frame step within its time budget;
// WaitForCompletion finishes one at once. An operation is a value sharing its state: copies see
// the same operation.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Packages {

enum class OperationStatus { None, Processing, Succeed, Failed };

namespace detail {
class OperationState;
}

class [[nodiscard]] Operation {
public:
    Operation() = default;
    explicit Operation(std::shared_ptr<detail::OperationState> state) : state_(std::move(state)) {}

    // False for a default-made operation, which counts as done and failed.
    bool IsValid() const { return static_cast<bool>(state_); }
    OperationStatus Status() const;
    bool IsDone() const;
    bool IsSucceeded() const;
    std::string Error() const;
    float Progress() const;
    // Runs `callback` when the operation is done (at once when it is done already).
    void Completed(std::function<void(const Operation&)> callback) const;
    // Finishes the operation now, within this call. The operations that wait on the content
    // server (version request, manifest update, downloader) cannot: they fail, saying so.
    void WaitForCompletion() const;

    const std::shared_ptr<detail::OperationState>& State() const { return state_; }

private:
    std::shared_ptr<detail::OperationState> state_;
};

// The initialisation of a package (Package::InitializeAsync).
class [[nodiscard]] InitializationOperation : public Operation {
public:
    using Operation::Operation;
};

// The request of a package's current version (Package::RequestVersionAsync).
class [[nodiscard]] VersionRequestOperation : public Operation {
public:
    using Operation::Operation;
    // The version found; empty unless the request succeeded with one.
    std::string PackageVersion() const;
    // Whether the request succeeded with a version (which may be empty text), as against failing
    // or succeeding without one.
    bool HasPackageVersion() const;
};

// The update of a package's manifest to a version (Package::UpdateManifestAsync).
class [[nodiscard]] ManifestUpdateOperation : public Operation {
public:
    using Operation::Operation;
};

}  // namespace Packages
