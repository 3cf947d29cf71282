// The bundle read stream: a scrambled file read back as the bundle's own bytes, in reads of any
// size, with seeks in between; only the delivered bytes change; bad arguments change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <vector>

#include "Framework/MainLogic/Patch/BundleStream.h"
#include "Framework/MainLogic/Patch/InitializeNode.h"
#include "Packages/BundleScrambling.h"
#include "Runtime/Exceptions.h"

namespace {

namespace fs = std::filesystem;
using Runtime::FileAccess;
using Runtime::FileMode;
using Runtime::FileShare;
using Runtime::SeekOrigin;

// The services under InitializeNode and the tests here must exercise one type. If a separate class
// of that name appeared, the build would stop here instead of these tests covering the wrong one.
static_assert(std::is_same_v<InitializeNode::BundleStream, BundleStream>, "one bundle read stream under both names");
static_assert(std::is_base_of_v<Runtime::FileStream, BundleStream>);
// The tests below scramble their files with BundleStream::KEY itself, so a stream with a key of
// its own would still pass them. This line is what ties the key to the build's value.
static_assert(BundleStream::KEY == EK_CONTENT_KEY, "the stream's key is the build's key");

class BundleStreamTest : public ::testing::Test {
protected:
    BundleStreamTest() {
        // The process id keeps parallel runs apart and the test name keeps the tests of one run
        // apart, so no two fixtures write the same file.
        path = fs::temp_directory_path() / ("ek-bundle-stream-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Every byte value, several times over, at positions that differ from their values.
        plain.resize(5000);
        // As 37 is odd, a run of 256 indexes yields each byte value once, and i / 256 shifts the
        // next run by one. Index 0 gives 0, while index 256 gives 9472 + 1, whose low byte is 1.
        // Data taken from 256 bytes too early or too late therefore doesn't match.
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>((i * 37 + i / 256) & 0xff);
        // The vector is passed by value, so `plain` keeps the clear bytes that the reads are
        // compared with.
        Scrambled(plain);
    }
    ~BundleStreamTest() override {
        // The error_code overload reports a failed removal through `ec`; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        fs::remove(path, ec);
    }
    // Writes `bytes` scrambled with KEY to the test's file.
    void Scrambled(std::vector<std::uint8_t> bytes) {
        // XOR with one key byte is its own inverse, so the same operation that scrambles here is
        // what the stream has to apply when reading.
        Packages::XorBytes(bytes, BundleStream::KEY);
        // Truncation lets a test replace the constructor's 5000 bytes with a shorter file, without
        // old bytes left at the end. The local stream closes when the method returns, before a
        // caller opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    BundleStream Open() { return BundleStream(path.string(), FileMode::Open, FileAccess::Read, FileShare::Read); }

    fs::path path;
    std::vector<std::uint8_t> plain;
};

TEST_F(BundleStreamTest, ReadsOfAnySizeWithSeeksBetweenGiveTheBundlesBytes) {
    struct Case {
        const char* name;
        std::vector<int> sizes;  // read sizes, used in turn
    };
    const Case cases[] = {
        {"1024", {1024}},
        {"1 byte", {1}},
        {"uneven", {7, 1000, 3, 4096, 1, 333}},
    };
    for (const auto& c : cases) {
        auto stream = Open();
        EXPECT_EQ(stream.Length(), static_cast<std::int64_t>(plain.size())) << c.name;
        std::vector<std::uint8_t> got;
        std::vector<std::uint8_t> buffer(4096);
        // The sizes repeat until a read returns 0. In the uneven case 7 + 1000 + 3 bytes leave
        // 3990, so the read of 4096 comes back short with 3990 and the next one, of size 1,
        // returns 0 and ends the loop. The buffer holds 4096 bytes, the largest size in the table.
        for (std::size_t turn = 0;; ++turn) {
            const int n = stream.Read(buffer, 0, c.sizes[turn % c.sizes.size()]);
            if (n == 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
        EXPECT_EQ(got, plain) << c.name;

        // Back and forth: the descrambling needs no position.
        for (const std::int64_t at : {std::int64_t{4000}, std::int64_t{17}, std::int64_t{2500}, std::int64_t{0}, std::int64_t{4999}}) {
            stream.Seek(at, SeekOrigin::Begin);
            // The offset picks the size, which mixes them without further data: with the uneven
            // sizes, 4000 % 6 = 4 picks 1 byte and 17 % 6 = 5 picks 333. At 4999 the pick is 1000,
            // but one byte is left, so the expected count is min(1000, 1) = 1.
            const int count = c.sizes[static_cast<std::size_t>(at) % c.sizes.size()];
            const int n = stream.Read(buffer, 0, count);
            ASSERT_EQ(n, std::min<int>(count, static_cast<int>(plain.size() - static_cast<std::size_t>(at)))) << c.name << " at " << at;
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, plain.begin() + at)) << c.name << " at " << at;
            EXPECT_EQ(stream.Position(), at + n);
        }
        // The seek lands on 4990, so a request for 1024 must return the last 10 bytes and report
        // 10.
        stream.Seek(-10, SeekOrigin::End);
        EXPECT_EQ(stream.Read(buffer, 0, 1024), 10);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, plain.end() - 10)) << c.name;
    }
}

TEST_F(BundleStreamTest, OnlyTheBytesDeliveredChange) {
    struct Case {
        std::int64_t left;  // bytes left in the file before the read
        int expected;
    };
    // The three cases are a full read, a short read and a read at the end of the file, each asking
    // for 100 bytes.
    for (const Case c : {Case{100, 100}, Case{40, 40}, Case{0, 0}}) {
        auto stream = Open();
        stream.Seek(-c.left, SeekOrigin::End);
        // The filler makes stray writes visible. If the stream descrambled the requested count
        // instead of the delivered one, the filler after a short read would turn into 0x5c ^ KEY.
        std::vector<std::uint8_t> array(200, 0x5c);
        EXPECT_EQ(stream.Read(array, 16, 100), c.expected) << c.left;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const bool delivered = i >= 16 && i < 16u + static_cast<std::size_t>(c.expected);
            // With 40 bytes left, array index 16 must hold plain[4960] and index 55 plain[4999];
            // index 56 and up, like 0 to 15, must still be filler.
            const std::uint8_t want = delivered ? plain[plain.size() - static_cast<std::size_t>(c.left) + i - 16] : 0x5c;
            ASSERT_EQ(array[i], want) << "left " << c.left << ", byte " << i;
        }
        EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(plain.size()) - c.left + c.expected);
    }
}

