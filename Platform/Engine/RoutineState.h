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

// The running routine and the nested ones it waits on, innermost last. The outermost is held in
// place, so a routine that nests nothing needs no memory besides its state. Entries are never
// empty routines.
class RoutineStack {
public:
    bool empty() const { return !first_; }
    Routine& back() { return more_.empty() ? first_ : more_.back(); }
    void push_back(Routine routine) {
        if (!first_) first_ = std::move(routine);
        else more_.push_back(std::move(routine));
    }
    void pop_back() {
        if (!more_.empty()) more_.pop_back();
        else first_.Reset();
    }
    // Destroys the routines outermost first.
    void clear() {
        first_.Reset();
        more_.clear();
    }

private:
    Routine first_;
    std::vector<Routine> more_;
};

struct RoutineState {
    // What each frame's step reads, first and together.
    RoutineStack stack;
    bool finished = false;
    bool running = false;
    bool stopRequested = false;
    std::weak_ptr<Behaviour> owner;
    const Behaviour* ownerKey = nullptr;
    std::string name;
};

namespace detail {

// Steps one routine as far as its waits allow.
void AdvanceRoutine(RoutineState& state);
// Ends a routine now, or as soon as its current step returns when it is running.
void StopRoutineState(RoutineState& state);

}  // namespace detail
}  // namespace Engine
