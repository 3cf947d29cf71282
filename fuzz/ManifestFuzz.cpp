// Feeds arbitrary bytes to the manifest reader: it must accept or refuse them with its own
// error, and what it accepts must read back the same after writing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Packages/Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Packages::PackageManifest manifest;
    try {
        manifest = Packages::PackageManifest::Parse(text);
    } catch (const Packages::ManifestException&) {
        return 0;
    }
    const std::string written = manifest.ToJson();
    const auto again = Packages::PackageManifest::Parse(written);
    if (again.ToJson() != written) std::abort();
    return 0;
}
