// Package and bundle loads, each beside a plain peer measured in the same run:
//   a synchronous load of a small raw-byte asset from an open bundle   vs  opening and reading a small file;
//   opening a 64 MiB bundle through a stream with its CRC check        vs  reading the same file with plain reads
//   (64 KiB read calls), and with the same file stream in the same 1 KiB reads without the checks;
//   and the same open through a descrambling stream, as scrambled bundles are read;
//   and, interleaved, the open beside the floors of its work: the file brought into a 64 KiB
//   buffer once (by read calls, or copied out of a mapping), descrambled for the scrambled
//   bundle, and its CRC taken.
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../BenchSupport.h"
#include "../Interleaved.h"
#include "Engine/Application.h"
#include "Engine/Content/Bundle.h"
#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/Crc32.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Log.h"
#include "Engine/World.h"
#include "Packages/BundleScrambling.h"
#include "Packages/Manifest.h"
#include "Packages/PackageFiles.h"
#include "Packages/Internal/PackageState.h"
#include "Packages/PackageManager.h"

namespace fs = std::filesystem;

namespace {

// The bench's files, removed when the program ends.
const fs::path& Folder() {
    static const EkBench::ScratchDir folder("packages");
    return folder.Path();
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) { EkBench::WriteFile(path, bytes); }
void Write(const fs::path& path, const std::string& text) { Write(path, std::vector<std::uint8_t>(text.begin(), text.end())); }

// A package of one bundle with small raw-byte assets, initialised offline.
struct SmallPackage {
    SmallPackage() {
        const fs::path builtin = Folder() / "builtin";
        Engine::Application::SetBuiltinFolder(builtin.string());
        Engine::BundleWriter w;
        Packages::PackageManifest m;
        m.packageName = "BenchPackage";
        m.packageVersion = "1";
        for (int i = 0; i < 100; ++i) {
            const std::string location = "Assets/BundleRes/W/Small/" + std::to_string(i) + ".bytes";
            w.Add(location, Engine::AssetKind::RawBytes, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(i)));
            m.assets.push_back({location, "small", Engine::AssetKind::RawBytes});
        }
        const auto bytes = w.Build();
        const std::string sha = Packages::Sha256Hex(bytes);
        m.bundles.push_back({"small", sha + ".bundle", bytes.size(), Engine::CrcText(Engine::Crc32(bytes)), sha, false, Engine::Crc32(bytes)});
        const fs::path folder = builtin / Packages::PackageFiles::BuiltinRootFolder / "BenchPackage";
        Write(folder / (sha + ".bundle"), bytes);
        const std::string json = m.ToJson();
        Write(folder / "BenchPackage.version", "1");
        Write(folder / Packages::PackageFiles::ManifestFileName("BenchPackage", "1"), json);
        Write(folder / Packages::PackageFiles::ManifestHashFileName("BenchPackage", "1"), Packages::Sha256Hex(std::vector<std::uint8_t>(json.begin(), json.end())));
        Write(Folder() / "small.bytes", std::vector<std::uint8_t>(64, 7));

        Engine::Log::SetConsoleEnabled(false);
        Packages::PackageManager::Initialize();
        package = Packages::PackageManager::CreatePackage("BenchPackage");
        package->InitializeAsync(Packages::OfflineParameters{}).WaitForCompletion();
        keeper = package->LoadAssetSync<Engine::RawBytesAsset>("Assets/BundleRes/W/Small/0.bytes");  // keeps the bundle open
    }
    std::shared_ptr<Packages::Package> package;
    Packages::AssetHandle keeper;
};

SmallPackage& Small() {
    static SmallPackage small;
    return small;
}

// Each load reads its asset from the bundle anew: between loads (not timed) the asset is unloaded,
// while the keeper's handle keeps the bundle open.
void BM_LoadSmallRawAssetSync(benchmark::State& state) {
    auto& s = Small();
    if (!s.keeper.IsSucceeded()) {
        state.SkipWithError(s.keeper.Error().c_str());
        return;
    }
    std::vector<std::string> locations;
    for (int i = 1; i < 100; ++i) locations.push_back("Assets/BundleRes/W/Small/" + std::to_string(i) + ".bytes");
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto handle = s.package->LoadAssetSync<Engine::RawBytesAsset>(locations[i]);
        benchmark::DoNotOptimize(handle.GetAsset<Engine::RawBytesAsset>()->Bytes().data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        handle.Release();
        s.package->UnloadUnusedAssets();
        i = (i + 1) % locations.size();
    }
}
BENCHMARK(BM_LoadSmallRawAssetSync)->UseManualTime();

