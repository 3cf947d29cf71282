// The content builder program; see ContentBuild.h.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Tools/ContentBuilder/ContentBuild.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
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
        std::fprintf(stderr, "ContentBuilder: %s\n", e.what());
        return 1;
    }
}
