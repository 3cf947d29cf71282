#pragma once
// What several benchmarks share: a headless world on the manual clock, a scratch folder, the
// 64 MiB bundle, and the floors of a bundle open's work.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/Clock.h"
#include "Engine/Log.h"
#include "Engine/World.h"
#include <benchmark/benchmark.h>

#include "Engine/Content/Bundle.h"
#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/Crc32.h"
#include "Packages/BundleScrambling.h"

namespace EkBench {

// The world's manual clock, installed once (with the console log off, so lines do not skew timings).
inline std::shared_ptr<Engine::ManualClock> Clock() {
    static auto clock = [] {
        Engine::Log::SetConsoleEnabled(false);
        return Engine::World::UseManualClock();
    }();
    return clock;
}

// One frame of a 60-frames-a-second game.
inline void NextWorldFrame() {
    Clock()->Advance(1.0 / 60.0);
    Engine::World::Step();
}

// A scratch folder of this process, "<temp>/ek-bench-<name>-<pid>".
inline std::filesystem::path ScratchFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("ek-bench-" + name + "-" + std::to_string(::getpid()));
}

// A scratch folder of this process that is removed with everything in it when it goes (for a
// function-local static: when the program ends).
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) : path_(ScratchFolder(name)) {}
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 64 MiB bundle of 64 raw-byte assets, written plain and scrambled with `key` into `folder`.
struct BigBundle {
    std::uint32_t crc = 0;  // of the plain bundle
    std::size_t size = 0;
    std::string plain, scrambled;
};

inline BigBundle WriteBigBundle(const std::filesystem::path& folder, std::uint8_t key) {
    Engine::BundleWriter w;
    std::vector<std::uint8_t> chunk(1u << 20);
    for (int i = 0; i < 64; ++i) {
        for (std::size_t j = 0; j < chunk.size(); ++j) chunk[j] = static_cast<std::uint8_t>((j * 131) ^ static_cast<std::size_t>(i));
        w.Add("Assets/BundleRes/W/Big/" + std::to_string(i) + ".bytes", Engine::AssetKind::RawBytes, chunk);
    }
    auto bytes = w.Build();
    BigBundle big;
    big.crc = Engine::Crc32(bytes);
    big.size = bytes.size();
    big.plain = (folder / "big.bundle").string();
    big.scrambled = (folder / "big.scrambled").string();
    WriteFile(big.plain, bytes);
    Packages::XorBytes(bytes, key);
    WriteFile(big.scrambled, bytes);
    return big;
}

// The engine's whole open of `big` from a stream, CRC checked, in reads of 1024 bytes: `open`
// makes the stream (plain file stream, descrambling stream...) for each iteration.
template <class OpenStream>
void OpenBundleWithCrc(benchmark::State& state, const BigBundle& big, OpenStream&& open) {
    for (auto _ : state) {
        auto stream = open();
        auto bundle = Engine::Bundle::OpenStream(stream, big.crc, 1024);
        if (!bundle) {
            state.SkipWithError(Engine::Bundle::LastOpenError().c_str());
            return;
        }
        bundle->Close(true);
        stream->Close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(big.size));
}

// A 64 KiB block on a page boundary, for the peers' and floors' reads. Where a buffer lies within
// its page changes the speed of a copy into it severalfold on some processors (with the source at
// a page offset just below the destination's, loads wait on stores they do not depend on): a
// block on a page boundary gives every peer the same fast start, whatever the heap hands out.
inline std::span<std::uint8_t> PageAlignedBlock() {
    static std::vector<std::unique_ptr<std::uint8_t[], decltype(&std::free)>> blocks;
    blocks.emplace_back(static_cast<std::uint8_t*>(std::aligned_alloc(4096, 64 * 1024)), &std::free);
    return {blocks.back().get(), 64 * 1024};
}

// The floors of the open's work, each in 64 KiB blocks, the open's own staging size: the file's
// bytes brought into a buffer of the program once (by read calls, or copied out of a mapping of
// the file), each block descrambled with `key` when there is one, and the CRC taken over it.
inline std::uint32_t ReadFloor(const std::string& path, std::optional<std::uint8_t> key = std::nullopt) {
    static std::span<std::uint8_t> buffer = PageAlignedBlock();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint32_t crc = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
        std::span<std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(n));
        if (key) Packages::XorBytes(piece, *key);
        crc = Engine::Crc32(piece, crc);
    }
    ::close(fd);
    return crc;
}

inline std::uint32_t MappedFloor(const std::string& path, std::optional<std::uint8_t> key = std::nullopt) {
    static std::span<std::uint8_t> buffer = PageAlignedBlock();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(map);
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < size; at += buffer.size()) {
        std::span<std::uint8_t> piece(buffer.data(), std::min(buffer.size(), size - at));
        std::memcpy(piece.data(), bytes + at, piece.size());
        if (key) Packages::XorBytes(piece, *key);
        crc = Engine::Crc32(piece, crc);
    }
    ::munmap(map, size);
    ::close(fd);
    return crc;
}

inline std::size_t PlainRead(const std::string& path) {
    static std::span<std::uint8_t> buffer = PageAlignedBlock();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
    ::close(fd);
    return total;
}

}  // namespace EkBench
