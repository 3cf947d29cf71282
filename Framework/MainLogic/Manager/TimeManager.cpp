#include "Framework/MainLogic/Manager/TimeManager.h"

#include "Engine/Time.h"
#include "Framework/Log/EkLog.h"

void TimeManager::OpenTime() {
    if (openTimer) {
        EkFrameWork::Log::EkLog::Error("计时器已经开始，无法重复计时");
        return;
    }
    openTimer = true;
    nowTime_ = 0.0f;
}

void TimeManager::OnCreate(const Runtime::ObjectRef& createParam) {
    (void)createParam;
    nowTime_ = 0.0f;
}

void TimeManager::OnUpdate() {
    if (!openTimer) return;
    // Summed frame by frame in single precision, as the count is defined; not a clock difference.
    nowTime_ += Engine::Time::DeltaTime();
}

void TimeManager::OnDestroy() {}