// The engine's part of it: reading the asset from the open bundle.
void BM_ReadSmallAssetFromOpenBundle(benchmark::State& state) {
    auto& s = Small();
    auto bundle = s.package->State(Packages::detail::InternalKey()).bundles.begin()->second->bundle;
    std::size_t i = 0;
    const auto names = bundle->AssetNames();
    for (auto _ : state) {
        auto read = bundle->ReadAsset(names[i]);
        benchmark::DoNotOptimize(read.GetAsset().Get());
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_ReadSmallAssetFromOpenBundle);

void BM_PeerOpenAndReadSmallFile(benchmark::State& state) {
    Small();
    const std::string path = (Folder() / "small.bytes").string();
    std::vector<std::uint8_t> bytes(64);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_PeerOpenAndReadSmallFile);

using EkBench::BigBundle;
constexpr std::uint8_t kKey = Packages::BundleScrambling::DefaultKey;

// The 64 MiB bundle file (and its scrambled twin) with its CRC.
BigBundle& Big() {
    static BigBundle big = [] {
        Engine::Log::SetConsoleEnabled(false);
        return EkBench::WriteBigBundle(Folder(), Packages::BundleScrambling::DefaultKey);
    }();
    return big;
}

// The bundle read stream's shape: a file stream that descrambles what it reads.
class DescramblingStream : public Runtime::FileStream {
public:
    explicit DescramblingStream(const std::string& path)
        : Runtime::FileStream(path, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read) {}
    int Read(std::span<std::uint8_t> array, int offset, int count) override {
        const int n = Runtime::FileStream::Read(array, offset, count);
        Packages::XorBytes(array.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n)), Packages::BundleScrambling::DefaultKey);
        return n;
    }
};

template <class StreamType>
void OpenBig(benchmark::State& state, const std::string& path) {
    EkBench::OpenBundleWithCrc(state, Big(), [&] { return std::make_shared<StreamType>(path); });
}

class PlainFileStream : public Runtime::FileStream {
public:
    explicit PlainFileStream(const std::string& path)
        : Runtime::FileStream(path, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read) {}
};

void BM_OpenBundle64MiBThroughStream(benchmark::State& state) { OpenBig<PlainFileStream>(state, Big().plain); }
BENCHMARK(BM_OpenBundle64MiBThroughStream)->Unit(benchmark::kMillisecond);

void BM_OpenScrambledBundle64MiBThroughDescramblingStream(benchmark::State& state) { OpenBig<DescramblingStream>(state, Big().scrambled); }
BENCHMARK(BM_OpenScrambledBundle64MiBThroughDescramblingStream)->Unit(benchmark::kMillisecond);

