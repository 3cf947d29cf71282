// The host-server mode: initialisation from the cache or the built-in folder, version request,
// manifest update, the downloader and the cache, against the test HTTPS server.
#include "ServedContent.h"

using namespace Packages;
using namespace PackageTest;
using ::testing::HasSubstr;

namespace {

// Everything a downloader's handlers were told.
struct Reports {
    std::vector<std::pair<std::string, std::int64_t>> starts;
    std::vector<std::vector<std::int64_t>> progress;  // total files, done files, total bytes, done bytes
    std::vector<bool> ends;
    std::vector<std::pair<std::string, std::string>> errors;

    void Attach(const PackageDownloader& d) {
        d.SetFileStartHandler([this](const std::string& name, std::int64_t size) { starts.emplace_back(name, size); });
        d.SetProgressHandler([this](int totalCount, int doneCount, std::int64_t totalBytes, std::int64_t doneBytes) {
            progress.push_back({totalCount, doneCount, totalBytes, doneBytes});
        });
        d.SetEndHandler([this](bool ok) { ends.push_back(ok); });
        d.SetErrorHandler([this](const std::string& name, const std::string& error) { errors.emplace_back(name, error); });
    }
};

// How far the update steps got: the step that failed ("" when none did) and its error.
struct FlowResult {
    std::string failedStep;
    std::string error;
    int downloadCount = -1;
};

class HostServerTest : public ServedContent {
protected:
    // Version request, manifest update and download, as the update flow runs them.
    FlowResult RunUpdate(Package& package, double frameSeconds = 1.0 / 60.0) {
        auto version = package.RequestVersionAsync(false, 60);
        if (!Pump([&] { return version.IsDone(); }, 3000, frameSeconds)) return {"version", "not done"};
        if (!version.IsSucceeded()) return {"version", version.Error()};
        auto update = package.UpdateManifestAsync(version.PackageVersion(), true, 60);
        if (!Pump([&] { return update.IsDone(); }, 3000, frameSeconds)) return {"manifest", "not done"};
        if (!update.IsSucceeded()) return {"manifest", update.Error()};
        auto downloader = package.CreateDownloader(10, 3, 60);
        const int count = downloader.TotalDownloadCount();
        if (count == 0) return {"", "", 0};
        downloader.BeginDownload();
        if (!Pump([&] { return downloader.IsDone(); }, 3000, frameSeconds)) return {"download", "not done", count};
        if (!downloader.IsSucceeded()) return {"download", downloader.Error(), count};
        return {"", "", count};
    }

    // Every asset of version 2 loads: the map through the descrambling service, the level from the built-in folder.
    void ExpectVersion2Loads(Package& package) {
        EXPECT_EQ(package.GetPackageVersion(), "2.0.0");
        EXPECT_EQ(LoadText(package, kMap), "map of 2.0.0");
        EXPECT_THAT(LoadText(package, kTable), ::testing::EndsWith(",2.0.0"));
        auto scene = package.LoadSceneAsync(kLevel);
        ASSERT_TRUE(Pump([&] { return scene.IsDone(); }));
        EXPECT_TRUE(scene.IsSucceeded()) << scene.Error();
    }
};

}  // namespace

