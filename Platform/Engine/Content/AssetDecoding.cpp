#include "Engine/Content/AssetDecoding.h"

#include "Engine/Content/AudioAssets.h"
#include "Engine/Content/DataAsset.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Content/SceneAssets.h"
#include "Engine/Content/SpriteAssets.h"
#include "Runtime/Exceptions.h"

namespace Engine {

std::shared_ptr<Asset> DecodeAsset(AssetKind kind, const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (kind) {
        case AssetKind::RawBytes: return std::make_shared<RawBytesAsset>(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        case AssetKind::Data: return DataAsset::FromJson(name, text);
        case AssetKind::Scene: return SceneAsset::FromJson(name, text);
        case AssetKind::SoundClip: return SoundClip::FromWave(name, bytes);
        case AssetKind::Mixer: return Mixer::FromJson(name, text);
        case AssetKind::SpriteSheet: return SpriteSheet::FromJson(name, text);
        case AssetKind::Texture: return Texture::FromPng(name, bytes);
        case AssetKind::ObjectTemplate: return ObjectTemplate::FromJson(name, text);
    }
    throw Runtime::FormatException("Asset '" + name + "' is of an unknown kind.");
}

std::string AssetNameOfPath(std::string_view path) {
    const auto slash = path.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = file.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
    return std::string(file);
}

}  // namespace Engine