TEST_F(BundleStreamTest, TheKeyReadsAsZeroAndZeroAsTheKey) {
    Scrambled({0x00, BundleStream::KEY, 0x00});  // the bundle bytes 0, KEY, 0
    std::vector<std::uint8_t> raw(3);
    {
        // A plain file stream shows the bytes as they lie on disk, so the scrambling is checked
        // apart from the descrambling.
        Runtime::FileStream file(path.string(), FileMode::Open, FileAccess::Read, FileShare::Read);
        ASSERT_EQ(file.Read(raw, 0, 3), 3);
    }
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{BundleStream::KEY, 0x00, BundleStream::KEY}));
    auto stream = Open();
    std::vector<std::uint8_t> read(3);
    ASSERT_EQ(stream.Read(read, 0, 3), 3);
    EXPECT_EQ(read, (std::vector<std::uint8_t>{0x00, BundleStream::KEY, 0x00}));
}

TEST_F(BundleStreamTest, BadArgumentsRaiseTheFileStreamsErrorsAndTouchNothing) {
    auto stream = Open();
    // Starting away from 0 means that a refused read which rewinds or moves the stream shows up in
    // the position checks.
    stream.Seek(100, SeekOrigin::Begin);
    std::vector<std::uint8_t> array(50, 0x33);
    const auto before = array;
    EXPECT_THROW(stream.Read(std::span<std::uint8_t>(), 0, 1), Runtime::ArgumentNullException);
    EXPECT_THROW(stream.Read(array, -1, 10), Runtime::ArgumentOutOfRangeException);
    EXPECT_THROW(stream.Read(array, 0, -1), Runtime::ArgumentOutOfRangeException);
    // Offset and count are each in range here, but 45 + 10 = 55 runs past the 50 bytes.
    EXPECT_THROW(stream.Read(array, 45, 10), Runtime::ArgumentException);
    // An offset beyond the end is refused even for a count of 0, while offset 50, exactly the end,
    // is accepted further down.
    EXPECT_THROW(stream.Read(array, 51, 0), Runtime::ArgumentException);
    EXPECT_EQ(array, before);
    EXPECT_EQ(stream.Position(), 100);
    // A read of nothing reads nothing.
    EXPECT_EQ(stream.Read(array, 50, 0), 0);
    EXPECT_EQ(array, before);
    EXPECT_EQ(stream.Position(), 100);
    stream.Close();
    // The arguments are valid, so the closed state alone causes this error.
    EXPECT_THROW(stream.Read(array, 0, 10), Runtime::ObjectDisposedException);
    EXPECT_EQ(array, before);
}

TEST_F(BundleStreamTest, BothConstructorsOpenAsTheFileStreamDoes) {
    {
        BundleStream twoArguments(path.string(), FileMode::Open);  // the file stream's defaults: read and write, others may read
        EXPECT_TRUE(twoArguments.CanRead());
        EXPECT_TRUE(twoArguments.CanWrite());
        std::vector<std::uint8_t> buffer(8);
        ASSERT_EQ(twoArguments.Read(buffer, 0, 8), 8);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), plain.begin()));
        // Its sharing lets no writer in.
        EXPECT_THROW(Runtime::FileStream(path.string(), FileMode::Open, FileAccess::ReadWrite, FileShare::ReadWrite), Runtime::IOException);
    }
    // The block above has already destroyed the read-write stream, so this reader, which shares
    // reading alone, doesn't meet an open writer.
    auto reader = Open();
    EXPECT_FALSE(reader.CanWrite());
    // Others may read while the service's stream is open.
    Runtime::FileStream other(path.string(), FileMode::Open, FileAccess::Read, FileShare::Read);
    EXPECT_TRUE(other.CanRead());
    EXPECT_THROW(BundleStream((path.string() + ".missing"), FileMode::Open, FileAccess::Read, FileShare::Read), Runtime::FileNotFoundException);
    // Create needs write access, so combining it with Read is an argument error although the file
    // exists.
    EXPECT_THROW(BundleStream(path.string(), FileMode::Create, FileAccess::Read, FileShare::Read), Runtime::ArgumentException);
}

}  // namespace
