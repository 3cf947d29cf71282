/*
 * Exercises a request that fetches a small file into memory over HTTPS, with an optional fallback
 * address, against servers running in the test. The usual path is to set up a server and its
 * faults, build the request, pump frames until it is done and then read its result. Request counts
 * kept by the server show which addresses were really asked. The request makes progress as frames
 * run, so a test that skips the pumping sees it unfinished.
 */
#include <gmock/gmock.h>

#include "NetTest.h"
#include "Packages/Net/MemoryRequest.h"

namespace EkTest {
namespace {

using Packages::Net::MemoryRequest;
using Packages::Net::MemoryRequestSettings;
using ::testing::HasSubstr;

class MemoryRequestTest : public NetTest {
protected:
    void SetUp() override {
        // The two files differ in content, so the bytes received tell which address answered.
        WriteAll(serverFolder / "version.txt", "1.0.3");
        WriteAll(serverFolder / "other" / "version.txt", "2.0.0");
    }
    // A longer frameSeconds lets a test cross a long engine-time limit in few frames.
    bool Finish(const MemoryRequest& request, double frameSeconds = 1.0 / 60.0) {
        return Pump([&] { return request.IsDone(); }, 3000, frameSeconds);
    }
};

TEST_F(MemoryRequestTest, FetchesTheMainAddress) {
    auto& server = StartServer();
    MemoryRequest request(server.Url("version.txt"), server.Url("other/version.txt"));
    EXPECT_FALSE(request.IsDone());
    ASSERT_TRUE(Finish(request));
    EXPECT_TRUE(request.IsSucceeded()) << request.Error();
    EXPECT_EQ(request.Bytes(), "1.0.3");
    EXPECT_EQ(request.AnsweredUrl(), server.Url("version.txt"));
    EXPECT_EQ(request.Error(), "");
    // A main address that answers must leave the fallback unasked.
    EXPECT_EQ(server.RequestCount("other/version.txt"), 0);
}

TEST_F(MemoryRequestTest, FallbackAnswersWhenTheMainAddressFails) {
    auto& server = StartServer();
    server.SetFault("version.txt", Fault{Fault::Kind::Status, 500});
    MemoryRequest request(server.Url("version.txt"), server.Url("other/version.txt"));
    ASSERT_TRUE(Finish(request));
    EXPECT_TRUE(request.IsSucceeded()) << request.Error();
    EXPECT_EQ(request.Bytes(), "2.0.0");
    EXPECT_EQ(request.AnsweredUrl(), server.Url("other/version.txt"));
}

TEST_F(MemoryRequestTest, FailureNamesEachAddressAndWhy) {
    auto& server = StartServer();
    server.SetFault("version.txt", Fault{Fault::Kind::Status, 500});
    MemoryRequest request(server.Url("version.txt"), server.Url("missing.txt"));
    ASSERT_TRUE(Finish(request));
    EXPECT_FALSE(request.IsSucceeded());
    EXPECT_EQ(request.Bytes(), "");
    // The reasons stand in the order the addresses were tried. The 404 comes from a name that was
    // not written to the served folder.
    EXPECT_EQ(request.Error(), server.Url("version.txt") + ": HTTP 500; " + server.Url("missing.txt") + ": HTTP 404");
}

TEST_F(MemoryRequestTest, RefusedAddresses) {
    auto& server = StartServer();
    // The transfer engine was given the fixture's certificate as its CA file, so a server with
    // this other one must fail the certificate check.
    const auto stranger = TestCertificate::Make(dir / "certs", "stranger");
    auto& untrusted = StartServer(stranger);
    auto& down = StartServer();
    // The address is taken while the server runs; after Stop nothing listens there and connecting
    // fails.
    const auto downUrl = down.Url("version.txt");
    down.Stop();
    // The port belongs to a running server, so the refusal comes from the scheme and not from a
    // missing listener.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.Port()) + "/version.txt";
    const std::pair<std::string, const char*> cases[] = {
        {untrusted.Url("version.txt"), "certificate check failed"},
        {downUrl, "connect"},
        {plain, "http"},  // only https is fetched
    };
    for (const auto& [url, errorPart] : cases) {
        MemoryRequest request(url, "");
        ASSERT_TRUE(Finish(request)) << url;
        EXPECT_FALSE(request.IsSucceeded()) << url;
        EXPECT_THAT(request.Error(), HasSubstr(errorPart)) << url;
        EXPECT_THAT(request.Error(), ::testing::StartsWith(url + ": "));
    }
    // Zero counts show that both refusals came before a request for the file reached a server.
    EXPECT_EQ(untrusted.RequestCount("version.txt"), 0);
    EXPECT_EQ(server.RequestCount("version.txt"), 0);
}

TEST_F(MemoryRequestTest, StallTimesOutOnTheEngineClock) {
    WriteAll(serverFolder / "manifest.json", std::string(4096, 'm'));
    auto& server = StartServer();
    server.SetFault("manifest.json", Fault{Fault::Kind::Stall});
    MemoryRequestSettings settings;
    settings.timeoutSeconds = 60;
    MemoryRequest request(server.Url("manifest.json"), "", settings);
    // At 5 seconds a frame the 60 second limit is 12 frames away; at the default 1/60 it would be
    // 3600.
    ASSERT_TRUE(Finish(request, 5.0));
    EXPECT_FALSE(request.IsSucceeded());
    EXPECT_EQ(request.Error(), server.Url("manifest.json") + ": no data for 60 seconds");
}

TEST_F(MemoryRequestTest, TimeStampIsAddedOnlyWhenAsked) {
    auto& server = StartServer();
    MemoryRequestSettings stamped;
    stamped.appendTimeStamp = true;
    // Read right before the request is built, with no frame in between, so the stamp must equal
    // this value exactly.
    const auto ticks = Engine::World::GetClock().LocalNow();
    MemoryRequest with(server.Url("version.txt"), "", stamped);
    ASSERT_TRUE(Finish(with));
    EXPECT_TRUE(with.IsSucceeded()) << with.Error();
    EXPECT_EQ(server.LastParam("version.txt", "t"), std::to_string(ticks));

    MemoryRequest without(server.Url("version.txt"), "");
    ASSERT_TRUE(Finish(without));
    EXPECT_EQ(server.LastParam("version.txt", "t"), "");

    // The stamp opens the query with "?" when the address has none and joins an existing one with
    // "&".
    EXPECT_EQ(Packages::Net::WithTimeStamp("https://h/v.txt", 5), "https://h/v.txt?t=5");
    EXPECT_EQ(Packages::Net::WithTimeStamp("https://h/v.txt?a=1", 5), "https://h/v.txt?a=1&t=5");
}

TEST_F(MemoryRequestTest, NoAddressFailsAtOnce) {
    // With both addresses empty the request is over when the constructor returns, so no frame is
    // pumped.
    MemoryRequest request("", "");
    EXPECT_TRUE(request.IsDone());
    EXPECT_FALSE(request.IsSucceeded());
    EXPECT_EQ(request.Error(), "no address to request");
}

TEST_F(MemoryRequestTest, DestroyingARequestStopsIt) {
    auto& server = StartServer();
    server.SetFault("version.txt", Fault{Fault::Kind::Stall});
    {
        MemoryRequest request(server.Url("version.txt"), "");
        // Waits until the server has seen the request, so that a transfer is really under way when
        // the request is destroyed.
        Pump([&] { return server.RequestCount("version.txt") == 1; });
        EXPECT_EQ(Packages::Net::TransferEngine::Instance().RunningCount(), 1u);
    }
    EXPECT_EQ(Packages::Net::TransferEngine::Instance().RunningCount(), 0u);
    // Further frames give a late callback into the destroyed request the chance to show itself.
    Frames(3);
}

}  // namespace
}  // namespace EkTest
