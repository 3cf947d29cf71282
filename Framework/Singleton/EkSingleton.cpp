#include "Framework/Singleton/EkSingleton.h"

#include <algorithm>

#include "Engine/Log.h"
#include "Framework/Singleton/SingletonDriver.h"
#include "Runtime/Immortal.h"

namespace EkFrameWork::Singleton {

using Log::EkLog;

Engine::Handle<Engine::SceneObject> EkSingleton::driver;
bool EkSingleton::isInit = false;
std::vector<EkSingleton::Warp> EkSingleton::warps;
Engine::Handle<SingletonDriver> EkSingleton::routineHost;
bool EkSingleton::isDrity = false;
std::vector<std::shared_ptr<ISingleton>>& EkSingleton::Created() {
    // Never destroyed (see the header).
    static Runtime::Immortal<std::vector<std::shared_ptr<ISingleton>>> list;
    return list.Get();
}

int EkSingleton::PriorityComparison::Compare(const Warp& left, const Warp& right) const {
    if (left.Priority() > right.Priority()) return -1;
    if (left.Priority() == right.Priority()) return 0;
    return 1;
}

void EkSingleton::Init(const Engine::Handle<Engine::SceneObject>& parent) {
    if (isInit) throw Runtime::Exception("EkSingleton is initialized !");
    // Checked before anything changes, so a bad parent leaves the system as it was.
    if (!parent) throw Runtime::ArgumentNullException("parent");
    isInit = true;
    driver = Engine::SceneObject::Create("EkSingleton");
    routineHost = driver->AddBehaviour<SingletonDriver>();
    driver->GetTransform()->SetParent(parent->GetTransform());
    EkLog::Log("单例系统初始化");
}

int EkSingleton::GetMinPriority() {
    int min = 0;
    for (const auto& warp : warps) {
        if (warp.Priority() < min) min = warp.Priority();
    }
    return min;
}

void EkSingleton::KeepAlive(std::shared_ptr<ISingleton> manager) { Created().push_back(std::move(manager)); }

void EkSingleton::Append(Warp warp) {
    warps.push_back(std::move(warp));
    isDrity = true;
}

ISingleton* EkSingleton::Find(const std::type_info& type) {
    for (const auto& warp : warps) {
        ISingleton& manager = *warp.Singleton();
        if (typeid(manager) == type) return &manager;
    }
    return nullptr;
}

void EkSingleton::Update() {
    if (isDrity) {
        isDrity = false;
        // Not stable, as the system promises no order among equal priorities; the comparison
        // object holds no state, so sorting allocates nothing.
        std::sort(warps.begin(), warps.end(), PriorityComparison{});
    }
    // The count is re-read at every step: a manager created during the pass is ticked at its end,
    // and a Destroy during the pass ends it. Every listed manager is also held in Created(), so one
    // dropped from the list mid-pass is still alive while its OnUpdate returns.
    for (std::size_t i = 0; i < warps.size(); ++i) warps[i].Singleton()->OnUpdate();
}

void EkSingleton::DestyorAll() {
    for (std::size_t i = 0; i < warps.size(); ++i) {
        auto manager = warps[i].Singleton();
        manager->OnDestroy();
    }
    warps.clear();
}

void EkSingleton::Destroy() {
    if (!isInit) return;
    DestyorAll();
    isInit = false;
    if (driver) {
        // The engine destroys at the end of the frame; disabled now, the old driver cannot tick
        // the managers again in the meantime (a new Init's driver would tick them as well).
        if (routineHost) routineHost->SetEnabled(false);
        Engine::Destroy(driver);
    }
    EkLog::Log("单例管理销毁");
}

namespace {
void LogNoHost() {
    Engine::Log::Error("EkSingleton is not initialized: there is no host to run the routine on; call EkSingleton::Init first.");
}
}  // namespace

// Before Init there is no host behaviour: starting logs an error and returns an empty handle,
// stopping does nothing. After Destroy the calls still reach the (destroyed) host, which refuses
// to start routines and has none left to stop.
Engine::RoutineHandle EkSingleton::StartCoroutine(Engine::Routine routine) {
    const auto& host = routineHost.Shared();
    if (!host) {
        LogNoHost();
        return {};
    }
    return host->StartRoutine(std::move(routine));
}

Engine::RoutineHandle EkSingleton::StartCoroutine(const std::string& methodName) {
    const auto& host = routineHost.Shared();
    if (!host) {
        LogNoHost();
        return {};
    }
    return host->StartRoutine(methodName);
}

void EkSingleton::StopCoroutine(const Engine::RoutineHandle& routine) {
    if (const auto& host = routineHost.Shared()) host->StopRoutine(routine);
}

void EkSingleton::StopCoroutine(const std::string& methodName) {
    if (const auto& host = routineHost.Shared()) host->StopRoutine(methodName);
}

void EkSingleton::StopAllCoroutine() {
    if (const auto& host = routineHost.Shared()) host->StopAllRoutines();
}

}  // namespace EkFrameWork::Singleton
