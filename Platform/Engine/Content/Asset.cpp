#include "Engine/Content/Asset.h"

#include "Engine/Content/ContentNaming.h"

namespace Engine {

namespace {
struct KindEntry {
    AssetKind kind;
    const char* name;
};
constexpr KindEntry kKinds[] = {
    {AssetKind::RawBytes, "bytes"},    {AssetKind::Data, "data"},        {AssetKind::Scene, "scene"},
    {AssetKind::SoundClip, "audio"},   {AssetKind::Mixer, "mixer"},      {AssetKind::SpriteSheet, "atlas"},
    {AssetKind::Texture, "texture"},   {AssetKind::ObjectTemplate, "template"},
};

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
}  // namespace

const char* AssetKindName(AssetKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "bytes";
}

std::optional<AssetKind> AssetKindFromName(std::string_view name) {
    for (const auto& k : kKinds)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

std::optional<AssetKind> AssetKindFromNumber(std::uint8_t number) {
    for (const auto& k : kKinds)
        if (static_cast<std::uint8_t>(k.kind) == number) return k.kind;
    return std::nullopt;
}

AssetKind AssetKindOfPath(std::string_view path) {
    if (EndsWith(path, ContentNaming::SceneSuffix)) return AssetKind::Scene;
    if (EndsWith(path, ContentNaming::TemplateSuffix)) return AssetKind::ObjectTemplate;
    if (EndsWith(path, ContentNaming::SpriteSheetSuffix)) return AssetKind::SpriteSheet;
    if (EndsWith(path, ContentNaming::MixerSuffix)) return AssetKind::Mixer;
    if (EndsWith(path, ContentNaming::DataAssetSuffix)) return AssetKind::Data;
    if (EndsWith(path, ContentNaming::SoundClipSuffix)) return AssetKind::SoundClip;
    if (EndsWith(path, ContentNaming::TextureSuffix)) return AssetKind::Texture;
    return AssetKind::RawBytes;
}

}  // namespace Engine
