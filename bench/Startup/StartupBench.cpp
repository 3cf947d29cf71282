// Start-up to hand-over (HotUpdateStart.Start), with the demo content:
//   Offline     in this process, on the manual clock at 60 frames a second: "frames_beyond" is the
//               frames beyond the 216 that the flow's pauses take (3.6 s), "cpu_ms" the processor
//               time of the whole start-up (aim: at most 6 frames more, under 30 ms).
//   HostServer  the player program with a fresh cache against the local content server on the
//               real clock, until its log shows the hand-over: "beyond_ms" is the wall time beyond
//               the 3.6 s of pauses (process start included); "curl_ms" the curl program fetching
//               the same files (version, manifest hash, manifest, the changed bundles) from the same
//               server, one after another as the flow does; "budget_ms" = curl_ms + 6 frames (the aim:
//               beyond_ms within it).
// Each start-up runs once per process (the engine and the framework are process-wide), so both
// run a single iteration; repeat the program for more samples.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Application.h"
#include "Engine/Clock.h"
#include "Engine/Content/Scenes.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"
#include "Framework/Event/EkEvent.h"
#include "Framework/GameStart.h"
#include "Framework/MainLogic/Patch/ProcessStateMachien.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/StateMachine/StateMachineManager.h"
#include "Packages/PackageManager.h"
#include "Tools/ContentServer/ContentServing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kPauseFrames = 216;
constexpr double kPauseSeconds = 3.6;
const std::string kBucket = "0123abcd-0000-4000-8000-00000000beef";
const fs::path kDemo = EK_DEMO_CONTENT_DIR;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string FlowNode() {
    using EkFrameWork::Singleton::EkSingleton;
    using EkFrameWork::StateMachine::StateMachineManager;
    if (!EkSingleton::Contains<StateMachineManager>()) return "before";
    auto machine = EkSingleton::GetInstance<StateMachineManager>()->GetStateMachine<ProcessStateMachien>();
    return machine ? machine->CurrentNode() : "before";
}

// What the player does at its end, so the process ends with nothing running.
void TearDown() {
    EkFrameWork::Singleton::EkSingleton::Destroy();
    EkFrameWork::Event::EkEvent::Destroy();
    for (const auto& root : Engine::World::Roots()) Engine::DestroyNow(root.Shared());
    Packages::PackageManager::Destroy();
}

void Offline(benchmark::State& state) {
    for (auto _ : state) {
        Engine::ScopedLogCapture quiet;
        auto clock = Engine::World::UseManualClock();
        Engine::Application::SetBuiltinFolder((kDemo / "builtin").string());
        Engine::Application::SetPersistentFolder((fs::temp_directory_path() / ("ek-startup-bench-" + std::to_string(::getpid()))).string());
        GameStart::SetPlayModeOverride(Packages::PlayMode::Offline);
        const double cpuStart = CpuSeconds();
        const auto load = Engine::Scenes::Load("Launch");
        if (!load.IsSucceeded()) {
            state.SkipWithError("the first scene did not load");
            return;
        }
        int frames = 0;
        std::map<std::string, int> perNode;
        while (!Engine::SceneObject::Find("GameRoot") && frames < 10 * kPauseFrames) {
            clock->Advance(kFrame);
            Engine::World::Step();
            ++frames;
            ++perNode[FlowNode()];
        }
        const double cpu = CpuSeconds() - cpuStart;
        // Where the frames went: the frames at whose end the flow stood in each node.
        for (const auto& [node, n] : perNode) state.counters["in_" + node] = n;
        const bool handedOver = static_cast<bool>(Engine::SceneObject::Find("GameRoot"));
        if (!std::getenv("EK_BENCH_NO_TEARDOWN")) TearDown();
        if (!handedOver) {
            for (const auto& line : quiet->AllTexts()) std::fprintf(stderr, "%s\n", line.c_str());
            state.SkipWithError("no hand-over");
            return;
        }
        state.counters["frames"] = frames;
        state.counters["frames_beyond"] = frames - kPauseFrames;
        state.counters["cpu_ms"] = cpu * 1000;
    }
}

// Runs `argv` with its output in `outFile`; the pid.
pid_t Spawn(std::vector<std::string> argv, const fs::path& outFile) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> Bundles(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".bundle") out.insert(e.path().filename().string());
    }
    return out;
}

void HostServer(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("ek-startup-host-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ContentServer::Server server({(kDemo / "server").string(), EK_SERVER_CERT_FILE, EK_SERVER_KEY_FILE, kBucket, "PC", 0}, nullptr);
    std::thread listening([&] { server.Listen(); });
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());

    // What the flow fetches: the version, the manifest's hash and the manifest, then the changed bundles.
    const std::string version = Read(kDemo / "server/DefaultPackage.version").substr(0, Read(kDemo / "server/DefaultPackage.version").find('\n'));
    std::vector<std::string> files = {"DefaultPackage.version", "DefaultPackage_" + version + ".manifest.sha256",
                                      "DefaultPackage_" + version + ".manifest"};
    const auto shipped = Bundles(kDemo / "builtin/pkg/DefaultPackage");
    for (const auto& b : Bundles(kDemo / "server")) {
        if (!shipped.contains(b)) files.push_back(b);
    }

    int run = 0;
    for (auto _ : state) {
        const fs::path cache = dir / ("cache" + std::to_string(run));
        const fs::path out = dir / ("player" + std::to_string(run++) + ".out");
        const auto start = std::chrono::steady_clock::now();
        const pid_t player = Spawn({EK_PLAYER_PROGRAM, "--play-mode", "host-server", "--content-host", host, "--bucket", kBucket, "--ca-file",
                                    EK_SERVER_CERT_FILE, "--cache-dir", cache.string()},
                                   out);
        bool handedOver = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            if (Read(out).find("HotUpdateStart.Start") != std::string::npos) {
                handedOver = true;
                break;
            }
            int status = 0;
            if (waitpid(player, &status, WNOHANG) == player) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(player, SIGINT);
        int status = 0;
        waitpid(player, &status, 0);
        if (!handedOver) {
            state.SkipWithError("the player did not hand over");
            break;
        }

        std::vector<std::string> curl = {"/usr/bin/curl", "--silent", "--fail", "--cacert", EK_SERVER_CERT_FILE};
        for (const auto& f : files) {
            curl.push_back("https://" + host + ContentServer::PathPrefix(kBucket, "PC") + f);
            curl.push_back("-o");
            curl.push_back((dir / ("curl-" + f)).string());
        }
        const auto curlStart = std::chrono::steady_clock::now();
        const pid_t c = Spawn(curl, dir / "curl.out");
        waitpid(c, &status, 0);
        const double curlSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - curlStart).count();

        state.counters["wall_ms"] = wall * 1000;
        state.counters["beyond_ms"] = (wall - kPauseSeconds) * 1000;
        state.counters["curl_ms"] = curlSeconds * 1000;
        state.counters["budget_ms"] = (curlSeconds + 6 * kFrame) * 1000;
        state.counters["files"] = static_cast<double>(files.size());
    }
    server.Stop();
    listening.join();
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(Offline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HostServer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
