#pragma once
// The files of a package, as the content builder writes them and the package manager reads them,
// alike on the content server and in the app's built-in folder. For package P at version V:
//   P.version                 the version text V
//   P_V.manifest              the manifest of V (JSON, Manifest.h)
//   P_V.manifest.sha256       the SHA-256 of the manifest file, as 64 lower-case hexadecimal digits
//   <sha256>.bundle           each bundle file, named by the SHA-256 of its stored bytes
// The app's built-in folder holds them under <BuiltinFolder>/pkg/P/.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Packages {

struct PackageFiles {
    PackageFiles() = delete;
    // The root folder of the shipped package files in the app's built-in folder.
    static constexpr char BuiltinRootFolder[] = "pkg";

    static std::string VersionFileName(const std::string& packageName) { return packageName + ".version"; }
    static std::string ManifestFileName(const std::string& packageName, const std::string& version) {
        return packageName + "_" + version + ".manifest";
    }
    static std::string ManifestHashFileName(const std::string& packageName, const std::string& version) {
        return ManifestFileName(packageName, version) + ".sha256";
    }
    static std::string BundleFileName(const std::string& sha256) { return sha256 + ".bundle"; }
    // <BuiltinFolder>/pkg/<packageName>
    static std::string BuiltinPackageFolder(const std::string& packageName);
};

// A package name or a version: 1 to 128 of letters, digits, '.', '_' and '-', not beginning with '.'.
bool IsSafeName(std::string_view name);
// A file name that stays inside its folder: the same letters, 1 to 255 of them, not beginning with '.'.
bool IsSafeFileName(std::string_view name);

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// Whether `text` is 64 lower-case hexadecimal digits.
bool IsSha256Text(std::string_view text);

}  // namespace Packages