TEST_F(HostServerTest, EndToEndFromTheBuildToALoadedAssetAndNothingLeftForTheSecondRun) {
    auto& server = StartServer();
    const auto& map2 = Bundle(v2, "w_maptxt");
    const auto& table2 = Bundle(v2, "w_config");
    const auto& level2 = Bundle(v2, "w_levels");
    ASSERT_EQ(level2.fileName, Bundle(v1, "w_levels").fileName) << "the level bundle did not change";

    // First start: nothing cached, so the built-in manifest is the active one.
    auto package = Init(HostParameters(server));
    EXPECT_EQ(package->Mode(), PlayMode::HostServer);
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0");
    EXPECT_EQ(LoadText(*package, kMap), "map of 1.0.0");
    ASSERT_FALSE(decryption->records.empty());
    EXPECT_EQ(fs::path(decryption->records.back().filePath).parent_path(), fs::path(PackageFiles::BuiltinPackageFolder("DefaultPackage")));

    // The version file, with the time-stamp parameter by default.
    auto version = package->RequestVersionAsync();
    EXPECT_FALSE(version.IsDone());
    ASSERT_TRUE(Pump([&] { return version.IsDone(); }));
    ASSERT_TRUE(version.IsSucceeded()) << version.Error();
    EXPECT_EQ(version.PackageVersion(), "2.0.0");
    EXPECT_TRUE(version.HasPackageVersion());
    EXPECT_NE(server.LastParam(RemotePath("DefaultPackage.version"), "t"), "");

    // The manifest: fetched, checked, saved with the version, made active.
    auto update = package->UpdateManifestAsync(version.PackageVersion());
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));
    ASSERT_TRUE(update.IsSucceeded()) << update.Error();
    EXPECT_EQ(package->GetPackageVersion(), "2.0.0");
    EXPECT_EQ(ReadText(CacheFolder() / "DefaultPackage.version"), "2.0.0\n");
    EXPECT_EQ(ReadText(CacheFolder() / "DefaultPackage_2.0.0.manifest"), ReadText(www / RemotePath("DefaultPackage_2.0.0.manifest")));

    // Before the download the changed bundles are on no device folder.
    auto early = package->LoadAssetAsync<Engine::RawBytesAsset>(kMap);
    ASSERT_TRUE(Pump([&] { return early.IsDone(); }));
    EXPECT_THAT(early.Error(), HasSubstr("download it first"));
    early.Release();

    // The downloader: the two changed bundles; the level bundle ships inside the app.
    auto downloader = package->CreateDownloader(10, 3, 60);
    EXPECT_EQ(downloader.Status(), OperationStatus::None);
    EXPECT_EQ(downloader.TotalDownloadCount(), 2);
    const std::int64_t bytes = static_cast<std::int64_t>(map2.size + table2.size);
    EXPECT_EQ(downloader.TotalDownloadBytes(), bytes);
    Reports r;
    r.Attach(downloader);
    downloader.BeginDownload();
    EXPECT_THROW(downloader.BeginDownload(), PackageException);
    ASSERT_TRUE(Pump([&] { return downloader.IsDone(); }));
    ASSERT_TRUE(downloader.IsSucceeded()) << downloader.Error();
    EXPECT_EQ(downloader.Progress(), 1.0f);
    EXPECT_THAT(r.starts, ::testing::UnorderedElementsAre(std::pair(map2.fileName, static_cast<std::int64_t>(map2.size)),
                                                          std::pair(table2.fileName, static_cast<std::int64_t>(table2.size))));
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), (std::vector<std::int64_t>{2, 2, bytes, bytes}));
    EXPECT_EQ(r.ends, std::vector<bool>{true});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(server.RequestCount(RemotePath(level2.fileName)), 0);

    // Loads: the scrambled map from the cache through the service, with its record.
    ExpectVersion2Loads(*package);
    const auto& record = decryption->records.back();
    EXPECT_EQ(record.bundleName, "w_maptxt");
    EXPECT_EQ(record.filePath, (CacheFolder() / map2.fileName).string());
    EXPECT_EQ(record.expectedCrc, map2.bundleCrc);
    // The version 1 bundle that the update replaced unloads with the rest.
    package->UnloadUnusedAssets();
    EXPECT_EQ(package->LoadedBundleCount(), 1) << "only the level bundle of the loaded scene";
    for (const auto& stream : decryption->streams) EXPECT_TRUE(stream.expired());

    // Second start: the saved manifest is active at once and nothing is left to download.
    NewRun();
    package = Init(HostParameters(server));
    EXPECT_EQ(package->GetPackageVersion(), "2.0.0");
    EXPECT_EQ(RunUpdate(*package).failedStep, "");
    PackageManager::SetDefaultPackage(package);
    EXPECT_EQ(PackageManager::CreateDownloader(10, 3).TotalDownloadCount(), 0);
    server.Stop();
    ExpectVersion2Loads(*package);
}

