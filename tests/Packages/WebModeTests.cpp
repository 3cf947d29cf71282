// The web mode: no persistent cache, bundles fetched from the content server when a load needs
// them, and the web-cache switch.
#include "ServedContent.h"

using namespace Packages;
using namespace PackageTest;
using ::testing::HasSubstr;

namespace {

// Bundle files in a folder (markers and temporaries not counted).
std::vector<std::string> BundleFiles(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.front() != '.') out.push_back(name);
    }
    return out;
}

class WebModeTest : public ServedContent {
protected:
    // The web package brought to version 2 (the manifest update fetches, nothing else).
    std::shared_ptr<Package> InitAtVersion2(const EkTest::HttpsServer& server) {
        auto package = Init(WebParameters(server));
        auto update = package->UpdateManifestAsync("2.0.0");
        EXPECT_TRUE(Pump([&] { return update.IsDone(); }));
        EXPECT_TRUE(update.IsSucceeded()) << update.Error();
        return package;
    }
};

}  // namespace

TEST_F(WebModeTest, AssetsLoadStraightFromTheServerAndNothingIsSaved) {
    auto& server = StartServer();
    const auto& map2 = Bundle(v2, "w_maptxt");
    const auto& level2 = Bundle(v2, "w_levels");
    auto package = Init(WebParameters(server));
    EXPECT_EQ(package->Mode(), PlayMode::Web);
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0");

    auto version = package->RequestVersionAsync();
    ASSERT_TRUE(Pump([&] { return version.IsDone(); }));
    EXPECT_EQ(version.PackageVersion(), "2.0.0") << version.Error();
    auto update = package->UpdateManifestAsync(version.PackageVersion(), true);
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));
    ASSERT_TRUE(update.IsSucceeded()) << update.Error();
    EXPECT_EQ(package->GetPackageVersion(), "2.0.0");

    // The downloader has nothing to do: loads fetch what they need.
    auto downloader = package->CreateDownloader(10, 3);
    EXPECT_EQ(downloader.TotalDownloadCount(), 0);
    EXPECT_EQ(downloader.TotalDownloadBytes(), 0);

    // A synchronous load cannot wait for the server.
    auto now = package->LoadAssetSync<Engine::RawBytesAsset>(kMap);
    EXPECT_TRUE(now.IsDone());
    EXPECT_THAT(now.Error(), HasSubstr("in asynchronous loads only"));
    now.Release();
    EXPECT_EQ(server.RequestCount(RemotePath(map2.fileName)), 0);

    // An asynchronous one fetches the scrambled bundle and opens it through the service.
    EXPECT_EQ(LoadText(*package, kMap), "map of 2.0.0");
    EXPECT_EQ(server.RequestCount(RemotePath(map2.fileName)), 1);
    ASSERT_FALSE(decryption->records.empty());
    EXPECT_EQ(decryption->records.back().filePath, (detail::WebCacheFolder("DefaultPackage") / map2.fileName).string());
    EXPECT_EQ(decryption->records.back().expectedCrc, map2.bundleCrc);
    // The level bundle ships inside the app.
    auto scene = package->LoadSceneAsync(kLevel);
    ASSERT_TRUE(Pump([&] { return scene.IsDone(); }));
    EXPECT_TRUE(scene.IsSucceeded()) << scene.Error();
    EXPECT_EQ(server.RequestCount(RemotePath(level2.fileName)), 0);

    // Kept for this run: a load after unloading fetches nothing again; and nothing persistent.
    package->UnloadUnusedAssets();
    EXPECT_EQ(LoadText(*package, kMap), "map of 2.0.0");
    EXPECT_EQ(server.RequestCount(RemotePath(map2.fileName)), 1);
    EXPECT_FALSE(fs::exists(cacheRoot)) << "the web mode writes no cache";
    EXPECT_FALSE(fs::exists(builtin / "pkg/DefaultPackage/DefaultPackage_2.0.0.manifest"));
    EXPECT_THAT(BundleFiles(detail::WebCacheFolder("DefaultPackage")), ::testing::ElementsAre(map2.fileName));
    PackageManager::Destroy();
    EXPECT_FALSE(fs::exists(detail::WebCacheFolder("DefaultPackage")));
    PackageManager::Initialize();
}

