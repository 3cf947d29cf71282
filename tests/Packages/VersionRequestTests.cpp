// Whether a version request carries a version: failed, succeeded without one, and succeeded with
// one (an empty text included) are three different answers.
#include "support/PackageTestUtil.h"
#include "Packages/Internal/PlayModes.h"

using namespace Packages;
using namespace PackageTest;

namespace {

class VersionRequestTest : public PackageWorld {};

TEST_F(VersionRequestTest, TheOperationSaysWhetherItCarriesAVersion) {
    struct Case {
        const char* what;
        VersionRequestOperation operation;
        bool succeeded;
        bool hasVersion;
        const char* version;
    };
    const Case cases[] = {
        {"default-made", VersionRequestOperation(), false, false, ""},
        {"failed", VersionRequestOperation(detail::FinishedVersionRequest("1.0.0", "timeout")), false, false, ""},
        {"succeeded without a version", VersionRequestOperation(detail::FinishedVersionRequest(std::nullopt, "")), true, false, ""},
        {"succeeded with an empty version", VersionRequestOperation(detail::FinishedVersionRequest(std::string(), "")), true, true, ""},
        {"succeeded with a version", VersionRequestOperation(detail::FinishedVersionRequest("1.0.3", "")), true, true, "1.0.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.operation.IsSucceeded(), c.succeeded) << c.what;
        EXPECT_EQ(c.operation.HasPackageVersion(), c.hasVersion) << c.what;
        EXPECT_EQ(c.operation.PackageVersion(), c.version) << c.what;
    }
}

TEST_F(VersionRequestTest, TheOfflineModeAnswersWithTheVersionItHoldsAndAnUninitialisedPackageWithNone) {
    auto idle = PackageManager::CreatePackage("Idle");
    auto refused = idle->RequestVersionAsync();
    EXPECT_TRUE(refused.IsDone());
    EXPECT_FALSE(refused.IsSucceeded());
    EXPECT_FALSE(refused.HasPackageVersion());
    EXPECT_NE(refused.Error().find("not initialised"), std::string::npos) << refused.Error();

    WritePackage(builtin, "DefaultPackage", "1.0.0", {{"w_maptxt", {{"Assets/BundleRes/W/MapTxt/Map1.txt", Bytes("map")}}}});
    auto package = InitOffline("DefaultPackage");
    auto version = package->RequestVersionAsync(false, 60);
    ASSERT_TRUE(Wait(version));
    EXPECT_TRUE(version.IsSucceeded()) << version.Error();
    EXPECT_TRUE(version.HasPackageVersion());
    EXPECT_EQ(version.PackageVersion(), "1.0.0");
}

}  // namespace

namespace {

// An operation step that raises an error without a message, as the refusing decryption service does.
class RaisingOperation final : public Packages::detail::OperationState {
public:
    void Update() override { throw Runtime::NotImplementedException(); }
};

class OperationErrorTest : public PackageWorld {};

TEST_F(OperationErrorTest, AnErrorWithoutAMessageFailsTheOperationWithItsTypeName) {
    // Over frames and finished at once: the failed operation names the error either way.
    auto stepped = std::make_shared<RaisingOperation>();
    Packages::detail::OperationSystem::Start(stepped);
    Frame();
    ASSERT_TRUE(stepped->IsDone());
    EXPECT_EQ(stepped->status, OperationStatus::Failed);
    EXPECT_EQ(stepped->error, "Runtime::NotImplementedException");

    auto now = std::make_shared<RaisingOperation>();
    Operation(now).WaitForCompletion();
    EXPECT_EQ(Operation(now).Error(), "Runtime::NotImplementedException");
}

}  // namespace
