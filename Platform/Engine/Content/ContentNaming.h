#pragma once
// The engine's naming of asset files: the file suffixes by which an asset's kind is known and
// the folder of stored object templates. The content builder and the layer's location getters
// take these pieces from here, so a location built in code always names a file the builder packed:
//
//   scene file            "<name>.scene"        e.g. Assets/BundleRes/MainWorld/Levels/MainScene.scene
//   object template       "<name>.tmpl"         e.g. Assets/BundleRes/MainWorld/UI/Bag/Bag.tmpl
//   object-template folder "/Templates/"        e.g. Assets/BundleRes/MainWorld/Templates/Tree.tmpl
//   sprite sheet (atlas)  "<name>.sheet"        e.g. Assets/BundleRes/MainWorld/Atlas/Sprites_UI.sheet
//
// The other kinds: audio mixer ".mixer", data asset ".asset", audio clip ".wav", texture ".png";
// any other suffix is a raw-byte asset (".bytes", ".txt", ...).

namespace Engine {

struct ContentNaming {
    ContentNaming() = delete;
    // Suffix of a scene file.
    static constexpr char SceneSuffix[] = ".scene";
    // Suffix of a stored scene-object template.
    static constexpr char TemplateSuffix[] = ".tmpl";
    // The folder piece of object templates: begins and ends with "/".
    static constexpr char TemplateFolder[] = "/Templates/";
    // Suffix of a sprite sheet (a sprite atlas).
    static constexpr char SpriteSheetSuffix[] = ".sheet";
    // Suffix of an audio mixer.
    static constexpr char MixerSuffix[] = ".mixer";
    // Suffix of a data asset (a typed JSON object).
    static constexpr char DataAssetSuffix[] = ".asset";
    // Suffix of an audio clip (RIFF WAVE).
    static constexpr char SoundClipSuffix[] = ".wav";
    // Suffix of a texture (PNG).
    static constexpr char TextureSuffix[] = ".png";
};

}  // namespace Engine
