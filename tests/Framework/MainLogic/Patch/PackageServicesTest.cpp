// The decryption and built-in query services in the package manager's hands, over the build's
// own demo content (its audio bundle scrambled with the build's key): offline with the refusing
// service, host-server with the descrambling one and the built-in query.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Engine/Application.h"
#include "Engine/Audio/SoundSource.h"
#include "Engine/Content/AudioAssets.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Framework/MainLogic/Patch/BuildinFileManifest.h"
#include "Framework/MainLogic/Patch/GameQueryServices.h"
#include "Packages/Internal/PackageState.h"
#include "Packages/PackageManager.h"
#include "PatchTestAccess.h"
#include "support/EngineTest.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kMap = "Assets/BundleRes/MainWorld/MapTxt/Map1.txt";
const std::string kTheme = "Assets/BundleRes/MainWorld/Audio/BGM/MainTheme.wav";
const std::string kMixer = "Assets/BundleRes/MainWorld/Audio/Mixer/AudioMix.mixer";
constexpr char kAudio[] = "mainworld_audio";

class PackageServicesTest : public EkTest::EngineTest {
protected:
    PackageServicesTest() {
        dir = fs::temp_directory_path() /
              ("ek-patch-services-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A copy of the built content, so a test may damage it.
        fs::copy(fs::path(EK_TEST_CONTENT_DIR) / "builtin", dir / "builtin", fs::copy_options::recursive);
        Engine::Application::SetBuiltinFolder((dir / "builtin").string());
        Packages::PackageManager::SetCacheRoot((dir / "cache").string());
        Packages::PackageManager::Initialize();
        package = Packages::PackageManager::CreatePackage("DefaultPackage");
    }
    ~PackageServicesTest() override {
        Packages::PackageManager::Destroy();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void Init(const Packages::InitParameters& parameters) {
        auto init = package->InitializeAsync(parameters);
        ASSERT_TRUE(FramesUntil([&] { return init.IsDone(); }, 20));
        ASSERT_TRUE(init.IsSucceeded()) << init.Error();
    }
    Packages::HostServerParameters HostServer() {
        // No server is reached: everything the tests load ships inside the app.
        auto remote = InitializeNodeTestAccess::Remote("https://127.0.0.1:9/none", "https://127.0.0.1:9/none");
        return {remote, InitializeNodeTestAccess::FileStreamDecryption(), std::make_shared<GameQueryServices>()};
    }
    Packages::detail::BundleRecord& Record(const std::string& bundle) { return *package->State(Packages::detail::InternalKey()).bundles.at(bundle); }
    fs::path AudioFile() { return dir / "builtin/pkg/DefaultPackage" / Record(kAudio).info.fileName; }

    fs::path dir;
    std::shared_ptr<Packages::Package> package;
};

TEST_F(PackageServicesTest, OfflineUnmarkedBundlesLoadAndAMarkedOneBringsTheNotImplementedError) {
    Init(Packages::OfflineParameters{InitializeNodeTestAccess::GameDecryption()});
    // The refusing service raises whenever it is called: an unmarked bundle loads without it.
    auto map = package->LoadAssetSync<Engine::RawBytesAsset>(kMap);
    ASSERT_TRUE(map.IsSucceeded()) << map.Error();
    EXPECT_FALSE(map.GetAsset<Engine::RawBytesAsset>()->Text().empty());

    auto now = package->LoadAssetSync<Engine::SoundClip>(kTheme);
    EXPECT_EQ(now.Status(), Packages::OperationStatus::Failed);
    EXPECT_THAT(now.Error(), HasSubstr("NotImplementedException"));
    EXPECT_THAT(now.Error(), HasSubstr(kAudio));
    auto later = package->LoadAssetAsync<Engine::Mixer>(kMixer);
    ASSERT_TRUE(FramesUntil([&] { return later.IsDone(); }, 50));
    EXPECT_THAT(later.Error(), HasSubstr("NotImplementedException"));
    EXPECT_FALSE(Record(kAudio).managedStream);  // nothing was opened
}

TEST_F(PackageServicesTest, HostServerLoadsAScrambledBundleThroughTheStreamWhichStaysOpenUntilUnload) {
    Init(HostServer());
    // The built-in query says every file ships inside the app: nothing to download.
    EXPECT_EQ(package->CreateDownloader(10, 3).TotalDownloadCount(), 0);

    auto theme = package->LoadAssetSync<Engine::SoundClip>(kTheme);
    ASSERT_TRUE(theme.IsSucceeded()) << theme.Error();
    std::shared_ptr<Runtime::Stream> stream = Record(kAudio).managedStream;
    ASSERT_TRUE(std::dynamic_pointer_cast<InitializeNode::BundleStream>(stream));
    EXPECT_FALSE(stream->IsClosed());
    EXPECT_FALSE(stream->CanWrite());
    // Other assets of the bundle are read from the same open stream later.
    auto mixer = package->LoadAssetSync<Engine::Mixer>(kMixer);
    ASSERT_TRUE(mixer.IsSucceeded()) << mixer.Error();
    EXPECT_EQ(Record(kAudio).managedStream, stream);
    EXPECT_FALSE(stream->IsClosed());

    theme.Release();
    mixer.Release();
    package->UnloadUnusedAssets();
    EXPECT_TRUE(stream->IsClosed());
    EXPECT_FALSE(Record(kAudio).managedStream);
}

TEST_F(PackageServicesTest, HostServerAsynchronousLoadReturnsAtOnceAndTheEngineKeepsReadingTheStream) {
    Init(HostServer());
    auto theme = package->LoadAssetAsync<Engine::SoundClip>(kTheme);
    EXPECT_FALSE(theme.IsDone());
    Frame();
    // The request runs over frames while the package manager holds the stream.
    auto& record = Record(kAudio);
    std::shared_ptr<Runtime::Stream> stream = record.managedStream;
    ASSERT_TRUE(std::dynamic_pointer_cast<InitializeNode::BundleStream>(stream));
    EXPECT_FALSE(stream->IsClosed());
    ASSERT_TRUE(FramesUntil([&] { return theme.IsDone(); }, 200));
    ASSERT_TRUE(theme.IsSucceeded()) << theme.Error();
    EXPECT_GT(theme.GetAsset<Engine::SoundClip>()->Samples(), 0);
    EXPECT_FALSE(stream->IsClosed());
    theme.Release();
    package->UnloadUnusedAssets();
    EXPECT_TRUE(stream->IsClosed());
}

TEST_F(PackageServicesTest, HostServerDamagedOrMissingScrambledFilesFailTheirLoadsWithTheReason) {
    Init(HostServer());
    const fs::path file = AudioFile();
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100);
        f.put('\x00');
    }
    auto now = package->LoadAssetSync<Engine::SoundClip>(kTheme);
    EXPECT_EQ(now.Status(), Packages::OperationStatus::Failed);
    EXPECT_THAT(now.Error(), HasSubstr(kAudio));
    EXPECT_FALSE(Record(kAudio).managedStream);  // the stream of a failed load is closed and let go
    auto later = package->LoadAssetAsync<Engine::Mixer>(kMixer);
    ASSERT_TRUE(FramesUntil([&] { return later.IsDone(); }, 200));
    EXPECT_EQ(later.Status(), Packages::OperationStatus::Failed);
    EXPECT_THAT(later.Error(), HasSubstr(kAudio));

