#pragma once
// What the test program and the probe module both know.
#include "Runtime/Object.h"

namespace Fixtures {

// Made by the probe module's factory for the type "Widget".
class IWidget {
public:
    virtual ~IWidget() = default;
    virtual int Value() const = 0;
};

// Stands in for the framework's per-type statics: a template static defined in a header,
// instantiated by a default-visibility shared library (EkTestSharedProbe), by the test
// program and by the module alike.
template <class T>
struct SharedSlot {
    static inline int value = 0;
};
struct ProbeTag {};

// The slot's value as the shared library sees it.
int LibrarySlotValue();

}  // namespace Fixtures
