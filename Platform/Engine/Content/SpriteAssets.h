#pragma once
// Image assets: textures (PNG files; the engine keeps their size and their encoded bytes) and
// sprite sheets (atlases) with named sprites.
//
// Sprite sheet file (JSON):
//   {"width": 256, "height": 256,
//    "sprites": [{"name": "icon", "x": 0, "y": 0, "width": 32, "height": 32}, ...]}
// Sprite names are unique and every sprite lies inside the sheet.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Content/Asset.h"

namespace Engine {

// A texture: its pixel size and its encoded image bytes (a headless engine decodes no pixels).
class Texture final : public Asset {
public:
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> encoded)
        : Asset(std::move(name)), width_(width), height_(height), encoded_(std::move(encoded)) {}
    // Reads a PNG file's header; raises Runtime::FormatException for bytes that are not a PNG.
    static std::shared_ptr<Texture> FromPng(std::string name, std::span<const std::uint8_t> bytes);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<std::uint8_t>& EncodedBytes() const { return encoded_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> encoded_;
};

// A rectangle of a sheet, in pixels from its top-left corner.
struct SpriteRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const SpriteRect&, const SpriteRect&) = default;
};

class SpriteSheet;

// A named rectangle of a sprite sheet.
class Sprite final : public Object {
public:
    Sprite(std::string name, SpriteRect rect, std::weak_ptr<SpriteSheet> sheet)
        : Object(std::move(name)), rect_(rect), sheet_(std::move(sheet)) {}
    const SpriteRect& Rect() const { return rect_; }
    // The sheet the sprite belongs to; empty once it is unloaded.
    Handle<SpriteSheet> Sheet() const;

private:
    SpriteRect rect_;
    std::weak_ptr<SpriteSheet> sheet_;
};

// A sprite atlas: a sheet of named sprites.
class SpriteSheet final : public Asset {
    struct Key {
        explicit Key() = default;
    };

public:
    SpriteSheet(Key, std::string name, int width, int height);
    // A sheet with these sprites; raises an argument error for a repeated name or a sprite outside the sheet.
    static std::shared_ptr<SpriteSheet> Create(std::string name, int width, int height,
                                               const std::vector<std::pair<std::string, SpriteRect>>& sprites);
    // Reads a sheet file; raises Runtime::FormatException for anything malformed.
    static std::shared_ptr<SpriteSheet> FromJson(std::string name, std::string_view json);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The sprite named `name`, or empty when the sheet has none.
    Handle<Sprite> FindSprite(std::string_view name) const;
    std::vector<Handle<Sprite>> Sprites() const;
    int SpriteCount() const { return static_cast<int>(sprites_.size()); }

    bool PartsInUse() const override;

protected:
    void OnEngineDestroy() override;

private:
    int width_;
    int height_;
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

}  // namespace Engine
