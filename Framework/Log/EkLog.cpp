/*
 * Hands each message to the engine's log at the matching level; Log maps to Info.
 */
#include "Framework/Log/EkLog.h"

#include "Engine/Log.h"

namespace EkFrameWork::Log {

void EkLog::Log(std::string_view message) { Engine::Log::Info(message); }
void EkLog::Warning(std::string_view message) { Engine::Log::Warning(message); }
void EkLog::Error(std::string_view message) { Engine::Log::Error(message); }

}  // namespace EkFrameWork::Log
