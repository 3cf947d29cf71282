#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "support/EngineTest.h"
#include "support/PackageTestUtil.h"
#include "Packages/PackageManager.h"
#include "Packages/Net/Downloader.h"

using namespace Packages;
using PackageTest::PackageWorld;

TEST(PackageManagerTest, EverythingNeedsInitialisationFirst) {
    EXPECT_FALSE(PackageManager::IsInitialized());
    EXPECT_THROW(PackageManager::CreatePackage("DefaultPackage"), PackageException);
    EXPECT_THROW(PackageManager::TryGetPackage("DefaultPackage"), PackageException);
    EXPECT_THROW((void)PackageManager::LoadAssetAsync("x"), PackageException);
    PackageManager::Initialize();
    EXPECT_TRUE(PackageManager::IsInitialized());
    EXPECT_THROW(PackageManager::Initialize(), PackageException);
    PackageManager::Destroy();
    EXPECT_FALSE(PackageManager::IsInitialized());
}

class RegistryTest : public PackageWorld {};

TEST_F(RegistryTest, PackagesAreRegisteredByName) {
    EXPECT_EQ(PackageManager::TryGetPackage("DefaultPackage"), nullptr);
    EXPECT_THROW(PackageManager::GetPackage("DefaultPackage"), PackageException);
    auto package = PackageManager::CreatePackage("DefaultPackage");
    EXPECT_EQ(package->PackageName(), "DefaultPackage");
    EXPECT_EQ(PackageManager::GetPackage("DefaultPackage"), package);
    EXPECT_EQ(PackageManager::TryGetPackage("DefaultPackage"), package);
    EXPECT_THROW(PackageManager::CreatePackage("DefaultPackage"), PackageException);
    for (const char* bad : {"", "../up", "a/b", ".hidden", "with space"}) {
        EXPECT_THROW(PackageManager::CreatePackage(bad), Runtime::ArgumentException) << bad;
    }
    EXPECT_EQ(package->InitializeStatus(), OperationStatus::None);
    EXPECT_EQ(package->GetPackageVersion(), "");
}

TEST_F(RegistryTest, TheDefaultPackageServesTheManagersLoads) {
    EXPECT_EQ(PackageManager::DefaultPackage(), nullptr);
    EXPECT_THROW((void)PackageManager::LoadAssetSync("x"), PackageException);
    auto a = PackageManager::CreatePackage("A");
    auto b = PackageManager::CreatePackage("B");
    PackageManager::SetDefaultPackage(b);
    EXPECT_EQ(PackageManager::DefaultPackage(), b);
    auto handle = PackageManager::LoadAssetSync("x");  // B is not initialised: a failed handle, no exception
    EXPECT_TRUE(handle.IsDone());
    EXPECT_FALSE(handle.IsSucceeded());
    EXPECT_EQ(handle.Error(), "Package 'B' is not initialised.");
    PackageManager::DestroyPackage("B");
    EXPECT_EQ(PackageManager::DefaultPackage(), nullptr);
    EXPECT_EQ(PackageManager::PackageNames(), std::vector<std::string>{"A"});
}