class HostServerFaultTest : public HostServerTest, public ::testing::WithParamInterface<const char*> {
public:
    // The faults: each arranges the server the first run talks to.
    EkTest::HttpsServer& Arrange(const std::string& name) {
        const auto& map2 = Bundle(v2, "w_maptxt");
        auto fault = [](EkTest::Fault::Kind kind, int times = -1, int status = 500) {
            EkTest::Fault f;
            f.kind = kind;
            f.times = times;
            f.status = status;
            return f;
        };
        if (name == "ServerDown") {
            auto& down = StartServer();
            down.Stop();
            return down;
        }
        if (name == "UntrustedCertificate") return StartServer(EkTest::TestCertificate::Make(dir / "certs", "stranger"));
        auto& server = StartServer();
        if (name == "VersionFileNotFound") server.SetFault(RemotePath("DefaultPackage.version"), fault(EkTest::Fault::Kind::Status, -1, 404));
        if (name == "ManifestFailsItsHash") server.SetFault(RemotePath("DefaultPackage_2.0.0.manifest"), fault(EkTest::Fault::Kind::WrongBytes));
        if (name == "BundleStallsPastTheTimeOut") server.SetFault(RemotePath(map2.fileName), fault(EkTest::Fault::Kind::Stall));
        if (name == "BundleFailsTwiceThenArrives") server.SetFault(RemotePath(map2.fileName), fault(EkTest::Fault::Kind::Status, 2));
        if (name == "BundleWithWrongBytes") server.SetFault(RemotePath(map2.fileName), fault(EkTest::Fault::Kind::WrongBytes));
        return server;
    }
};

