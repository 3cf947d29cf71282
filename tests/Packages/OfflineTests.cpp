/*
 * Tests packages in offline mode from end to end. WritePackage lays out a built-in folder, a
 * package is initialised from it over frames, and assets, whole bundles and scenes are then loaded
 * by location. Most error cases damage the files or the manifest first and look for a telling part
 * of the message. Packages live in the process-wide PackageManager, so a loop that needs a fresh
 * one destroys it at the end of the round. Handles and asset objects decide how long a bundle
 * stays loaded.
 */
#include <gtest/gtest.h>

#include "Engine/Content/AudioAssets.h"
#include "support/ContentTestUtil.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Content/SpriteAssets.h"
#include "Engine/World.h"
#include "support/PackageTestUtil.h"

using namespace Packages;
using namespace PackageTest;
namespace fs = std::filesystem;

namespace {

const std::string kRoot = "Assets/BundleRes/W/";
const std::string kMap1 = kRoot + "MapTxt/Map1.txt";
const std::string kTheme = kRoot + "Audio/BGM/Theme.wav";
const std::string kMixer = kRoot + "Audio/Mixer/AudioMix.mixer";
const std::string kMain = kRoot + "Levels/MainScene.scene";
const std::string kOther = kRoot + "Levels/Other.scene";
const std::string kSheet = kRoot + "Atlas/Sprites_UI.sheet";

// The shared content, shaped for the tests. Dup.txt and Dup.bytes collide once the suffix is
// dropped, and w_audio mixes two clips with a mixer so that filtering by type can be seen.
// encryptAudio affects w_audio alone, which leaves the other bundles as a control. Keep w_text
// first: the CRC case edits bundles[0] and expects the error to name w_text.
std::vector<TestBundle> Content(bool encryptAudio = false) {
    return {
        {"w_text",
         {{kMap1, Bytes("1,2,3")},
          {kRoot + "MapTxt/Map2.txt", Bytes("4,5")},
          {kRoot + "MapTxt/Dup.txt", Bytes("dup text")},
          {kRoot + "MapTxt/Dup.bytes", Bytes("dup bytes")},
          {kRoot + "Codes/HotUpdate.dll.bytes", Bytes("\x7f" "ELF")}}},
        {"w_audio",
         {{kTheme, ContentTest::Wave(2, 8000, 800)},
          {kRoot + "Audio/Sound/Click.wav", ContentTest::Wave(1, 8000, 80)},
          {kMixer, Bytes(R"({"groups":["Master","Master/Sound","Master/Music"],"parameters":{"Sound":0,"bgm":0}})")}},
         encryptAudio},
        {"w_levels",
         {{kMain, Bytes(R"({"objects":[{"name":"MainRoot","children":[{"name":"Hero"}]}]})")},
          {kOther, Bytes(R"({"objects":[{"name":"OtherRoot"}]})")}}},
        {"w_atlas", {{kSheet, Bytes(R"({"width":64,"height":64,"sprites":[{"name":"icon","x":0,"y":0,"width":8,"height":8}]})")}}},
    };
}

// Lists path and size of what lies below the folder, with 0 for entries that are not regular
// files. Sorting is needed because directory iteration has no fixed order, and two listings are
// compared directly.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
    std::sort(out.begin(), out.end());
    return out;
}

class OfflineTest : public PackageWorld {
protected:
    // Fixed to "DefaultPackage", so tests that damage files through this path have to write and
    // open a package of that name.
    fs::path Folder() const { return builtin / PackageFiles::BuiltinRootFolder / "DefaultPackage"; }
};

}  // namespace

