#pragma once
// The one static access point of each manager type.
#include "Framework/Log/EkLog.h"
#include "Runtime/Type.h"

namespace EkFrameWork::Singleton {

// Base class of every manager T (T implements ISingleton). Constructing a T publishes it as
// T's Instance(); the newest construction wins.
template <class T>
class SingletonInstance {
public:
    SingletonInstance(const SingletonInstance&) = delete;
    SingletonInstance& operator=(const SingletonInstance&) = delete;

    // The published manager of type T; null, after an error log, when none was constructed.
    // The pointer does not own: EkSingleton keeps the managers it made alive.
    static T* Instance() {
        if (instance == nullptr) {
            Log::EkLog::Error(Runtime::TypeOf<T>().FullName() +
                              " was not create,please use EkSingleton.Create() to create");
        }
        // The pointer is kept as the base and cast here, once the T is fully constructed.
        return static_cast<T*>(instance);
    }

protected:
    // Publishes the object under construction; logs when it replaces an earlier T.
    SingletonInstance() {
        if (instance != nullptr) Log::EkLog::Log(Runtime::TypeOf<T>().FullName() + " is already loaded");
        instance = this;
    }
    // A published manager that goes away unpublishes itself, so Instance() never dangles.
    ~SingletonInstance() {
        if (instance == this) instance = nullptr;
    }
    // Unpublishes T's instance; the manager itself is not told and stays wherever it is held.
    void DestroyInstance() { instance = nullptr; }

private:
    static inline SingletonInstance* instance = nullptr;
};

}  // namespace EkFrameWork::Singleton
