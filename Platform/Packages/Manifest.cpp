/*
 * Reads a package manifest from JSON text, checks it, and writes one back as JSON. Parse goes
 * through the header, then the bundles, then the assets, and stops at the first broken rule by
 * throwing a ManifestException, so a caller gets a complete manifest or none. The bundles must
 * come first because each asset has to name a bundle already read. ToJson writes the same keys
 * that Parse demands, so a change to the format has to touch both. FindBundle then looks a bundle
 * up by name.
 */
#include "Packages/Manifest.h"

#include <nlohmann/json.hpp>

#include <set>

#include "Engine/Content/Crc32.h"
#include "Packages/PackageFiles.h"

namespace Packages {

using Json = nlohmann::ordered_json;

namespace {

// The callers rely on this not returning: Need, for one, dereferences its iterator straight after
// the check.
[[noreturn]] void Bad(const std::string& why) { throw ManifestException("The package manifest is not usable: " + why + "."); }

const Json& Need(const Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) Bad(where + " has no '" + key + "'");
    return *it;
}

std::string Text(const Json& object, const char* key, const std::string& where) {
    const Json& v = Need(object, key, where);
    if (!v.is_string()) Bad("'" + std::string(key) + "' of " + where + " is not a text");
    return v.get<std::string>();
}

// Need catches a missing key and this an unknown one, so a misspelt extra key such as "bundelCrc"
// is reported instead of passed over.
void OnlyKeys(const Json& object, std::initializer_list<const char*> keys, const std::string& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) Bad(where + " has an unknown key '" + it.key() + "'");
    }
}

}  // namespace