TEST_F(OfflineTest, InitialisationReadsTheBuiltinManifestOverFrames) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = PackageManager::CreatePackage("DefaultPackage");
    auto init = package->InitializeAsync(OfflineParameters{});
    OperationStatus seen = OperationStatus::None;
    // Reads the status of the package, not of the operation: by the time callbacks run, the
    // package itself must already report success. Had the callback not run, seen would still be
    // None.
    init.Completed([&](const Operation&) { seen = package->InitializeStatus(); });
    EXPECT_EQ(init.Status(), OperationStatus::Processing);
    EXPECT_FALSE(init.IsDone());
    Frame();
    // A single frame must not be enough, yet it has to show progress above zero; this is what
    // proves the work is spread over frames.
    EXPECT_FALSE(init.IsDone());
    EXPECT_GT(init.Progress(), 0.0f);
    ASSERT_TRUE(Wait(init, 5));
    EXPECT_TRUE(init.IsSucceeded()) << init.Error();
    EXPECT_EQ(init.Error(), "");
    EXPECT_EQ(seen, OperationStatus::Succeed);
    EXPECT_EQ(package->InitializeStatus(), OperationStatus::Succeed);
    EXPECT_EQ(package->Mode(), PlayMode::Offline);
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0");
    EXPECT_TRUE(package->CheckLocationValid(kMap1));
    EXPECT_TRUE(package->CheckLocationValid(kRoot + "Audio/BGM/Theme"));
    // Two assets answer to this suffixless location, so it counts as invalid, just like one that
    // matches nothing.
    EXPECT_FALSE(package->CheckLocationValid(kRoot + "MapTxt/Dup"));
    EXPECT_FALSE(package->CheckLocationValid(kRoot + "Nothing.txt"));
}

TEST_F(OfflineTest, BadBuiltinFilesFailTheInitialisationWithTheirFault) {
    const std::string version = PackageFiles::VersionFileName("DefaultPackage");
    const std::string manifest = PackageFiles::ManifestFileName("DefaultPackage", "1.0.0");
    const std::string hash = PackageFiles::ManifestHashFileName("DefaultPackage", "1.0.0");
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* says;
    };
    // Each damage step works on a freshly written package. The steps that alter the manifest text
    // by hand also write a matching hash file, so that the fault in the manifest is reported and
    // not the hash mismatch of the earlier case.
    const std::vector<Case> cases = {
        {"no package", [&] { fs::remove_all(Folder()); }, "there is no file"},
        {"bad version", [&] { WriteFile(Folder() / version, "../../x"); }, "no usable version"},
        {"no manifest", [&] { fs::remove(Folder() / manifest); }, "there is no file"},
        {"no hash", [&] { fs::remove(Folder() / hash); }, "there is no file"},
        {"hash mismatch", [&] { WriteFile(Folder() / hash, std::string(64, '0')); }, "does not match its hash file"},
        {"hash not a hash", [&] { WriteFile(Folder() / hash, "hello"); }, "holds no SHA-256"},
        {"format version", [&] { WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
             // Parsing and writing the manifest again gives the text the spacing of ToJson, which
             // the search string relies on. The 18 is the length of the searched text, from its
             // first quote to the digit 1.
             std::string json = PackageManifest::Parse(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(Folder() / manifest)), {})).ToJson();
             json.replace(json.find("\"formatVersion\": 1"), 18, "\"formatVersion\": 9");
             WriteFile(Folder() / manifest, json);
             WriteFile(Folder() / hash, Sha256Hex(Bytes(json))); }, "format version 9"},
        {"escaping file name", [&] { WritePackage(builtin, "DefaultPackage", "1.0.0", Content(), [](PackageManifest& m) { m.bundles[0].fileName = "../../evil.bundle"; }); }, "could leave its folder"},
        {"other version", [&] { WritePackage(builtin, "DefaultPackage", "1.0.0", Content(), [](PackageManifest& m) { m.packageVersion = "2.0"; }); }, "not of version '1.0.0'"},
        {"not JSON", [&] { WriteFile(Folder() / manifest, "{nope"); WriteFile(Folder() / hash, Sha256Hex(Bytes("{nope"))); }, "not valid JSON"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Clears what the previous case left, so that one kind of damage cannot hide behind
        // another.
        fs::remove_all(builtin);
        WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
        c.damage();
        // Taken after the damage and compared after the attempt, so a failed initialisation has to
        // leave the folder as it found it. The check for existence is needed because iterating
        // over a missing folder throws.
        const auto before = fs::exists(builtin) ? Listing(builtin) : std::vector<std::string>();
        auto package = PackageManager::CreatePackage("P" + std::to_string(i++));
        // Every package reads the same folder: the built-in folder of "DefaultPackage".
        PackageManager::DestroyPackage(package->PackageName());
        package = PackageManager::TryGetPackage("DefaultPackage");
        // The package of the previous case is still registered, so from the second case on this is
        // also a new attempt after a failure.
        if (!package) package = PackageManager::CreatePackage("DefaultPackage");
        auto init = package->InitializeAsync(OfflineParameters{});
        ASSERT_TRUE(Wait(init, 10)) << c.what;
        EXPECT_EQ(init.Status(), OperationStatus::Failed) << c.what;
        EXPECT_NE(init.Error().find(c.says), std::string::npos) << c.what << ": " << init.Error();
        EXPECT_EQ(package->InitializeStatus(), OperationStatus::Failed);
        // A failed initialisation leaves no locations behind to be looked up.
        EXPECT_FALSE(package->CheckLocationValid(kMap1));
        EXPECT_EQ(before, fs::exists(builtin) ? Listing(builtin) : std::vector<std::string>()) << c.what << ": something was written";
    }
    // A failed initialisation may be tried again once the files are right.
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    // This is the object whose initialisation failed in the loop, so success here shows that the
    // failure was not final.
    auto package = PackageManager::GetPackage("DefaultPackage");
    auto retry = package->InitializeAsync(OfflineParameters{});
    // Brings the operation to its end inside the call; the test runs no frames here.
    retry.WaitForCompletion();
    EXPECT_TRUE(retry.IsSucceeded()) << retry.Error();
}

