// 64 files of 4 MiB (256 MiB) from the local test HTTPS server, 10 at once:
//   Compare_DownloadsWithCurlMulti  ours against libcurl's multi interface driven directly (the
//                      peer), interleaved round by round: the same files from the same server, 10
//                      at once, connections reused, the same TLS checks and receive buffer, each
//                      body written to its file as it arrives. Ours also hashes every file,
//                      flushes it to the disk, renames it into place and flushes the folder before
//                      it counts; the peer only writes into the page cache. "ours_ms"/"peer_ms"
//                      are the medians of the rounds, "tail_ms" ours from the frame that saw the
//                      last byte to the end, "ours_cpu_ms"/"peer_cpu_ms" the main thread's
//                      processor time of a round. With TMPDIR=/dev/shm everything lives on a
//                      memory file system, where flushing to the disk costs nothing: the same
//                      figure without the disk's part of the durable commit.
//   CurlProgram        the curl program (--parallel --parallel-max 10, --cacert), the peer;
//   Downloader         the network downloader, written, checked and renamed into a cache folder,
//                      while the frame loop runs at 60 frames per second;
//   PackageDownloader  the same files as the bundles of a package manifest, through the package
//                      manager: a host-server package with an empty cache, its manifest updated
//                      from the server, then its downloader (made and run inside the timing).
// The "share_of_curl" counter is a downloader's throughput over the peer's in this run (the aim:
// at least 0.8); "fps" is the frame rate the loop kept while downloading; "cpu_ms" the processor
// time per run of the curl process, and of the main thread for the downloaders (their background
// writers, which write, hash and flush the files, not included).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Application.h"
#include "Engine/Content/Crc32.h"
#include "Engine/World.h"
#include "Packages/Manifest.h"
#include "Packages/PackageFiles.h"
#include "Packages/PackageManager.h"
#include "Packages/Net/Downloader.h"
#include "Packages/Net/FileCheck.h"
#include "Packages/Net/TransferEngine.h"
#include "../Interleaved.h"
#include "support/HttpsServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 64;
constexpr std::size_t kFileBytes = 4u << 20;
constexpr std::int64_t kTotalBytes = static_cast<std::int64_t>(kFiles) * static_cast<std::int64_t>(kFileBytes);
constexpr int kAtOnce = 10;