TEST_F(WebModeTest, TheWebCacheSwitchKeepsFetchedBundlesOutOfEveryCache) {
    auto& server = StartServer();
    const auto& map2 = Bundle(v2, "w_maptxt");
    // As the layer does it: the switch right after the initialisation has been started.
    auto package = PackageManager::CreatePackage("DefaultPackage");
    auto init = package->InitializeAsync(WebParameters(server));
    PackageManager::DisableWebCache();
    ASSERT_TRUE(FramesUntil([&] { return init.IsDone(); }, 20));
    auto update = package->UpdateManifestAsync("2.0.0");
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));

    auto map = package->LoadAssetAsync<Engine::RawBytesAsset>(kMap);
    auto table = package->LoadAssetAsync<Engine::RawBytesAsset>(kTable);
    ASSERT_TRUE(Pump([&] { return map.IsDone() && table.IsDone(); }));
    EXPECT_EQ(Text(map), "map of 2.0.0");
    EXPECT_THAT(Text(table), ::testing::EndsWith(",2.0.0"));
    // The open bundles read on from their streams; their files are gone from every folder.
    EXPECT_THAT(BundleFiles(detail::WebCacheFolder("DefaultPackage")), ::testing::IsEmpty());
    EXPECT_THAT(BundleFiles(detail::WebTransientFolder("DefaultPackage")), ::testing::IsEmpty());
    EXPECT_FALSE(fs::exists(cacheRoot));

    map.Release();
    table.Release();
    package->UnloadUnusedAssets();
    EXPECT_EQ(LoadText(*package, kMap), "map of 2.0.0");
    EXPECT_EQ(server.RequestCount(RemotePath(map2.fileName)), 2) << "nothing kept it, so it is fetched again";
    EXPECT_THAT(BundleFiles(detail::WebTransientFolder("DefaultPackage")), ::testing::IsEmpty());
}

TEST_F(WebModeTest, AFetchThatFailsFailsItsLoadAndALaterLoadFetchesAgain) {
    auto& server = StartServer();
    const auto& table2 = Bundle(v2, "w_config");
    auto package = InitAtVersion2(server);
    EkTest::Fault notFound;
    notFound.kind = EkTest::Fault::Kind::Status;
    notFound.status = 404;
    server.SetFault(RemotePath(table2.fileName), notFound);
    auto table = package->LoadAssetAsync<Engine::RawBytesAsset>(kTable);
    ASSERT_TRUE(Pump([&] { return table.IsDone(); }));
    EXPECT_THAT(table.Error(), HasSubstr("could not be fetched from the content server"));
    EXPECT_THAT(table.Error(), HasSubstr("HTTP 404"));
    EXPECT_THAT(BundleFiles(detail::WebCacheFolder("DefaultPackage")), ::testing::IsEmpty());
    EXPECT_THAT(Temporaries(detail::WebCacheFolder("DefaultPackage")), ::testing::IsEmpty());
    table.Release();

    server.ClearFaults();
    EXPECT_THAT(LoadText(*package, kTable), ::testing::EndsWith(",2.0.0"));
}

TEST_F(WebModeTest, WithoutShippedFilesThePackageStartsEmptyUntilItsManifestArrives) {
    fs::remove_all(builtin / PackageFiles::BuiltinRootFolder);
    fs::remove_all(builtin / "Resources");
    auto& server = StartServer();
    auto package = Init(WebParameters(server));
    EXPECT_EQ(package->GetPackageVersion(), "");
    auto early = package->LoadAssetAsync<Engine::RawBytesAsset>(kMap);
    EXPECT_THAT(early.Error(), HasSubstr("has no manifest yet"));
    early.Release();
    auto update = package->UpdateManifestAsync("2.0.0");
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));
    ASSERT_TRUE(update.IsSucceeded()) << update.Error();
    EXPECT_EQ(LoadText(*package, kMap), "map of 2.0.0");
}