TEST_F(OfflineTest, AssetsLoadByLocationAtOnceAndOverFrames) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = InitOffline("DefaultPackage");

    // The synchronous form is complete on return, so the result can be read without running a
    // frame.
    auto now = package->LoadAssetSync<Engine::RawBytesAsset>(kMap1);
    EXPECT_TRUE(now.IsDone());
    ASSERT_TRUE(now.IsSucceeded()) << now.Error();
    EXPECT_EQ(now.GetAsset<Engine::RawBytesAsset>()->Text(), "1,2,3");
    EXPECT_EQ(now.Location(), kMap1);

    auto later = package->LoadAssetAsync<Engine::RawBytesAsset>(kRoot + "MapTxt/Map2.txt");
    // Counts the callbacks: completion must be announced exactly once, however many frames Wait
    // runs.
    int calls = 0;
    later.Completed([&](const AssetHandle& h) {
        ++calls;
        EXPECT_TRUE(h.IsSucceeded());
    });
    EXPECT_FALSE(later.IsDone());
    EXPECT_EQ(later.Status(), OperationStatus::Processing);
    ASSERT_TRUE(Wait(later));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later.Status(), OperationStatus::Succeed);
    EXPECT_EQ(later.Progress(), 1.0f);
    EXPECT_EQ(later.GetAsset<Engine::RawBytesAsset>()->Text(), "4,5");

    // Any engine object, by default.
    auto any = package->LoadAssetSync(kTheme);
    // The untyped load returned whatever object the asset is; the type is asked for here, when it
    // is taken out of the handle.
    EXPECT_TRUE(any.GetAsset<Engine::SoundClip>());

    auto wrongType = package->LoadAssetSync<Engine::SoundClip>(kMap1);
    EXPECT_EQ(wrongType.Status(), OperationStatus::Failed);
    // The message names both the real type and the requested one, and the failed handle then
    // offers no object.
    EXPECT_EQ(wrongType.Error(), "The asset at '" + kMap1 + "' is a Engine::RawBytesAsset, not a Engine::SoundClip.");
    EXPECT_FALSE(wrongType.AssetObject());

    auto missing = package->LoadAssetAsync<Engine::RawBytesAsset>(kRoot + "Nothing.txt");
    // An unknown location is settled at once even in the asynchronous form, because there is
    // nothing to load over frames.
    EXPECT_TRUE(missing.IsDone());
    EXPECT_FALSE(missing.IsSucceeded());
    EXPECT_EQ(missing.Error(), "The location '" + kRoot + "Nothing.txt' is not in package 'DefaultPackage'.");

    AssetHandle empty;
    // A default handle counts as done and failed with a message, so code that waits for IsDone
    // cannot hang on it.
    EXPECT_TRUE(empty.IsDone());
    EXPECT_FALSE(empty.IsSucceeded());
    EXPECT_FALSE(empty.Error().empty());
}