TEST_P(HostServerFaultTest, FailsClearlyKeepsTheCacheSoundAndAHealthyRunThenCompletes) {
    struct Expect {
        const char* failedStep;
        const char* errorPart;
        double frameSeconds;
        int mapRequests;  // requests of the map bundle (-1: not checked)
    };
    // Frames of 2 s of the engine's clock: a stall passes the 60 s time-out in 30 frames, with no real waiting.
    const std::map<std::string, Expect> expectations = {
        {"ServerDown", {"version", "connect", 1.0 / 60, -1}},
        {"VersionFileNotFound", {"version", "HTTP 404", 1.0 / 60, 0}},
        {"UntrustedCertificate", {"version", "certificate", 1.0 / 60, -1}},
        {"ManifestFailsItsHash", {"manifest", "does not match its hash file", 1.0 / 60, 0}},
        {"BundleStallsPastTheTimeOut", {"download", "no data for 60 seconds", 2.0, 4}},
        {"BundleFailsTwiceThenArrives", {"", "", 1.0 / 60, 3}},
        {"BundleWithWrongBytes", {"download", "CRC-32 mismatch", 1.0 / 60, 4}},
    };
    const std::string name = GetParam();
    const Expect& e = expectations.at(name);
    const auto& map2 = Bundle(v2, "w_maptxt");

    auto& server = Arrange(name);
    auto package = Init(HostParameters(server));
    const FlowResult result = RunUpdate(*package, e.frameSeconds);
    EXPECT_EQ(result.failedStep, e.failedStep) << result.error;
    EXPECT_THAT(result.error, HasSubstr(e.errorPart));
    if (e.mapRequests >= 0) {
        EXPECT_EQ(server.RequestCount(RemotePath(map2.fileName)), e.mapRequests);
    }

    const std::string step = e.failedStep;
    if (step == "version" || step == "manifest") {
        // The active manifest stays, and the cache holds nothing of version 2.
        EXPECT_EQ(package->GetPackageVersion(), "1.0.0");
        EXPECT_EQ(LoadText(*package, kMap), "map of 1.0.0");
        EXPECT_FALSE(fs::exists(CacheFolder() / "DefaultPackage.version"));
        EXPECT_FALSE(fs::exists(CacheFolder() / "DefaultPackage_2.0.0.manifest"));
    }
    if (step == "download") {
        EXPECT_THAT(result.error, ::testing::StartsWith(map2.fileName + ": "));
        EXPECT_FALSE(fs::exists(CacheFolder() / map2.fileName)) << "the failed file is not cached";
    }
    ExpectNothingHalfWritten();

    // A new run against a healthy server.
    NewRun();
    auto& healthy = StartServer();
    package = Init(HostParameters(healthy));
    const FlowResult again = RunUpdate(*package);
    EXPECT_EQ(again.failedStep, "") << again.error;
    ExpectNothingHalfWritten();
    ExpectVersion2Loads(*package);
    EXPECT_EQ(package->CreateDownloader(10, 3).TotalDownloadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostServerFaultTest,
                         ::testing::Values("ServerDown", "VersionFileNotFound", "UntrustedCertificate", "ManifestFailsItsHash",
                                           "BundleStallsPastTheTimeOut", "BundleFailsTwiceThenArrives", "BundleWithWrongBytes"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(HostServerTest, AManifestThatFailsAnyCheckLeavesTheActiveOneAndTheCache) {
    auto& server = StartServer();
    // Version 3.0.0 on the server: version 2's manifest under another version's name, with a matching hash.
    const std::string manifest2 = ReadText(www / RemotePath("DefaultPackage_2.0.0.manifest"));
    WriteFile(www / RemotePath("DefaultPackage_3.0.0.manifest"), manifest2);
    WriteFile(www / RemotePath("DefaultPackage_3.0.0.manifest.sha256"), Sha256Hex(Bytes(manifest2)) + "\n");
    WriteFile(www / RemotePath("DefaultPackage_4.0.0.manifest"), manifest2);
    WriteFile(www / RemotePath("DefaultPackage_4.0.0.manifest.sha256"), "not a hash\n");
    WriteFile(www / RemotePath("DefaultPackage_5.0.0.manifest"), "{\"formatVersion\": 1}");
    WriteFile(www / RemotePath("DefaultPackage_5.0.0.manifest.sha256"), Sha256Hex(Bytes("{\"formatVersion\": 1}")));
    auto package = Init(HostParameters(server));
    const std::pair<std::string, const char*> cases[] = {
        {"3.0.0", "not of version '3.0.0'"},
        {"4.0.0", "holds no SHA-256"},
        {"5.0.0", "has no 'packageName'"},
        {"9.9.9", "HTTP 404"},
        {"../2.0.0", "not a plain name"},
        {"", "not a plain name"},
    };
    for (const auto& [version, says] : cases) {
        auto update = package->UpdateManifestAsync(version);
        ASSERT_TRUE(Pump([&] { return update.IsDone(); })) << version;
        EXPECT_FALSE(update.IsSucceeded()) << version;
        EXPECT_THAT(update.Error(), HasSubstr(says)) << version;
        EXPECT_THAT(update.Error(), HasSubstr("the active manifest stays")) << version;
        EXPECT_EQ(package->GetPackageVersion(), "1.0.0") << version;
        EXPECT_FALSE(fs::exists(CacheFolder())) << version << ": the cache was written";
    }
    EXPECT_EQ(LoadText(*package, kMap), "map of 1.0.0");
}

TEST_F(HostServerTest, TheNextStartBeginsFromTheSavedManifestOnlyWhenItWasSavedAndIsSound) {
    auto& server = StartServer();
    auto package = Init(HostParameters(server));
    // Without auto-save the new manifest is active for this run only.
    auto update = package->UpdateManifestAsync("2.0.0", false);
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));
    ASSERT_TRUE(update.IsSucceeded()) << update.Error();
    EXPECT_EQ(package->GetPackageVersion(), "2.0.0");
    EXPECT_FALSE(fs::exists(CacheFolder() / "DefaultPackage.version"));
    NewRun();
    package = Init(HostParameters(server));
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0");

    // With it, the next start begins from it, before any request.
    update = package->UpdateManifestAsync("2.0.0", true);
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));
    ASSERT_TRUE(update.IsSucceeded()) << update.Error();
    NewRun();
    server.Stop();
    package = Init(HostParameters(server));
    EXPECT_EQ(package->GetPackageVersion(), "2.0.0");

    // A saved manifest that no longer matches its hash counts as nothing: a warning, the
    // built-in manifest, and the broken files are gone.
    NewRun();
    WriteFile(CacheFolder() / "DefaultPackage_2.0.0.manifest", ReadText(CacheFolder() / "DefaultPackage_2.0.0.manifest") + " ");
    package = Init(HostParameters(server));
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0");
    EXPECT_THAT(log->Lines(Engine::LogLevel::Warning), ::testing::Contains(HasSubstr("the manifest saved in the cache is not usable")));
    EXPECT_FALSE(fs::exists(CacheFolder() / "DefaultPackage.version"));
    EXPECT_FALSE(fs::exists(CacheFolder() / "DefaultPackage_2.0.0.manifest"));
}

