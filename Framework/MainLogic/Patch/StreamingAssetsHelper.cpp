/*
 * Answers whether a package file ships with the app from a two-level hash index filled on demand.
 * FileExists triggers Init on first use, and both work on the static _isInit and _packages.
 */
#include "Framework/MainLogic/Patch/StreamingAssetsHelper.h"

#include "Engine/Content/BuiltinResources.h"
#include "Framework/MainLogic/Patch/GameQueryServices.h"
#include "Runtime/Exceptions.h"

// Room for 1000 names up front, so filling a package up to that size needs no rehash.
StreamingAssetsHelper::PackageQuery::PackageQuery() { Elements.reserve(1000); }

bool StreamingAssetsHelper::_isInit = false;
std::unordered_map<std::string, StreamingAssetsHelper::PackageQuery> StreamingAssetsHelper::_packages = [] {
    std::unordered_map<std::string, PackageQuery> packages;
    packages.reserve(10);
    return packages;
}();

void StreamingAssetsHelper::Init() {
    if (_isInit) return;
    // Before the manifest is read: whatever happens below, it is read at most once.
    _isInit = true;
    auto manifest = Engine::BuiltinResources::Load<BuildinFileManifest>(BuildinFileManifest::AssetName);
    if (!manifest) return;
    for (const auto& element : manifest->BuildinFiles) {
        // Creates the package's inner map at its first file and finds the same one for later
        // files, so a package's entries need not be adjacent in the manifest.
        auto& query = _packages.try_emplace(element.PackageName).first->second;
        if (!query.Elements.try_emplace(element.FileName, element).second) {
            throw Runtime::DuplicateKeyException("An item with the same key has already been added. Key: " + element.FileName);
        }
    }
}

bool StreamingAssetsHelper::FileExists(const std::string& packageName, const std::string& fileName, const std::string& fileCRC32) {
    if (!_isInit) Init();
    const auto package = _packages.find(packageName);
    if (package == _packages.end()) return false;
    const auto& elements = package->second.Elements;
    const auto element = elements.find(fileName);
    if (element == elements.end()) return false;
    // With comparison off, the name alone decides and fileCRC32 is ignored.
    if (!GameQueryServices::CompareFileCRC) return true;
    return element->second.FileCRC32 == fileCRC32;
}
