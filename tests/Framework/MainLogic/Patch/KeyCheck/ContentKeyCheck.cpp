// Opens every scrambled bundle of the packages in the given built-in folders through the bundle
// read stream, with the CRC of the bundle from the package manifest. Exits with 1 (naming the
// bundle) when one does not open: the content was scrambled with another key than BundleStream::KEY.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Engine/Content/Bundle.h"
#include "Framework/MainLogic/Patch/BundleStream.h"
#include "Packages/Manifest.h"
#include "Packages/PackageFiles.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The number of scrambled bundles that failed in one built-in folder; -1 when it holds no package.
int CheckFolder(const fs::path& builtin, int& checked) {
    const fs::path root = builtin / Packages::PackageFiles::BuiltinRootFolder;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return -1;
    int failed = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const std::string version = ReadText(entry.path() / Packages::PackageFiles::VersionFileName(name));
        const std::string trimmed = version.substr(0, version.find_first_of("\r\n"));
        const auto manifest = Packages::PackageManifest::Parse(ReadText(entry.path() / Packages::PackageFiles::ManifestFileName(name, trimmed)));
        for (const auto& b : manifest.bundles) {
            if (!b.encrypted) continue;
            ++checked;
            const auto path = (entry.path() / b.fileName).string();
            auto stream = std::make_shared<BundleStream>(path, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read);
            auto bundle = Engine::Bundle::OpenStream(stream, b.bundleCrc, 1024);
            if (!bundle) {
                std::fprintf(stderr, "ContentKeyCheck: the scrambled bundle '%s' of package '%s' (%s) does not open with the key %u: %s\n",
                             b.name.c_str(), name.c_str(), path.c_str(), static_cast<unsigned>(BundleStream::KEY),
                             Engine::Bundle::LastOpenError().c_str());
                ++failed;
                continue;
            }
            bundle->Close(true);
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    int failed = 0, checked = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            const int n = CheckFolder(argv[i], checked);
            if (n < 0) {
                std::fprintf(stderr, "ContentKeyCheck: '%s' holds no shipped packages\n", argv[i]);
                return 1;
            }
            failed += n;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ContentKeyCheck: %s\n", e.what());
        return 1;
    }
    if (failed > 0) return 1;
    std::printf("ContentKeyCheck: %d scrambled bundles open with the key %u\n", checked, static_cast<unsigned>(BundleStream::KEY));
    return 0;
}
