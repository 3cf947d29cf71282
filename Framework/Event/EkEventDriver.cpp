/*
 * Connects the engine's frame callback to the static event system, holding no state itself.
 */
#include "Framework/Event/EkEventDriver.h"

#include "Framework/Event/EkEvent.h"

namespace EkFrameWork::Event {

void EkEventDriver::OnFrame() { EkEvent::Update(); }

}  // namespace EkFrameWork::Event
