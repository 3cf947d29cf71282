// The probe module: publishes a little of everything the loader supports, and reaches the
// engine, the framework and a shared library so the test can see they are the ones it uses.
#include <string>

#include "Engine/BehaviourTypes.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Framework/Log/EkLog.h"
#include "Runtime/CodeModuleFixtures/Probe.h"
#include "Runtime/Exceptions.h"
#include "Runtime/ModuleExport.h"

// An inline static: with process-unique symbols two loads of the module would share it.
struct Counter {
    static inline int count = 0;
    static void Increment() {
        ++count;
        Engine::Log::Info("count=" + std::to_string(count));
    }
    static void Fail() { throw Runtime::InvalidOperationException("failed inside the module"); }
    void NotPublished() {}
};

class Widget final : public Runtime::Object, public Fixtures::IWidget {
public:
    Widget() { ++alive; }
    ~Widget() override { --alive; }
    int Value() const override { return 42; }
    static inline int alive = 0;
    static void LogAlive() { Engine::Log::Info("widgets alive=" + std::to_string(alive)); }
};

struct SceneProbe {
    static void CreateObject() { (void)Engine::SceneObject::Create("MadeByModule"); }
    static void FindObject() {
        Engine::Log::Info(Engine::SceneObject::Find("MadeByTest") ? "module found MadeByTest" : "module missed MadeByTest");
    }
};

struct SharedProbe {
    static void Touch() {
        ++Fixtures::SharedSlot<Fixtures::ProbeTag>::value;
        EkFrameWork::Log::EkLog::Log("slot seen by the module=" + std::to_string(Fixtures::SharedSlot<Fixtures::ProbeTag>::value));
    }
};

namespace Fixtures {
struct Spawner {
    static void Spawn() { Engine::Log::Info("spawned"); }
};
}  // namespace Fixtures

namespace {

class ModuleBehaviour final : public Engine::Behaviour {
protected:
    void OnFirstFrame() override { Engine::Log::Info("ModuleBehaviour first frame"); }
};

void RegisterBehaviourTypes() {
    Engine::BehaviourTypes::Register<ModuleBehaviour>("ModuleBehaviour");
    Engine::Log::Info("probe module loaded");
}

}  // namespace

EK_MODULE_EXPORTS(
    EK_MODULE_METHOD(Counter, Increment),
    EK_MODULE_METHOD(Counter, Fail),
    EK_MODULE_FACTORY(Widget),
    EK_MODULE_METHOD(Widget, LogAlive),
    EK_MODULE_METHOD(SceneProbe, CreateObject),
    EK_MODULE_METHOD(SceneProbe, FindObject),
    EK_MODULE_METHOD(SharedProbe, Touch),
    EK_MODULE_METHOD(Fixtures::Spawner, Spawn),
    EK_MODULE_ON_LOAD(RegisterBehaviourTypes));
