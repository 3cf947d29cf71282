#pragma once
// The manager that holds every state machine and ticks them once per frame.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "Engine/Log.h"
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"
#include "Framework/StateMachine/EkStateMachine.h"
#include "Runtime/Exceptions.h"
#include "Runtime/Type.h"

namespace EkFrameWork::StateMachine {

// Machines are held in order of addition and found by the simple name of their class.
class StateMachineManager : public Singleton::SingletonInstance<StateMachineManager>, public Singleton::ISingleton {
public:
    StateMachineManager() = default;

    // Makes the empty machine list; the parameter is not used.
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    // Calls Update() of every listed machine in list order. The walk is guarded: a machine added
    // or removed during it (from a node's OnUpdate) raises an invalid-operation error at the next step.
    void OnUpdate() override;
    // Empties the list; no machine or node is told.
    void OnDestroy() override;

    // Sets the machine's owner and appends it. No machine: the general error "StateMachine is
    // Empty!". A machine already listed: the engine's info log "StateMachine has already exist!",
    // and its owner stays.
    void AddStateMachine(const std::shared_ptr<EkStateMachine>& machine, const Runtime::ObjectRef& owner);

    // Creates a T and adds it with `owner`; two calls add two machines.
    template <class T>
    void AddStateMachine(const Runtime::ObjectRef& owner) {
        static_assert(std::is_base_of_v<EkStateMachine, T>, "a machine class derives from EkStateMachine");
        AddStateMachine(std::make_shared<T>(), owner);
    }

    // The first listed machine whose class has T's simple name, as a T; none (no log) when no
    // class name matches. A match that is not a T (the same name in another namespace) raises the
    // invalid-cast error.
    template <class T>
    std::shared_ptr<T> GetStateMachine() {
        static_assert(std::is_base_of_v<EkStateMachine, T>, "a machine class derives from EkStateMachine");
        const std::string& name = Runtime::TypeOf<T>().Name();
        for (const auto& machine : stateMachineList) {
            const Runtime::Type type = Runtime::TypeOfObject(*machine);
            if (type.Name() != name) continue;
            auto cast = std::dynamic_pointer_cast<T>(machine);
            if (!cast) {
                throw Runtime::InvalidCastException("Unable to cast object of type '" + type.FullName() + "' to type '" +
                                                    Runtime::TypeOf<T>().FullName() + "'.");
            }
            return cast;
        }
        return nullptr;
    }

    // Removes the first listed machine whose class has T's simple name; nothing is called on it.
    // None: the engine's info log name + " is not exist!".
    template <class T>
    void RemoveStateMachine() {
        const std::string& name = Runtime::TypeOf<T>().Name();
        for (std::size_t i = 0; i < stateMachineList.size(); ++i) {
            if (Runtime::TypeOfObject(*stateMachineList[i]).Name() == name) {
                stateMachineList.erase(stateMachineList.begin() + static_cast<std::ptrdiff_t>(i));
                ++listVersion;
                return;
            }
        }
        Engine::Log::Info(name + " is not exist!");
    }

private:
    std::vector<std::shared_ptr<EkStateMachine>> stateMachineList;
    // Bumped by every change of the list; the tick's walk checks it at each step.
    std::uint64_t listVersion = 0;
};

}  // namespace EkFrameWork::StateMachine
