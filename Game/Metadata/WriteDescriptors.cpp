// Writes the supplementary-metadata descriptors of the app's modules into a folder:
//   EkWriteDescriptors <folder> <name>...
// The names must be those of Runtime/MetadataFiles.h, in its order, so the build's file list
// and the list the update flow loads cannot drift apart.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Metadata.h"
#include "Runtime/MetadataFiles.h"

namespace {

int Fail(const std::string& text) {
    std::fprintf(stderr, "EkWriteDescriptors: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("usage: EkWriteDescriptors <folder> <name>...");
    std::vector<std::string_view> names(argv + 2, argv + argc);
    const auto& expected = Runtime::MetadataFiles::kNames;
    if (names.size() != expected.size() || !std::equal(names.begin(), names.end(), expected.begin()))
        return Fail("the names given differ from Runtime/MetadataFiles.h");
    try {
        std::filesystem::path folder(argv[1]);
        std::filesystem::create_directories(folder);
        for (std::string_view name : names) {
            auto bytes = Runtime::SupplementaryMetadata::MakeDescriptor(name);
            // Written beside the target and renamed, so an interrupted build leaves no half file.
            std::filesystem::path target = folder / std::string(name);
            std::filesystem::path partial = target;
            partial += ".partial";
            {
                std::ofstream out(partial, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                out.close();
                if (!out) return Fail("cannot write " + partial.string());
            }
            std::filesystem::rename(partial, target);
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return 0;
}
