// The local content server: what it serves under the address layout, and what it refuses.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "Tools/ContentServer/ContentServing.h"
#include "support/HttpsServer.h"

namespace fs = std::filesystem;
using ContentServer::Resolve;
using ContentServer::Verdict;

namespace {

// Any id will do as long as the server and the requests agree on it. One path case below differs
// from it only in its first group.
const std::string kBucket = "0123abcd-0000-4000-8000-00000000beef";

// Tests the decision on a path without a running server. A path outside the prefix is NotFound,
// whatever it names; below the prefix, a name that is not plain is Refused. The bare prefix, with
// no name after it, is NotFound too.
TEST(ContentServerPathTest, OnlyPlainFileNamesUnderTheLayoutAreServed) {
    const std::string prefix = ContentServer::PathPrefix(kBucket, "PC");
    EXPECT_EQ(prefix, "/client_api/v1/buckets/" + kBucket + "/content/CDN/PC/DefaultPackage/v1.0/");
    struct Case {
        std::string path;
        Verdict verdict;
    } cases[] = {
        {prefix + "DefaultPackage.version", Verdict::Serve},
        {prefix + "0a1b.bundle", Verdict::Serve},
        {prefix, Verdict::NotFound},
        {"/client_api/v1/buckets/ffffffff-0000-4000-8000-00000000beef/content/CDN/PC/DefaultPackage/v1.0/DefaultPackage.version", Verdict::NotFound},
        {"/client_api/v1/buckets/" + kBucket + "/content/CDN/Android/DefaultPackage/v1.0/DefaultPackage.version", Verdict::NotFound},
        {"/DefaultPackage.version", Verdict::NotFound},
        {prefix + "../../../../etc/passwd", Verdict::Refused},
        {prefix + "..", Verdict::Refused},
        {prefix + ".hidden", Verdict::Refused},
        {prefix + "sub/file", Verdict::Refused},
        {prefix + "a\\b", Verdict::Refused},
        {prefix + "with space", Verdict::Refused},
    };
    for (const auto& c : cases) {
        const auto r = Resolve(c.path, prefix);
        EXPECT_EQ(r.verdict, c.verdict) << c.path;
        // The file name is checked for served paths alone. It is what remains after the prefix, so
        // prefix + "0a1b.bundle" gives "0a1b.bundle".
        if (c.verdict == Verdict::Serve) {
            EXPECT_EQ(r.fileName, c.path.substr(prefix.size()));
        }
    }
}

class ContentServerTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run side by side out of each other's
    // folders.
    ContentServerTest() : dir(fs::temp_directory_path() / ("content-server-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir / "server");
        std::ofstream(dir / "server" / "DefaultPackage.version") << "1.1.0\n";
        // Two files that must never be sent: a hidden one inside the served folder, and one beside
        // it that a single step up would reach. Their texts are what the tests look for in the
        // answers.
        std::ofstream(dir / "server" / ".hidden") << "secret";
        std::ofstream(dir / "outside.txt") << "outside";
        certificate = EkTest::TestCertificate::Make(dir / "certs");
    }
    ~ContentServerTest() override { fs::remove_all(dir); }

    fs::path dir;
    EkTest::TestCertificate certificate;
};

TEST_F(ContentServerTest, ServesTheFolderOverHttpsLogsEachRequestAndStops) {
    // Log lines arrive from the server's side while the test thread runs, so both sides take this
    // lock to touch the list.
    std::mutex mutex;
    std::vector<std::string> lines;
    // Port 0 asks the system for a free one. Port() already gives the real number before Listen is
    // called, so the client can be set up from it.
    ContentServer::Server server({(dir / "server").string(), certificate.certFile.string(), certificate.keyFile.string(), kBucket, "PC", 0},
                                 [&](const std::string& line) {
                                     std::lock_guard lock(mutex);
                                     lines.push_back(line);
                                 });
    ASSERT_GT(server.Port(), 0);
    const std::string prefix = ContentServer::PathPrefix(kBucket, "PC");
    EXPECT_EQ(server.FolderAddress(), "https://127.0.0.1:" + std::to_string(server.Port()) + prefix);
    // Listen does not return until Stop is called, so it needs a thread of its own.
    std::thread listening([&] { server.Listen(); });

    httplib::SSLClient client("127.0.0.1", server.Port());
    // The test certificate is its own authority here, which lets verification stay switched on.
    client.set_ca_cert_path(certificate.certFile.c_str());
    client.enable_server_certificate_verification(true);
    auto ok = client.Get(prefix + "DefaultPackage.version");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "1.1.0\n");
    // %2F decodes to a slash and %2E to a dot, so both encoded cases mean ../outside.txt. They
    // expect 403, which shows that the check sees the decoded path.
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        {prefix + "missing.bundle", 404},
        {prefix + ".hidden", 403},
        {prefix + "..%2Foutside.txt", 403},
        {prefix + "%2E%2E/outside.txt", 403},
        {"/outside.txt", 404},
    };
    for (const auto& c : cases) {
        auto res = client.Get(c.path);
        // The result is false when no answer came at all; an error status is still an answer.
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        EXPECT_EQ(res->body.find("secret"), std::string::npos);
        EXPECT_EQ(res->body.find("outside"), std::string::npos);
    }
    // Stop makes Listen return, and only then can the join finish.
    server.Stop();
    listening.join();
    std::lock_guard lock(mutex);
    // One good request and five refused or missing ones. The version file's "1.1.0" and its
    // newline make the 6 bytes in the first line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "GET " + prefix + "DefaultPackage.version 200 6 bytes");
    EXPECT_EQ(lines[1], "GET " + prefix + "missing.bundle 404 0 bytes");
}

// The constructor itself must throw, so a bad setting shows at start and not at the first request.
// The log callback may be null.
TEST_F(ContentServerTest, AnUnusableCertificateOrFolderIsAnErrorAtOnce) {
    EXPECT_THROW(ContentServer::Server({(dir / "server").string(), (dir / "none.pem").string(), certificate.keyFile.string(), kBucket, "PC", 0}, nullptr),
                 std::runtime_error);
    EXPECT_THROW(ContentServer::Server({(dir / "nothing").string(), certificate.certFile.string(), certificate.keyFile.string(), kBucket, "PC", 0}, nullptr),
                 std::runtime_error);
}

}  // namespace

TEST_F(ContentServerTest, APacedAnswerArrivesWholeAndIntact) {
    std::string payload;
    // Varying numbers (0, 7919, 5831 and so on) make a lost, repeated or swapped chunk change the
    // text, which a run of one character would hide.
    for (int i = 0; payload.size() < 5000; ++i) payload += std::to_string(i * 7919 % 10007) + ",";
    std::ofstream(dir / "server" / "paced.bundle", std::ios::binary) << payload;
    ContentServer::ServerSettings settings{(dir / "server").string(), certificate.certFile.string(), certificate.keyFile.string(),
                                           kBucket, "PC", 0};
    // Four chunks of a twentieth of a second each.
    settings.rateBytesPerSecond = 30000;
    // At 30000 bytes a second, a twentieth of a second carries 1500 bytes, so a payload of just
    // over 5000 takes three full chunks and a shorter fourth.
    ContentServer::Server server(settings, nullptr);
    std::thread listening([&] { server.Listen(); });
    httplib::SSLClient client("127.0.0.1", server.Port());
    client.set_ca_cert_path(certificate.certFile.c_str());
    client.enable_server_certificate_verification(true);
    auto res = client.Get(ContentServer::PathPrefix(kBucket, "PC") + "paced.bundle");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, payload);
    server.Stop();
    listening.join();
}