void BM_PeerPlainRead64MiB(benchmark::State& state) {
    auto& big = Big();
    const std::span<std::uint8_t> buffer = EkBench::PageAlignedBlock();
    for (auto _ : state) {
        const int fd = ::open(big.plain.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(big.size));
}
BENCHMARK(BM_PeerPlainRead64MiB)->Unit(benchmark::kMillisecond);

// The same file through the same file stream in the same 1 KiB reads, without the bundle's checks.
void BM_PeerStreamRead64MiB(benchmark::State& state) {
    auto& big = Big();
    std::vector<std::uint8_t> buffer(1024);
    for (auto _ : state) {
        PlainFileStream stream(big.plain);
        std::size_t total = 0;
        int n;
        while ((n = stream.Read(buffer, 0, 1024)) > 0) total += static_cast<std::size_t>(n);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(big.size));
}
BENCHMARK(BM_PeerStreamRead64MiB)->Unit(benchmark::kMillisecond);

// ---- The bundle open beside the floor of its work, interleaved (see bench/Interleaved.h) ----

// Opens the bundle once through a StreamType; false when the open fails.
template <class StreamType>
bool OpenOnce(const std::string& path) {
    auto stream = std::make_shared<StreamType>(path);
    auto bundle = Engine::Bundle::OpenStream(stream, Big().crc, 1024);
    if (!bundle) return false;
    bundle->Close(true);
    stream->Close();
    return true;
}

void Compare_OpenBundle64MiB(benchmark::State& state) {
    auto& big = Big();
    if (EkBench::ReadFloor(big.plain) != big.crc || EkBench::ReadFloor(big.scrambled, kKey) != big.crc || EkBench::MappedFloor(big.plain) != big.crc ||
        EkBench::MappedFloor(big.scrambled, kKey) != big.crc) {
        state.SkipWithError("a floor's CRC does not match");
        return;
    }
    std::vector<double> plainToFloor, scrambledToFloor, plainToMapped, scrambledToMapped, plainToRead;
    bool ok = true;
    // One round: each piece of work once, in this order or (every other round) the reverse.
    enum Work { Open, Floor, Mapped, OpenScrambled, FloorScrambled, MappedScrambled, Read, Count };
    int turn = 0;
    for (auto _ : state) {
        double seconds[Count] = {};
        auto run = [&](int work) {
            switch (work) {
                case Open: seconds[work] = EkBench::Seconds([&] { ok = OpenOnce<PlainFileStream>(big.plain) && ok; }); break;
                case Floor: seconds[work] = EkBench::Seconds([&] { benchmark::DoNotOptimize(EkBench::ReadFloor(big.plain)); }); break;
                case Mapped: seconds[work] = EkBench::Seconds([&] { benchmark::DoNotOptimize(EkBench::MappedFloor(big.plain)); }); break;
                case OpenScrambled:
                    seconds[work] = EkBench::Seconds([&] { ok = OpenOnce<DescramblingStream>(big.scrambled) && ok; });
                    break;
                case FloorScrambled:
                    seconds[work] = EkBench::Seconds([&] { benchmark::DoNotOptimize(EkBench::ReadFloor(big.scrambled, kKey)); });
                    break;
                case MappedScrambled:
                    seconds[work] = EkBench::Seconds([&] { benchmark::DoNotOptimize(EkBench::MappedFloor(big.scrambled, kKey)); });
                    break;
                case Read: seconds[work] = EkBench::Seconds([&] { benchmark::DoNotOptimize(EkBench::PlainRead(big.plain)); }); break;
            }
        };
        const bool forward = turn++ % 2 == 0;
        for (int i = 0; i < Count; ++i) run(forward ? i : Count - 1 - i);
        plainToFloor.push_back(seconds[Open] / seconds[Floor]);
        scrambledToFloor.push_back(seconds[OpenScrambled] / seconds[FloorScrambled]);
        plainToMapped.push_back(seconds[Open] / seconds[Mapped]);
        scrambledToMapped.push_back(seconds[OpenScrambled] / seconds[MappedScrambled]);
        plainToRead.push_back(seconds[Open] / seconds[Read]);
    }
    if (!ok) {
        state.SkipWithError(Engine::Bundle::LastOpenError().c_str());
        return;
    }
    EkBench::Report(state, "64 MiB bundle open with CRC / read and CRC", EkBench::Median(plainToFloor), EkBench::AtMost(1.05));
    EkBench::Report(state, "64 MiB scrambled bundle open with CRC / read, XOR and CRC", EkBench::Median(scrambledToFloor),
                    EkBench::AtMost(1.05));
    // For reference: the mapped floors copy each 64 KiB block in one go with no stream between,
    // where the open makes 64 stream reads of 1 KiB (its read buffer) per block.
    EkBench::Note(state, "64 MiB bundle open with CRC / mapped copy and CRC", EkBench::Median(plainToMapped));
    EkBench::Note(state, "64 MiB scrambled bundle open with CRC / mapped copy, XOR and CRC", EkBench::Median(scrambledToMapped));
    EkBench::Note(state, "64 MiB bundle open with CRC / plain read", EkBench::Median(plainToRead));
}
BENCHMARK(Compare_OpenBundle64MiB)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace
