#pragma once
// The package manifest: what one version of a package holds. JSON, written by the content builder:
//   {"formatVersion": 1, "packageName": "DefaultPackage", "packageVersion": "1.0.0",
//    "bundles": [{"name": "mainworld_audio", "fileName": "<sha256>.bundle", "size": 1234,
//                 "crc": "0a1b2c3d", "sha256": "<64 hex>", "encrypted": true, "bundleCrc": "..."}],
//    "assets": [{"location": "Assets/BundleRes/MainWorld/Audio/BGM/Theme.wav",
//                "bundle": "mainworld_audio", "kind": "audio"}]}
// size, crc and sha256 describe the file as stored (scrambled or not); bundleCrc is the CRC of the
// bundle itself, which the engine checks when it opens it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Content/Asset.h"
#include "Runtime/Exceptions.h"

namespace Packages {

// A manifest that does not parse or breaks one of the manifest's rules.
class ManifestException : public Runtime::FormatException {
public:
    using Runtime::FormatException::FormatException;
};

struct ManifestBundle {
    std::string name;
    std::string fileName;
    std::uint64_t size = 0;
    std::string crc;     // CRC-32 text of the stored file
    std::string sha256;  // SHA-256 text of the stored file
    bool encrypted = false;
    std::uint32_t bundleCrc = 0;  // CRC-32 of the unscrambled bundle
};

struct ManifestAsset {
    std::string location;
    std::string bundle;
    Engine::AssetKind kind = Engine::AssetKind::RawBytes;
};

struct PackageManifest {
    static constexpr int FormatVersion = 1;

    std::string packageName;
    std::string packageVersion;
    std::vector<ManifestBundle> bundles;
    std::vector<ManifestAsset> assets;

    // Reads and checks a manifest: names and versions are plain names, file names cannot leave
    // their folder, every asset's bundle is listed, nothing is listed twice. Raises
    // ManifestException naming the fault.
    static PackageManifest Parse(std::string_view json);
    // The manifest as JSON (stable: the same manifest always gives the same bytes).
    std::string ToJson() const;

    const ManifestBundle* FindBundle(std::string_view name) const;
};

}  // namespace Packages
