#include <gtest/gtest.h>

#include "support/PackageTestUtil.h"
#include "Packages/PackageManager.h"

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
