/*
 * Keeps parked objects in one list and runs a timed release pass over it. Init must come before
 * Set; OnFirstFrame stamps the start time that OnFrame measures from.
 */
#include "Framework/Pool/PoolBase.h"

#include "Engine/Time.h"
#include "Runtime/Exceptions.h"

namespace EkFrameWork::Pool {

namespace {
// The period in clock ticks, in 32-bit float arithmetic as the timer has always computed it.
float PeriodTicks(float releaseDuration) { return releaseDuration * 10000000.0f; }
}  // namespace

void PoolBase::Init(float duration) {
    releaseDuration = duration;
    m_objs.emplace();
}

Engine::Handle<Engine::Object> PoolBase::Get(const std::string& name) {
    if (!m_objs) return {};
    for (auto it = m_objs->begin(); it != m_objs->end(); ++it) {
        if (it->name == name) {
            // Moved out before the erase, which destroys the entry and invalidates the iterator.
            Engine::Handle<Engine::Object> obj = std::move(it->obj);
            m_objs->erase(it);
            return obj;
        }
    }
    return {};
}

void PoolBase::Set(const std::string& name, const Engine::Handle<Engine::Object>& obj) {
    RequireInit();
    m_objs->emplace_back(name, obj);
}

void PoolBase::Release() {}

void PoolBase::OnFirstFrame() { lastReleaseTime = Engine::Time::LocalNow(); }

void PoolBase::OnFrame() {
    const float elapsed = static_cast<float>(Engine::Time::LocalNow() - lastReleaseTime);
    // Strictly more than the period: 60 seconds are 600000000 ticks, and exactly that many do not
    // yet trigger a pass.
    if (PeriodTicks(releaseDuration) < elapsed) {
        lastReleaseTime = Engine::Time::LocalNow();
        Release();
    }
}

void PoolBase::RequireInit() const {
    if (!m_objs) throw Runtime::InvalidOperationException("The pool \"" + PoolName() + "\" is not initialised: call Init before parking objects.");
}

std::string PoolBase::PoolName() const {
    auto owner = GetSceneObject();
    return owner ? owner->Name() : std::string();
}

// Age counts from parking, not from the last pass. With a 60-second period, an object parked 10
// seconds after one pass is about 50 seconds old at the next and stays until the one after.
bool PoolBase::IsDue(const PoolObject& entry) const {
    return PeriodTicks(releaseDuration) < static_cast<float>(Engine::Time::LocalNow() - entry.lastUseTime);
}

}  // namespace EkFrameWork::Pool
