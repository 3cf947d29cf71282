/*
 * Turns the list of shipped files into JSON text and back. ToJson nests the entries under a type
 * name and a fields object, while FromJson leaves the parsing to the data-asset reader and narrows
 * its result to this class. Reading and writing share the same key constants, so changing one
 * changes the format on both sides.
 */
#include "Framework/MainLogic/Patch/BuildinFileManifest.h"

#include <nlohmann/json.hpp>

#include "Runtime/Exceptions.h"

namespace {

const Engine::DataAssetRegistration<BuildinFileManifest> registration(BuildinFileManifest::AssetName);

constexpr char kList[] = "BuildinFiles";
constexpr char kPackageName[] = "PackageName";
constexpr char kFileName[] = "FileName";
constexpr char kFileCRC32[] = "FileCRC32";

}  // namespace

void BuildinFileManifest::ReadFields(const Engine::Fields& fields) {
    // Without this, a second read into the same object would append to the old entries.
    BuildinFiles.clear();
    for (const auto& e : fields.GetList(kList)) {
        Element element;
        element.PackageName = e.GetString(kPackageName);
        element.FileName = e.GetString(kFileName);
        element.FileCRC32 = e.GetString(kFileCRC32);
        BuildinFiles.push_back(std::move(element));
    }
}

std::string BuildinFileManifest::ToJson() const {
    // An explicit array makes an empty manifest write [] where a default JSON value would write
    // null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& e : BuildinFiles) {
        list.push_back({{kPackageName, e.PackageName}, {kFileName, e.FileName}, {kFileCRC32, e.FileCRC32}});
    }
    const nlohmann::ordered_json file = {{"type", AssetName}, {"fields", {{kList, std::move(list)}}}};
    return file.dump(1, '\t') + "\n";
}

std::shared_ptr<BuildinFileManifest> BuildinFileManifest::FromJson(std::string_view text) {
    auto asset = std::dynamic_pointer_cast<BuildinFileManifest>(Engine::DataAsset::FromJson(AssetName, text));
    // The cast gives null both for a null result and for an asset of another class.
    if (!asset) throw Runtime::FormatException(std::string("The text is not a ") + AssetName + " data asset.");
    return asset;
}
