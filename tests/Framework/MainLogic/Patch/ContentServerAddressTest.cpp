// The content server's address by platform, the file addresses of the remote-address service,
// and the build-time settings they are made of.
#include <gtest/gtest.h>

#include "Engine/Application.h"
#include "Framework/MainLogic/Patch/ContentServerSettings.h"
#include "PatchTestAccess.h"
#include "Runtime/Exceptions.h"

namespace {

constexpr char kHost[] = "cdn.example.test:8443";
constexpr char kBucket[] = "0a1b2c3d-4e5f-4a6b-8c7d-0123456789ab";
// The expected address is spelled out here instead of taken from BaseAddress(), so a change to the
// path layout makes the tests fail.
const std::string kBase = std::string("https://") + kHost + "/client_api/v1/buckets/" + kBucket + "/content";

class ContentServerAddressTest : public ::testing::Test {
protected:
    // The setters are static, so their values outlive the fixture object. Setting them here gives
    // every test the same start, whatever ran before.
    ContentServerAddressTest() {
        ContentServerSettings::SetHost(kHost);
        ContentServerSettings::SetBucket(kBucket);
    }
    // The host, the bucket and the platform are shared by the whole process; without this, later
    // tests would run with this fixture's host and its last platform.
    ~ContentServerAddressTest() override {
        ContentServerSettings::Reset();
        Engine::Application::SetPlatform(Engine::PlatformId::Other);
    }
};

TEST_F(ContentServerAddressTest, TheAddressFollowsThePlatformTheEngineReportsAtEachCall) {
    struct Case {
        Engine::PlatformId platform;
        const char* folder;
    };
    const Case cases[] = {
        {Engine::PlatformId::Android, "/CDN/Android/DefaultPackage/"},
        {Engine::PlatformId::IPhone, "/CDN/IPhone/DefaultPackage/"},
        {Engine::PlatformId::Web, "/CDN/WebGL/DefaultPackage/"},
        // A desktop player and the editor: every other platform.
        {Engine::PlatformId::Other, "/CDN/PC/DefaultPackage/"},
    };
    for (const auto& c : cases) {
        // The platform changes between calls inside one process, so an address kept from the first
        // turn would fail on the second.
        Engine::Application::SetPlatform(c.platform);
        const std::string server = InitializeNodeTestAccess::GetHostServerUrl();
        EXPECT_EQ(server, kBase + c.folder + "v1.0");
        // The main and the fallback address of a file are the same text.
        auto remote = InitializeNodeTestAccess::Remote(server, InitializeNodeTestAccess::GetHostServerUrl());
        // The service adds the slash between the server address and the file name; the server
        // address itself ends in "v1.0" without one.
        EXPECT_EQ(remote->GetRemoteMainURL("a.bundle"), server + "/a.bundle");
        EXPECT_EQ(remote->GetRemoteFallbackURL("a.bundle"), server + "/a.bundle");
    }
}

TEST_F(ContentServerAddressTest, NothingIsCachedAndFileNamesPassAsTheyAre) {
    Engine::Application::SetPlatform(Engine::PlatformId::Android);
    auto remote = InitializeNodeTestAccess::Remote("https://main", "https://fallback");
    // The slash is added even for an empty name, so the result is the server address with a
    // trailing slash.
    EXPECT_EQ(remote->GetRemoteMainURL(""), "https://main/");
    EXPECT_EQ(remote->GetRemoteFallbackURL(""), "https://fallback/");
    EXPECT_EQ(remote->GetRemoteMainURL("DefaultPackage_1.0.0.manifest"), "https://main/DefaultPackage_1.0.0.manifest");
    EXPECT_EQ(remote->GetRemoteMainURL("a b?.bundle"), "https://main/a b?.bundle");  // no escaping

    // The settings and the platform are read anew at every call.
    ContentServerSettings::SetHost("127.0.0.1:9000");
    // Only the host was replaced, so the fixture's bucket and the Android folder must still appear
    // next to the new host.
    EXPECT_EQ(InitializeNodeTestAccess::GetHostServerUrl(),
              std::string("https://127.0.0.1:9000/client_api/v1/buckets/") + kBucket + "/content/CDN/Android/DefaultPackage/v1.0");
    Engine::Application::SetPlatform(Engine::PlatformId::Web);
    EXPECT_NE(InitializeNodeTestAccess::GetHostServerUrl().find("/CDN/WebGL/DefaultPackage/v1.0"), std::string::npos);
}

TEST_F(ContentServerAddressTest, TheBuildValuesComeBackOnResetAndAreUsable) {
    // This drops the fixture's values. What comes back depends on the build, so the test applies
    // the validity checks and the address layout instead of fixed text.
    ContentServerSettings::Reset();
    EXPECT_TRUE(ContentServerSettings::IsHost(ContentServerSettings::Host()));
    EXPECT_TRUE(ContentServerSettings::IsBucketId(ContentServerSettings::Bucket()));
    EXPECT_EQ(ContentServerSettings::BaseAddress(),
              "https://" + ContentServerSettings::Host() + "/client_api/v1/buckets/" + ContentServerSettings::Bucket() + "/content");
}

TEST_F(ContentServerAddressTest, BadValuesAreRefusedAndChangeNothing) {
    const char* badBuckets[] = {
        "",
        "0A1B2C3D-4E5F-4A6B-8C7D-0123456789AB",   // upper case
        "0a1b2c3d-4e5f-4a6b-8c7d-0123456789a",    // 35 characters
        "0a1b2c3d-4e5f-4a6b-8c7d-0123456789abc",  // 37 characters
        "0a1b2c3d4e5f-4a6b-8c7d-0123456789ab-",   // hyphens out of place
        "0a1b2c3d-4e5f-4a6b-8c7d-0123456789ag",   // not hexadecimal
        "0a1b2c3d-4e5f-4a6b-8c7d-0123/../9ab",    // a path
    };
    for (const char* bucket : badBuckets) {
        EXPECT_THROW(ContentServerSettings::SetBucket(bucket), Runtime::ArgumentException) << bucket;
        // The value set by the fixture must survive each refusal, which means the check has to
        // come before the assignment. It also gives every entry the same starting state.
        EXPECT_EQ(ContentServerSettings::Bucket(), kBucket);
    }
    // The entries cover a scheme, a path, user info, a query, a space, an empty name and bad
    // ports. Ports 0 and 65536 lie just outside the range 1 to 65535.
    const char* badHosts[] = {
        "", "https://cdn.example.test", "cdn.example.test/path", "cdn.example.test:", "cdn.example.test:0", "cdn.example.test:65536",
        "cdn.example.test:80a", "user@cdn.example.test", "cdn example.test", ":8443", "cdn.example.test?x=1",
    };
    for (const char* host : badHosts) {
        EXPECT_THROW(ContentServerSettings::SetHost(host), Runtime::ArgumentException) << host;
        EXPECT_EQ(ContentServerSettings::Host(), kHost);
    }
    // The combined address is compared too, after all the refusals, so a half-applied value would
    // show here.
    EXPECT_EQ(ContentServerSettings::BaseAddress(), kBase);
}

}  // namespace
