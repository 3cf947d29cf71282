#pragma once
// A started routine's state: its stack of nested routines, its owner and how it stands. A
// RoutineHandle holds it weakly; the world's list of routines and the owner's stepping hold it.
// Private to the engine library.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Routine.h"

namespace Engine {

class Behaviour;

struct RoutineState {
    std::vector<Routine> stack;  // the running routine and the nested ones it waits on, innermost last
    std::weak_ptr<Behaviour> owner;
    const Behaviour* ownerKey = nullptr;
    std::string name;
    bool finished = false;
    bool running = false;
    bool stopRequested = false;
};

namespace detail {

// Steps one routine as far as its waits allow.
void AdvanceRoutine(RoutineState& state);
// Ends a routine now, or as soon as its current step returns when it is running.
void StopRoutineState(RoutineState& state);

}  // namespace detail
}  // namespace Engine
