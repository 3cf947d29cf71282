#pragma once
// Work that finishes later and tells whoever waits for it, so that a waiter need not ask IsDone()
// every frame. The work keeps a DoneSignal and raises it once it is done; a waiter links itself
// to the signal and is called back once. The waiter only learns that it should look again: what
// the work says about itself (IsDone() and the rest) stays the truth.
//
//   class MyWork {
//   public:
//       bool IsDone() const;
//       // False when there is nothing to wait for (done already); the waiter is then not linked.
//       bool WakeWhenDone(Engine::DoneSignal::Waiter& waiter) const;
//   };
//
// A work that is destroyed raises its signal too, so no waiter is left linked to something gone.
#include <concepts>

namespace Engine {

class DoneSignal {
public:
    // Something waiting for a signal. It is linked to at most one signal at a time and unlinks
    // itself when it is destroyed.
    class Waiter {
    public:
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

        // Links this waiter to `signal` (leaving the one it waited on, if any).
        void WaitFor(DoneSignal& signal) noexcept {
            StopWaiting();
            signal_ = &signal;
            prev_ = signal.last_;
            if (prev_ != nullptr) prev_->next_ = this;
            else signal.first_ = this;
            signal.last_ = this;
        }
        bool IsWaiting() const noexcept { return signal_ != nullptr; }
        void StopWaiting() noexcept {
            if (signal_ == nullptr) return;
            if (prev_ != nullptr) prev_->next_ = next_;
            else signal_->first_ = next_;
            if (next_ != nullptr) next_->prev_ = prev_;
            else signal_->last_ = prev_;
            signal_ = nullptr;
            prev_ = nullptr;
            next_ = nullptr;
        }
        // Called when the signal is raised, after the waiter has been unlinked. It must not raise
        // and must not link to the same signal again from inside the call.
        virtual void OnDone() noexcept = 0;

    protected:
        Waiter() = default;
        ~Waiter() { StopWaiting(); }

    private:
        DoneSignal* signal_ = nullptr;
        Waiter* prev_ = nullptr;
        Waiter* next_ = nullptr;
    };

    DoneSignal() = default;
    DoneSignal(const DoneSignal&) = delete;
    DoneSignal& operator=(const DoneSignal&) = delete;
    ~DoneSignal() { Raise(); }

    bool HasWaiters() const noexcept { return first_ != nullptr; }
    // Calls every linked waiter once, in the order they linked, unlinking each first.
    void Raise() noexcept {
        while (first_ != nullptr) {
            Waiter* waiter = first_;
            waiter->StopWaiting();
            waiter->OnDone();
        }
    }

private:
    Waiter* first_ = nullptr;
    Waiter* last_ = nullptr;
};

// Work that can tell a waiter when it is done (see above).
template <class T>
concept DoneSignalling = requires(const T& work, DoneSignal::Waiter& waiter) {
    { work.WakeWhenDone(waiter) } -> std::same_as<bool>;
};

}  // namespace Engine
