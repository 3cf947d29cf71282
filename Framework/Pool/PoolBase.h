#pragma once
// A named object pool: a behaviour that parks objects under names and lets go of those parked
// longer than its release period.
#include <optional>
#include <string>
#include <vector>

#include "Engine/Clock.h"
#include "Engine/Object.h"
#include "Engine/SceneObject.h"
#include "Framework/Pool/PoolObject.h"

namespace EkFrameWork::Pool {

// The base pool: plain Get and Set, and a Release that lets go of nothing. Usable once Init has
// run. Before Init (a case the pool's users never make), Get finds nothing and Set raises an
// invalid-operation error without touching the object.
class PoolBase : public Engine::Behaviour {
public:
    // Stores the release period in seconds and starts a new, empty entry list; entries parked
    // before are dropped and their objects left as they are.
    void Init(float releaseDuration);

    // Takes the oldest entry parked under exactly `name` out of the pool and returns its object;
    // empty when there is none.
    virtual Engine::Handle<Engine::Object> Get(const std::string& name);
    // Parks `obj` under `name` as the newest entry (no check for the same name or object).
    virtual void Set(const std::string& name, const Engine::Handle<Engine::Object>& obj);
    // The release pass; run by the pool's own timer.
    virtual void Release();

protected:
    // The first-frame stamp: the timer counts from here.
    void OnFirstFrame() override;
    // The timer: runs Release() at the first frame at which more than the period has gone by
    // since the last pass (or the first frame), renewing the stamp first.
    void OnFrame() override;

    // Raises the invalid-operation error when Init has not run.
    void RequireInit() const;
    // The name of the pool's scene object, for error texts.
    std::string PoolName() const;
    // Whether the entry has stayed longer than the period, by the local date and time now.
    bool IsDue(const PoolObject& entry) const;
    // The release pass of the pool kinds that let go: removes the oldest due entry, restarting
    // from the oldest each time, until none is due; `letGo` runs on each entry before its removal.
    template <class F>
    void ReleaseDueEntries(F&& letGo) {
        if (!m_objs) return;
        for (bool found = true; found;) {
            found = false;
            for (auto it = m_objs->begin(); it != m_objs->end(); ++it) {
                if (!IsDue(*it)) continue;
                PoolObject entry = std::move(*it);
                m_objs->erase(it);
                letGo(entry);
                found = true;
                break;
            }
        }
    }

    float releaseDuration = 0;                    // seconds
    Engine::LocalTicks lastReleaseTime = 0;       // stamp of the last pass or of the first frame
    std::optional<std::vector<PoolObject>> m_objs;  // oldest first; made by Init
};

}  // namespace EkFrameWork::Pool
