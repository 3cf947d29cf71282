// The player run as a child process against the demo content: the whole start-up, end to end.
// The runs really wait through the flow's pauses (about 3.6 s) and the demo game's few seconds, so
// they are few, and each one checks much.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PlayerProcess.h"
#include "support/DownloadFiles.h"
#include "support/HttpsServer.h"

namespace fs = std::filesystem;
using PlayerTest::Lines;
using PlayerTest::PlayerProcess;

namespace {

const std::string kBucket = "0123abcd-0000-4000-8000-00000000beef";
// Serves as the folder below www, as the path of the requests that are counted and as the place
// where faults are set, so it must match the URL path the player asks for. kBucket must stay above
// it, since these constants are initialised from top to bottom.
const std::string kRemote = "client_api/v1/buckets/" + kBucket + "/content/CDN/PC/DefaultPackage/v1.0";
const fs::path kDemo = EK_DEMO_CONTENT_DIR;

// Binary mode keeps the bytes as they are for comparison. A file that cannot be opened gives an
// empty string, so the callers below first check that the cached file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> BundleFiles(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    // A missing or unreadable folder ends the loop through ec and gives an empty set instead of an
    // exception. The set keeps the names sorted, which the fixture's set operations need.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.ends_with(".bundle")) out.insert(name);
    }
    return out;
}

// Whether `expected` appear in `text` in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const auto& e : expected) {
        const auto found = text.find(e, at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "missing, or out of order: " << e << "\n--- output:\n" << text;
        // Going on behind the match means that a text listed twice must appear twice; the test
        // with two GameStart behaviours uses this for its two play mode lines.
        at = found + e.size();
    }
    return ::testing::AssertionSuccess();
}

