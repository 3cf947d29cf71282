#pragma once
// The play timer: one stopwatch of scaled frame time for the game's code.
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"

// A manager of the singleton system. Closed until the first OpenTime, then it adds every frame's
// scaled time; it has no stop, pause or reset.
class TimeManager : public EkFrameWork::Singleton::SingletonInstance<TimeManager>,
                    public EkFrameWork::Singleton::ISingleton {
public:
    TimeManager() = default;

    // Seconds of scaled frame time added since the first OpenTime; 0 before it.
    float nowTime() const { return nowTime_; }

    // Starts the stopwatch at 0. A later call changes nothing and logs the error
    // "计时器已经开始，无法重复计时".
    void OpenTime();

    // Sets nowTime to 0; the parameter is not used.
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    // Once opened, adds the engine's scaled frame time of this frame to nowTime (single precision).
    void OnUpdate() override;
    // Nothing.
    void OnDestroy() override;

private:
    float nowTime_ = 0.0f;
    bool openTimer = false;
};
