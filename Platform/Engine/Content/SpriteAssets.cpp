/*
 * Turns raw bytes and JSON text into image assets, and hands out their parts through handles. A
 * texture keeps the PNG bytes as given and takes only its size from the header. Sheet text is
 * parsed strictly into a plain list, and one factory checks that list and builds the sprites, so
 * sheets made in code and sheets read from text obey the same layout rules. A sheet owns its
 * sprites while each sprite points back weakly, so the two do not keep each other alive, and
 * destroying the sheet destroys its sprites.
 */
#include "Engine/Content/SpriteAssets.h"

#include <cstring>
#include <limits>
#include <set>

#include "Engine/Content/Crc32.h"
#include "Engine/Content/FieldsJson.h"
#include "Runtime/Exceptions.h"

namespace Engine {

// ---- Texture ----

std::shared_ptr<Texture> Texture::FromPng(std::string name, std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto bad = [&](const char* why) {
        return Runtime::FormatException("Texture '" + name + "' is not a readable PNG file: " + why + ".");
    };
    // Signature, then the header chunk: length 13, "IHDR", width, height, depth, colour type, ..., CRC.
    if (bytes.size() < 8 + 8 + 13 + 4 || std::memcmp(bytes.data(), signature, 8) != 0) throw bad("no PNG signature");
    // The size check above guarantees 33 bytes, so every fixed offset used below, up to chunk +
    // 24, can be read.
    const std::uint8_t* chunk = bytes.data() + 8;
    // PNG numbers are big-endian: 00 00 01 00 gives 256. Each byte is widened before the shift so
    // that a high first byte cannot overflow a signed int.
    auto be32 = [](const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[2]) << 8 |
               static_cast<std::uint32_t>(p[3]);
    };
    if (be32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) throw bad("the header chunk is missing");
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes, but not its length field.
    // It is stored right behind them, at offset 4 + 17 = 21.
    if (Crc32(std::span(chunk + 4, 17)) != be32(chunk + 21)) throw bad("the header chunk is damaged");
    const std::uint32_t width = be32(chunk + 8);
    const std::uint32_t height = be32(chunk + 12);
    // The limit of 16777216 per side also keeps the casts to int below lossless.
    if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24)) throw bad("the image size is unusable");
    return std::make_shared<Texture>(std::move(name), static_cast<int>(width), static_cast<int>(height),
                                     std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// ---- Sprite ----

Handle<SpriteSheet> Sprite::Sheet() const {
    auto sheet = sheet_.lock();
    // Handles can keep a destroyed sheet in memory, so a successful lock alone does not mean that
    // the sheet is still usable.
    if (!sheet || sheet->IsDestroyed()) return {};
    return Handle<SpriteSheet>(std::move(sheet));
}

// ---- SpriteSheet ----

SpriteSheet::SpriteSheet(Key, std::string name, int width, int height) : Asset(std::move(name)), width_(width), height_(height) {}

// Sprites keep the order of the list. An exception at any entry discards the whole sheet, so
// callers never see a partly filled one.
std::shared_ptr<SpriteSheet> SpriteSheet::Create(std::string name, int width, int height,
                                                 const std::vector<std::pair<std::string, SpriteRect>>& sprites) {
    if (width <= 0 || height <= 0) throw Runtime::ArgumentOutOfRangeException("A sprite sheet needs a positive size.");
    // The sheet must be owned by a shared pointer before the loop, because each sprite takes a
    // weak reference to it.
    auto sheet = std::make_shared<SpriteSheet>(Key{}, std::move(name), width, height);
    std::set<std::string, std::less<>> names;
    for (const auto& [spriteName, r] : sprites) {
        if (spriteName.empty()) throw Runtime::ArgumentException("A sprite needs a name.");
        if (!names.insert(spriteName).second) throw Runtime::ArgumentException("Sprite '" + spriteName + "' appears twice.");
        // Subtracting the sprite's size from the sheet's, instead of adding it to the position,
        // cannot overflow for huge values. In a 256 wide sheet a 32 wide sprite may start at x =
        // 224 at most.
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x > width - r.width || r.y > height - r.height) {
            throw Runtime::ArgumentException("Sprite '" + spriteName + "' does not lie inside the sheet.");
        }
        sheet->sprites_.push_back(std::make_shared<Sprite>(spriteName, r, sheet));
    }
    return sheet;
}

