#pragma once
// What several benchmarks share: a headless world on the manual clock, and a scratch folder.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Clock.h"
#include "Engine/Log.h"
#include "Engine/World.h"

namespace EkBench {

// The world's manual clock, installed once (with the console log off, so lines do not skew timings).
inline std::shared_ptr<Engine::ManualClock> Clock() {
    static auto clock = [] {
        Engine::Log::SetConsoleEnabled(false);
        return Engine::World::UseManualClock();
    }();
    return clock;
}

// One frame of a 60-frames-a-second game.
inline void NextWorldFrame() {
    Clock()->Advance(1.0 / 60.0);
    Engine::World::Step();
}

// A scratch folder of this process, "<temp>/ek-bench-<name>-<pid>".
inline std::filesystem::path ScratchFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("ek-bench-" + name + "-" + std::to_string(::getpid()));
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace EkBench