// A saved version file or manifest far beyond any real size is refused before it is read
// (both are sparse files here: huge, but costing no disk).
class OversizedSavedFileTest : public HostServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OversizedSavedFileTest, IsRefusedUnreadAndTheBuiltInManifestServes) {
    auto& server = StartServer();
    auto package = Init(HostParameters(server));
    auto update = package->UpdateManifestAsync("2.0.0", true);
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));
    ASSERT_TRUE(update.IsSucceeded()) << update.Error();
    NewRun();
    const fs::path huge = CacheFolder() / GetParam();
    ASSERT_TRUE(fs::exists(huge));
    fs::resize_file(huge, std::uintmax_t{256} << 20);

    log->Clear();
    package = Init(HostParameters(server));
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0");
    const auto warnings = log->Lines(Engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("the manifest saved in the cache is not usable"));
    EXPECT_THAT(warnings[0], HasSubstr(huge.string() + "' is 268435456 bytes, more than"));
    EXPECT_FALSE(fs::exists(huge));
}

INSTANTIATE_TEST_SUITE_P(Files, OversizedSavedFileTest, ::testing::Values("DefaultPackage.version", "DefaultPackage_2.0.0.manifest"),
                         [](const auto& info) { return std::string(info.index == 0 ? "VersionFile" : "Manifest"); });

TEST_F(HostServerTest, ACachedFileThatFailsItsCheckIsDeletedAndCountsAsMissing) {
    auto& server = StartServer();
    auto package = Init(HostParameters(server));
    ASSERT_EQ(RunUpdate(*package).failedStep, "");
    const auto& table2 = Bundle(v2, "w_config");
    const fs::path cached = CacheFolder() / table2.fileName;
    ASSERT_TRUE(fs::exists(cached));

    // The same size, one byte changed, later modification time: the check runs again and fails.
    std::string bytes = ReadText(cached);
    bytes[bytes.size() / 2] ^= 0x20;
    WriteFile(cached, bytes);
    fs::last_write_time(cached, fs::last_write_time(cached) + std::chrono::seconds(5));
    auto load = package->LoadAssetAsync<Engine::RawBytesAsset>(kTable);
    ASSERT_TRUE(Pump([&] { return load.IsDone(); }));
    EXPECT_THAT(load.Error(), HasSubstr("neither in the cache"));
    EXPECT_FALSE(fs::exists(cached)) << "a file that fails its check is deleted";
    load.Release();

    WriteFile(cached, bytes);
    auto downloader = package->CreateDownloader(10, 3);
    EXPECT_EQ(downloader.TotalDownloadCount(), 1);
    EXPECT_FALSE(fs::exists(cached));
    downloader.BeginDownload();
    ASSERT_TRUE(Pump([&] { return downloader.IsDone(); }));
    ASSERT_TRUE(downloader.IsSucceeded()) << downloader.Error();
    EXPECT_THAT(LoadText(*package, kTable), ::testing::EndsWith(",2.0.0"));
}