TEST_F(OfflineTest, SuffixlessLocationsFindTheirAsset) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = InitOffline("DefaultPackage");
    auto clip = package->LoadAssetSync<Engine::SoundClip>(kRoot + "Audio/BGM/Theme");
    ASSERT_TRUE(clip.IsSucceeded()) << clip.Error();
    EXPECT_EQ(clip.GetAsset<Engine::SoundClip>()->Channels(), 2);
    // Just the last suffix may be left out: "HotUpdate.dll" finds "HotUpdate.dll.bytes" although
    // it seems to have a suffix already.
    auto code = package->LoadAssetSync<Engine::RawBytesAsset>(kRoot + "Codes/HotUpdate.dll");
    EXPECT_TRUE(code.IsSucceeded()) << code.Error();
    // The same asset through both locations is one object.
    EXPECT_EQ(package->LoadAssetSync<Engine::SoundClip>(kTheme).AssetObject().Get(), clip.AssetObject().Get());

    auto ambiguous = package->LoadAssetSync(kRoot + "MapTxt/Dup");
    EXPECT_FALSE(ambiguous.IsSucceeded());
    EXPECT_NE(ambiguous.Error().find("more than one asset"), std::string::npos);
    // The full name settles the ambiguity, so two assets may share a stem as long as they are
    // addressed with their suffix.
    EXPECT_TRUE(package->LoadAssetSync(kRoot + "MapTxt/Dup.bytes").IsSucceeded());
}

TEST_F(OfflineTest, AllAssetsOfATypeComeFromTheBundleOfTheLocation) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = InitOffline("DefaultPackage");
    // The location picks the bundle and the type picks from its content. The mixer's path is
    // given, but the result is the two clips next to it, Theme and Click.
    auto clips = package->LoadAllAssetsAsync<Engine::SoundClip>(kMixer);
    EXPECT_FALSE(clips.IsDone());
    ASSERT_TRUE(Wait(clips));
    ASSERT_TRUE(clips.IsSucceeded()) << clips.Error();
    auto list = clips.GetAll<Engine::SoundClip>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(clips.AllAssetObjects().size(), 2u);  // the mixer is not a clip
    // Without a type the same bundle yields three objects: the two clips and the mixer.
    EXPECT_EQ(package->LoadAllAssetsSync(kMixer).AllAssetObjects().size(), 3u);

    auto none = package->LoadAllAssetsAsync<Engine::SoundClip>(kRoot + "Nothing");
    EXPECT_TRUE(none.IsDone());
    EXPECT_EQ(none.Status(), OperationStatus::Failed);
    EXPECT_NE(none.Error().find("is not in package"), std::string::npos);
    EXPECT_TRUE(none.AllAssetObjects().empty());
}

