// The bundle read stream beside the plain file stream, in the same run:
//   a 64 MiB scrambled bundle read through BundleStream in 1 KiB reads  vs  the unscrambled twin
//   through the plain file stream in the same reads;
//   the engine's whole open of that bundle from a stream with its CRC check, scrambled through
//   BundleStream  vs  unscrambled through the plain file stream (both with the 1 KiB read buffer
//   the decryption service passes).
// Aim: each scrambled figure within 1.25 times its peer.
// And, interleaved (bench/Interleaved.h): the open through BundleStream beside the floor of its
// work on the same file, read in 64 KiB blocks, XORed and its CRC taken (at most 1.05 times).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../BenchSupport.h"
#include "../Interleaved.h"
#include "Engine/Content/Bundle.h"
#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/Crc32.h"
#include "Engine/Log.h"
#include "Framework/MainLogic/Patch/BundleStream.h"
#include "Packages/BundleScrambling.h"

namespace fs = std::filesystem;

namespace {

// The bench's files, removed when the program ends.
const fs::path& Folder() {
    static const EkBench::ScratchDir folder("patch");
    return folder.Path();
}

using EkBench::BigBundle;

// The 64 MiB bundle, written plain and scrambled with the build's key.
BigBundle& Big() {
    static BigBundle big = [] {
        Engine::Log::SetConsoleEnabled(false);
        return EkBench::WriteBigBundle(Folder(), BundleStream::KEY);
    }();
    return big;
}

template <class StreamType>
std::shared_ptr<StreamType> OpenRead(const std::string& path) {
    return std::make_shared<StreamType>(path, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read);
}

template <class StreamType>
void ReadAll(benchmark::State& state, const std::string& path) {
    auto& big = Big();
    std::vector<std::uint8_t> buffer(1024);
    for (auto _ : state) {
        auto stream = OpenRead<StreamType>(path);
        std::size_t total = 0;
        int n;
        while ((n = stream->Read(buffer, 0, 1024)) > 0) total += static_cast<std::size_t>(n);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(big.size));
}

template <class StreamType>
void OpenWithCrc(benchmark::State& state, const std::string& path) {
    EkBench::OpenBundleWithCrc(state, Big(), [&] { return OpenRead<StreamType>(path); });
}

void BM_Read64MiBScrambledThroughBundleStream(benchmark::State& state) { ReadAll<BundleStream>(state, Big().scrambled); }
BENCHMARK(BM_Read64MiBScrambledThroughBundleStream)->Unit(benchmark::kMillisecond);

void BM_PeerRead64MiBPlainThroughFileStream(benchmark::State& state) { ReadAll<Runtime::FileStream>(state, Big().plain); }
BENCHMARK(BM_PeerRead64MiBPlainThroughFileStream)->Unit(benchmark::kMillisecond);

void BM_Open64MiBScrambledBundleThroughBundleStream(benchmark::State& state) { OpenWithCrc<BundleStream>(state, Big().scrambled); }
BENCHMARK(BM_Open64MiBScrambledBundleThroughBundleStream)->Unit(benchmark::kMillisecond);

void BM_PeerOpen64MiBPlainBundleThroughFileStream(benchmark::State& state) { OpenWithCrc<Runtime::FileStream>(state, Big().plain); }
BENCHMARK(BM_PeerOpen64MiBPlainBundleThroughFileStream)->Unit(benchmark::kMillisecond);

void Compare_OpenScrambledBundleThroughBundleStream(benchmark::State& state) {
    auto& big = Big();
    if (EkBench::ReadFloor(big.scrambled, BundleStream::KEY) != big.crc) {
        state.SkipWithError("the floor's CRC does not match");
        return;
    }
    bool ok = true;
    auto open = [&] {
        auto stream = OpenRead<BundleStream>(big.scrambled);
        auto bundle = Engine::Bundle::OpenStream(stream, big.crc, 1024);
        ok = ok && static_cast<bool>(bundle);
        if (bundle) bundle->Close(true);
        stream->Close();
    };
    auto floor = [&] { benchmark::DoNotOptimize(EkBench::ReadFloor(big.scrambled, BundleStream::KEY)); };
    const double figure = EkBench::MedianRatio(state, open, floor);
    if (!ok) {
        state.SkipWithError(Engine::Bundle::LastOpenError().c_str());
        return;
    }
    EkBench::Report(state, "64 MiB scrambled bundle open through BundleStream / read, XOR and CRC", figure, EkBench::AtMost(1.05));
}
BENCHMARK(Compare_OpenScrambledBundleThroughBundleStream)->Iterations(EkBench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace
