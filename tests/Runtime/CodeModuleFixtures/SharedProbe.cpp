#include "Runtime/CodeModuleFixtures/Probe.h"

namespace Fixtures {

int LibrarySlotValue() { return SharedSlot<ProbeTag>::value; }

}  // namespace Fixtures
