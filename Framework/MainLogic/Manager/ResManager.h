#pragma once
// The resource manager: asset locations of every kind, and the loads from the content packages.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"

// A name argument of the location getters that may be none; none joins as empty text. Made from
// any text, from a C string that may be null, or from nullptr / std::nullopt. It refers to the
// caller's text, so it is only for passing an argument.
class NullableName {
public:
    NullableName(std::nullptr_t) {}
    NullableName(std::nullopt_t) {}
    NullableName(const char* text) {
        if (text != nullptr) text_ = text;
    }
    NullableName(std::string_view text) : text_(text) {}
    NullableName(const std::string& text) : text_(text) {}
    NullableName(const std::optional<std::string>& text) {
        if (text) text_ = *text;
    }

    bool IsNull() const { return !text_.has_value(); }
    // The text; empty for none.
    std::string_view Text() const { return text_.value_or(std::string_view()); }

private:
    std::optional<std::string_view> text_;
};

// A manager of the singleton system. Reached through SingletonInstance<ResManager>::Instance().
class ResManager : public EkFrameWork::Singleton::SingletonInstance<ResManager>,
                   public EkFrameWork::Singleton::ISingleton {
public:
    ResManager() = default;

    // Nothing: the manager holds nothing that needs setting up or tearing down.
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    void OnUpdate() override;
    void OnDestroy() override;

    // ---- Asset locations ----
    // Pure text operations: each joins "Assets/BundleRes/", the world, a kind folder and a file
    // name, then runs the composite-format pass with no arguments over the whole text ("{{" gives
    // "{", "}}" gives "}"). Any other brace, in any name, raises Runtime::FormatException.

    // "Assets/BundleRes/<world>/Levels/<scene>.scene"
    std::string GetScenePath(NullableName sceenName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/UI/<name>/<name>.tmpl" (the name is both folder and file)
    std::string GetUIPath(NullableName assetName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/UIRaw/Avatars/<name>.png"
    std::string GetAvatarPath(NullableName avatarName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Audio/BGM/<clip>" (no suffix)
    std::string GetMusicPath(NullableName clipName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Audio/Sound/<clip>" (no suffix)
    std::string GetSoundPath(NullableName clipName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Audio/Mixer/<name>.mixer"
    std::string GetAudioMixerPath(NullableName mixerName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/MapTxt/Map<index>.txt", the index in plain decimal. The world is
    // inserted as plain text first, then the pass reads the whole location like the others.
    std::string GetMapDataPath(int mapIndex, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Effects/<name>.tmpl"
    std::string GetEffectPath(NullableName effectName, NullableName worldName = "MainWorld") const;
    // "Assets/BundleRes/<world>/Templates/<name>.tmpl"
    std::string GetPrefabPath(NullableName prefabName, NullableName worldName = "MainWorld") const;

private:
    // "Assets/BundleRes/<world>/Atlas/Sprites_<atlas>.sheet", exactly as joined: no format pass.
    static std::string AltasPath(NullableName altasName, NullableName worldName);
};
