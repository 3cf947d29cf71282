/*
 * Forwards the driver's frame callback to the singleton system's static update.
 */
#include "Framework/Singleton/SingletonDriver.h"

#include "Framework/Singleton/EkSingleton.h"

namespace EkFrameWork::Singleton {

void SingletonDriver::OnFrame() { EkSingleton::Update(); }

}  // namespace EkFrameWork::Singleton
