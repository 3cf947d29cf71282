/*
 * Decodes small hand-made files and checks the objects or errors that come out. A file's suffix
 * picks an AssetKind, and DecodeAsset turns bytes of that kind into an object or raises a
 * FormatException. A data asset's type name leads through the registration below to a FileList,
 * which fills itself from Fields. BuiltinResources is tried on a temporary folder, which has to be
 * set before the first load. The last test stands apart: it compares the CRC-32 code paths with a
 * reference over many lengths, starts and seeds.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "support/ContentTestUtil.h"
#include "Engine/Application.h"
#include "Engine/Content/AssetDecoding.h"
#include "Engine/Content/AudioAssets.h"
#include "Engine/Content/BuiltinResources.h"
#include "Engine/Content/DataAsset.h"
#include "Engine/Content/Fields.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Content/SpriteAssets.h"
#include "Engine/Log.h"
#include "Runtime/Exceptions.h"

using namespace Engine;
using ContentTest::Bytes;

namespace {

// Test type for the Data kind: a JSON asset whose "type" is FileList decodes into it, and its
// "fields" object is handed to ReadFields.
class FileList final : public DataAsset {
public:
    struct Element {
        std::string PackageName, FileName, FileCRC32;
    };
    void ReadFields(const Fields& fields) override {
        for (const auto& e : fields.GetList("BuildinFiles")) {
            Files.push_back({e.GetString("PackageName"), e.GetString("FileName"), e.GetString("FileCRC32")});
        }
    }
    std::vector<Element> Files;
};

// Registration happens as this static is constructed, before the tests run. The string must equal
// the "type" in the JSON; an unregistered name is refused, as the NoSuchType case below shows.
const DataAssetRegistration<FileList> fileListType("FileList");

}  // namespace

TEST(AssetTest, AssetKindsFollowTheFileSuffix) {
    EXPECT_EQ(AssetKindOfPath("A/Levels/MainScene.scene"), AssetKind::Scene);
    EXPECT_EQ(AssetKindOfPath("A/Templates/Tree.tmpl"), AssetKind::ObjectTemplate);
    EXPECT_EQ(AssetKindOfPath("A/Atlas/Sprites_UI.sheet"), AssetKind::SpriteSheet);
    EXPECT_EQ(AssetKindOfPath("A/Audio/Mixer/AudioMix.mixer"), AssetKind::Mixer);
    EXPECT_EQ(AssetKindOfPath("A/Audio/BGM/Theme.wav"), AssetKind::SoundClip);
    EXPECT_EQ(AssetKindOfPath("A/UIRaw/Avatars/a.png"), AssetKind::Texture);
    EXPECT_EQ(AssetKindOfPath("BuildinFileManifest.asset"), AssetKind::Data);
    EXPECT_EQ(AssetKindOfPath("A/Codes/HotUpdate.dll.bytes"), AssetKind::RawBytes);
    EXPECT_EQ(AssetKindOfPath("A/MapTxt/Map1.txt"), AssetKind::RawBytes);
    for (auto kind : {AssetKind::RawBytes, AssetKind::Data, AssetKind::Scene, AssetKind::SoundClip, AssetKind::Mixer,
                      AssetKind::SpriteSheet, AssetKind::Texture, AssetKind::ObjectTemplate}) {
        // Round trip through the kind's name. An unknown name yields an empty result, which
        // compares unequal to a kind, so a name missing in either direction fails here.
        EXPECT_EQ(AssetKindFromName(AssetKindName(kind)), kind);
    }
    EXPECT_FALSE(AssetKindFromName("Scene"));
    EXPECT_EQ(AssetNameOfPath("Assets/BundleRes/MainWorld/Codes/HotUpdate.dll.bytes"), "HotUpdate.dll");
    EXPECT_EQ(AssetNameOfPath("Theme"), "Theme");
}

TEST(AssetTest, WaveFilesOfEachSampleFormatRead) {
    auto mono8 = SoundClip::FromWave("a", ContentTest::Wave(1, 22050, 2205, 8));
    EXPECT_EQ(mono8->Channels(), 1);
    EXPECT_EQ(mono8->Samples(), 2205);
    EXPECT_FLOAT_EQ(mono8->Length(), 0.1f);
    auto stereo = SoundClip::FromWave("b", ContentTest::Wave(2, 44100, 441));
    // SampleData holds the channels interleaved: 441 frames of 2 channels make 882 floats, and
    // index 2 is the first channel of the second frame. Dividing by 32768 maps 16-bit values into
    // the range -1 to 1.
    EXPECT_EQ(stereo->SampleData().size(), 882u);
    EXPECT_NEAR(stereo->SampleData()[2], std::sin(0.1) * 16000 / 32768, 1e-4);
    for (float s : stereo->SampleData()) ASSERT_LE(std::abs(s), 1.0f);
}

TEST(AssetTest, MalformedFilesRaiseFormatErrorsNamingTheAsset) {
    auto wave = ContentTest::Wave(1, 8000, 10);
    auto noData = wave;
    // In the plain layout the RIFF header takes 12 bytes and the format chunk 24, so cutting at 36
    // leaves a readable format with no data chunk after it.
    noData.resize(36);
    auto badBits = wave;
    // Offset 34 is the low byte of the bits-per-sample field; 12 bits is not a depth the reader
    // takes.
    badBits[34] = 12;
    auto longChunk = wave;
    // Offsets 40 and 41 are the low bytes of the little-endian data chunk size. With both at 0xff
    // the chunk claims at least 65535 bytes, far more than ten frames fill.
    longChunk[40] = 0xff;
    longChunk[41] = 0xff;
    struct Case {
        AssetKind kind;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    // The phrase in a row tells which rule was broken, so a row cannot pass because some other
    // check refused the bytes first.
    const Case cases[] = {
        {AssetKind::SoundClip, Bytes("not a wave"), "WAVE"},
        {AssetKind::SoundClip, noData, "no data chunk"},
        {AssetKind::SoundClip, badBits, "PCM"},
        {AssetKind::SoundClip, longChunk, "past the end"},
        {AssetKind::Texture, Bytes("GIF89a"), "PNG"},
        {AssetKind::Mixer, Bytes("{\"groups\":[\"Master\",\"Master\"]}"), "twice"},
        {AssetKind::Mixer, Bytes("{\"groups\":[\"Master//Sound\"]}"), "joined by"},
        {AssetKind::Mixer, Bytes("{\"parameters\":{\"a\":\"loud\"}}"), "finite number"},
        {AssetKind::Mixer, Bytes("{\"group\":[]}"), "unknown key"},
        {AssetKind::SpriteSheet, Bytes(R"({"width":8,"height":8,"sprites":[{"name":"a","x":4,"y":0,"width":5,"height":1}]})"), "inside the sheet"},
        {AssetKind::SpriteSheet, Bytes(R"({"width":8})"), "'height'"},
        {AssetKind::Data, Bytes(R"({"type":"NoSuchType"})"), "not registered"},
        {AssetKind::Data, Bytes(R"({"fields":{}})"), "names no type"},
        {AssetKind::Data, Bytes(R"({"type":"FileList","fields":{"BuildinFiles":7}})"), "not a list"},
        {AssetKind::Scene, Bytes("{\"objects\":[{\"name\":\"a\",\"childs\":[]}]}"), "unknown key 'childs'"},
        {AssetKind::Scene, Bytes("{\"objects\":[{\"name\":\"a\",\"position\":[1,2]}]}"), "3 numbers"},
        {AssetKind::Scene, Bytes("{\"objects\":[{\"behaviours\":[]}]}"), "no name"},
        {AssetKind::Scene, Bytes("{\"objects\":[{\"name\":\"a\",\"behaviours\":[{\"enabled\":true}]}]}"), "no type name"},
        {AssetKind::Scene, Bytes("[1,2"), "not valid JSON"},
        {AssetKind::ObjectTemplate, Bytes(R"({"objects":[{"name":"a"},{"name":"b"}]})"), "exactly one"},
    };
    for (const auto& c : cases) {
        try {
            (void)DecodeAsset(c.kind, "Thing", c.bytes);
            ADD_FAILURE() << "no error for " << c.says;
        } catch (const Runtime::FormatException& e) {
            EXPECT_NE(std::string(e.what()).find("Thing"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Deep nesting is refused rather than followed.
    std::string deep = "{\"objects\":[";
    // Opens 100 nested objects, and the next loop closes them again, so the text is well-formed
    // JSON and its depth is the one reason to refuse it.
    for (int i = 0; i < 100; ++i) deep += "{\"name\":\"n\",\"children\":[";
    for (int i = 0; i < 100; ++i) deep += "]}";
    deep += "]}";
    EXPECT_THROW((void)DecodeAsset(AssetKind::Scene, "Deep", Bytes(deep)), Runtime::FormatException);
}

// A fallback covers a key that is absent, not a value of the wrong kind: GetInt on the missing key
// gives -1, while GetInt on the text "x" or on 0.5 throws instead of converting or rounding.
TEST(AssetTest, FieldsReadWhatIsStoredAndRefuseOtherKinds) {
    auto f = Fields::Parse(R"({"name":"x","count":3,"ratio":0.5,"on":true,"inner":{"a":1},"list":[{"b":2}],"texts":["p","q"],"nums":[1,2.5]})");
    EXPECT_EQ(f.GetString("name"), "x");
    EXPECT_EQ(f.GetInt("count"), 3);
    EXPECT_EQ(f.GetFloat("ratio"), 0.5f);
    EXPECT_TRUE(f.GetBool("on"));
    EXPECT_EQ(f.GetObject("inner").GetInt("a"), 1);
    ASSERT_EQ(f.GetList("list").size(), 1u);
    EXPECT_EQ(f.GetList("list")[0].GetInt("b"), 2);
    EXPECT_EQ(f.GetStringList("texts"), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(f.GetNumberList("nums"), (std::vector<double>{1, 2.5}));
    EXPECT_EQ(f.GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(f.GetInt("missing", -1), -1);
    EXPECT_TRUE(f.GetObject("missing").Empty());
    EXPECT_THROW((void)f.GetInt("name"), Runtime::FormatException);
    EXPECT_THROW((void)f.GetInt("ratio"), Runtime::FormatException);
    EXPECT_THROW((void)f.GetString("count"), Runtime::FormatException);
    EXPECT_THROW((void)f.GetList("inner"), Runtime::FormatException);
    EXPECT_THROW(Fields::Parse("[1]"), Runtime::FormatException);
    EXPECT_THROW(Fields::Parse("{"), Runtime::FormatException);
}

TEST(AssetTest, BuiltinResourcesLoadByNameAndType) {
    ContentTest::TempFolder dir;
    Application::SetBuiltinFolder(dir.path.string());
    dir.Write("Resources/BuildinFileManifest.asset",
              R"({"type":"FileList","fields":{"BuildinFiles":[{"PackageName":"DefaultPackage","FileName":"a.bundle","FileCRC32":"ab12"}]}})");
    dir.Write("Resources/Audio/Title.wav", ContentTest::Wave(1, 8000, 80));
    dir.Write("Resources/Audio/Title.txt", "a text of the same name");
    dir.Write("Resources/Broken.asset", "{");

    auto manifest = BuiltinResources::Load<FileList>("BuildinFileManifest");
    ASSERT_TRUE(manifest);
    ASSERT_EQ(manifest->Files.size(), 1u);
    EXPECT_EQ(manifest->Files[0].FileName, "a.bundle");
    EXPECT_EQ(manifest->Files[0].FileCRC32, "ab12");
    // A second load while the first handle is held gives the same object, not a new one.
    EXPECT_EQ(BuiltinResources::Load<FileList>("BuildinFileManifest").Get(), manifest.Get());

    // Title.wav and Title.txt share the name Audio/Title; the type asked for decides which file is
    // read.
    EXPECT_TRUE(BuiltinResources::Load<SoundClip>("Audio/Title"));
    EXPECT_EQ(BuiltinResources::Load<RawBytesAsset>("Audio/Title")->Text(), "a text of the same name");
    EXPECT_FALSE(BuiltinResources::Load<SoundClip>("BuildinFileManifest"));  // there, but not a clip
    EXPECT_FALSE(BuiltinResources::Load<FileList>("Nothing"));
    // This path leads back to Title.txt, which exists, so the empty result means the path was
    // refused, not that the file was missing. An absolute path gives nothing either.
    EXPECT_FALSE(BuiltinResources::Load<RawBytesAsset>("../Resources/Audio/Title"));
    EXPECT_FALSE(BuiltinResources::Load<RawBytesAsset>("/etc/hostname"));
    // Capturing starts here so that the one warning counted comes from the broken file. Its bad
    // JSON gives an empty handle and a warning, where DecodeAsset would throw.
    ScopedLogCapture log;
    EXPECT_FALSE(BuiltinResources::Load<FileList>("Broken"));
    EXPECT_EQ(log->Lines(LogLevel::Warning).size(), 1u);
}

// Every folding path this processor can take, and the one Crc32 chooses, agree with zlib.
TEST(Crc32Test, EveryPathAgreesWithZlibForEveryLengthAndStart) {
    // Pseudo-random bytes from a fixed start value, so a failure repeats exactly. The low bits of
    // such a generator follow short cycles, which is why bits 16 to 23 are taken.
    std::vector<std::uint8_t> data(5000);
    std::uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xcbf43926u);  // the check value of CRC-32
    const std::vector<std::uint8_t> big(3 << 20, 0xa5);
    struct Path {
        const char* name;
        std::function<std::uint32_t(std::span<const std::uint8_t>, std::uint32_t)> crc;
        bool available;
    };
    auto through = [](CrcPath path) { return [path](std::span<const std::uint8_t> b, std::uint32_t c) { return Crc32Through(path, b, c); }; };
    const Path paths[] = {
        {"chosen", [](std::span<const std::uint8_t> b, std::uint32_t c) { return Crc32(b, c); }, true},
        {"512-bit", through(CrcPath::Clmul512), CrcPathAvailable(CrcPath::Clmul512)},
        {"256-bit", through(CrcPath::Clmul256), CrcPathAvailable(CrcPath::Clmul256)},
        {"128-bit", through(CrcPath::Clmul128), CrcPathAvailable(CrcPath::Clmul128)},
        {"table", through(CrcPath::Table), true},
    };
    for (const auto& path : paths) {
        // A path the processor lacks is skipped, not failed, so a pass covers just the paths it
        // has; the printed line tells which were left out.
        if (!path.available) {
            std::printf("this processor has no %s carry-less multiply: that path is not checked here\n", path.name);
            continue;
        }
        // Lengths from 0 to 600 cover inputs shorter than one folding step as well as the
        // remainders left behind 16, 32 and 64-byte blocks; the starts shift the alignment of the
        // data.
        for (std::size_t length = 0; length <= 600; ++length) {
            for (std::size_t start : {0, 1, 5, 15}) {
                const auto piece = std::span<const std::uint8_t>(data).subspan(start, length);
                ASSERT_EQ(path.crc(piece, 0), Crc32Reference(piece)) << path.name << ", length " << length << " start " << start;
            }
        }
        for (std::uint32_t seed : {0u, 1u, 0xffffffffu, 0x12345678u}) {
            EXPECT_EQ(path.crc(data, seed), Crc32Reference(data, seed)) << path.name;
        }
        // Continuing a CRC over pieces gives the CRC of the whole.
        EXPECT_EQ(path.crc(std::span(data).subspan(1000), path.crc(std::span(data).subspan(0, 1000), 0)), Crc32Reference(data)) << path.name;
        EXPECT_EQ(path.crc(big, 0), Crc32Reference(big)) << path.name;
    }
}
