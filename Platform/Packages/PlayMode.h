#pragma once
// The package manager's play modes: where a package's content comes from.
namespace Packages {

enum class PlayMode {
    EditorSimulate = 0,  // content straight from an editor's project (there is no editor here)
    Offline = 1,         // everything from the app's built-in folder
    HostServer = 2,      // the built-in folder, a cache, and a content server for what changed
    Web = 3,             // a content server only
};

// The mode's name ("EditorSimulate", "Offline", "HostServer", "Web").
const char* PlayModeName(PlayMode mode);

}  // namespace Packages
