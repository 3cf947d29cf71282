/*
 * Finds an asset file by name without its suffix and hands out the decoded asset. Load rejects
 * names that could leave the folder, gathers the files of that stem and passes them in sorted
 * order through ReadFile until one satisfies `wanted`. ReadFile shares objects through a table of
 * weak references, so the table itself keeps no asset loaded.
 */
#include "Engine/Content/BuiltinResources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "Engine/Application.h"
#include "Engine/Content/AssetDecoding.h"
#include "Engine/Log.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::weak_ptr<Asset>>& Loaded() {
    // Keyed by the full file path with its suffix, so "Title.png" and "Title.wav" have separate
    // slots.
    static std::map<std::string, std::weak_ptr<Asset>> loaded;
    return loaded;
}

// A name is a relative path of plain parts: nothing that could leave the resources folder.
bool UsableName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    for (const auto& part : fs::path(name)) {
        const auto p = part.string();
        if (p.empty() || p == "." || p == "..") return false;
    }
    return true;
}

std::shared_ptr<Asset> ReadFile(const fs::path& file) {
    const std::string key = file.string();
    auto& loaded = Loaded();
    if (auto it = loaded.find(key); it != loaded.end()) {
        // A locked pointer is not enough: an asset can be destroyed while something still holds
        // its memory, and then it is read anew.
        if (auto live = it->second.lock(); live && live->IsAlive()) return live;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets failbit and ends here; an empty file passes and reaches the decoder with
    // no bytes.
    if (!in.good() && !in.eof()) {
        Log::Warning("Built-in resource '" + key + "' could not be read.");
        return nullptr;
    }
    try {
        auto asset = DecodeAsset(AssetKindOfPath(key), AssetNameOfPath(key), bytes);
        loaded[key] = asset;
        return asset;
    } catch (const std::exception& e) {
        Log::Warning("Built-in resource '" + key + "' could not be read: " + e.what());
        return nullptr;
    }
}

}  // namespace

std::string BuiltinResources::Folder() { return (fs::path(Application::BuiltinFolder()) / "Resources").string(); }

Handle<Asset> BuiltinResources::Load(const std::string& name, const std::function<bool(const Asset&)>& wanted) {
    if (!UsableName(name)) return {};
    const fs::path full = fs::path(Folder()) / name;
    const fs::path folder = full.parent_path();
    const std::string stem = full.filename().string();
    std::error_code ec;
    std::vector<fs::path> candidates;
    // A missing folder sets `ec`, which ends the loop and leaves no candidates.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path& p = it->path();
        if (p.stem().string() == stem && p.has_extension()) candidates.push_back(p);
    }
    // Directory order is unspecified, so sorting makes the choice between files of one stem
    // repeatable.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& p : candidates) {
        auto asset = ReadFile(p);
        if (asset && (!wanted || wanted(*asset))) return Handle<Asset>(std::move(asset));
    }
    return {};
}

}  // namespace Engine