PackageManifest PackageManifest::Parse(std::string_view text) {
    Json json;
    try {
        json = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        Bad(std::string("it is not valid JSON (") + e.what() + ")");
    }
    if (!json.is_object()) Bad("it is not a JSON object");
    const Json& version = Need(json, "formatVersion", "the manifest");
    if (!version.is_number_integer()) Bad("its format version is not a number");
    // The version is checked before the key list: a manifest of another format is then refused for
    // its version and not for a key that this reader does not know.
    if (version.get<std::int64_t>() != FormatVersion) {
        Bad("its format version " + version.dump() + " is not supported (this package manager reads " + std::to_string(FormatVersion) + ")");
    }
    OnlyKeys(json, {"formatVersion", "packageName", "packageVersion", "bundles", "assets"}, "the manifest");

    PackageManifest m;
    m.packageName = Text(json, "packageName", "the manifest");
    m.packageVersion = Text(json, "packageVersion", "the manifest");
    if (!IsSafeName(m.packageName)) Bad("the package name '" + m.packageName + "' is not a plain name");
    if (!IsSafeName(m.packageVersion)) Bad("the package version '" + m.packageVersion + "' is not a plain name");

    const Json& bundles = Need(json, "bundles", "the manifest");
    if (!bundles.is_array()) Bad("'bundles' is not a list");
    // The set names serves twice: it finds duplicate bundles here and resolves the assets' bundle
    // names further down. The set files is kept apart because two bundles with different names
    // could still claim one file.
    std::set<std::string, std::less<>> names, files;
    for (const Json& b : bundles) {
        if (!b.is_object()) Bad("a bundle entry is not an object");
        ManifestBundle mb;
        mb.name = Text(b, "name", "a bundle entry");
        const std::string where = "bundle '" + mb.name + "'";
        OnlyKeys(b, {"name", "fileName", "size", "crc", "sha256", "encrypted", "bundleCrc"}, where);
        if (mb.name.empty()) Bad("a bundle has an empty name");
        mb.fileName = Text(b, "fileName", where);
        if (!IsSafeFileName(mb.fileName)) Bad("the file name '" + mb.fileName + "' of " + where + " could leave its folder");
        const Json& size = Need(b, "size", where);
        // The parser stores 12 as an unsigned number; -1 is a signed integer and 1.5 a float, and
        // both are refused. The second half admits a non-negative value held as signed.
        if (!size.is_number_unsigned() && !(size.is_number_integer() && size.get<std::int64_t>() >= 0)) {
            Bad("the size of " + where + " is not a byte count");
        }
        mb.size = size.get<std::uint64_t>();
        mb.crc = Text(b, "crc", where);
        // Parsed only as a check: crc stays text, the form in which the built-in query receives
        // it, while bundleCrc is kept as a number and turned back into text by ToJson.
        if (!Engine::ParseCrcText(mb.crc)) Bad("the CRC '" + mb.crc + "' of " + where + " is not eight lower-case hexadecimal digits");
        mb.sha256 = Text(b, "sha256", where);
        if (!IsSha256Text(mb.sha256)) Bad("the SHA-256 of " + where + " is not 64 lower-case hexadecimal digits");
        const Json& encrypted = Need(b, "encrypted", where);
        if (!encrypted.is_boolean()) Bad("the encrypted mark of " + where + " is not a flag");
        mb.encrypted = encrypted.get<bool>();
        const std::string bundleCrc = Text(b, "bundleCrc", where);
        auto parsed = Engine::ParseCrcText(bundleCrc);
        if (!parsed) Bad("the bundle CRC '" + bundleCrc + "' of " + where + " is not eight lower-case hexadecimal digits");
        mb.bundleCrc = *parsed;
        if (!names.insert(mb.name).second) Bad(where + " is listed twice");
        if (!files.insert(mb.fileName).second) Bad("the file name '" + mb.fileName + "' is listed twice");
        m.bundles.push_back(std::move(mb));
    }

    const Json& assets = Need(json, "assets", "the manifest");
    if (!assets.is_array()) Bad("'assets' is not a list");
    std::set<std::string, std::less<>> locations;
    for (const Json& a : assets) {
        if (!a.is_object()) Bad("an asset entry is not an object");
        ManifestAsset ma;
        ma.location = Text(a, "location", "an asset entry");
        const std::string where = "asset '" + ma.location + "'";
        OnlyKeys(a, {"location", "bundle", "kind"}, where);
        if (ma.location.empty()) Bad("an asset has an empty location");
        ma.bundle = Text(a, "bundle", where);
        if (!names.contains(ma.bundle)) Bad(where + " names the bundle '" + ma.bundle + "', which is not listed");
        const std::string kind = Text(a, "kind", where);
        auto k = Engine::AssetKindFromName(kind);
        if (!k) Bad(where + " has the unknown kind '" + kind + "'");
        ma.kind = *k;
        if (!locations.insert(ma.location).second) Bad(where + " is listed twice");
        m.assets.push_back(std::move(ma));
    }
    return m;
}

std::string PackageManifest::ToJson() const {
    // An ordered_json writes its keys in the order they are added here, so the same manifest gives
    // the same text.
    Json json;
    json["formatVersion"] = FormatVersion;
    json["packageName"] = packageName;
    json["packageVersion"] = packageVersion;
    json["bundles"] = Json::array();
    for (const auto& b : bundles) {
        json["bundles"].push_back(Json{{"name", b.name},
                                       {"fileName", b.fileName},
                                       {"size", b.size},
                                       {"crc", b.crc},
                                       {"sha256", b.sha256},
                                       {"encrypted", b.encrypted},
                                       {"bundleCrc", Engine::CrcText(b.bundleCrc)}});
    }
    json["assets"] = Json::array();
    for (const auto& a : assets) {
        json["assets"].push_back(Json{{"location", a.location}, {"bundle", a.bundle}, {"kind", Engine::AssetKindName(a.kind)}});
    }
    return json.dump(1, '\t') + "\n";
}

// A linear search that returns a pointer into bundles: it is valid until that vector changes or
// the manifest is destroyed. Parse refuses duplicate names, so in a parsed manifest the first
// match is the only one.
const ManifestBundle* PackageManifest::FindBundle(std::string_view name) const {
    for (const auto& b : bundles)
        if (b.name == name) return &b;
    return nullptr;
}

}  // namespace Packages
