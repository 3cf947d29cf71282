#pragma once
// The file names of the supplementary-metadata descriptors that the update flow hands to the
// code runtime before it loads the game's module, in the order it hands them over. Each ships
// as "<name>.bytes" beside the game module "HotUpdate.dll".
#include <array>
#include <string_view>

namespace Runtime::MetadataFiles {

// The game module itself: loaded as code, never handed over as metadata.
inline constexpr std::string_view kGameModule = "HotUpdate.dll";

// The app's own modules that game code is built against.
inline constexpr std::array<std::string_view, 8> kNames = {
    "Runtime.Core.dll",         // the runtime's core class library
    "Runtime.System.dll",       // its system library
    "Runtime.System.Core.dll",  // its system-core library
    "Engine.UI.dll",            // the engine's user-interface library
    "Engine.Text.dll",          // the engine's text-rendering library
    "Packages.dll",             // the asset-package manager's library
    "Tasks.dll",                // the awaitable-task library's library
    "Framework.dll",            // the framework layer
};

}  // namespace Runtime::MetadataFiles