TEST_F(OfflineTest, SceneLoadsReplaceTheScenesButTheKeptObjects) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = InitOffline("DefaultPackage");
    auto kept = Engine::SceneObject::Create("GameManager");
    // Marks one of two objects made before the load, so the test can tell what a Single load keeps
    // from what it destroys.
    Engine::World::KeepAcrossLoads(kept);
    auto old = Engine::SceneObject::Create("FirstSceneThing");

    auto scene = package->LoadSceneAsync(kMain, Engine::SceneLoadMode::Single, false, 100);
    EXPECT_FALSE(scene.IsDone());
    ASSERT_TRUE(Wait(scene));
    ASSERT_TRUE(scene.IsSucceeded()) << scene.Error();
    EXPECT_EQ(scene.SceneName(), "MainScene");
    EXPECT_TRUE(Engine::SceneObject::Find("Hero"));
    EXPECT_TRUE(kept);
    // The handle itself is still here; it turns false because the object it refers to was
    // destroyed with the old scene.
    EXPECT_FALSE(old);
    ASSERT_EQ(scene.RootObjects().size(), 1u);

    // The third argument holds the load back before its last step. Ten frames later it is still
    // unfinished with progress below 1, and the old scene with Hero remains in place until
    // Activate is called.
    auto held = package->LoadSceneAsync(kRoot + "Levels/Other", Engine::SceneLoadMode::Single, true);
    Frames(10);
    EXPECT_FALSE(held.IsDone());
    EXPECT_LT(held.Progress(), 1.0f);
    EXPECT_TRUE(Engine::SceneObject::Find("Hero"));
    held.Activate();
    ASSERT_TRUE(Wait(held, 5));
    EXPECT_TRUE(held.IsSucceeded()) << held.Error();
    EXPECT_TRUE(Engine::SceneObject::Find("OtherRoot"));
    EXPECT_FALSE(Engine::SceneObject::Find("Hero"));
    EXPECT_TRUE(kept);

    auto notAScene = package->LoadSceneAsync(kMap1);
    // An asset that is no scene is refused without running a frame, as is the unknown location
    // after it.
    EXPECT_TRUE(notAScene.IsDone());
    EXPECT_EQ(notAScene.Error(), "The asset at '" + kMap1 + "' is not a scene.");
    auto missing = package->LoadSceneAsync(kRoot + "Levels/Nowhere");
    EXPECT_TRUE(missing.IsDone());
    EXPECT_NE(missing.Error().find("is not in package"), std::string::npos);
}

TEST_F(OfflineTest, AHeldSceneLoadEndsWhenItsPackageGoes) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = InitOffline("DefaultPackage");
    auto held = package->LoadSceneAsync(kMain, Engine::SceneLoadMode::Single, true);
    Frames(5);
    EXPECT_FALSE(held.IsDone());
    // A held load waits for an Activate that may not come, so destroying the package has to end it
    // within this very call; no frame runs before the check.
    PackageManager::DestroyPackage("DefaultPackage");
    EXPECT_TRUE(held.IsDone());
    EXPECT_EQ(held.Status(), OperationStatus::Failed);
    EXPECT_NE(held.Error().find("unloaded"), std::string::npos) << held.Error();
    // Activating a load that has already failed must do nothing: the frames after it may neither
    // bring up the scene nor log an error.
    held.Activate();
    Frames(3);
    EXPECT_FALSE(Engine::SceneObject::Find("Hero"));
    EXPECT_TRUE(log->Lines(Engine::LogLevel::Error).empty());
}