std::string LastLine(const std::string& text) {
    // A final newline makes no extra empty entry, so "a\nb\n" gives "b".
    const auto lines = Lines(text);
    return lines.empty() ? std::string() : lines.back();
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
    // The port field is left at 0, so bind picks a free port and getsockname tells which one. The
    // socket never listens and is closed again, so the port can play a server that is down.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

class PlayerRunTest : public ::testing::Test {
protected:
    PlayerRunTest() : dir(fs::temp_directory_path() / ("player-run-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir / "www" / kRemote);
        for (const auto& e : fs::directory_iterator(kDemo / "server")) fs::copy_file(e.path(), dir / "www" / kRemote / e.path().filename());
        cache = dir / "cache";
        certificate = EkTest::TestCertificate::Make(dir / "certs");
        // The bundles the server's version changed: these, and only these, a host-server run fetches.
        const auto served = BundleFiles(kDemo / "server");
        const auto shipped = BundleFiles(kDemo / "builtin/pkg/DefaultPackage");
        // Compared by file name: a bundle that the server has and the built-in folder lacks counts
        // as changed, one found in both as unchanged. Both inputs must be sorted.
        std::set_difference(served.begin(), served.end(), shipped.begin(), shipped.end(), std::back_inserter(changed));
        std::set_intersection(served.begin(), served.end(), shipped.begin(), shipped.end(), std::back_inserter(unchanged));
    }
    ~PlayerRunTest() override {
        // The server works on dir/www, so it goes before the folder does; left to itself, the
        // member would be destroyed after this body.
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    EkTest::HttpsServer& StartServer() {
        server = std::make_unique<EkTest::HttpsServer>(dir / "www", certificate);
        return *server;
    }
    std::vector<std::string> HostServer(const std::string& mode = "host-server", int port = 0) const {
        // Port 0 means the running server's port, so StartServer has to come first. With another
        // port the server pointer is not touched, which lets the test with the closed port do
        // without a server.
        return {"--play-mode", mode, "--content-host", "127.0.0.1:" + std::to_string(port ? port : server->Port()), "--bucket", kBucket,
                "--ca-file", certificate.certFile.string(), "--cache-dir", cache.string()};
    }
    std::unique_ptr<PlayerProcess> Start(const std::vector<std::string>& args, const std::string& name) {
        // The name picks the output file, which the child truncates at its start, so runs within
        // one test need different names to keep their output.
        auto p = std::make_unique<PlayerProcess>(EK_PLAYER_PROGRAM, args, dir / (name + ".out"));
        EXPECT_TRUE(p->Started());
        return p;
    }
    // A built-in folder like the demo's, with another first scene.
    fs::path BuiltinWithScene(const std::string& name, const std::string& scene) {
        const fs::path b = dir / name;
        fs::copy(kDemo / "builtin", b, fs::copy_options::recursive);
        std::ofstream(b / "Scenes/Launch.scene", std::ios::trunc) << scene;
        return b;
    }

    // Every bundle the server changed is in the cache with exactly the server's bytes; nothing half written.
    void ExpectDownloadedRight() {
        const fs::path folder = cache / "DefaultPackage";
        EXPECT_TRUE(EkTest::Temporaries(folder).empty());
        for (const auto& f : changed) {
            ASSERT_TRUE(fs::exists(folder / f)) << f;
            EXPECT_EQ(ReadFile(folder / f), ReadFile(kDemo / "server" / f)) << f;
        }
    }
    // Whatever the cache holds of the changed bundles is right; there is no temporary.
    void ExpectNothingHalfWritten() {
        const fs::path folder = cache / "DefaultPackage";
        EXPECT_TRUE(EkTest::Temporaries(folder).empty());
        for (const auto& f : changed) {
            // An absent bundle is fine, as the stop may come before it is complete; one that
            // stands under its final name must be whole.
            if (fs::exists(folder / f)) {
                EXPECT_EQ(ReadFile(folder / f), ReadFile(kDemo / "server" / f)) << f;
            }
        }
    }

    fs::path dir, cache;
    EkTest::TestCertificate certificate;
    std::unique_ptr<EkTest::HttpsServer> server;
    std::vector<std::string> changed, unchanged;
};

// Marks a start that reached the game: the main scene is loaded, then the game's code runs.
// Successful runs are checked for both, in this order.
const std::vector<std::string> kHandOver = {"场景MainScene 加载成功", "HotUpdateStart.Start: the game's code is in control"};

}  // namespace

TEST_F(PlayerRunTest, HostServerDownloadsTheNewerVersionHandsOverAndASecondRunFindsNothing) {
    // Guards the loops over changed below, which would pass without checking anything if the list
    // were empty.
    ASSERT_EQ(changed.size(), 2u) << "the demo server changes the map and the audio bundle";
    auto& s = StartServer();
    auto first = Start(HostServer(), "first");
    EXPECT_EQ(first->Wait(60), 0);
    const std::string out = first->Output();
    EXPECT_TRUE(InOrder(out, {"[Info] 资源运行模式:HostServer", "[Info] 事件系统初始化", "[Info] 单例系统初始化", "[Info] 开始热更", "[Info] 启动状态机",
                              "[Info] 进入资源更新准备界面", "[Tips] 正在初始化游戏......", "[Tips] 初始化游戏资源....", "[Info] 资源包初始化成功",
                              "[Tips] 正在获取游戏版本信息....", "[Info] 更新资源版本成功", "[Tips] 正在更新资源清单.....", "[Info] 资源清单更新成功",
                              "[Tips] 正在下载资源.....[", "[Info] 下载资源成功", "[Info] 补充元数据dll",
                              "[Tips] 正在进入游戏....", kHandOver[0], kHandOver[1], "HotUpdateStart: map 1 is 10x7",
                              "播放BGM：MainTheme", "HotUpdateStart: sprite coin 32x32", "the main theme played"}));
    EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;
    EXPECT_EQ(out.find("[Warning]"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "not a terminal: plain lines";
    EXPECT_EQ(LastLine(out), "Player: the game quit");
    ExpectDownloadedRight();
    for (const auto& f : changed) EXPECT_EQ(s.RequestCount(kRemote + "/" + f), 1) << f;
    for (const auto& f : unchanged) EXPECT_EQ(s.RequestCount(kRemote + "/" + f), 0) << f;

    auto second = Start(HostServer(), "second");
    EXPECT_EQ(second->Wait(60), 0);
    const std::string again = second->Output();
    EXPECT_TRUE(InOrder(again, {"[Info] 资源清单更新成功", "[Info] 无需更新资源", kHandOver[0], kHandOver[1], "map 1 is 10x7"}));
    EXPECT_EQ(again.find("下载资源成功"), std::string::npos);
    // Server and cache are the same as in the first run, so counts still at 1 show that the second
    // run did not fetch the bundles again.
    for (const auto& f : changed) EXPECT_EQ(s.RequestCount(kRemote + "/" + f), 1) << f;
}

TEST_F(PlayerRunTest, OfflineRunsTheShippedVersionWithThePlayModeOfTheOption) {
    // No server is started and no host is given. The map size tells the versions apart: 8x6 is the
    // shipped one, 10x7 the one on the server.
    auto p = Start({"--play-mode", "offline", "--cache-dir", cache.string()}, "offline");
    EXPECT_EQ(p->Wait(60), 0);
    const std::string out = p->Output();
    // The scene says host server; the option replaced it for the run.
    EXPECT_TRUE(InOrder(out, {"[Info] 资源运行模式:Offline", "[Info] 资源包初始化成功", "[Info] 无需更新资源", kHandOver[0], kHandOver[1],
                              "HotUpdateStart: map 1 is 8x6"}));
    EXPECT_EQ(LastLine(out), "Player: the game quit");
}

TEST_F(PlayerRunTest, WebModeFetchesFromTheServerAndHandsOver) {
    auto& s = StartServer();
    auto p = Start(HostServer("web"), "web");
    EXPECT_EQ(p->Wait(60), 0);
    const std::string out = p->Output();
    EXPECT_TRUE(InOrder(out, {"[Info] 资源运行模式:Web", "[Info] 资源包初始化成功", "[Info] 更新资源版本成功", kHandOver[0], kHandOver[1],
                              "HotUpdateStart: map 1 is 10x7"}));
    EXPECT_GE(s.RequestCount(kRemote + "/DefaultPackage.version"), 1);
    EXPECT_EQ(LastLine(out), "Player: the game quit");
}

TEST_F(PlayerRunTest, AContentServerThatIsDownStopsTheRunNamingTheStep) {
    auto p = Start(HostServer("host-server", ClosedPort()), "down");
    EXPECT_EQ(p->Wait(60), 1);
    const std::string out = p->Output();
    // Setting up the package succeeds without the server; the step that fails is the version
    // request, and the last line names the node it happened in.
    EXPECT_TRUE(InOrder(out, {"[Info] 资源包初始化成功", "[Error] 更新资源版本失败，Error:"}));
    EXPECT_EQ(LastLine(out), "Player: the start-up stood still in UpdateVersionNode after an error");
}

TEST_F(PlayerRunTest, AFirstSceneWithoutTheLoadingWindowStandsStillInThePreparation) {
    // No --play-mode is passed to this run, so the scene's value counts: PlayMode 1 shows up as
    // Offline in the log.
    const auto builtin = BuiltinWithScene("no-window", R"({"objects": [
        {"name": "GameManager", "behaviours": [{"type": "GameStart", "fields": {"PlayMode": 1}}]}]})");
    auto p = Start({"--builtin-dir", builtin.string(), "--cache-dir", cache.string()}, "no-window");
    EXPECT_EQ(p->Wait(60), 1);
    const std::string out = p->Output();
    EXPECT_TRUE(InOrder(out, {"[Info] 资源运行模式:Offline", "[Info] 进入资源更新准备界面", "[Error] LoadingWindwo is not exist"}));
    EXPECT_EQ(LastLine(out), "Player: the start-up stood still in PatchPrepareNode after an error");
}

TEST_F(PlayerRunTest, ASecondStartUpBehaviourFailsWhileTheFirstStartsTheGame) {
    const auto builtin = BuiltinWithScene("two-starts", R"({"objects": [
        {"name": "GameManager", "behaviours": [{"type": "GameStart", "fields": {"PlayMode": 1}}]},
        {"name": "SecondStart", "behaviours": [{"type": "GameStart", "fields": {"PlayMode": 1}}]},
        {"name": "LoadingWindow", "behaviours": [{"type": "LoadingWindow"}], "children": [
            {"name": "Tips", "behaviours": [{"type": "Text"}]}, {"name": "Percent", "behaviours": [{"type": "Text"}]},
            {"name": "VersionText", "behaviours": [{"type": "Text"}]}, {"name": "LoadingSlider", "behaviours": [{"type": "Slider"}]}]}]})");
    auto p = Start({"--builtin-dir", builtin.string(), "--cache-dir", cache.string()}, "two-starts");
    // The failure of the second GameStart does not end the run: the first one goes on to the game,
    // so the status is 0 and not 1 as in the two tests above.
    EXPECT_EQ(p->Wait(60), 0);
    const std::string out = p->Output();
    // Both creation steps run; the second first frame stops at the event system's second Init.
    EXPECT_TRUE(InOrder(out, {"[Info] 资源运行模式:Offline", "[Info] 资源运行模式:Offline", "[Info] 启动状态机", "事件系统已经初始化",
                              kHandOver[0], kHandOver[1]}));
    const auto lines = Lines(out);
    // InOrder finds text anywhere; this makes sure that the message stands in a line logged as an
    // error.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("[Error] ", 0) == 0 && l.find("事件系统已经初始化") != std::string::npos;
    })) << out;
    EXPECT_EQ(out.find("启动状态机", out.find("启动状态机") + 1), std::string::npos) << "one flow only";
}

// The player stopped by `signal` while the changed files trickle in, then a run that completes.
struct Interrupt {
    int signal;
    // What PlayerProcess::Wait should return. 128 plus the signal number is 130 for SIGINT (2) and
    // 137 for SIGKILL (9).
    int status;
};

class PlayerInterruptTest : public PlayerRunTest, public ::testing::WithParamInterface<Interrupt> {};

TEST_P(PlayerInterruptTest, DuringTheDownloadLeavesNothingThatCountsAndTheNextRunCompletesWithTheRightBytes) {
    auto& s = StartServer();
    EkTest::Fault slow;
    slow.kind = EkTest::Fault::Kind::Slow;
    // The low rate stretches the transfer so that the signal can land in the middle of it; at full
    // speed the download could be over first.
    slow.bytesPerSecond = 2000;
    for (const auto& f : changed) s.SetFault(kRemote + "/" + f, slow);
    auto p = Start(HostServer(), "interrupted");
    ASSERT_TRUE(p->WaitForOutput("[Tips] 正在下载资源.....[", 30)) << p->Output();
    p->Signal(GetParam().signal);
    // Wait gives 130 both for an exit with 130 and for a death by SIGINT, so the last line checked
    // next is what shows that the player ended by itself.
    EXPECT_EQ(p->Wait(20), GetParam().status);
    // SIGKILL cannot be caught, so the player gets no chance to clean up; in that case just the
    // following run is checked.
    if (GetParam().signal == SIGINT) {
        // A clean shutdown: the player says why it stopped and leaves no temporary behind.
        EXPECT_EQ(LastLine(p->Output()), "Player: stopped by SIGINT");
        ExpectNothingHalfWritten();
    }

    s.ClearFaults();
    // Uses the same cache, so this run has to cope with whatever the stopped one left there; the
    // check at the end also demands that no temporary remains.
    auto again = Start(HostServer(), "after-interrupt");
    EXPECT_EQ(again->Wait(60), 0);
    EXPECT_TRUE(InOrder(again->Output(), {"[Info] 下载资源成功", kHandOver[0], kHandOver[1], "map 1 is 10x7"}));
    ExpectDownloadedRight();
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayerInterruptTest,
                         ::testing::Values(Interrupt{SIGINT, 130}, Interrupt{SIGKILL, 128 + SIGKILL}),
                         [](const ::testing::TestParamInfo<Interrupt>& info) {
                             // GoogleTest builds the test's name from this and accepts just
                             // letters, digits and underscores.
                             return std::string(info.param.signal == SIGINT ? "Sigint" : "Sigkill");
                         });

TEST_F(PlayerRunTest, BadOptionsGetOneLineAndTheUsage) {
    const std::vector<std::vector<std::string>> cases = {{"--nope"}, {"--play-mode", "fast"}, {"--bucket", "x"}, {"--cache-dir"}};
    int n = 0;
    for (const auto& args : cases) {
        auto p = Start(args, "bad" + std::to_string(n++));
        // Status 2 stands for a refused command line, apart from the 1 of a start-up that failed.
        EXPECT_EQ(p->Wait(10), 2) << args[0];
        const auto lines = Lines(p->Output());
        // An ASSERT, because the next lines index the first two entries.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("Player: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("Usage: Player", 0), 0u) << lines[1];
    }
    auto help = Start({"--help"}, "help");
    EXPECT_EQ(help->Wait(10), 0);
    EXPECT_EQ(help->Output().rfind("Usage: Player", 0), 0u);
}
