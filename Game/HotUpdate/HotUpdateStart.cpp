#include "Game/HotUpdate/HotUpdateStart.h"

#include "Engine/SceneObject.h"
#include "Framework/Log/EkLog.h"
#include "Runtime/ModuleExport.h"

void HotUpdateStart::Start() {
    EkFrameWork::Log::EkLog::Log("HotUpdateStart.Start: the game's code is in control");
    // The game's root object in the main scene; the game builds under it.
    (void)Engine::SceneObject::Create("GameRoot");
}

EK_MODULE_EXPORTS(EK_MODULE_METHOD(HotUpdateStart, Start));
