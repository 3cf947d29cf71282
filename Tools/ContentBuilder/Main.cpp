// The content builder program; see ContentBuild.h.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Tools/ContentBuilder/ContentBuild.h"

namespace {

const char kUsage[] =
    "Usage: ContentBuilder --content <dir> --package <name> --version <v> --server-out <dir> --builtin-out <dir>\n"
    "                      [--scramble <bundle>]... [--key <0..255 or 0xNN>] [--extra <location>=<file>]...\n"
    "Packs a content folder into one version of a package: a server folder for the content server\n"
    "and the app's built-in folder.\n"
    "  --content <dir>        the content: <dir>/Assets/BundleRes/<world>/<kind>/... (locations from \"Assets/\"),\n"
    "                         and <dir>/Builtin/, copied as it is into the built-in folder\n"
    "  --package <name>       the package name (e.g. DefaultPackage)\n"
    "  --version <v>          the package version (letters, digits, '.', '_', '-')\n"
    "  --server-out <dir>     where the version file, the manifest, its hash and the bundles go\n"
    "  --builtin-out <dir>    the built-in folder: the same files under pkg/<package>/, the built-in\n"
    "                         file manifest under Resources/\n"
    "  --scramble <bundle>    scramble that bundle (\"*\": every bundle); bundles are named\n"
    "                         <world>_<folder> in lower case (e.g. mainworld_audio)\n"
    "  --key <byte>           the scrambling key (default: the builder's)\n"
    "  --extra <loc>=<file>   one more file at its own location (the game's code modules)\n"
    "  --help                 this text\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const auto& a : arguments) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    try {
        const auto settings = ContentBuilder::ParseArguments(arguments);
        const auto result = ContentBuilder::Build(settings);
        const auto& m = result.manifest;
        std::printf("Built package %s %s: %zu bundles, %zu assets.\n", m.packageName.c_str(), m.packageVersion.c_str(), m.bundles.size(),
                    m.assets.size());
        for (const auto& b : m.bundles) {
            std::printf("  %-28s %10llu bytes  %s%s\n", b.name.c_str(), static_cast<unsigned long long>(b.size), b.fileName.c_str(),
                        b.encrypted ? "  (scrambled)" : "");
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ContentBuilder: %s\n(ContentBuilder --help shows the options.)\n", e.what());
        return 1;
    }
}