    // A missing file: the file stream's open error reaches the load.
    fs::remove(file);
    auto missing = package->LoadAssetSync<Engine::SoundClip>(kTheme);
    EXPECT_EQ(missing.Status(), Packages::OperationStatus::Failed);
    EXPECT_THAT(missing.Error(), HasSubstr("Could not find file"));
    // Unscrambled bundles are not affected.
    EXPECT_TRUE(package->LoadAssetSync<Engine::RawBytesAsset>(kMap).IsSucceeded());
}

// The built-in index is built once per run, so this test needs a process of its own (as every
// test has under ctest): an earlier query in the same process would have built it already.
TEST_F(PackageServicesTest, ADuplicateInTheBuiltinManifestReachesThePackageManagersLog) {
    auto manifest = BuildinFileManifest::FromJson(
        [&] {
            std::ifstream in(dir / "builtin/Resources/BuildinFileManifest.asset");
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }());
    ASSERT_GE(manifest->BuildinFiles.size(), 2u);
    const std::string twice = manifest->BuildinFiles[1].FileName;
    manifest->BuildinFiles.push_back(manifest->BuildinFiles[1]);  // listed again, last
    std::ofstream(dir / "builtin/Resources/BuildinFileManifest.asset", std::ios::trunc) << manifest->ToJson();

    Init(HostServer());
    log->Clear();
    // The first query raises the duplicate, so its file counts as not built in; the package
    // manager logs the error's text. Every entry before the duplicate is indexed, so later
    // queries answer from the index without an error.
    EXPECT_EQ(package->CreateDownloader(10, 3).TotalDownloadCount(), 1);
    EXPECT_EQ(package->CreateDownloader(10, 3).TotalDownloadCount(), 0);
    const auto warnings = log->Lines(Engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("An item with the same key has already been added. Key: " + twice));
}

}  // namespace
