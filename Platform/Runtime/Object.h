#pragma once
// The root of every class that is passed around as an untyped object: a create
// parameter, a machine's owner. Engine objects derive from it.
#include <memory>

#include "Runtime/Type.h"

namespace Runtime {

class Object {
public:
    virtual ~Object() = default;
    // The descriptor of the object's dynamic type.
    Type GetType() const { return TypeOfObject(*this); }
    // False once the object has been destroyed (engine objects); plain objects are always alive.
    virtual bool IsAlive() const { return true; }
};

// An untyped object reference; empty means none.
using ObjectRef = std::shared_ptr<Object>;

// The object as a T when it is one and alive, else empty ("is it a T of any kind").
template <class T>
std::shared_ptr<T> As(const ObjectRef& object) {
    auto cast = std::dynamic_pointer_cast<T>(object);
    if (cast && !cast->IsAlive()) return {};
    return cast;
}

}  // namespace Runtime
