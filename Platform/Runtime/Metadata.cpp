#include "Runtime/Metadata.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include "Runtime/Exceptions.h"
#include "Runtime/MetadataFiles.h"
#include "Runtime/ModuleExport.h"

namespace Runtime {

namespace {

// A descriptor is exactly these three lines, each ending in a line feed:
//   EkModuleDescriptor
//   name=<module file name>
//   abi=<module ABI version, decimal, no leading zeros>
constexpr std::string_view kHeaderLine = "EkModuleDescriptor\n";
constexpr std::string_view kNameKey = "name=";
constexpr std::string_view kAbiKey = "abi=";
constexpr std::size_t kMaxNameLength = 128;

struct Descriptor {
    std::string_view name;
    std::uint32_t abiVersion = 0;
};

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool IsValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && std::all_of(name.begin(), name.end(), IsNameChar);
}

// Takes "<key><value>\n" off the front of `text`; the value without the line feed.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view key) {
    if (!text.starts_with(key)) return std::nullopt;
    auto end = text.find('\n', key.size());
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view value = text.substr(key.size(), end - key.size());
    text.remove_prefix(end + 1);
    return value;
}

std::optional<Descriptor> Parse(std::string_view text) {
    if (!text.starts_with(kHeaderLine)) return std::nullopt;
    text.remove_prefix(kHeaderLine.size());
    auto name = TakeLine(text, kNameKey);
    if (!name || !IsValidName(*name)) return std::nullopt;
    auto abi = TakeLine(text, kAbiKey);
    if (!abi || abi->empty() || (abi->size() > 1 && abi->front() == '0') || !text.empty()) return std::nullopt;
    Descriptor descriptor{*name};
    auto [end, error] = std::from_chars(abi->data(), abi->data() + abi->size(), descriptor.abiVersion);
    if (error != std::errc() || end != abi->data() + abi->size()) return std::nullopt;
    return descriptor;
}

bool IsAppModule(std::string_view name) {
    return std::find(MetadataFiles::kNames.begin(), MetadataFiles::kNames.end(), name) != MetadataFiles::kNames.end();
}

struct Record {
    std::mutex mutex;
    std::vector<std::string> names;
};

Record& TheRecord() {
    static Record record;
    return record;
}

}  // namespace

MetadataResult SupplementaryMetadata::Load(std::span<const std::byte> bytes, MetadataMode mode) {
    return Load(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

MetadataResult SupplementaryMetadata::Load(std::span<const std::uint8_t> bytes, MetadataMode mode) {
    if (mode != MetadataMode::Superset) return MetadataResult::BadMode;
    auto descriptor = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!descriptor) return MetadataResult::NotADescriptor;
    if (!IsAppModule(descriptor->name)) return MetadataResult::UnknownModule;
    if (descriptor->abiVersion != ModuleAbi::kVersion) return MetadataResult::UnsupportedVersion;
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    if (std::find(record.names.begin(), record.names.end(), descriptor->name) != record.names.end())
        return MetadataResult::AlreadyLoaded;
    record.names.emplace_back(descriptor->name);
    return MetadataResult::Ok;
}

std::vector<std::string> SupplementaryMetadata::LoadedModules() {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    return record.names;
}

std::vector<std::uint8_t> SupplementaryMetadata::MakeDescriptor(std::string_view moduleName) {
    if (!IsValidName(moduleName))
        throw ArgumentException("Not a module file name for a descriptor: \"" + std::string(moduleName) + "\".");
    std::string text = std::string(kHeaderLine) + std::string(kNameKey) + std::string(moduleName) + "\n" +
                       std::string(kAbiKey) + std::to_string(ModuleAbi::kVersion) + "\n";
    return {text.begin(), text.end()};
}

}  // namespace Runtime
