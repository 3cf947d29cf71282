#include "Tweens/Tween.h"

#include <cmath>
#include <vector>

#include "Engine/Time.h"
#include "Engine/World.h"
#include "Runtime/Exceptions.h"

namespace Tweens {

namespace detail {

struct TweenState {
    std::weak_ptr<Engine::Transform> target;  // tells whether the target still exists
    Engine::Transform* key = nullptr;         // the target while it exists; its identity for StopAll
    Engine::Vector3 from;
    float to = 0;
    float duration = 0;
    double elapsed = 0;
    Ease ease = Ease::Linear;
    bool unscaled = false;
    bool ended = false;
    int createdFrame = 0;
};

namespace {

class Runner {
public:
    static Runner& Get() {
        static Runner instance;
        return instance;
    }

    void Add(std::shared_ptr<TweenState> tween) { tweens_.push_back(std::move(tween)); }

    void StopAll(const Engine::Transform* key) {
        for (auto& t : tweens_) {
            if (t->key == key) t->ended = true;
        }
        Prune();
    }

private:
    Runner() {
        Engine::World::AddStep(Engine::FrameStage::Tweens, [] { Get().Step(); });
    }

    void Step() {
        const int frame = Engine::Time::FrameCount();
        for (auto& t : tweens_) {
            if (t->ended) continue;
            // Nothing in this step releases a transform, so the target that exists now is used
            // through its pointer without taking a share in it.
            Engine::Transform* target = t->target.expired() ? nullptr : t->key;
            if (target == nullptr || target->IsDestroyed()) {
                t->ended = true;
                continue;
            }
            // A tween made during this frame counts time from the next one.
            if (frame <= t->createdFrame) continue;
            const float dt = t->unscaled ? Engine::Time::UnscaledDeltaTime() : Engine::Time::DeltaTime();
            t->elapsed += static_cast<double>(dt);
            if (t->elapsed >= static_cast<double>(t->duration)) {
                target->SetLocalScale(Engine::Vector3::All(t->to));
                t->ended = true;
                continue;
            }
            const float e = Evaluate(t->ease, static_cast<float>(t->elapsed / static_cast<double>(t->duration)));
            const Engine::Vector3 way = Engine::Vector3::All(t->to) - t->from;
            target->SetLocalScale(t->from + way * e);
        }
        Prune();
    }

    void Prune() {
        std::erase_if(tweens_, [](const auto& t) { return t->ended; });
    }

    std::vector<std::shared_ptr<TweenState>> tweens_;
};

}  // namespace
}  // namespace detail

Tween& Tween::SetEase(Ease ease) {
    if (auto s = state_.lock()) s->ease = ease;
    return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
    if (auto s = state_.lock()) s->unscaled = unscaled;
    return *this;
}

bool Tween::IsDone() const {
    auto s = state_.lock();
    return !s || s->ended;
}

Tween ScaleTo(const Engine::Handle<Engine::Transform>& transform, float value, float seconds) {
    if (!transform) throw Runtime::ArgumentNullException("transform");
    if (!std::isfinite(value)) throw Runtime::ArgumentOutOfRangeException("A tween needs a finite target value.");
    if (!std::isfinite(seconds) || seconds < 0)
        throw Runtime::ArgumentOutOfRangeException("A tween needs a finite duration of 0 seconds or more.");
    auto state = std::make_shared<detail::TweenState>();
    state->target = transform.Shared();
    state->key = transform.Get();
    state->from = transform->LocalScale();
    state->to = value;
    state->duration = seconds;
    state->createdFrame = Engine::Time::FrameCount();
    detail::Runner::Get().Add(state);
    return Tween(state);
}

void StopAll(const Engine::Handle<Engine::Transform>& transform) {
    if (!transform) return;
    detail::Runner::Get().StopAll(transform.Get());
}

}  // namespace Tweens
