/*
 * Keeps a list of shared machines and a version number that changes with it. Adding, removing and
 * clearing bump the version, and the tick compares it with the value it started from.
 */
#include "Framework/StateMachine/StateMachineManager.h"

#include <algorithm>

namespace EkFrameWork::StateMachine {

void StateMachineManager::OnCreate(const Runtime::ObjectRef& /*createParam*/) {
    stateMachineList.clear();
    ++listVersion;
}

void StateMachineManager::OnUpdate() {
    const std::uint64_t version = listVersion;
    for (std::size_t i = 0; i < stateMachineList.size(); ++i) {
        // Held for the call: a node may remove its own machine from the list.
        std::shared_ptr<EkStateMachine> machine = stateMachineList[i];
        machine->Update();
        // Checked after Update returns, so the machine that caused the change has finished its
        // tick, while those behind it miss this one. The error comes even when the last machine
        // made the change.
        if (listVersion != version) {
            throw Runtime::InvalidOperationException("Collection was modified; enumeration operation may not execute.");
        }
    }
}

void StateMachineManager::OnDestroy() {
    stateMachineList.clear();
    ++listVersion;
}

void StateMachineManager::AddStateMachine(const std::shared_ptr<EkStateMachine>& machine, const Runtime::ObjectRef& owner) {
    if (!machine) throw Runtime::Exception("StateMachine is Empty!");
    // Compares pointers, not classes, so two machines of one class can both be listed.
    if (std::find(stateMachineList.begin(), stateMachineList.end(), machine) != stateMachineList.end()) {
        Engine::Log::Info("StateMachine has already exist!");
        return;
    }
    machine->SetOwner(owner);
    stateMachineList.push_back(machine);
    ++listVersion;
}

}  // namespace EkFrameWork::StateMachine
