#pragma once
// The singleton system: creates managers by type with a priority, holds them in one list,
// ticks them once per frame in descending priority and tears them down in list order. Its host
// object "EkSingleton" carries the SingletonDriver behaviour, which drives the tick and hosts the
// framework's frame-stepped routines.
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "Engine/Routine.h"
#include "Engine/SceneObject.h"
#include "Framework/Log/EkLog.h"
#include "Framework/Singleton/ISingleton.h"
#include "Runtime/Exceptions.h"
#include "Runtime/Object.h"
#include "Runtime/Type.h"

namespace EkFrameWork::Singleton {

class SingletonDriver;

// Static system; never instantiated. Runs on the engine's main thread only.
class EkSingleton {
public:
    EkSingleton() = delete;

    // One registry entry: a manager and its priority.
    class Warp {
    public:
        Warp(std::shared_ptr<ISingleton> singleton, int priority)
            : priority_(priority), singleton_(std::move(singleton)) {}
        int Priority() const { return priority_; }
        const std::shared_ptr<ISingleton>& Singleton() const { return singleton_; }

    private:
        int priority_;
        std::shared_ptr<ISingleton> singleton_;
    };

    // The host object "EkSingleton" made by Init. Destroy destroys the object but leaves this handle.
    static Engine::Handle<Engine::SceneObject> driver;

    // Creates the host object under `parent` (a live scene object). Raises the general exception
    // "EkSingleton is initialized !" when already initialised, and an argument-null error for an
    // empty or destroyed parent; neither changes anything.
    static void Init(const Engine::Handle<Engine::SceneObject>& parent);

    // CreateSingleton<T>(nullptr, priority).
    template <class T>
    static T* CreateSingleton(int priority) {
        return CreateSingleton<T>(Runtime::ObjectRef{}, priority);
    }

    // Creates a T, calls its OnCreate(param) and appends it to the list (sorted at the next
    // Update). Priority 0 places it below every held manager; a negative priority, or a T already
    // held, raises the general exception and creates nothing. Needs no Init.
    template <class T>
    static T* CreateSingleton(const Runtime::ObjectRef& param, int priority) {
        static_assert(std::is_base_of_v<ISingleton, T>, "CreateSingleton<T> needs T to implement ISingleton");
        static_assert(std::is_default_constructible_v<T>, "CreateSingleton<T> needs a public parameterless constructor");
        if (priority < 0) throw Runtime::Exception("单例运行优先级不能小于0");
        if (Contains<T>()) throw Runtime::Exception("单例" + Runtime::TypeOf<T>().FullName() + "已经存在");
        if (priority == 0) priority = GetMinPriority() - 1;
        auto manager = std::make_shared<T>();
        KeepAlive(manager);
        Warp warp(manager, priority);
        manager->OnCreate(param);
        Append(std::move(warp));
        return manager.get();
    }

    // Whether a manager whose own type is exactly T is held.
    template <class T>
    static bool Contains() {
        return Find(typeid(T)) != nullptr;
    }

    // The held manager whose own type is exactly T; null after the log "{0} 单例不存在".
    template <class T>
    static T* GetInstance() {
        if (auto* found = Find(typeid(T))) return dynamic_cast<T*>(found);
        Log::EkLog::Log(Runtime::TypeOf<T>().FullName() + " 单例不存在");
        return nullptr;
    }

    // The smallest held priority, never above 0.
    static int GetMinPriority();
    // One tick: sorts the list when a manager was added since the last sort, then calls OnUpdate of
    // every manager in list order. Managers added during the pass are ticked at its end.
    static void Update();
    // Calls OnDestroy of every manager in list order, empties the list and destroys the host.
    // Does nothing when not initialised. Instance() of each manager stays as it was.
    static void Destroy();

    // Starts a routine on the host behaviour. Before Init there is no host: logs an error and
    // returns an empty handle (the routine is dropped).
    static Engine::RoutineHandle StartCoroutine(Engine::Routine routine);
    // Starts the routine that the host behaviour declared under `methodName` (it declares none, so
    // this logs the engine's error and returns an empty handle); the same before Init.
    static Engine::RoutineHandle StartCoroutine(const std::string& methodName);
    // Stops that routine on the host; nothing before Init.
    static void StopCoroutine(const Engine::RoutineHandle& routine);
    // Stops the host's routines started under `methodName`; nothing before Init.
    static void StopCoroutine(const std::string& methodName);
    // Stops every routine running on the host, whoever started it; nothing before Init.
    static void StopAllCoroutine();

private:
    // The descending-priority comparison: -1 when left's priority is greater, 0 equal, 1 smaller.
    struct PriorityComparison {
        int Compare(const Warp& left, const Warp& right) const;
        bool operator()(const Warp& left, const Warp& right) const { return Compare(left, right) < 0; }
    };

    static void DestyorAll();
    static void Append(Warp warp);
    // Holds `manager` for the rest of the process (see Created()).
    static void KeepAlive(std::shared_ptr<ISingleton> manager);
    static ISingleton* Find(const std::type_info& type);

    static bool isInit;
    static std::vector<Warp> warps;
    static Engine::Handle<SingletonDriver> routineHost;
    static bool isDrity;

    // Every manager that CreateSingleton made, in creation order. The system never deletes a
    // manager: callers may keep the pointer it gave them across Destroy and a later creation of
    // the same type, so each one lives until the process ends. One list in this library, so
    // that code modules loaded from bytes add to the same one. The list itself is never
    // destroyed, not even by the static destructors at exit: a manager holds machines, nodes and
    // packages whose systems beneath (package manager, engine world) are torn down before it.
    static std::vector<std::shared_ptr<ISingleton>>& Created();
};

}  // namespace EkFrameWork::Singleton
