#pragma once
// The package manager's asynchronous operations. Every operation and handle follows one
// convention, which the awaitable-task library relies on, written once in PendingResult:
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

#include "Engine/DoneSignal.h"

namespace Packages {

enum class OperationStatus { None, Processing, Succeed, Failed };

namespace detail {
class OperationState;
class HandleState;
}  // namespace detail

// The convention over the shared state that a value holds (`Holder`): an operation's own state,
// or a handle's use of a load. A value that holds nothing, or a handle released, counts as done
// and failed, with an error that says so.
template <class Holder>
class PendingResult {
public:
    // Holds work: an operation's state, or a load that has not been released.
    bool IsValid() const;
    OperationStatus Status() const;
    bool IsDone() const;
    bool IsSucceeded() const;
    std::string Error() const;
    float Progress() const;
    // Finishes the work now, within this call.
    void WaitForCompletion() const;
    // Tells `waiter` once the work is done (Engine::DoneSignalling), or when its state goes first;
    // false when there is nothing to wait for.
    bool WakeWhenDone(Engine::DoneSignal::Waiter& waiter) const;

    const std::shared_ptr<Holder>& State() const { return state_; }

protected:
    PendingResult() = default;
    explicit PendingResult(std::shared_ptr<Holder> state) : state_(std::move(state)) {}
    ~PendingResult() = default;
    PendingResult(const PendingResult&) = default;
    // A value that comes to hold other work, or none, wakes whoever waits on what it held (see
    // WakeWhenDone), so that a task waiting on the variable looks at what it holds now.
    PendingResult(PendingResult&& other) noexcept;
    PendingResult& operator=(const PendingResult& other);
    PendingResult& operator=(PendingResult&& other) noexcept;

    // Runs `callback` when the work is done (at once when it is done already); nothing when the
    // value holds no work.
    void OnCompleted(std::function<void()> callback) const;
    // Runs `callback` with `self` when the work is done; the callback keeps its copy of `self`
    // (and so what it holds) until it has run.
    template <class Self>
    void CompletedWith(const Self& self, std::function<void(const Self&)> callback) const {
        if (!callback) return;
        OnCompleted([self, callback = std::move(callback)] { callback(self); });
    }

    std::shared_ptr<Holder> state_;
};

extern template class PendingResult<detail::OperationState>;
extern template class PendingResult<detail::HandleState>;

class [[nodiscard]] Operation : public PendingResult<detail::OperationState> {
public:
    Operation() = default;
    explicit Operation(std::shared_ptr<detail::OperationState> state) : PendingResult(std::move(state)) {}

    // Runs `callback` when the operation is done (at once when it is done already).
    void Completed(std::function<void(const Operation&)> callback) const;
    // IsValid: false for a default-made operation, which counts as done and failed.
    // WaitForCompletion: the operations that wait on the content server (version request,
    // manifest update, downloader) cannot finish within one call: they fail, saying so.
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
