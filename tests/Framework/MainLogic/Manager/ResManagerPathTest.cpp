/*
 * Checks the asset paths that ResManager builds from a name or map index and a world, which is
 * MainWorld when left out. The expected texts are partly literal and partly made from the
 * ContentNaming constants, so folders are pinned here while scene and template suffixes follow the
 * engine. The later tests cover the edges of the same getters: negative indices, null and optional
 * text, and braces, which act as format syntax inside the arguments. No engine, files or
 * singletons are started, and each test gets a manager of its own from the fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Content/ContentNaming.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Runtime/Exceptions.h"

using Engine::ContentNaming;

namespace {

// The getters are pure: a manager made without the singleton system serves.
class ResManagerPathTest : public ::testing::Test {
protected:
    std::shared_ptr<ResManager> res = std::make_shared<ResManager>();
};

// Gives the + chains a std::string to start from, since a literal and a C string constant cannot
// be added to each other.
std::string S(const char* text) { return text; }

TEST_F(ResManagerPathTest, EveryKindJoinsItsPiecesWithTheEnginesNaming) {
    struct Case {
        std::string got;
        std::string want;
    };
    // Every getter runs while this table is built, so one that throws ends the test before any row
    // is compared.
    const std::vector<Case> cases = {
        {res->GetScenePath("MainScene", "MainWorld"), S("Assets/BundleRes/MainWorld/Levels/MainScene") + ContentNaming::SceneSuffix},
        {res->GetScenePath("MainScene"), S("Assets/BundleRes/MainWorld/Levels/MainScene") + ContentNaming::SceneSuffix},
        {res->GetUIPath("Bag"), S("Assets/BundleRes/MainWorld/UI/Bag/Bag") + ContentNaming::TemplateSuffix},
        {res->GetAvatarPath("Hero", "W2"), "Assets/BundleRes/W2/UIRaw/Avatars/Hero.png"},
        {res->GetMusicPath("Theme"), "Assets/BundleRes/MainWorld/Audio/BGM/Theme"},
        {res->GetSoundPath("Click"), "Assets/BundleRes/MainWorld/Audio/Sound/Click"},
        {res->GetAudioMixerPath("AudioMix"), "Assets/BundleRes/MainWorld/Audio/Mixer/AudioMix.mixer"},
        {res->GetEffectPath("Smoke"), S("Assets/BundleRes/MainWorld/Effects/Smoke") + ContentNaming::TemplateSuffix},
        {res->GetPrefabPath("Tree"), S("Assets/BundleRes/MainWorld") + ContentNaming::TemplateFolder + "Tree" + ContentNaming::TemplateSuffix},
        // Names are joined as they are: empty, with slashes.
        {res->GetSoundPath("", ""), "Assets/BundleRes//Audio/Sound/"},
        {res->GetMusicPath("a/b"), "Assets/BundleRes/MainWorld/Audio/BGM/a/b"},
    };
    // The printed index counts from 0: case 9 is the sound with empty name and world, case 10 the
    // music name with a slash.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    // The suffixes are the ones the content builder packs under.
    EXPECT_EQ(S(ContentNaming::SceneSuffix), ".scene");
}

TEST_F(ResManagerPathTest, MapIndicesArePlainDecimal) {
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, and
    // negating it would give a wider type.
    const std::vector<std::pair<int, std::string>> cases = {
        {7, "Map7.txt"}, {0, "Map0.txt"}, {-12, "Map-12.txt"}, {1000, "Map1000.txt"}, {-2147483647 - 1, "Map-2147483648.txt"}};
    for (const auto& [index, file] : cases)
        EXPECT_EQ(res->GetMapDataPath(index), "Assets/BundleRes/MainWorld/MapTxt/" + file) << index;
    EXPECT_EQ(res->GetMapDataPath(3, "Forest"), "Assets/BundleRes/Forest/MapTxt/Map3.txt");
}

TEST_F(ResManagerPathTest, ANullNameJoinsAsEmptyText) {
    // A typed null pointer, the nullptr literal, std::nullopt and an empty optional are four
    // different argument types, so each may take its own conversion and is tested separately.
    const char* nullText = nullptr;
    const std::optional<std::string> noText;
    // An empty world leaves the slashes on both sides of it next to each other: "BundleRes/" + ""
    // + "/Levels" gives "BundleRes//Levels".
    const std::string scene = S("Assets/BundleRes//Levels/Start") + ContentNaming::SceneSuffix;
    EXPECT_EQ(res->GetScenePath("Start", nullptr), scene);
    EXPECT_EQ(res->GetScenePath("Start", std::nullopt), scene);
    EXPECT_EQ(res->GetScenePath("Start", nullText), scene);
    EXPECT_EQ(res->GetScenePath("Start", noText), scene);
    EXPECT_EQ(res->GetMapDataPath(7, nullptr), "Assets/BundleRes//MapTxt/Map7.txt");
    // The UI path uses its name twice, as folder and as file. With an empty name "UI/Bag/Bag"
    // shrinks to "UI//", followed by the suffix.
    EXPECT_EQ(res->GetUIPath(nullText), S("Assets/BundleRes/MainWorld/UI//") + ContentNaming::TemplateSuffix);
    EXPECT_EQ(res->GetMusicPath(nullptr, nullptr), "Assets/BundleRes//Audio/BGM/");
    // Other text kinds pass as they are.
    EXPECT_EQ(res->GetMusicPath(std::string("Theme"), std::string_view("W")), "Assets/BundleRes/W/Audio/BGM/Theme");
    EXPECT_EQ(res->GetMusicPath(std::optional<std::string>("Theme")), "Assets/BundleRes/MainWorld/Audio/BGM/Theme");
}

TEST_F(ResManagerPathTest, BracesAreFormatSyntaxInEveryName) {
    // Doubled braces give single ones, in a name and in the world alike.
    EXPECT_EQ(res->GetSoundPath("a{{b}}c"), "Assets/BundleRes/MainWorld/Audio/Sound/a{b}c");
    EXPECT_EQ(res->GetSoundPath("x", "{{W}}"), "Assets/BundleRes/{W}/Audio/Sound/x");
    EXPECT_EQ(res->GetMapDataPath(1, "{{W}}"), "Assets/BundleRes/{W}/MapTxt/Map1.txt");

    // The calls are wrapped in lambdas so that each one throws inside EXPECT_THROW and not while
    // the list is built. In "a}}}" the first two braces make one literal brace and the third is
    // left unmatched. A well-formed placeholder such as "{0}" fails as well.
    const std::vector<std::function<std::string()>> failing = {
        [&] { return res->GetScenePath("a{b"); },
        [&] { return res->GetUIPath("a}b"); },
        [&] { return res->GetAvatarPath("{0}"); },
        [&] { return res->GetMusicPath("x", "{0}"); },
        [&] { return res->GetSoundPath("}"); },
        [&] { return res->GetAudioMixerPath("{"); },
        [&] { return res->GetEffectPath("{}"); },
        [&] { return res->GetPrefabPath("a}}}"); },
        // The template's own placeholders were filled first; the world's placeholder still fails.
        [&] { return res->GetMapDataPath(1, "{0}"); },
        [&] { return res->GetMapDataPath(1, "{1}"); },
    };
    for (std::size_t i = 0; i < failing.size(); ++i) EXPECT_THROW(failing[i](), Runtime::FormatException) << "case " << i;
}

}  // namespace
