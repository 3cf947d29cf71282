#pragma once
// Assets: engine objects loaded from bundles or from the app's built-in resources, and the
// kinds of asset files that the engine reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Object.h"

namespace Engine {

// The kinds of asset files. The numbers are stored in bundles: never renumber them.
enum class AssetKind : std::uint8_t {
    RawBytes = 1,        // any bytes; also read as text
    Data = 2,            // a data asset: JSON of a registered data-asset type
    Scene = 3,           // a scene file
    SoundClip = 4,       // an audio clip (RIFF WAVE)
    Mixer = 5,           // an audio mixer (JSON)
    SpriteSheet = 6,     // a sprite atlas with named sprites (JSON)
    Texture = 7,         // a texture (PNG)
    ObjectTemplate = 8,  // a stored scene-object template (JSON)
};

// The kind's name as manifests write it ("bytes", "data", "scene", "audio", "mixer", "atlas",
// "texture", "template").
const char* AssetKindName(AssetKind kind);
// The kind of a name written by AssetKindName; none for any other text.
std::optional<AssetKind> AssetKindFromName(std::string_view name);
// The kind of a stored kind number; none when it is not one.
std::optional<AssetKind> AssetKindFromNumber(std::uint8_t number);
// The kind of an asset file by its suffix (see ContentNaming.h); any unknown suffix is raw bytes.
AssetKind AssetKindOfPath(std::string_view path);

// Common base of every asset.
class Asset : public Object {
public:
    using Object::Object;
    // True while something outside the asset holds one of the objects it owns (a sprite of a
    // sheet, a group of a mixer), so that unloading it now would take them away from their holder.
    virtual bool PartsInUse() const { return false; }
};

}  // namespace Engine
