#include "Engine/Routine.h"

#include "Engine/Log.h"
#include "Runtime/Exceptions.h"
#include "Engine/Time.h"
#include "Engine/RoutineState.h"
#include "Engine/SceneObject.h"
#include "Engine/WorldState.h"

namespace Engine {

namespace detail {

void RoutinePromise::Mark(WaitKind kind) {
    wait = kind;
    yieldFrame = detail::frameCount;
    poll = nullptr;
}

std::suspend_always RoutinePromise::yield_value(std::nullptr_t) {
    Mark(WaitKind::NextFrame);
    return {};
}

std::suspend_always RoutinePromise::yield_value(WaitForSeconds w) {
    Mark(WaitKind::Seconds);
    untilTime = Time::TimeSinceStart() + static_cast<double>(w.seconds);
    return {};
}

std::suspend_always RoutinePromise::yield_value(Routine&& child) {
    Mark(WaitKind::Nested);
    nested = std::move(child);
    return {};
}

namespace {

// Whether the innermost routine may run its next step now. Every wait lasts at least until
// the next frame's routine step; a finished nested routine hands back at once.
bool Ready(const RoutinePromise& p) {
    const bool laterFrame = detail::frameCount > p.yieldFrame;
    switch (p.wait) {
        case WaitKind::Start:
        case WaitKind::Nested:
            return true;
        case WaitKind::NextFrame:
            return laterFrame;
        case WaitKind::Seconds:
            return laterFrame && State().time >= p.untilTime;
        case WaitKind::Operation:
            return laterFrame && (!p.poll || p.poll());
    }
    return true;
}


}  // namespace

// Starts on a cache line: where its loop falls within the lines otherwise moves with unrelated
// changes elsewhere in the library, and has moved the cost of a routine's step by a tenth.
[[gnu::aligned(64)]] void AdvanceRoutine(RoutineState& state) {
    if (state.finished || state.running) return;
    state.running = true;
    while (!state.stack.empty() && !state.stopRequested) {
        Routine::Handle top = state.stack.back().Coroutine();
        RoutinePromise& promise = top.promise();
        bool ready = false;
        try {
            ready = Ready(promise);
        } catch (...) {
            promise.error = std::current_exception();
        }
        if (promise.error) {
            Log::Error(Runtime::ErrorText(promise.error));
            state.stack.clear();
            break;
        }
        if (!ready) break;
        top.resume();
        if (promise.error) {
            Log::Error(Runtime::ErrorText(promise.error));
            state.stack.clear();
            break;
        }
        if (top.done()) {
            state.stack.pop_back();
            continue;
        }
        if (promise.wait == WaitKind::Nested) {
            Routine child = std::move(promise.nested);
            if (child && !child.Done()) state.stack.push_back(std::move(child));
            continue;
        }
    }
    state.running = false;
    if (state.stopRequested || state.stack.empty()) {
        state.stack.clear();
        state.finished = true;
        State().routinesFinished = true;
    }
}

void StopRoutineState(RoutineState& state) {
    if (state.finished) return;
    if (state.running) {
        // Destroying a coroutine that is executing is not allowed: end it when its step returns.
        state.stopRequested = true;
        return;
    }
    state.stack.clear();
    state.finished = true;
    State().routinesFinished = true;
}

}  // namespace detail

bool RoutineHandle::IsDone() const {
    auto state = state_.lock();
    return !state || state->finished;
}

}  // namespace Engine
