#include "Tweens/Tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Time.h"
#include "Engine/World.h"
#include "Runtime/Exceptions.h"

namespace Tweens {

namespace detail {

namespace {

// A running tween, kept by value in the runner's list so that the tween step walks one block of
// memory, one cache line per tween.
struct alignas(64) TweenState {
    // Kept readable by the runner's share in it (Runner::shares_), so the step tells a destroyed
    // target by its destroyed flag alone; the share goes when the tween ends, at the latest in the
    // step after the target was destroyed.
    Engine::Transform* target = nullptr;
    double elapsed = 0;
    std::uint64_t id = 0;
    Engine::Vector3 from;
    float to = 0;
    EaseCurve curve = Curve(Ease::Linear);  // chosen when the ease is set, not looked up each step
    float duration = 0;
    int createdFrame = 0;
    bool unscaled = false;
    bool ended = false;
};
static_assert(sizeof(TweenState) == 64, "a tween fits one cache line");

class Runner {
public:
    static Runner& Get() {
        static Runner instance;
        return instance;
    }

    std::uint64_t Add(TweenState tween, std::shared_ptr<Engine::Transform> share) {
        tween.id = nextId_++;
        tween.target = share.get();
        shares_.push_back(std::move(share));
        try {
            tweens_.push_back(tween);
        } catch (...) {
            shares_.pop_back();
            throw;
        }
        return tween.id;
    }

    // The running tween of that id, or null. The list is in order of ids: tweens are added with
    // growing ids and taken out keeping the order.
    TweenState* Find(std::uint64_t id) {
        auto at = std::lower_bound(tweens_.begin(), tweens_.end(), id, [](const TweenState& t, std::uint64_t v) { return t.id < v; });
        if (at == tweens_.end() || at->id != id || at->ended) return nullptr;
        return &*at;
    }

    void StopAll(const Engine::Transform* key) {
        for (auto& t : tweens_) {
            if (t.target == key) t.ended = true;
        }
        Prune();
    }

private:
    Runner() {
        Engine::World::AddStep(Engine::FrameStage::Tweens, [] { Get().Step(); });
    }

    void Step() {
        const int frame = Engine::Time::FrameCount();
        const float scaledDelta = Engine::Time::DeltaTime();
        const float unscaledDelta = Engine::Time::UnscaledDeltaTime();
        // Tweens that end here are taken out after the walk; nothing to take out, no second walk.
        bool anyEnded = false;
        const std::size_t count = tweens_.size();
        for (std::size_t i = 0; i < count; ++i) {
            TweenState& t = tweens_[i];
            if (t.ended) {
                anyEnded = true;
                continue;
            }
            Engine::Transform* target = t.target;
            if (target->IsDestroyed()) {
                t.ended = true;
                anyEnded = true;
                continue;
            }
            // A tween made during this frame counts time from the next one.
            if (frame <= t.createdFrame) continue;
            t.elapsed += static_cast<double>(t.unscaled ? unscaledDelta : scaledDelta);
            if (t.elapsed >= static_cast<double>(t.duration)) {
                target->SetLocalScale(Engine::Vector3::All(t.to));
                t.ended = true;
                anyEnded = true;
                continue;
            }
            const float e = t.curve(static_cast<float>(t.elapsed / static_cast<double>(t.duration)));
            const Engine::Vector3 way = Engine::Vector3::All(t.to) - t.from;
            target->SetLocalScale(t.from + way * e);
        }
        if (anyEnded) Prune();
    }

    // Takes out the ended tweens, keeping the order; their shares in the targets are let go of
    // once both lists are closed up.
    void Prune() {
        std::vector<std::shared_ptr<Engine::Transform>> released;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < tweens_.size(); ++i) {
            if (tweens_[i].ended) {
                released.push_back(std::move(shares_[i]));
                continue;
            }
            if (kept != i) {
                tweens_[kept] = tweens_[i];
                shares_[kept] = std::move(shares_[i]);
            }
            ++kept;
        }
        tweens_.resize(kept);
        shares_.resize(kept);
    }

    std::vector<TweenState> tweens_;
    // Beside each tween, the share that keeps its target's memory readable; the step does not read it.
    std::vector<std::shared_ptr<Engine::Transform>> shares_;
    std::uint64_t nextId_ = 1;
};

}  // namespace
}  // namespace detail

Tween& Tween::SetEase(Ease ease) {
    if (auto* s = detail::Runner::Get().Find(id_)) s->curve = Curve(ease);
    return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
    if (auto* s = detail::Runner::Get().Find(id_)) s->unscaled = unscaled;
    return *this;
}

bool Tween::IsDone() const { return detail::Runner::Get().Find(id_) == nullptr; }

Tween ScaleTo(const Engine::Handle<Engine::Transform>& transform, float value, float seconds) {
    if (!transform) throw Runtime::ArgumentNullException("transform");
    if (!std::isfinite(value)) throw Runtime::ArgumentOutOfRangeException("A tween needs a finite target value.");
    if (!std::isfinite(seconds) || seconds < 0)
        throw Runtime::ArgumentOutOfRangeException("A tween needs a finite duration of 0 seconds or more.");
    detail::TweenState state;
    state.from = transform->LocalScale();
    state.to = value;
    state.duration = seconds;
    state.createdFrame = Engine::Time::FrameCount();
    return Tween(detail::Runner::Get().Add(state, transform.Shared()));
}

void StopAll(const Engine::Handle<Engine::Transform>& transform) {
    if (!transform) return;
    detail::Runner::Get().StopAll(transform.Get());
}

}  // namespace Tweens