TEST_F(OfflineTest, EncryptedBundlesLoadThroughTheDecryptionService) {
    const auto manifest = WritePackage(builtin, "DefaultPackage", "1.0.0", Content(true));
    auto service = std::make_shared<XorDecryption>();
    auto package = InitOffline("DefaultPackage", service);
    auto clip = package->LoadAssetSync<Engine::SoundClip>(kTheme);
    ASSERT_TRUE(clip.IsSucceeded()) << clip.Error();
    EXPECT_EQ(service->syncCalls, 1);
    ASSERT_EQ(service->records.size(), 1u);
    const auto* audio = manifest.FindBundle("w_audio");
    EXPECT_EQ(service->records[0].bundleName, "w_audio");
    // The service is handed the bundle's name, CRC and full path as the manifest and the folder
    // give them, so it can find and check the file by itself.
    EXPECT_EQ(service->records[0].expectedCrc, audio->bundleCrc);
    EXPECT_EQ(fs::path(service->records[0].filePath), Folder() / audio->fileName);
    // Unscrambled bundles never reach the service.
    EXPECT_TRUE(package->LoadAssetSync(kMap1).IsSucceeded());
    auto mixer = package->LoadAssetAsync<Engine::Mixer>(kMixer);
    ASSERT_TRUE(Wait(mixer));
    EXPECT_TRUE(mixer.IsSucceeded()) << mixer.Error();
    // The mixer lies in the same bundle, which clip keeps loaded, so the asynchronous load needs
    // no second decryption and the sum stays 1.
    EXPECT_EQ(service->syncCalls + service->asyncCalls, 1);

    // The package manager owns the stream it was handed and closes it when it unloads the bundle.
    auto stream = service->streams[0].lock();
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->IsClosed());
    // Both handles use the same bundle, so both have to be released before the unload can take it
    // away and close the stream.
    clip.Release();
    mixer.Release();
    package->UnloadUnusedAssets();
    EXPECT_TRUE(stream->IsClosed());

    // Over frames the service's asynchronous form is used.
    auto again = package->LoadAssetAsync<Engine::SoundClip>(kTheme);
    // The bundle was unloaded above, so it has to be decrypted anew, which is why asyncCalls rises
    // from 0 to 1.
    ASSERT_TRUE(Wait(again));
    EXPECT_TRUE(again.IsSucceeded()) << again.Error();
    EXPECT_EQ(service->asyncCalls, 1);
}

TEST_F(OfflineTest, EncryptedBundlesFailClearlyWithoutAWorkingService) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content(true));
    struct Case {
        std::shared_ptr<DecryptionService> service;
        const char* says;
    };
    // Kept outside the case table so that the streams it handed out can be examined after the
    // loop.
    auto wrongKey = std::make_shared<XorDecryption>(0x11);
    // Three ways to fail: no service at all, a service that throws, and one that returns bytes in
    // which no bundle can be recognised. The message has to give both the cause and the name of
    // the bundle.
    const Case cases[] = {
        {nullptr, "without a decryption service"},
        {std::make_shared<RefusingDecryption>(), "Runtime::NotImplementedException"},
        {wrongKey, "not a bundle"},
    };
    for (const auto& c : cases) {
        auto package = InitOffline("DefaultPackage", c.service);
        auto now = package->LoadAssetSync<Engine::SoundClip>(kTheme);
        EXPECT_TRUE(now.IsDone());
        EXPECT_EQ(now.Status(), OperationStatus::Failed);
        EXPECT_NE(now.Error().find(c.says), std::string::npos) << now.Error();
        EXPECT_NE(now.Error().find("w_audio"), std::string::npos) << now.Error();
        // Asks the same bundle again after the synchronous failure, so the asynchronous path must
        // report the same cause.
        auto later = package->LoadAssetAsync<Engine::Mixer>(kMixer);
        ASSERT_TRUE(Wait(later));
        EXPECT_NE(later.Error().find(c.says), std::string::npos) << later.Error();
        // Other bundles are not affected.
        EXPECT_TRUE(package->LoadAssetSync(kMap1).IsSucceeded());
        // The next round opens the same package name with another service, so this one has to go
        // first.
        PackageManager::DestroyPackage("DefaultPackage");
    }
    // A stream handed over for a bundle that failed is closed at once.
    ASSERT_FALSE(wrongKey->streams.empty());
    for (const auto& weak : wrongKey->streams) {
        auto s = weak.lock();
        // An expired reference is as good as a closed stream: in both cases the file is no longer
        // held open through it.
        EXPECT_TRUE(!s || s->IsClosed());
    }
}

