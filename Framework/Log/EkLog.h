#pragma once
// The framework's log entry point: passes the caller's text unchanged to the engine's log.
#include <string_view>

namespace EkFrameWork::Log {

class EkLog {
public:
    EkLog() = delete;
    static void Log(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
};

}  // namespace EkFrameWork::Log
