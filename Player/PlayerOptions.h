#pragma once
// The player's command line.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Packages/PlayMode.h"

namespace Player {

struct Options {
    // Replaces the first scene's play mode for this run.
    std::optional<Packages::PlayMode> playMode;
    std::optional<std::string> contentHost;
    std::optional<std::string> bucket;
    std::optional<std::string> caFile;
    std::optional<std::string> cacheDir;
    std::optional<std::string> builtinDir;
    bool help = false;
};

// A bad option or value; the text is one line.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments (without the program name), "--name value" or "--name=value". Raises
// OptionError for an unknown option, a missing value or a value that cannot be used: a play mode
// not among the four, a host or bucket the content-server settings refuse, a CA file that is not
// a readable file, a built-in folder that is not a folder, an empty cache folder.
Options ParseOptions(const std::vector<std::string>& arguments);

// The usage text (several lines, ending with a newline).
std::string Usage();

// "offline", "host-server", "web", "editor-simulation".
std::optional<Packages::PlayMode> PlayModeFromOption(const std::string& text);

}  // namespace Player
