#include <gtest/gtest.h>

#include "Packages/BundleScrambling.h"
#include "Packages/Manifest.h"
#include "Packages/PackageFiles.h"

using namespace Packages;

namespace {

PackageManifest Sample() {
    PackageManifest m;
    m.packageName = "DefaultPackage";
    m.packageVersion = "1.0.3";
    m.bundles.push_back({"mainworld_audio", std::string(64, 'a') + ".bundle", 1234, "0a1b2c3d", std::string(64, 'a'), true, 0xdeadbeef});
    m.bundles.push_back({"mainworld_levels", std::string(64, 'b') + ".bundle", 99, "00000000", std::string(64, 'b'), false, 7});
    m.assets.push_back({"Assets/BundleRes/MainWorld/Audio/BGM/Theme.wav", "mainworld_audio", Engine::AssetKind::SoundClip});
    m.assets.push_back({"Assets/BundleRes/MainWorld/Levels/MainScene.scene", "mainworld_levels", Engine::AssetKind::Scene});
    return m;
}

// The sample's JSON with one piece replaced.
std::string Edited(const std::string& from, const std::string& to) {
    std::string json = Sample().ToJson();
    const auto at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return json.replace(at, from.size(), to);
}

}  // namespace

TEST(ManifestTest, AManifestReadsBackAsWritten) {
    const auto m = Sample();
    const auto back = PackageManifest::Parse(m.ToJson());
    EXPECT_EQ(back.ToJson(), m.ToJson());
    ASSERT_EQ(back.bundles.size(), 2u);
    EXPECT_TRUE(back.bundles[0].encrypted);
    EXPECT_EQ(back.bundles[0].bundleCrc, 0xdeadbeefu);
    EXPECT_EQ(back.bundles[0].size, 1234u);
    EXPECT_EQ(back.assets[1].kind, Engine::AssetKind::Scene);
    EXPECT_EQ(back.FindBundle("mainworld_levels")->size, 99u);
    EXPECT_EQ(back.FindBundle("nothing"), nullptr);
}

TEST(ManifestTest, BrokenManifestsAreRefusedWithTheirFault) {
    const std::string fileName = std::string(64, 'a') + ".bundle";
    struct Case {
        std::string json;
        const char* says;
    };
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{\"formatVersion\":1", "not valid JSON"},
        {"[]", "not a JSON object"},
        {Edited("\"formatVersion\": 1", "\"formatVersion\": 2"), "format version 2 is not supported"},
        {Edited("\"formatVersion\": 1", "\"formatVersion\": \"1\""), "format version is not a number"},
        {Edited("\"formatVersion\": 1,", ""), "no 'formatVersion'"},
        {Edited(fileName, "../../etc/passwd"), "could leave its folder"},
        {Edited(fileName, "sub/dir.bundle"), "could leave its folder"},
        {Edited(fileName, ".bundle"), "could leave its folder"},
        {Edited("\"DefaultPackage\"", "\"../Default\""), "not a plain name"},
        {Edited("\"1.0.3\"", "\"1.0/3\""), "not a plain name"},
        {Edited("\"0a1b2c3d\"", "\"0A1B2C3D\""), "eight lower-case"},
        {Edited("\"size\": 1234", "\"size\": -1"), "byte count"},
        {Edited("\"encrypted\": true", "\"encrypted\": 1"), "not a flag"},
        {Edited("\"bundle\": \"mainworld_levels\"", "\"bundle\": \"missing\""), "not listed"},
        {Edited("\"kind\": \"scene\"", "\"kind\": \"movie\""), "unknown kind"},
        {Edited("\"name\": \"mainworld_levels\"", "\"name\": \"mainworld_audio\""), "listed twice"},
        {Edited("\"crc\": \"00000000\"", "\"crc\": \"00000000\", \"extra\": 1"), "unknown key 'extra'"},
        {Edited(std::string(64, 'b') + "\"", std::string(63, 'b') + "\""), "SHA-256"},
    };
    for (const auto& c : cases) {
        try {
            (void)PackageManifest::Parse(c.json);
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const ManifestException& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(ManifestTest, NamesThatCouldLeaveAFolderAreNotSafe) {
    const std::string hashed = std::string(64, 'f') + ".bundle";
    for (const std::string& ok : {std::string("DefaultPackage"), std::string("1.0.3"), std::string("a_b-c"), hashed}) {
        EXPECT_TRUE(IsSafeFileName(ok)) << ok;
    }
    for (const char* bad : {"", ".", "..", "../a", "a/b", "a\\b", ".hidden", "a b", "a\nb"}) EXPECT_FALSE(IsSafeFileName(bad)) << bad;
    EXPECT_FALSE(IsSafeName(std::string(129, 'a')));
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ManifestTest, ScramblingIsItsOwnInverseAtEveryLength) {
    for (std::size_t n : {0, 1, 7, 8, 9, 63, 1024, 1031}) {
        std::vector<std::uint8_t> plain(n);
        for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 37);
        auto bytes = plain;
        XorBytes(bytes, 0x5a);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], plain[i] ^ 0x5a);
        XorBytes(bytes, 0x5a);
        EXPECT_EQ(bytes, plain);
    }
}
