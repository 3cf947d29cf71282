/*
 * Turns the command line into an Options value in one pass from left to right, checking each value
 * as it is met. The first problem ends the pass with an OptionError, so a caller never gets a
 * half-checked result. The checks look at the file system but change nothing there.
 */
#include "Player/PlayerOptions.h"

#include <filesystem>
#include <fstream>

#include "Framework/MainLogic/Patch/ContentServerSettings.h"

namespace Player {

namespace fs = std::filesystem;

// Matches exactly, including case; any other text gives an empty result, which ParseOptions turns
// into an error.
std::optional<Packages::PlayMode> PlayModeFromOption(const std::string& text) {
    if (text == "offline") return Packages::PlayMode::Offline;
    if (text == "host-server") return Packages::PlayMode::HostServer;
    if (text == "web") return Packages::PlayMode::Web;
    if (text == "editor-simulation") return Packages::PlayMode::EditorSimulate;
    return std::nullopt;
}

std::string Usage() {
    return "Usage: Player [options]\n"
           "Opens the first scene of the built-in folder and runs the game until it quits (Ctrl-C stops it).\n"
           "Options:\n"
           "  --play-mode <mode>     offline, host-server, web or editor-simulation; replaces the first\n"
           "                         scene's play mode for this run\n"
           "  --content-host <host>  the content server's host, with an optional :port (e.g. 127.0.0.1:8443)\n"
           "  --bucket <uuid>        the bucket identifier on the content server (lower-case UUID)\n"
           "  --ca-file <pem>        trust exactly the certificates of this file for the content server\n"
           "  --cache-dir <dir>      the writable folder for the package cache (created when missing)\n"
           "  --builtin-dir <dir>    the app's built-in folder (first scene, shipped package files)\n"
           "  --help                 this text\n"
           "Exit status: 0 when the game quit, 1 when the start-up stood still with an error,\n"
           "2 for a bad option, 130 on SIGINT, 143 on SIGTERM.\n";
}

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options o;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        // Splits at the first '=', so a value may hold more of them: "--ca-file=a=b.pem" gives the
        // value "a=b.pem". Arguments without the leading "--" stay whole, so "-h=1" is an unknown
        // option.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--help" || name == "-h") {
            if (inlineValue) throw OptionError("--help takes no value");
            o.help = true;
            // The pass goes on after a help request, so a bad option later in the line is still
            // reported.
            continue;
        }
        static const char* const kValued[] = {"--play-mode", "--content-host", "--bucket", "--ca-file", "--cache-dir", "--builtin-dir"};
        bool known = false;
        for (const char* k : kValued) known = known || name == k;
        if (!known) throw OptionError("unknown option '" + arguments[i] + "'");
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            // The next argument is taken whatever it looks like: in "--bucket --help" the text
            // "--help" is the value, and the bucket check then refuses it.
            if (i + 1 >= arguments.size()) throw OptionError(name + " needs a value");
            value = arguments[++i];
        }
        // Takes the error from the file system queries below, so that a failing query reads as
        // "no" instead of raising a filesystem error.
        std::error_code ec;
        if (name == "--play-mode") {
            o.playMode = PlayModeFromOption(value);
            if (!o.playMode) throw OptionError("--play-mode takes offline, host-server, web or editor-simulation, not '" + value + "'");
        } else if (name == "--content-host") {
            if (!ContentServerSettings::IsHost(value)) throw OptionError("--content-host takes a host name or address with an optional :port, not '" + value + "'");
            // An option given twice keeps its last value, though the earlier one must pass its
            // check too.
            o.contentHost = value;
        } else if (name == "--bucket") {
            if (!ContentServerSettings::IsBucketId(value)) throw OptionError("--bucket takes a lower-case UUID (8-4-4-4-12 hexadecimal digits), not '" + value + "'");
            o.bucket = value;
        } else if (name == "--ca-file") {
            // Opening the file tests that it can be read, which its type alone does not tell.
            if (!fs::is_regular_file(value, ec) || !std::ifstream(value)) throw OptionError("--ca-file: '" + value + "' is not a readable file");
            o.caFile = value;
        } else if (name == "--cache-dir") {
            if (value.empty()) throw OptionError("--cache-dir needs a folder");
            // A path that does not exist is accepted, because RunPlayer creates the folder.
            if (fs::exists(value, ec) && !fs::is_directory(value, ec)) throw OptionError("--cache-dir: '" + value + "' is not a folder");
            o.cacheDir = value;
        } else if (name == "--builtin-dir") {
            if (!fs::is_directory(value, ec)) throw OptionError("--builtin-dir: '" + value + "' is not a folder");
            o.builtinDir = value;
        }
    }
    return o;
}

}  // namespace Player
