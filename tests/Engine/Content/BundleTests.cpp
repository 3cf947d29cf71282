/*
 * Builds bundles in memory, opens them from streams and files, and checks what can be read back
 * and how failures are told. BundleWriter makes the bytes, Open or Bundle::OpenStream turns them
 * into a Bundle, and ReadAsset hands out the decoded objects. The caller passes the CRC of the
 * whole bundle, so a test that damages bytes passes the CRC of the damaged bytes to reach the
 * checks behind it. Bad content gives an empty handle with the reason in Bundle::LastOpenError,
 * while bad arguments throw. The tests on BundleFrameTest start loads that move on as frames run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/ContentTestUtil.h"
#include "support/EngineTest.h"
#include "Engine/Content/AudioAssets.h"
#include "Engine/Content/Bundle.h"
#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/ContentLoads.h"
#include "Engine/Content/Crc32.h"
#include "Engine/Content/DataAsset.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Content/SceneAssets.h"
#include "Engine/Content/SpriteAssets.h"
#include "Runtime/Exceptions.h"

using namespace Engine;
using ContentTest::Bytes;

namespace {

// Data asset with one list of strings. Being registered as "Notes" is what lets the bundle's
// Notes.asset decode into it rather than fail as an unregistered type.
class Notes final : public DataAsset {
public:
    void ReadFields(const Fields& fields) override { lines = fields.GetStringList("lines"); }
    std::vector<std::string> lines;
};

const DataAssetRegistration<Notes> notesType("Notes");

// One asset of each of the eight kinds, shared by most tests here. They rely on its names and
// contents: a change can shift the entry count, the first name in order and the values checked
// below.
std::vector<std::uint8_t> SampleBundle() {
    BundleWriter w;
    w.Add("Assets/BundleRes/W/MapTxt/Map1.txt", AssetKind::RawBytes, Bytes("1,2,3"));
    w.Add("Assets/BundleRes/W/Data/Notes.asset", AssetKind::Data, Bytes(R"({"type":"Notes","fields":{"lines":["a","b"]}})"));
    w.Add("Assets/BundleRes/W/Audio/Mixer/Mix.mixer", AssetKind::Mixer,
          Bytes(R"({"groups":["Master","Master/Sound","Master/Music"],"parameters":{"Sound":0,"bgm":-3}})"));
    w.Add("Assets/BundleRes/W/Audio/BGM/Theme.wav", AssetKind::SoundClip, ContentTest::Wave(2, 8000, 400));
    w.Add("Assets/BundleRes/W/Atlas/Sprites_UI.sheet", AssetKind::SpriteSheet,
          Bytes(R"({"width":64,"height":64,"sprites":[{"name":"icon","x":0,"y":0,"width":16,"height":16}]})"));
    w.Add("Assets/BundleRes/W/UIRaw/Avatars/A.png", AssetKind::Texture, ContentTest::Png(32, 16));
    w.Add("Assets/BundleRes/W/Templates/Tree.tmpl", AssetKind::ObjectTemplate, Bytes(R"({"objects":[{"name":"Tree","children":[{"name":"Leaf"}]}]})"));
    w.Add("Assets/BundleRes/W/Levels/Main.scene", AssetKind::Scene, Bytes(R"({"objects":[{"name":"Root"}]})"));
    return w.Build();
}

// Opens bytes with their own CRC, so the whole-bundle check passes whatever they hold. A refusal
// comes back as an empty handle, which callers test before reading. The small default buffer makes
// even this small bundle take many reads.
Handle<Bundle> Open(const std::vector<std::uint8_t>& bytes, std::uint32_t bufferSize = 64) {
    return Bundle::OpenStream(std::make_shared<ContentTest::WatchedStream>(bytes), Crc32(bytes), bufferSize);
}

// Rewrites bytes [at, at+n) and fixes nothing else.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at, std::vector<std::uint8_t> with) {
    // The vector is a copy, so the caller's bytes stay as they were, and its length is kept.
    // Nothing checks the range: the patch must end within the bytes.
    for (std::size_t i = 0; i < with.size(); ++i) bytes[at + i] = with[i];
    return bytes;
}

}  // namespace

TEST(BundleTest, EveryAssetKindReadsBackAsItsObject) {
    auto bundle = Open(SampleBundle());
    ASSERT_TRUE(bundle) << Bundle::LastOpenError();
    EXPECT_EQ(bundle->AssetNames().size(), 8u);
    EXPECT_EQ(bundle->KindOf("Assets/BundleRes/W/Levels/Main.scene"), AssetKind::Scene);
    EXPECT_FALSE(bundle->KindOf("Assets/BundleRes/W/Levels/Main"));

    auto read = [&](const std::string& name) {
        auto r = bundle->ReadAsset(name);
        EXPECT_TRUE(r.IsDone());
        EXPECT_TRUE(r.IsSucceeded()) << r.Error();
        return r.GetAsset();
    };
    auto text = read("Assets/BundleRes/W/MapTxt/Map1.txt").As<RawBytesAsset>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "1,2,3");
    EXPECT_EQ(text->Name(), "Map1");

    auto notes = read("Assets/BundleRes/W/Data/Notes.asset").As<Notes>();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->TypeName(), "Notes");
    EXPECT_EQ(notes->lines, (std::vector<std::string>{"a", "b"}));

    auto mixer = read("Assets/BundleRes/W/Audio/Mixer/Mix.mixer").As<Mixer>();
    ASSERT_TRUE(mixer);
    // FindGroups matches the start of the path: "Master/" finds the two groups below, and "Master"
    // finds that group as well, three in all. Groups come back in the order the file lists them,
    // Sound before Music, not sorted.
    auto below = mixer->FindGroups("Master/");
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0]->Path(), "Master/Sound");
    EXPECT_EQ(below[1]->Name(), "Music");
    EXPECT_EQ(mixer->FindGroups("Master").size(), 3u);
    float v = 1;
    EXPECT_TRUE(mixer->TryGetParameter("bgm", v));
    EXPECT_EQ(v, -3);
    EXPECT_TRUE(mixer->SetParameter("Sound", -40));
    EXPECT_TRUE(mixer->TryGetParameter("Sound", v));
    EXPECT_EQ(v, -40);
    // Parameters exist by being listed in the file. Setting an unlisted one fails and does not
    // create it, which the lookup after it proves.
    EXPECT_FALSE(mixer->SetParameter("Voice", 1));
    EXPECT_FALSE(mixer->TryGetParameter("Voice", v));

    auto clip = read("Assets/BundleRes/W/Audio/BGM/Theme.wav").As<SoundClip>();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 8000);
    EXPECT_EQ(clip->Samples(), 400);
    EXPECT_FLOAT_EQ(clip->Length(), 0.05f);

    auto sheet = read("Assets/BundleRes/W/Atlas/Sprites_UI.sheet").As<SpriteSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->FindSprite("icon"));
    EXPECT_EQ(sheet->FindSprite("icon")->Rect(), (SpriteRect{0, 0, 16, 16}));
    EXPECT_FALSE(sheet->FindSprite("none"));

    auto texture = read("Assets/BundleRes/W/UIRaw/Avatars/A.png").As<Texture>();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 32);
    EXPECT_EQ(texture->Height(), 16);

    auto tree = read("Assets/BundleRes/W/Templates/Tree.tmpl").As<ObjectTemplate>();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Root().children.size(), 1u);
    EXPECT_TRUE(read("Assets/BundleRes/W/Levels/Main.scene").As<SceneAsset>());

    // An unknown name raises no exception: the request comes back finished and failed, and its
    // error holds the name.
    auto missing = bundle->ReadAsset("Assets/BundleRes/W/Nothing.txt");
    EXPECT_TRUE(missing.IsDone());
    EXPECT_FALSE(missing.IsSucceeded());
    EXPECT_NE(missing.Error().find("Nothing.txt"), std::string::npos);
}

TEST(BundleTest, ReadsGoThroughTheBufferSize) {
    const auto bytes = SampleBundle();
    auto stream = std::make_shared<ContentTest::WatchedStream>(bytes);
    auto bundle = Bundle::OpenStream(stream, Crc32(bytes), 7);
    ASSERT_TRUE(bundle);
    // Opening reads the whole bundle for its CRC in pieces of at most 7 bytes, so at least size /
    // 7 reads must have happened by now.
    EXPECT_EQ(stream->largestRead, 7);
    EXPECT_GE(stream->reads, static_cast<int>(bytes.size() / 7));
    auto clip = bundle->ReadAsset("Assets/BundleRes/W/Audio/BGM/Theme.wav");
    EXPECT_TRUE(clip.IsSucceeded()) << clip.Error();
    EXPECT_EQ(stream->largestRead, 7);
    // The bundle reads its stream but never closes it: its owner does.
    bundle->Close(true);
    EXPECT_FALSE(stream->IsClosed());
}

TEST(BundleTest, ACrcMismatchGivesNoBundle) {
    const auto bytes = SampleBundle();
    // Flipping one bit of the right CRC is enough for a refusal. The error also holds the CRC
    // found in the bytes, which the last check looks for.
    auto bundle = Bundle::OpenStream(std::make_shared<Runtime::MemoryStream>(bytes), Crc32(bytes) ^ 1u, 1024);
    EXPECT_FALSE(bundle);
    EXPECT_NE(Bundle::LastOpenError().find("CRC"), std::string::npos) << Bundle::LastOpenError();
    EXPECT_NE(Bundle::LastOpenError().find(CrcText(Crc32(bytes))), std::string::npos);
}

// The patches rely on this layout: a 40-byte header with the version at 8, the entry count at 12
// and a reserved field at 32, then the table of entries. The first entry has its name's length at
// 40 and the name at 44. That name has 41 characters, so its kind is byte 44 + 41 = 85 and the
// field behind it starts at 86. Numbers are little-endian: {2, 0, 0, 0} is 2.
TEST(BundleTest, DamagedBundlesGiveNoBundleAndSayWhy) {
    const auto good = SampleBundle();
    // One byte too many is reported with the same word as ten too few: the size of the stream must
    // match the bundle's exactly.
    std::vector<std::uint8_t> withTrailer = good;
    withTrailer.push_back(0);
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 10);
    std::vector<std::uint8_t> tiny(good.begin(), good.begin() + 20);
    std::vector<std::uint8_t> scrambled = good;
    for (auto& b : scrambled) b ^= 0x3c;
    const std::string firstName = "Assets/BundleRes/W/Atlas/Sprites_UI.sheet";  // the first in name order
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty", {}, "not a bundle"},
        {"shorter than a header", tiny, "not a bundle"},
        {"truncated", truncated, "truncated"},
        {"trailing byte", withTrailer, "truncated"},
        {"scrambled", scrambled, "not a bundle"},
        {"bad magic", Patched(good, 0, {'X'}), "not a bundle"},
        {"future version", Patched(good, 8, {2, 0, 0, 0}), "format version 2"},
        {"reserved set", Patched(good, 32, {1}), "reserved"},
        {"huge entry count", Patched(good, 12, {0xff, 0xff, 0xff, 0x7f}), "impossible size"},
        {"name length", Patched(good, 40, {0xff, 0xff, 0, 0}), "impossible length"},
        {"unknown kind", Patched(good, 44 + firstName.size(), {99}), "unknown kind"},
        {"entry outside data", Patched(good, 44 + firstName.size() + 1, {0xff, 0xff, 0xff, 0xff}), "outside the data"},
    };
    // Proves that the table starts with this name before the cases are run. A new asset that sorts
    // earlier, or a changed layout, stops the test here.
    ASSERT_EQ(std::string(good.begin() + 44, good.begin() + 44 + static_cast<std::ptrdiff_t>(firstName.size())), firstName);
    for (const auto& c : cases) {
        // The CRC is that of the damaged bytes, so the damage itself is what is caught.
        auto bundle = Bundle::OpenStream(std::make_shared<Runtime::MemoryStream>(c.bytes), Crc32(c.bytes), 16);
        EXPECT_FALSE(bundle) << c.what;
        EXPECT_NE(Bundle::LastOpenError().find(c.says), std::string::npos) << c.what << ": " << Bundle::LastOpenError();
    }
}

TEST(BundleTest, ADamagedAssetFailsItsReadOnly) {
    const auto good = SampleBundle();
    auto probe = Open(good);
    ASSERT_TRUE(probe);
    std::uint64_t tocSize = 0;
    // The data area starts after the 40-byte header and the table, whose size is the 8-byte number
    // at offset 16. Entry offsets count from there, so the victim's first byte is at 40 + tocSize
    // + victim.offset.
    std::memcpy(&tocSize, good.data() + 16, 8);
    const BundleEntry victim = probe->Entries().front();
    auto bytes = good;
    bytes[static_cast<std::size_t>(40 + tocSize + victim.offset)] ^= 0xff;
    auto bundle = Open(bytes);  // the bundle's CRC is of the damaged bytes: only the asset's own check sees it
    ASSERT_TRUE(bundle) << Bundle::LastOpenError();
    // Damage shows when the asset is read, not when the bundle is opened, and the other seven
    // assets stay readable.
    for (const auto& e : bundle->Entries()) {
        auto r = bundle->ReadAsset(e.name);
        if (e.name == victim.name) {
            EXPECT_FALSE(r.IsSucceeded());
            EXPECT_NE(r.Error().find("damaged"), std::string::npos) << r.Error();
        } else {
            EXPECT_TRUE(r.IsSucceeded()) << e.name << ": " << r.Error();
        }
    }
}

// Wrong arguments throw, unlike damaged contents, which give an empty handle. The async open
// checks its stream within the call too, so the caller gets the exception at once and not through
// a request.
TEST(BundleTest, StreamArgumentsAreChecked) {
    const auto bytes = SampleBundle();
    EXPECT_THROW((void)Bundle::OpenStream(nullptr, 0, 1024), Runtime::ArgumentNullException);
    EXPECT_THROW((void)Bundle::OpenStream(std::make_shared<ContentTest::WatchedStream>(bytes, false), Crc32(bytes), 1024), Runtime::ArgumentException);
    EXPECT_THROW((void)Bundle::OpenStream(std::make_shared<Runtime::MemoryStream>(bytes), Crc32(bytes), 0), Runtime::ArgumentException);
    auto closed = std::make_shared<Runtime::MemoryStream>(bytes);
    closed->Close();
    EXPECT_THROW((void)Bundle::OpenStreamAsync(closed, Crc32(bytes), 1024), Runtime::ArgumentException);
}

TEST(BundleTest, OpensFromAFileAtAnOffset) {
    ContentTest::TempFolder dir;
    const auto bundleBytes = SampleBundle();
    std::vector<std::uint8_t> file = bundleBytes;
    // 32 foreign bytes come before the bundle. The CRC given to OpenFile is that of the bundle
    // alone, counted from the offset.
    file.insert(file.begin(), 32, std::uint8_t{0xab});
    const auto path = dir.Write("prefixed.bundle", file);
    auto bundle = Bundle::OpenFile(path, Crc32(bundleBytes), 32);
    ASSERT_TRUE(bundle) << Bundle::LastOpenError();
    EXPECT_EQ(bundle->Name(), "prefixed.bundle");
    auto text = bundle->ReadAsset("Assets/BundleRes/W/MapTxt/Map1.txt");
    ASSERT_TRUE(text.IsSucceeded()) << text.Error();
    EXPECT_EQ(text.GetAsset().As<RawBytesAsset>()->Text(), "1,2,3");

    // From offset 0 the prefix counts as part of the bundle, so the open is refused. An offset one
    // past the file's size has an error that speaks of the offset, and a missing file gives an
    // empty handle instead of an exception.
    EXPECT_FALSE(Bundle::OpenFile(path, Crc32(bundleBytes), 0));
    EXPECT_FALSE(Bundle::OpenFile(path, Crc32(bundleBytes), file.size() + 1));
    EXPECT_NE(Bundle::LastOpenError().find("offset"), std::string::npos);
    EXPECT_FALSE(Bundle::OpenFile((dir.path / "missing.bundle").string(), 0));
    EXPECT_NE(Bundle::LastOpenError().find("missing.bundle"), std::string::npos);

    // The bundle owns the file it opened: closing it closes the file, and reads fail after that.
    bundle->Close(false);
    auto after = bundle->ReadAsset("Assets/BundleRes/W/MapTxt/Map1.txt");
    EXPECT_FALSE(after.IsSucceeded());
    EXPECT_NE(after.Error().find("closed"), std::string::npos);
}

TEST(BundleTest, AnAssetStillLoadedIsHandedOutAgainAndCloseCanDestroyIt) {
    auto bundle = Open(SampleBundle());
    ASSERT_TRUE(bundle);
    auto first = bundle->ReadAsset("Assets/BundleRes/W/Atlas/Sprites_UI.sheet").GetAsset();
    auto second = bundle->ReadAsset("Assets/BundleRes/W/Atlas/Sprites_UI.sheet").GetAsset();
    EXPECT_EQ(first.Get(), second.Get());
    auto sprite = first.As<SpriteSheet>()->FindSprite("icon");
    // Close(true) also destroys the assets read from the bundle, so handles to them turn empty
    // although the test still holds them.
    bundle->Close(true);
    EXPECT_FALSE(first);
    EXPECT_FALSE(sprite);  // the sheet's sprites go with it
}

// Adds the frame helpers: asynchronous loads advance when Frame or FramesUntil runs, so a test can
// look at them between two steps.
class BundleFrameTest : public EkTest::EngineTest {};

TEST_F(BundleFrameTest, AnAsyncOpenRunsOverFramesWithinTheBudget) {
    BundleWriter w;
    std::vector<std::uint8_t> big(3u << 20);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    w.Add("big.bytes", AssetKind::RawBytes, big);
    const auto bytes = w.Build();
    ContentLoads::SetFrameBudget(0);  // one piece of work per frame
    auto request = Bundle::OpenStreamAsync(std::make_shared<Runtime::MemoryStream>(bytes), Crc32(bytes), 1024);
    int callbacks = 0;
    request.Completed([&](const BundleLoadRequest& r) {
        ++callbacks;
        EXPECT_TRUE(r.IsSucceeded());
    });
    EXPECT_FALSE(request.IsDone());
    EXPECT_EQ(request.Progress(), 0.0f);
    Frame();
    EXPECT_FALSE(request.IsDone());
    // A zero budget still lets one piece through in a frame: progress must rise, yet stay below
    // half.
    const float after1 = request.Progress();
    EXPECT_GT(after1, 0.2f);
    EXPECT_LT(after1, 0.5f);
    Frame();
    EXPECT_GT(request.Progress(), after1);
    // The limit of 10 frames turns a stalled load into a failure instead of an endless loop.
    EXPECT_TRUE(FramesUntil([&] { return request.IsDone(); }, 10));
    EXPECT_EQ(callbacks, 1);
    ASSERT_TRUE(request.GetBundle()) << request.Error();

    auto read = request.GetBundle()->ReadAssetAsync("big.bytes");
    EXPECT_FALSE(read.IsDone());
    EXPECT_TRUE(FramesUntil([&] { return read.IsDone(); }, 10));
    ASSERT_TRUE(read.IsSucceeded()) << read.Error();
    EXPECT_EQ(read.GetAsset().As<RawBytesAsset>()->Bytes(), big);
    int late = 0;
    request.Completed([&](const BundleLoadRequest&) { ++late; });  // done already: runs at once
    EXPECT_EQ(late, 1);
}

TEST_F(BundleFrameTest, AReadThatOutlivesItsBundleFails) {
    auto bundle = Open(SampleBundle());
    ASSERT_TRUE(bundle);
    auto read = bundle->ReadAssetAsync("Assets/BundleRes/W/MapTxt/Map1.txt");
    // Closed before a frame has run, so the read is still waiting. It must end as failed and not
    // stay pending for ever.
    bundle->Close(false);
    EXPECT_TRUE(FramesUntil([&] { return read.IsDone(); }, 3));
    EXPECT_FALSE(read.IsSucceeded());
    EXPECT_NE(read.Error().find("closed"), std::string::npos);
}

TEST_F(BundleFrameTest, HigherPriorityWorkRunsFirst) {
    ContentLoads::SetFrameBudget(0);
    auto bundle = Open(SampleBundle());
    ASSERT_TRUE(bundle);
    // The low-priority read is queued first, so its finishing second shows that priority beats
    // queue order. With a zero budget one read runs per frame, which makes the order visible.
    auto low = bundle->ReadAssetAsync("Assets/BundleRes/W/MapTxt/Map1.txt", 0);
    auto high = bundle->ReadAssetAsync("Assets/BundleRes/W/Levels/Main.scene", 5);
    Frame();
    EXPECT_TRUE(high.IsDone());
    EXPECT_FALSE(low.IsDone());
    Frame();
    EXPECT_TRUE(low.IsDone());
}

// A bundle file cut short while it is read (an open over frames, or an asset read of an open
// bundle) fails that load with the stream's I/O error; nothing crashes, and the bundle's other
// work goes on.
TEST_F(BundleFrameTest, ABundleFileCutShortUnderItsStreamFailsTheLoad) {
    BundleWriter w;
    std::vector<std::uint8_t> big(3u << 20);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13);
    w.Add("big.bytes", AssetKind::RawBytes, big);
    w.Add("small.txt", AssetKind::RawBytes, Bytes("kept"));
    const auto bytes = w.Build();
    ContentTest::TempFolder dir;
    ContentLoads::SetFrameBudget(0);  // one piece of work per frame

    // The open: the first frame reads a part of the file, then the file loses its end.
    const auto opening = dir.Write("opening.bundle", bytes);
    // ReadWrite sharing allows the file to be changed while this stream is open, which the resize
    // below needs on systems that enforce sharing.
    auto stream = std::make_shared<Runtime::FileStream>(opening, Runtime::FileMode::Open, Runtime::FileAccess::Read,
                                                        Runtime::FileShare::ReadWrite);
    auto request = Bundle::OpenStreamAsync(stream, Crc32(bytes), 1024);
    Frame();
    // The load must still be under way, or the cut would come too late to matter.
    ASSERT_FALSE(request.IsDone());
    std::filesystem::resize_file(opening, bytes.size() / 2);
    EXPECT_TRUE(FramesUntil([&] { return request.IsDone(); }, 5));
    EXPECT_FALSE(request.IsSucceeded());
    EXPECT_NE(request.Error().find("cut short"), std::string::npos) << request.Error();

    // An asset read from a bundle whose file loses the asset's bytes.
    const auto open = dir.Write("open.bundle", bytes);
    // OpenFile checks the CRC of the whole file before the cut, so it succeeds; the later read
    // goes back to the file for the asset's bytes.
    auto bundle = Bundle::OpenFile(open, Crc32(bytes));
    ASSERT_TRUE(bundle) << Bundle::LastOpenError();
    // 64 KiB keep the header and the table but lose nearly all of the 3 MiB asset.
    std::filesystem::resize_file(open, 64 * 1024);
    auto read = bundle->ReadAsset("big.bytes");
    EXPECT_FALSE(read.IsSucceeded());
    EXPECT_NE(read.Error().find("cut short"), std::string::npos) << read.Error();
}
