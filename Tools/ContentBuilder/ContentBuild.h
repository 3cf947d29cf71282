#pragma once
// The content builder: packs a content folder into a package version for the content server and
// for the app's built-in folder.
//
// Input: a content folder that holds the package's assets in the layer's location scheme,
//   <content>/Assets/BundleRes/<world>/<kind folder>/.../<file>   (location = the path from "Assets/")
// and, optionally, <content>/Builtin/, copied as it is into the built-in folder (first scene under
// Scenes/, built-in resources under Resources/). Files whose name begins with "." are left out.
// Extra files join the package at a location of their own (the game's code modules, for instance).
//
// Bundles: one per world and top folder of the world, named "<world>_<folder>" in lower case
// ("mainworld_audio" holds Audio/BGM, Audio/Sound and Audio/Mixer). A scrambled bundle's file is
// every byte of the bundle XOR the key, no header (BundleScrambling.h).
//
// Output (PackageFiles.h):
//   <server>/P.version, P_V.manifest, P_V.manifest.sha256, <sha256>.bundle ...
//   <builtin>/pkg/P/ the same files (replaced wholesale), <builtin>/Resources/BuildinFileManifest.asset
//   (the shipped files: package name, file name, CRC-32 text, in BuildinFileManifest's format;
//   entries of other packages are kept).
// Everything is checked before anything is written, and both outputs are written in full into
// hidden staging folders before any file goes into place (the server's version file last); a
// build that fails, in either output, writes nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Framework/MainLogic/Patch/BuildinFileManifest.h"
#include "Packages/BundleScrambling.h"
#include "Packages/Manifest.h"
#include "Runtime/Exceptions.h"

namespace ContentBuilder {

// A build that cannot be made; the text names the input at fault.
class BuildError : public Runtime::Exception {
public:
    using Runtime::Exception::Exception;
};

struct Settings {
    std::string contentFolder;
    std::string packageName = "DefaultPackage";
    std::string packageVersion;
    // Bundle names to scramble; "*" scrambles every bundle.
    std::vector<std::string> scrambledBundles;
    std::uint8_t scrambleKey = Packages::BundleScrambling::DefaultKey;
    // (location, file path) pairs.
    std::vector<std::pair<std::string, std::string>> extraFiles;
    std::string serverFolder;
    std::string builtinFolder;
};

struct Result {
    Packages::PackageManifest manifest;
};

// Builds the package; raises BuildError (before writing anything) for unusable input.
Result Build(const Settings& settings);

// Reads the program's arguments (without the program name); raises BuildError for bad ones.
//   --content <dir> --package <name> --version <v> --server-out <dir> --builtin-out <dir>
//   [--scramble <bundle>]... [--key <0..255 or 0xNN>] [--extra <location>=<path>]...
Settings ParseArguments(const std::vector<std::string>& arguments);

// The bundle that a location goes to.
std::string BundleNameOf(const std::string& location);

// The name of the built-in file manifest data asset and its type (BuildinFileManifest.h, whose
// ToJson writes it).
inline constexpr const char* BuiltinManifestName = BuildinFileManifest::AssetName;

}  // namespace ContentBuilder
