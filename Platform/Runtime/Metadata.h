#pragma once
// Supplementary metadata: descriptors of the app's own modules (name and module ABI version),
// written by our build and handed to the code runtime before a game module that is built
// against those modules is loaded. The runtime records each module it was told about.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Runtime {

// How a descriptor is taken. Superset: the module described may offer more than the game's
// code uses of it; the one mode this runtime takes. Any other value is refused with BadMode.
enum class MetadataMode : std::int32_t { Superset = 1 };

// The outcome of a hand-over.
enum class MetadataResult : std::int32_t {
    Ok = 0,                  // recorded
    NotADescriptor = 1,      // the bytes are not a module descriptor
    UnknownModule = 2,       // a descriptor, but of no module of this app (Runtime/MetadataFiles.h)
    UnsupportedVersion = 3,  // a descriptor written for another module ABI version
    AlreadyLoaded = 4,       // that module was recorded before; nothing changed
    BadMode = 5,             // the mode is none that this runtime takes
};

// The hand-over of supplementary metadata; one record for the whole process.
class SupplementaryMetadata {
public:
    SupplementaryMetadata() = delete;

    // Checks one descriptor file's bytes and records the module it describes. Never raises.
    static MetadataResult Load(std::span<const std::uint8_t> bytes, MetadataMode mode);
    static MetadataResult Load(std::span<const std::byte> bytes, MetadataMode mode);
    // The names recorded so far, in the order they were handed over.
    static std::vector<std::string> LoadedModules();
    // The descriptor of `moduleName` at this runtime's module ABI version, as the build writes
    // it. Raises ArgumentException for a name that is empty, longer than 128 characters or has
    // characters other than letters, digits, '.', '_' and '-'.
    static std::vector<std::uint8_t> MakeDescriptor(std::string_view moduleName);
};

}  // namespace Runtime