TEST_F(OfflineTest, DamagedBundleFilesFailTheirLoads) {
    // edit changes the manifest while the package is being written, whereas damage changes files
    // on disk afterwards. A case leaves the one it does not need empty.
    struct Case {
        const char* what;
        std::function<void(PackageManifest&)> edit;
        std::function<void(const PackageManifest&)> damage;
        const char* says;
    };
    // Cut to 30 bytes the file is no longer recognised as a bundle, while one missing byte at the
    // end is reported as truncated, so the two cases reach different checks. The CRC case leaves
    // the file whole and flips the lowest bit of the expected value.
    const std::vector<Case> cases = {
        {"truncated", {}, [&](const PackageManifest& m) { fs::resize_file(Folder() / m.FindBundle("w_text")->fileName, 30); }, "not a bundle"},
        {"cut at the end", {}, [&](const PackageManifest& m) {
             const auto path = Folder() / m.FindBundle("w_text")->fileName;
             fs::resize_file(path, fs::file_size(path) - 1); }, "truncated"},
        {"crc mismatch", [](PackageManifest& m) { m.bundles[0].bundleCrc ^= 1; }, {}, "CRC"},
        {"missing file", {}, [&](const PackageManifest& m) { fs::remove(Folder() / m.FindBundle("w_text")->fileName); }, "Could not find file"},
    };
    for (const auto& c : cases) {
        const auto m = WritePackage(builtin, "DefaultPackage", "1.0.0", Content(), c.edit);
        // Calling an empty std::function throws, so the case without file damage has to be skipped
        // here.
        if (c.damage) c.damage(m);
        // The damage does not stop the initialisation; it comes to light when an asset of the
        // bundle is asked for.
        auto package = InitOffline("DefaultPackage");
        auto now = package->LoadAssetSync(kMap1);
        EXPECT_EQ(now.Status(), OperationStatus::Failed) << c.what;
        EXPECT_NE(now.Error().find(c.says), std::string::npos) << c.what << ": " << now.Error();
        EXPECT_NE(now.Error().find("w_text"), std::string::npos) << now.Error();
        auto later = package->LoadAssetAsync(kMap1);
        ASSERT_TRUE(Wait(later));
        EXPECT_EQ(later.Status(), OperationStatus::Failed) << c.what;
        // The fault stays within its bundle: audio from the same package still loads.
        EXPECT_TRUE(package->LoadAssetSync(kTheme).IsSucceeded());
        PackageManager::DestroyPackage("DefaultPackage");
        fs::remove_all(builtin);
    }
}

TEST_F(OfflineTest, UnusedAssetsUnloadOnceNoHandleOrHolderIsLeft) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = InitOffline("DefaultPackage");
    auto first = package->LoadAssetSync<Engine::RawBytesAsset>(kMap1);
    // Both handles refer to one load, so the bundle count below is 1 and not 2.
    auto second = package->LoadAssetSync<Engine::RawBytesAsset>(kMap1);  // one more user of the same load
    EXPECT_EQ(package->LoadedBundleCount(), 1);
    package->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 1);
    // Releasing a handle does not unload anything by itself; it ends one use, and the next
    // UnloadUnusedAssets acts on what is left.
    first.Release();
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(first.AssetObject());
    package->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 1);  // the second handle still uses it
    // Has to be taken before the release below, because a released handle no longer gives out its
    // object.
    auto object = second.GetAsset<Engine::RawBytesAsset>();
    {
        AssetHandle copy = second;
        second.Release();  // copies share one use
        EXPECT_FALSE(copy.IsValid());
    }
    package->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 1);  // the asset object is still held outside
    // No handle is left, but this reference alone keeps the asset and its bundle; resetting it
    // lets the next unload bring the count to 0.
    EXPECT_TRUE(object);
    object.Reset();
    package->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 0);

    // A handle that goes out of scope ends its use too; a sprite keeps its sheet.
    Engine::Handle<Engine::Sprite> sprite;
    {
        auto sheet = package->LoadAssetSync<Engine::SpriteSheet>(kSheet);
        sprite = sheet.GetAsset<Engine::SpriteSheet>()->FindSprite("icon");
    }
    package->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 1);
    EXPECT_TRUE(sprite);
    sprite.Reset();
    package->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 0);

    // Unloaded assets load again.
    auto reload = package->LoadAssetSync<Engine::RawBytesAsset>(kMap1);
    EXPECT_EQ(reload.GetAsset<Engine::RawBytesAsset>()->Text(), "1,2,3");
}

