#include "Framework/MainLogic/Manager/ResManager.h"

#include <initializer_list>
#include <vector>

#include "Engine/Content/ContentNaming.h"
#include "Runtime/Format.h"

using Engine::ContentNaming;

namespace {

constexpr std::string_view kRoot = "Assets/BundleRes/";

std::string Join(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (auto piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (auto piece : pieces) out += piece;
    return out;
}

// The composite-format pass with no arguments: braces in any piece are format syntax.
std::string FormatPass(const std::string& text) { return Runtime::FormatTexts(text, {}); }

}  // namespace

void ResManager::OnCreate(const Runtime::ObjectRef& createParam) { (void)createParam; }
void ResManager::OnUpdate() {}
void ResManager::OnDestroy() {}

// ---- Asset locations ----

std::string ResManager::GetScenePath(NullableName sceenName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Levels/", sceenName.Text(), ContentNaming::SceneSuffix}));
}

std::string ResManager::GetUIPath(NullableName assetName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/UI/", assetName.Text(), "/", assetName.Text(), ContentNaming::TemplateSuffix}));
}

std::string ResManager::GetAvatarPath(NullableName avatarName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/UIRaw/Avatars/", avatarName.Text(), ".png"}));
}

std::string ResManager::GetMusicPath(NullableName clipName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Audio/BGM/", clipName.Text()}));
}

std::string ResManager::GetSoundPath(NullableName clipName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Audio/Sound/", clipName.Text()}));
}

std::string ResManager::GetAudioMixerPath(NullableName mixerName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Audio/Mixer/", mixerName.Text(), ".mixer"}));
}

std::string ResManager::GetMapDataPath(int mapIndex, NullableName worldName) const {
    // Filling inserts the world as plain text; the pass afterwards reads it as format syntax.
    return FormatPass(Runtime::Format("Assets/BundleRes/{0}/MapTxt/Map{1}.txt", worldName.Text(), mapIndex));
}

std::string ResManager::GetEffectPath(NullableName effectName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), "/Effects/", effectName.Text(), ContentNaming::TemplateSuffix}));
}

std::string ResManager::GetPrefabPath(NullableName prefabName, NullableName worldName) const {
    return FormatPass(Join({kRoot, worldName.Text(), ContentNaming::TemplateFolder, prefabName.Text(), ContentNaming::TemplateSuffix}));
}

std::string ResManager::AltasPath(NullableName altasName, NullableName worldName) {
    return Join({kRoot, worldName.Text(), "/Atlas/Sprites_", altasName.Text(), ContentNaming::SpriteSheetSuffix});
}