TEST_F(RegistryTest, TheEditorSimulationBuildStepAlwaysRaises) {
    try {
        (void)PackageManager::EditorSimulateBuild(PackageManager::BuiltinBuildPipeline, "DefaultPackage");
        FAIL();
    } catch (const PackageException& e) {
        EXPECT_NE(std::string(e.what()).find("editor"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("DefaultPackage"), std::string::npos);
    }
}

TEST_F(RegistryTest, ModesThatThisBuildCannotRunFailTheirInitialisationClearly) {
    struct Case {
        InitParameters parameters;
        const char* says;
    };
    const Case cases[] = {
        {EditorSimulationParameters{"some/manifest"}, "editor"},
        {HostServerParameters{}, "host-server"},
        {WebParameters{}, "web"},
    };
    int i = 0;
    for (const auto& c : cases) {
        auto package = PackageManager::CreatePackage("P" + std::to_string(i++));
        auto init = package->InitializeAsync(c.parameters);
        EXPECT_EQ(package->InitializeStatus(), OperationStatus::Processing);
        EXPECT_EQ(package->Mode(), ModeOf(c.parameters));
        ASSERT_TRUE(Wait(init, 3));
        EXPECT_EQ(init.Status(), OperationStatus::Failed);
        EXPECT_NE(init.Error().find(c.says), std::string::npos) << init.Error();
        EXPECT_EQ(package->InitializeStatus(), OperationStatus::Failed);
    }
}

TEST_F(RegistryTest, AnInitialisationRunningOrDoneCannotBeStartedAgain) {
    PackageTest::WritePackage(builtin, "DefaultPackage", "1.0", {{"b", {{"Assets/BundleRes/W/a.txt", PackageTest::Bytes("a")}}}});
    auto package = PackageManager::CreatePackage("DefaultPackage");
    auto init = package->InitializeAsync(OfflineParameters{});
    EXPECT_THROW((void)package->InitializeAsync(OfflineParameters{}), PackageException);
    ASSERT_TRUE(Wait(init));
    EXPECT_TRUE(init.IsSucceeded()) << init.Error();
    EXPECT_THROW((void)package->InitializeAsync(OfflineParameters{}), PackageException);
}

namespace {

// The package manager's own log lines, kept apart from the engine's log.
class KeptLines final : public PackageLogger {
public:
    void Info(const std::string& text) override { lines.push_back(text); }
    void Warning(const std::string& text) override { lines.push_back(text); }
    void Error(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class ReportingTest : public EkTest::EngineTest {
protected:
    ReportingTest() { PackageManager::Initialize(kept); }
    ~ReportingTest() override { PackageManager::Destroy(); }

    std::shared_ptr<KeptLines> kept = std::make_shared<KeptLines>();
};

}  // namespace

// A handler that raises, wherever the package manager calls it, is reported in its own log and
// nowhere else, and what called the handler still finishes.
TEST_F(ReportingTest, AHandlerThatRaisesIsReportedInThePackageLog) {
    auto package = PackageManager::CreatePackage("DefaultPackage");
    auto handle = package->LoadAssetSync("x");  // not initialised: failed up front
    ASSERT_TRUE(handle.IsDone());
    handle.Completed([](const AssetHandle&) { throw Runtime::Exception("asset callback"); });

    Net::Downloader net({});
    net.SetEndHandler([](bool) { throw Runtime::Exception("net end"); });
    net.Begin();
    EXPECT_TRUE(net.IsSucceeded());

    auto downloader = package->CreateDownloader(1, 0, 10);  // not initialised: fails when begun
    downloader.SetEndHandler([](bool) { throw Runtime::Exception("package end"); });
    downloader.Completed([](const Operation&) { throw 7; });
    downloader.BeginDownload();
    EXPECT_TRUE(downloader.IsDone());
    EXPECT_FALSE(downloader.IsSucceeded());

    EXPECT_EQ(kept->lines, (std::vector<std::string>{
                               "A package operation's completion callback raised: asset callback",
                               "A download handler raised: net end",
                               "A package downloader's end handler raised: package end",
                               "A package operation's completion callback raised an unknown exception.",
                           }));
    EXPECT_TRUE(log->Lines(Engine::LogLevel::Error).empty());
}

// Misuse of the package manager, its packages and its downloaders raises one type, which callers
// that catch the runtime's invalid-operation error catch too.
TEST_F(ReportingTest, MisuseRaisesAPackageExceptionThatIsAnInvalidOperation) {
    auto package = PackageManager::CreatePackage("DefaultPackage");
    Net::Downloader net({});
    net.Begin();
    Net::Downloader moved = std::move(net);
    auto downloader = package->CreateDownloader(1, 0, 10);
    downloader.BeginDownload();
    const std::vector<std::pair<const char*, std::function<void()>>> misuses = {
        {"a second package", [] { (void)PackageManager::CreatePackage("DefaultPackage"); }},
        {"a second initialisation", [] { PackageManager::Initialize(); }},
        {"a network downloader begun twice", [&] { moved.Begin(); }},
        {"a moved-from network downloader", [&] { net.Begin(); }},
        {"a package downloader begun twice", [&] { downloader.BeginDownload(); }},
        {"an empty package downloader", [] { PackageDownloader().BeginDownload(); }},
    };
    for (const auto& [what, call] : misuses) {
        EXPECT_THROW(call(), PackageException) << what;
        EXPECT_THROW(call(), Runtime::InvalidOperationException) << what;
    }
}

namespace {

// A value that holds no work, whatever its kind, reads as done and failed, says why, and neither
// finishes nor calls back.
template <class Value>
void ExpectHoldsNothing(const Value& value, const std::string& error, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(value.IsValid());
    EXPECT_TRUE(value.IsDone());
    EXPECT_FALSE(value.IsSucceeded());
    EXPECT_EQ(value.Status(), OperationStatus::Failed);
    EXPECT_EQ(value.Error(), error);
    EXPECT_EQ(value.Progress(), 0.0f);
    value.WaitForCompletion();
    bool called = false;
    value.Completed([&](const auto&) { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace

TEST_F(RegistryTest, OperationsAndHandlesThatHoldNothingReadAlike) {
    const std::string noOperation = "The operation is empty.";
    const std::string noLoad = "The handle was released or never held a load.";
    ExpectHoldsNothing(Operation(), noOperation, "operation");
    ExpectHoldsNothing(VersionRequestOperation(), noOperation, "version request");
    ExpectHoldsNothing(PackageDownloader(), noOperation, "downloader");
    ExpectHoldsNothing(AssetHandle(), noLoad, "asset handle");
    ExpectHoldsNothing(AllAssetsHandle(), noLoad, "all-assets handle");
    ExpectHoldsNothing(SceneHandle(), noLoad, "scene handle");

    auto package = PackageManager::CreatePackage("DefaultPackage");
    auto handle = package->LoadAssetSync("x");  // not initialised: failed up front, yet held
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.Error(), "Package 'DefaultPackage' is not initialised.");
    auto copy = handle;
    handle.Release();
    ExpectHoldsNothing(copy, noLoad, "released handle");
    EXPECT_EQ(copy.Location(), "x");
}