TEST_F(OfflineTest, TheTimeBudgetSpreadsManyAsyncLoadsOverFrames) {
    TestBundle many{"w_many", {}};
    // The forty assets share one bundle, so the frames counted below go to the single loads and
    // not to opening many files.
    for (int i = 0; i < 40; ++i) many.assets.push_back({kRoot + "Many/" + std::to_string(i) + ".txt", Bytes(std::to_string(i))});
    WritePackage(builtin, "DefaultPackage", "1.0.0", {many});
    auto package = InitOffline("DefaultPackage");

    PackageManager::SetOperationTimeBudget(0);  // one operation step per frame
    std::vector<AssetHandle> handles;
    for (int i = 0; i < 40; ++i) handles.push_back(package->LoadAssetAsync(kRoot + "Many/" + std::to_string(i) + ".txt"));
    auto doneCount = [&] { return std::count_if(handles.begin(), handles.end(), [](const AssetHandle& h) { return h.IsDone(); }); };
    long before = 0;
    for (int frame = 0; frame < 20; ++frame) {
        Frame();
        const long now = doneCount();
        // With a budget of 0 at most one load may finish in a frame. After 20 frames that makes 20
        // of 40 at the most, which is why the total below must be under 40.
        EXPECT_LE(now - before, 1) << "frame " << frame;
        before = now;
    }
    EXPECT_LT(before, 40);
    // The remaining loads must still finish, so a budget of 0 slows the work down but does not
    // stall it.
    EXPECT_TRUE(FramesUntil([&] { return doneCount() == 40; }, 200));
    for (auto& h : handles) EXPECT_TRUE(h.IsSucceeded()) << h.Error();

    // With room in the budget they all finish within a few frames.
    package->UnloadUnusedAssets();
    // The forty handles keep the assets in use. They have to go before the following unload, or
    // the second round would find its assets loaded already and prove nothing about the budget.
    handles.clear();
    package->UnloadUnusedAssets();
    PackageManager::SetOperationTimeBudget(10'000);
    for (int i = 0; i < 40; ++i) handles.push_back(package->LoadAssetAsync(kRoot + "Many/" + std::to_string(i) + ".txt"));
    Frames(3);
    EXPECT_EQ(doneCount(), 40);
}

TEST_F(OfflineTest, HigherPriorityLoadsRunFirst) {
    WritePackage(builtin, "DefaultPackage", "1.0.0", Content());
    auto package = InitOffline("DefaultPackage");
    PackageManager::SetOperationTimeBudget(0);
    // Requested first and at the lower priority, so plain request order would finish it before the
    // other. With a budget of 0 the two cannot both complete in the same frame, which makes the
    // order visible.
    auto low = package->LoadAssetAsync(kMap1, 0);
    auto high = package->LoadAssetAsync(kSheet, 10);
    ASSERT_TRUE(Wait(high));
    EXPECT_FALSE(low.IsDone());
    // The low one is delayed, not dropped: it still completes once the other is done.
    ASSERT_TRUE(Wait(low));
}