struct Setup {
    fs::path dir;
    EkTest::TestCertificate certificate;
    std::unique_ptr<EkTest::HttpsServer> server;
    std::vector<std::string> names;
    std::vector<Packages::Net::FileCheck> checks;

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "ek-download-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        certificate = EkTest::TestCertificate::Make(dir / "certs");
        const fs::path folder = dir / "server";
        fs::create_directories(folder);
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        std::string bytes(kFileBytes, '\0');
        for (int i = 0; i < kFiles; ++i) {
            // xorshift64: incompressible bytes, made fast.
            for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                std::memcpy(bytes.data() + k, &state, 8);
            }
            const std::string name = "bundle" + std::to_string(i) + ".bin";
            std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            const auto digest = Packages::Net::DigestOf(bytes);
            names.push_back(name);
            checks.push_back({digest.size, Packages::Net::Crc32Text(digest.crc32), digest.sha256});
        }
        WritePackage(folder);
        server = std::make_unique<EkTest::HttpsServer>(folder, certificate);
        Packages::Net::TransferEngine::Instance().SetCaFile(certificate.certFile.string());
    }

    // The files as the bundles of one version of a package: its version file, manifest and hash file.
    void WritePackage(const fs::path& folder) const {
        Packages::PackageManifest m;
        m.packageName = kPackage;
        m.packageVersion = "1";
        for (int i = 0; i < kFiles; ++i) {
            const auto crc = Packages::Net::ParseCrc32Text(checks[i].crc32);
            m.bundles.push_back({"b" + std::to_string(i), names[i], static_cast<std::uint64_t>(checks[i].size), Engine::CrcText(crc.value_or(0)),
                                 checks[i].sha256, false, 0});
        }
        const std::string json = m.ToJson();
        std::ofstream(folder / Packages::PackageFiles::VersionFileName(kPackage)) << "1\n";
        std::ofstream(folder / Packages::PackageFiles::ManifestFileName(kPackage, "1"), std::ios::binary) << json;
        std::ofstream(folder / Packages::PackageFiles::ManifestHashFileName(kPackage, "1"))
            << Packages::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())) << "\n";
    }

    static constexpr char kPackage[] = "BenchPackage";
    ~Setup() {
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// The benchmark's files as the network downloader takes them, to land in `cache`.
std::vector<Packages::Net::DownloadFile> TheFiles(const fs::path& cache) {
    auto& s = TheSetup();
    std::vector<Packages::Net::DownloadFile> files;
    for (int i = 0; i < kFiles; ++i) {
        const auto url = s.server->Url(s.names[i]);
        files.push_back({s.names[i], url, url, cache / s.names[i], s.checks[i].size, s.checks[i].crc32, s.checks[i].sha256});
    }
    return files;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double curlSeconds = 0;
std::int64_t curlRuns = 0;

// Empties a folder before a run, then has the system finish all its writing (the files just
// deleted, whatever an earlier run left in the page cache), so that no run's disk work lands in
// the next run's time, whichever of the two goes next.
void ResetFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    ::sync();
}

void CurlProgram(benchmark::State& state) {
    auto& s = TheSetup();
    const fs::path out = s.dir / "curl-out";
    std::vector<std::string> args = {"curl",     "--parallel", "--parallel-max", std::to_string(kAtOnce),
                                     "--cacert", s.certificate.certFile.string(), "--fail", "--no-progress-meter", "--silent", "--show-error",
                                     "--output-dir", out.string(), "--remote-name-all"};
    for (const auto& name : s.names) args.push_back(s.server->Url(name));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double cpuStart = ChildrenCpuSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        ResetFolder(out);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("could not start curl");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        curlSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++curlRuns;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
    state.counters["cpu_ms"] = (ChildrenCpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
}

void Downloader(benchmark::State& state) {
    auto& s = TheSetup();
    const fs::path cache = s.dir / "cache";
    Engine::Application::SetTargetFrameRate(60);
    double seconds = 0;
    double cpu = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetFolder(cache);
        Packages::Net::Downloader downloader(TheFiles(cache), {kAtOnce, 3, 60});
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        downloader.Begin();
        Engine::World::Run([&] {
            ++frames;
            return !downloader.IsDone();
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpuStart;
        if (!downloader.IsSucceeded()) {
            state.SkipWithError(downloader.Error().c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
    state.counters["fps"] = static_cast<double>(frames) / seconds;
    state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
    if (curlRuns > 0) {
        const double ours = static_cast<double>(state.iterations()) * static_cast<double>(kTotalBytes) / seconds;
        const double peer = static_cast<double>(curlRuns) * static_cast<double>(kTotalBytes) / curlSeconds;
        state.counters["share_of_curl"] = ours / peer;
    }
}

// The content server's files at "<server>/<file name>".
class BenchAddresses final : public Packages::RemoteAddressService {
public:
    explicit BenchAddresses(std::string base) : base_(std::move(base)) {}
    std::string GetRemoteMainURL(const std::string& fileName) override { return base_ + fileName; }
    std::string GetRemoteFallbackURL(const std::string& fileName) override { return base_ + fileName; }

private:
    std::string base_;
};

void PackageDownloader(benchmark::State& state) {
    auto& s = TheSetup();
    const fs::path cacheRoot = s.dir / "package-cache";
    const fs::path builtin = s.dir / "builtin";  // ships nothing
    fs::create_directories(builtin);
    Engine::Application::SetBuiltinFolder(builtin.string());
    Engine::Application::SetTargetFrameRate(60);
    Packages::PackageManager::Initialize();
    Packages::PackageManager::SetCacheRoot(cacheRoot.string());
    Packages::PackageManager::SetCaFile(s.certificate.certFile.string());
    double seconds = 0;
    double cpu = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Packages::PackageManager::DestroyPackage(Setup::kPackage);
        ResetFolder(cacheRoot);
        auto package = Packages::PackageManager::CreatePackage(Setup::kPackage);
        auto init = package->InitializeAsync(Packages::HostServerParameters{std::make_shared<BenchAddresses>(s.server->Url("")), nullptr, nullptr});
        init.WaitForCompletion();
        auto update = package->UpdateManifestAsync("1");
        Engine::World::Run([&] { return !update.IsDone(); });
        if (!init.IsSucceeded() || !update.IsSucceeded()) {
            state.SkipWithError((init.Error() + update.Error()).c_str());
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        auto downloader = package->CreateDownloader(kAtOnce, 3, 60);
        if (downloader.TotalDownloadCount() != kFiles) {
            state.SkipWithError("the downloader does not list every file");
            break;
        }
        downloader.BeginDownload();
        Engine::World::Run([&] {
            ++frames;
            return !downloader.IsDone();
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpuStart;
        if (!downloader.IsSucceeded()) {
            state.SkipWithError(downloader.Error().c_str());
            break;
        }
    }
    Packages::PackageManager::Destroy();
    if (state.iterations() == 0 || seconds <= 0) return;
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
    state.counters["fps"] = static_cast<double>(frames) / seconds;
    state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
    if (curlRuns > 0) {
        const double ours = static_cast<double>(state.iterations()) * static_cast<double>(kTotalBytes) / seconds;
        const double peer = static_cast<double>(curlRuns) * static_cast<double>(kTotalBytes) / curlSeconds;
        state.counters["share_of_curl"] = ours / peer;
    }
}

// ---- Interleaved with libcurl's multi interface ----

// The peer: one multi handle with kAtOnce transfers at a time, the easy handles reused so their
// connections are, each body written to its file as it arrives. Seconds of wall time.
double CurlMultiRun(const fs::path& out) {
    auto& s = TheSetup();
    ResetFolder(out);
    struct Slot {
        CURL* easy = nullptr;
        std::FILE* file = nullptr;
        std::size_t index = 0;
        int tries = 0;
    };
    static CURLM* multi = curl_multi_init();
    static std::vector<Slot> slots = [] {
        std::vector<Slot> made(kAtOnce);
        for (auto& slot : made) slot.easy = curl_easy_init();
        return made;
    }();
    const auto start = std::chrono::steady_clock::now();
    std::size_t next = 0;
    int running = 0;
    bool failed = false;
    // A transfer that fails (the server may close a reused connection) is tried again, up to
    // three times as ours is.
    auto fetch = [&](Slot& slot) {
        const std::string url = s.server->Url(s.names[slot.index]);
        slot.file = std::fopen((out / s.names[slot.index]).c_str(), "wb");
        curl_easy_setopt(slot.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(slot.easy, CURLOPT_CAINFO, s.certificate.certFile.c_str());
        curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, slot.file);
        curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* file) {
            return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
        });
        curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
        curl_easy_setopt(slot.easy, CURLOPT_FAILONERROR, 1L);
        // The receive buffer ours uses.
        curl_easy_setopt(slot.easy, CURLOPT_BUFFERSIZE, 64L * 1024L);
        curl_multi_add_handle(multi, slot.easy);
    };
    auto startOn = [&](Slot& slot) {
        slot.index = next++;
        slot.tries = 1;
        fetch(slot);
    };
    for (auto& slot : slots) {
        if (next < s.names.size()) startOn(slot);
    }
    do {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Slot* slot = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
            curl_multi_remove_handle(multi, slot->easy);
            std::fclose(slot->file);
            slot->file = nullptr;
            if (message->data.result != CURLE_OK) {
                if (slot->tries++ < 3) {
                    fetch(*slot);
                    ++running;
                    continue;
                }
                failed = true;
            }
            if (next < s.names.size()) {
                startOn(*slot);
                ++running;
            }
        }
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    } while (running > 0 || next < s.names.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failed ? -1 : seconds;
}

// Ours: the network downloader in the frame loop at 60 frames a second (its files checked,
// flushed to the disk and renamed into place as well). Seconds of wall time; `tail` gets the
// seconds from the frame that saw the last byte to the end (the last files' check and commit).
double DownloaderRun(const fs::path& cache, double& tail) {
    Engine::Application::SetTargetFrameRate(60);
    ResetFolder(cache);
    Packages::Net::Downloader downloader(TheFiles(cache), {kAtOnce, 3, 60});
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point allBytes{};
    downloader.Begin();
    Engine::World::Run([&] {
        if (allBytes == std::chrono::steady_clock::time_point{} && downloader.CurrentDownloadBytes() == kTotalBytes) {
            allBytes = std::chrono::steady_clock::now();
        }
        return !downloader.IsDone();
    });
    const auto end = std::chrono::steady_clock::now();
    tail = std::chrono::duration<double>(end - std::max(allBytes, start)).count();
    const double seconds = std::chrono::duration<double>(end - start).count();
    return downloader.IsSucceeded() ? seconds : -1;
}

void Compare_DownloadsWithCurlMulti(benchmark::State& state) {
    auto& s = TheSetup();
    std::vector<double> shares, oursSeconds, peerSeconds, tails, oursCpu, peerCpu;
    double tail = 0;
    // The main thread's processor time of a run.
    auto cpu = [](std::vector<double>& into, auto&& run) {
        const double start = EkBench::ThreadSeconds();
        const double seconds = run();
        into.push_back(EkBench::ThreadSeconds() - start);
        return seconds;
    };
    auto runOurs = [&] { return cpu(oursCpu, [&] { return DownloaderRun(s.dir / "cache", tail); }); };
    auto runPeer = [&] { return cpu(peerCpu, [&] { return CurlMultiRun(s.dir / "multi-out"); }); };
    bool oursFirst = true;
    for (auto _ : state) {
        double ours = 0, peer = 0;
        if (oursFirst) {
            ours = runOurs();
            peer = runPeer();
        } else {
            peer = runPeer();
            ours = runOurs();
        }
        oursFirst = !oursFirst;
        if (ours < 0 || peer < 0) {
            state.SkipWithError(ours < 0 ? "our download failed" : "the libcurl multi download failed");
            return;
        }
        shares.push_back(peer / ours);  // our throughput over the peer's
        oursSeconds.push_back(ours);
        peerSeconds.push_back(peer);
        tails.push_back(tail);
    }
    state.counters["ours_ms"] = EkBench::Median(oursSeconds) * 1e3;
    state.counters["peer_ms"] = EkBench::Median(peerSeconds) * 1e3;
    state.counters["tail_ms"] = EkBench::Median(tails) * 1e3;
    state.counters["ours_cpu_ms"] = EkBench::Median(oursCpu) * 1e3;
    state.counters["peer_cpu_ms"] = EkBench::Median(peerCpu) * 1e3;
    EkBench::Report(state, "downloads at 60 fps: our throughput / libcurl multi's", EkBench::Median(shares), EkBench::AtLeast(1.0));
}
BENCHMARK(Compare_DownloadsWithCurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(EkBench::Rounds());

// The peer first, so the downloaders' shares can be computed from it.
BENCHMARK(CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(std::min(EkBench::Rounds(), 5));
BENCHMARK(Downloader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(std::min(EkBench::Rounds(), 5));
BENCHMARK(PackageDownloader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(std::min(EkBench::Rounds(), 5));

}  // namespace

BENCHMARK_MAIN();
