/*
 * Builds test input in memory and on disk, and offers a stream that records how it is read. The
 * byte builders return plain vectors, which can be handed to WatchedStream or saved through
 * TempFolder::Write. WatchedStream counts calls in public fields while its base does the real
 * reading. TempFolder ties a directory to the lifetime of the object and takes its name from the
 * running gtest test, so it has to be created while a test is running.
 */
#pragma once
// Helpers for the content tests: bundle bytes, WAVE files, streams that watch their reads, temp folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/Crc32.h"
#include "Runtime/Stream.h"

namespace ContentTest {

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A WAVE file of `frames` frames of a sine, 16-bit unless `bits` says otherwise.
inline std::vector<std::uint8_t> Wave(int channels, int rate, int frames, int bits = 16) {
    std::vector<std::uint8_t> out;
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    auto put16 = [&](std::uint16_t v) { out.push_back(static_cast<std::uint8_t>(v)); out.push_back(static_cast<std::uint8_t>(v >> 8)); };
    const int width = bits / 8;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * channels * width);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk and 8
    // of the data header make 36. With 2 channels, 100 frames and 16 bits, dataSize is 400 and
    // this field holds 436.
    put32(36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(static_cast<std::uint16_t>(channels));
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate * channels * width));
    put16(static_cast<std::uint16_t>(channels * width));
    put16(static_cast<std::uint16_t>(bits));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(dataSize);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // The channel index shifts the phase, so channels carry different samples and a mix-up
            // between them shows.
            const double v = std::sin(f * 0.1 + c);
            // 8-bit WAVE samples are unsigned around 128, here 28 to 228; 16-bit samples are
            // signed around 0.
            if (bits == 8) out.push_back(static_cast<std::uint8_t>(128 + static_cast<int>(v * 100)));
            else put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 16000)));
        }
    }
    return out;
}

// Signature, IHDR and an empty IEND with no pixel data between them: enough for code that reads
// the size, not for a full decode.
inline std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    auto be32 = [&](std::uint32_t v) { for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    be32(width);
    be32(height);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    // A PNG chunk checksum covers the type and the data but not the length: it starts after 8
    // signature and 4 length bytes, and spans 4 + 13 = 17.
    be32(Engine::Crc32(std::span(out.data() + 12, 17)));
    out.insert(out.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82});
    return out;
}

// A memory stream that remembers the largest read it was asked for and can refuse to seek.
class WatchedStream : public Runtime::MemoryStream {
public:
    explicit WatchedStream(std::vector<std::uint8_t> bytes, bool seekable = true)
        : Runtime::MemoryStream(std::move(bytes), false), seekable_(seekable) {}
    // Records the requested count before delegating, so a read that returns fewer bytes still
    // shows its full request.
    int Read(std::span<std::uint8_t> array, int offset, int count) override {
        largestRead = std::max(largestRead, count);
        ++reads;
        return Runtime::MemoryStream::Read(array, offset, count);
    }
    bool CanSeek() const override { return seekable_ && Runtime::MemoryStream::CanSeek(); }
    int largestRead = 0;
    int reads = 0;

private:
    bool seekable_;
};

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("ek-content-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Clears what an earlier run with the same process id and test name may have left.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        const auto file = path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    std::string Write(const std::string& relative, const std::string& text) const { return Write(relative, Bytes(text)); }
    std::filesystem::path path;
};

}  // namespace ContentTest