// Damage that keeps the size and the modification time passes the marker; the load then finds
// the bundle damaged, and removes the file and its marker so that the next download fetches it.
TEST_F(HostServerTest, ACachedBundleFoundDamagedByALoadIsRemovedAndFetchedAgain) {
    auto& server = StartServer();
    auto package = Init(HostParameters(server));
    ASSERT_EQ(RunUpdate(*package).failedStep, "");
    for (const char* name : {"w_config", "w_maptxt"}) {  // a plain bundle, and one read through the service
        SCOPED_TRACE(name);
        const auto& bundle = Bundle(v2, name);
        const std::string location = std::string(name) == "w_config" ? kTable : kMap;
        const fs::path cached = CacheFolder() / bundle.fileName;
        ASSERT_TRUE(fs::exists(cached));
        const auto written = fs::last_write_time(cached);
        std::string bytes = ReadText(cached);
        bytes[bytes.size() / 2] ^= 0x20;
        WriteFile(cached, bytes);
        fs::last_write_time(cached, written);

        NewRun();
        package = Init(HostParameters(server));
        auto load = package->LoadAssetAsync<Engine::RawBytesAsset>(location);
        ASSERT_TRUE(Pump([&] { return load.IsDone(); }));
        EXPECT_THAT(load.Error(), HasSubstr("CRC"));
        load.Release();
        EXPECT_FALSE(fs::exists(cached)) << "the damaged file is removed";
        EXPECT_FALSE(fs::exists(Net::VerifiedMarkPathOf(cached))) << "and its marker";

        const int requests = server.RequestCount(RemotePath(bundle.fileName));
        EXPECT_EQ(RunUpdate(*package).downloadCount, 1);
        EXPECT_EQ(server.RequestCount(RemotePath(bundle.fileName)), requests + 1);
        EXPECT_TRUE(ReadText(cached) == ServerBytes(bundle)) << "fetched whole again";
    }
    ExpectVersion2Loads(*package);
}

TEST_F(HostServerTest, AnInterruptedRunLeavesNothingThatCountsAsCached) {
    auto& server = StartServer();
    const auto& map2 = Bundle(v2, "w_maptxt");
    const auto& table2 = Bundle(v2, "w_config");
    EkTest::Fault slow;
    slow.kind = EkTest::Fault::Kind::Slow;
    slow.bytesPerSecond = 16 * 1024;
    server.SetFault(RemotePath(table2.fileName), slow);
    auto package = Init(HostParameters(server));
    auto update = package->UpdateManifestAsync("2.0.0");
    ASSERT_TRUE(Pump([&] { return update.IsDone(); }));
    {
        auto downloader = package->CreateDownloader(10, 3);
        Reports r;
        r.Attach(downloader);
        downloader.BeginDownload();
        // Until the small map is in and part of the table has arrived.
        ASSERT_TRUE(Pump([&] { return downloader.CurrentDownloadCount() == 1 && downloader.CurrentDownloadBytes() > static_cast<std::int64_t>(map2.size); }));
        EXPECT_THAT(Temporaries(CacheFolder()), ::testing::SizeIs(1));
        // The app stops here.
        r = {};
        downloader.SetProgressHandler(nullptr);
    }
    NewRun();
    EXPECT_THAT(Temporaries(CacheFolder()), ::testing::IsEmpty());
    EXPECT_FALSE(fs::exists(CacheFolder() / table2.fileName));
    // A run that was killed outright leaves its temporary file: it never counts, and the next start removes it.
    WriteFile(Net::TemporaryPathOf(CacheFolder() / table2.fileName), ServerBytes(table2));
    server.ClearFaults();
    package = Init(HostParameters(server));
    EXPECT_THAT(Temporaries(CacheFolder()), ::testing::IsEmpty());
    auto downloader = package->CreateDownloader(10, 3);
    EXPECT_EQ(downloader.TotalDownloadCount(), 1) << "the map finished before the stop and stays; the table is missing";
    downloader.BeginDownload();
    ASSERT_TRUE(Pump([&] { return downloader.IsDone(); }));
    EXPECT_TRUE(downloader.IsSucceeded()) << downloader.Error();
    ExpectNothingHalfWritten();
    ExpectVersion2Loads(*package);
}

TEST_F(HostServerTest, TheFallbackAddressServesWhenTheMainOneFails) {
    auto& server = StartServer();
    auto parameters = HostParameters(server);
    parameters.remoteAddresses = std::make_shared<TestAddresses>(server.Url("nowhere"), Base(server));
    auto package = Init(parameters);
    EXPECT_EQ(RunUpdate(*package).failedStep, "");
    EXPECT_EQ(server.RequestCount("nowhere/DefaultPackage.version"), 1);
    ExpectVersion2Loads(*package);
}

TEST_F(HostServerTest, MisuseAndMissingServicesFailClearly) {
    auto& server = StartServer();
    auto package = PackageManager::CreatePackage("DefaultPackage");
    // Before the initialisation every step fails at once.
    auto version = package->RequestVersionAsync();
    EXPECT_TRUE(version.IsDone());
    EXPECT_THAT(version.Error(), HasSubstr("is not initialised"));
    auto update = package->UpdateManifestAsync("2.0.0");
    EXPECT_THAT(update.Error(), HasSubstr("is not initialised"));
    auto early = package->CreateDownloader(10, 3);
    EXPECT_EQ(early.TotalDownloadCount(), 0);
    early.BeginDownload();
    EXPECT_TRUE(early.IsDone());
    EXPECT_THAT(early.Error(), HasSubstr("is not initialised"));

    // No remote-address service: the initialisation fails and may be tried again.
    auto parameters = HostParameters(server);
    parameters.remoteAddresses.reset();
    auto init = package->InitializeAsync(parameters);
    ASSERT_TRUE(FramesUntil([&] { return init.IsDone(); }, 5));
    EXPECT_THAT(init.Error(), HasSubstr("without a remote-address service"));
    package = Init(HostParameters(server));

    // Operations that wait on the server cannot be finished within a call.
    version = package->RequestVersionAsync();
    version.WaitForCompletion();
    EXPECT_TRUE(version.IsDone());
    EXPECT_THAT(version.Error(), HasSubstr("cannot be finished within one call"));
    update = package->UpdateManifestAsync("2.0.0");
    update.WaitForCompletion();
    EXPECT_THAT(update.Error(), HasSubstr("cannot be finished within one call"));
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0");

    // Bad downloader settings fail when it begins.
    auto refreshed = package->UpdateManifestAsync("2.0.0");
    ASSERT_TRUE(Pump([&] { return refreshed.IsDone(); }));
    auto bad = package->CreateDownloader(0, 3);
    bad.BeginDownload();
    EXPECT_TRUE(bad.IsDone());
    EXPECT_THAT(bad.Error(), HasSubstr("at least one file"));
    auto stopped = package->CreateDownloader(10, 3);
    stopped.BeginDownload();
    stopped.WaitForCompletion();
    EXPECT_THAT(stopped.Error(), HasSubstr("cannot be finished within one call"));
    Frames(3);
    EXPECT_THAT(Temporaries(CacheFolder()), ::testing::IsEmpty());
    EXPECT_EQ(Net::TransferEngine::Instance().RunningCount(), 0u);
}

TEST_F(HostServerTest, TheOfflineModeAnswersTheUpdateStepsFromWhatItHolds) {
    auto package = InitOffline("DefaultPackage", std::make_shared<XorDecryption>());
    auto version = package->RequestVersionAsync();
    ASSERT_TRUE(Pump([&] { return version.IsDone(); }, 5));
    EXPECT_TRUE(version.IsSucceeded()) << version.Error();
    EXPECT_EQ(version.PackageVersion(), "1.0.0");
    auto same = package->UpdateManifestAsync("1.0.0");
    ASSERT_TRUE(Pump([&] { return same.IsDone(); }, 5));
    EXPECT_TRUE(same.IsSucceeded()) << same.Error();
    auto other = package->UpdateManifestAsync("2.0.0");
    ASSERT_TRUE(Pump([&] { return other.IsDone(); }, 5));
    EXPECT_THAT(other.Error(), HasSubstr("holds only version '1.0.0'"));
    auto downloader = package->CreateDownloader(10, 3);
    EXPECT_EQ(downloader.TotalDownloadCount(), 0);
    EXPECT_EQ(LoadText(*package, kMap), "map of 1.0.0");
}