std::shared_ptr<SpriteSheet> SpriteSheet::FromJson(std::string name, std::string_view text) {
    const std::string what = "Sprite sheet '" + name + "'";
    auto json = ParseJson(text, what);
    if (!json.is_object()) throw Runtime::FormatException(what + " is not a JSON object.");
    // Numbers written as 32.0 or "32" are refused. The value is read as 64 bits first, so
    // 3000000000 is reported as out of range instead of being cut to an int.
    auto intOf = [&](const nlohmann::ordered_json& obj, const char* key) -> int {
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_number_integer()) throw Runtime::FormatException(what + ": '" + key + "' is not an integer.");
        const auto v = it->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            throw Runtime::FormatException(what + ": '" + key + "' is out of range.");
        }
        return static_cast<int>(v);
    };
    // Unknown keys are errors, so a misspelled "sprites" does not quietly load as a sheet without
    // sprites; leaving that key out altogether is allowed.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() != "width" && it.key() != "height" && it.key() != "sprites") {
            throw Runtime::FormatException(what + " has an unknown key '" + it.key() + "'.");
        }
    }
    const int width = intOf(json, "width");
    const int height = intOf(json, "height");
    std::vector<std::pair<std::string, SpriteRect>> sprites;
    auto list = json.find("sprites");
    if (list != json.end()) {
        if (!list->is_array()) throw Runtime::FormatException(what + ": 'sprites' is not a list.");
        for (const auto& s : *list) {
            if (!s.is_object()) throw Runtime::FormatException(what + ": a sprite is not an object.");
            auto n = s.find("name");
            if (n == s.end() || !n->is_string()) throw Runtime::FormatException(what + ": a sprite has no name.");
            for (auto k = s.begin(); k != s.end(); ++k) {
                if (k.key() != "name" && k.key() != "x" && k.key() != "y" && k.key() != "width" && k.key() != "height") {
                    throw Runtime::FormatException(what + ": sprite '" + n->get<std::string>() + "' has an unknown key '" + k.key() + "'.");
                }
            }
            sprites.emplace_back(n->get<std::string>(), SpriteRect{intOf(s, "x"), intOf(s, "y"), intOf(s, "width"), intOf(s, "height")});
        }
    }
    // Layout errors from the factory are raised again as format errors that name the sheet. The
    // prefix was built before the name is moved away here, so it is still intact in the handler.
    try {
        return Create(std::move(name), width, height, sprites);
    } catch (const Runtime::ArgumentException& e) {
        throw Runtime::FormatException(what + ": " + e.Message());
    }
}

Handle<Sprite> SpriteSheet::FindSprite(std::string_view name) const {
    for (const auto& s : sprites_)
        if (s->Name() == name && s->IsAlive()) return Handle<Sprite>(s);
    return {};
}

std::vector<Handle<Sprite>> SpriteSheet::Sprites() const {
    std::vector<Handle<Sprite>> out;
    for (const auto& s : sprites_)
        if (s->IsAlive()) out.emplace_back(s);
    return out;
}

// The sheet's own list accounts for one reference per sprite, so a higher count means that
// something else holds that sprite.
bool SpriteSheet::PartsInUse() const {
    for (const auto& s : sprites_)
        if (s.use_count() > 1) return true;
    return false;
}

// The sprites stay in the list but are marked destroyed, so handles to them held elsewhere test
// empty from here on.
void SpriteSheet::OnEngineDestroy() {
    for (auto& s : sprites_) DestroyNow(s);
}

}  // namespace Engine
