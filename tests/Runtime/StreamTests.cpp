/*
 * Exercises the file and memory streams, the file streams against real files in a temporary
 * folder: opening, sharing, ranges, seeking, writing and closing. A typical test writes a known
 * byte pattern, opens a stream on it and compares what Read delivers, the position and the length
 * with that pattern. The later tests change a file while a read-only stream has it mapped, and
 * check that lost pages become exceptions and appended bytes are still read. The last two run in
 * child processes, because they judge how a process ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "Runtime/Exceptions.h"
#include "Runtime/Stream.h"

namespace fs = std::filesystem;
using namespace Runtime;

namespace {

// A fresh folder per test, removed afterwards.
class StreamTest : public ::testing::Test {
protected:
    // The process id and test name keep tests that run at the same time in separate folders. An
    // earlier process may have had the same id and left its folder behind, so that is removed
    // first.
    StreamTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("ek-stream-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~StreamTest() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // An existing file of that name is replaced, which lets a test restore a file it has changed.
    // The stream is closed by the time the caller has the path, so the bytes are in the file.
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
    // The bytes start 7, 138, 13 and so on. Because 131 is odd, 256 neighbouring positions hold
    // 256 different values, so a read from a slightly wrong place shows up.
    static std::vector<std::uint8_t> Pattern(std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 131 + 7) & 0xff);
        return v;
    }
    fs::path dir;
};

// Descrambles what the file stream reads: the shape of the bundle read stream.
class XorStream : public FileStream {
public:
    using FileStream::FileStream;
    // Only the n bytes delivered are changed, starting at offset. After a short read the rest of
    // the array keeps its old content, and at the end of the file nothing is touched.
    int Read(std::span<std::uint8_t> array, int offset, int count) override {
        const int n = FileStream::Read(array, offset, count);
        for (int i = 0; i < n; ++i) array[static_cast<std::size_t>(offset + i)] ^= 0x5a;
        return n;
    }
};

}  // namespace

TEST_F(StreamTest, OpenErrorsNameTheirCause) {
    const auto existing = WriteFile("a.bin", {1, 2, 3});
    EXPECT_THROW(FileStream(Path("missing.bin"), FileMode::Open, FileAccess::Read, FileShare::Read), FileNotFoundException);
    EXPECT_THROW(FileStream(Path("missing.bin"), FileMode::Truncate), FileNotFoundException);
    EXPECT_THROW(FileStream(existing, FileMode::CreateNew), IOException);
    EXPECT_THROW(FileStream(dir.string(), FileMode::Open, FileAccess::Read, FileShare::Read), IOException);
    EXPECT_THROW(FileStream(Path("no/such/folder.bin"), FileMode::Create), IOException);
    EXPECT_THROW(FileStream(existing, FileMode::Create, FileAccess::Read, FileShare::Read), ArgumentException);
    EXPECT_THROW(FileStream(existing, FileMode::Append, FileAccess::ReadWrite, FileShare::Read), ArgumentException);
    EXPECT_THROW(FileStream("", FileMode::Open), ArgumentException);
    try {
        FileStream s(Path("missing.bin"), FileMode::Open);
        FAIL();
    } catch (const FileNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
    }
    // A failed CreateNew leaves the existing file alone.
    FileStream check(existing, FileMode::Open, FileAccess::Read, FileShare::Read);
    EXPECT_EQ(check.Length(), 3);
}

TEST_F(StreamTest, TwoArgumentConstructorUsesTheModesDefaults) {
    const auto path = WriteFile("a.bin", {1, 2, 3});
    {
        FileStream s(path, FileMode::Open);
        EXPECT_TRUE(s.CanRead());
        EXPECT_TRUE(s.CanWrite());
        EXPECT_TRUE(s.CanSeek());
    }
    {
        // Append opens for writing only and starts at the end, here position 3. Seeking back into
        // the old bytes is refused. Leaving the block closes the stream, so the byte is in the
        // file when the length is read as 4.
        FileStream s(path, FileMode::Append);
        EXPECT_FALSE(s.CanRead());
        EXPECT_TRUE(s.CanWrite());
        EXPECT_EQ(s.Position(), 3);
        EXPECT_THROW(s.Seek(0, SeekOrigin::Begin), IOException);
        const std::uint8_t more[] = {4};
        s.Write(more, 0, 1);
    }
    FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    EXPECT_EQ(s.Length(), 4);
}

TEST_F(StreamTest, BadRangesRaiseBeforeAnythingIsRead) {
    const auto path = WriteFile("a.bin", Pattern(64));
    struct Case {
        int offset, count;
        std::size_t size;
    };
    // The array holds 10 bytes. 5 + 6 reaches 11 and is one too far; offset 11 lies past the end
    // and is refused even with a count of 0.
    const Case cases[] = {{-1, 1, 10}, {0, -1, 10}, {5, 6, 10}, {11, 0, 10}, {0, 11, 10}};
    for (const auto& c : cases) {
        FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        std::vector<std::uint8_t> array(c.size, 0xee);
        EXPECT_ANY_THROW(s.Read(array, c.offset, c.count)) << c.offset << "," << c.count;
        EXPECT_EQ(s.Position(), 0);
        EXPECT_EQ(array, std::vector<std::uint8_t>(c.size, 0xee));
    }
    FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    // A default span counts as a null array, and this is raised even though no bytes are asked
    // for.
    EXPECT_THROW(s.Read(std::span<std::uint8_t>(), 0, 0), ArgumentNullException);
    std::vector<std::uint8_t> array(10);
    EXPECT_THROW(s.Read(array, -1, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(s.Read(array, 5, 6), ArgumentException);
    MemoryStream m(Pattern(8));
    EXPECT_THROW(m.Read(array, 0, 11), ArgumentException);
    EXPECT_EQ(m.Position(), 0);
}

TEST_F(StreamTest, ReadsOfAnySizeWithSeeksGiveTheFilesBytes) {
    const auto bytes = Pattern(3 * FileStream::kBufferSize + 777);
    const auto path = WriteFile("a.bin", bytes);
    FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    EXPECT_EQ(s.Length(), static_cast<std::int64_t>(bytes.size()));
    // The mix crosses buffer ends at uneven places, and one read asks for more than a whole
    // buffer. The file is 777 bytes longer than three buffers, so it does not end on a buffer
    // boundary.
    const int sizes[] = {1, 1024, 7, 333, 4096, FileStream::kBufferSize + 5, 1};
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> chunk(FileStream::kBufferSize + 5);
    for (int round = 0; s.Position() < s.Length(); ++round) {
        const int n = s.Read(chunk, 0, sizes[round % 7]);
        ASSERT_GT(n, 0);
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(got, bytes);
    // Back and forth: every read lands on the bytes at its position.
    const std::int64_t positions[] = {100, 5, 150000, 65535, 65536, 0, static_cast<std::int64_t>(bytes.size()) - 3};
    for (auto p : positions) {
        EXPECT_EQ(s.Seek(p, SeekOrigin::Begin), p);
        std::uint8_t b[3] = {};
        ASSERT_GE(s.Read(b, 0, 3), 1);
        EXPECT_EQ(b[0], bytes[static_cast<std::size_t>(p)]) << p;
    }
    EXPECT_EQ(s.Seek(-10, SeekOrigin::End), static_cast<std::int64_t>(bytes.size()) - 10);
    EXPECT_EQ(s.Seek(4, SeekOrigin::Current), static_cast<std::int64_t>(bytes.size()) - 6);
    EXPECT_THROW(s.Seek(-1, SeekOrigin::Begin), IOException);
}

TEST_F(StreamTest, ReadTouchesOnlyTheBytesItDelivers) {
    const auto bytes = Pattern(300);
    const auto path = WriteFile("a.bin", bytes);
    FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    struct Case {
        std::int64_t position;
        int expected;
    };
    // The file has 300 bytes. From 200 all 100 fit, from 260 only 40 remain, and at or past the
    // end a read gives 0 rather than raising.
    for (const Case c : {Case{200, 100}, Case{260, 40}, Case{300, 0}, Case{400, 0}}) {
        std::vector<std::uint8_t> array(200, 0xee);
        s.Seek(c.position, SeekOrigin::Begin);
        EXPECT_EQ(s.Read(array, 16, 100), c.expected);
        for (std::size_t i = 0; i < array.size(); ++i) {
            // Bytes land from index 16 on. For the read at 260 that is 16 to 55, and index 16 must
            // equal file byte 260; everything around them must still be 0xee.
            const bool delivered = i >= 16 && i < static_cast<std::size_t>(16 + c.expected);
            const std::uint8_t want = delivered ? bytes[static_cast<std::size_t>(c.position) + i - 16] : 0xee;
            ASSERT_EQ(array[i], want) << "position " << c.position << " byte " << i;
        }
    }
}

TEST_F(StreamTest, AnOverridingReadSeesTheRangeCheckedFirst) {
    std::vector<std::uint8_t> plain = Pattern(2000);
    // These two bytes cover the edges of the scrambling: 0 is stored as 0x5a and 0x5a is stored as
    // 0, so a zero in the file is data like any other.
    plain[10] = 0;
    plain[11] = 0x5a;
    std::vector<std::uint8_t> scrambled = plain;
    for (auto& b : scrambled) b ^= 0x5a;
    const auto path = WriteFile("s.bin", scrambled);
    XorStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    // Reading through the base reference shows that the override is what runs, and that it gets
    // the caller's range: if the first read delivers 1024 bytes, the second asks for 976 at offset
    // 1024.
    Stream& base = s;
    std::vector<std::uint8_t> got(2000);
    int total = 0;
    while (total < 2000) total += base.Read(got, total, std::min(1024, 2000 - total));
    EXPECT_EQ(got, plain);
    std::vector<std::uint8_t> small(4, 1);
    EXPECT_THROW(base.Read(small, 2, 3), ArgumentException);
    EXPECT_EQ(small, std::vector<std::uint8_t>(4, 1));
    EXPECT_EQ(base.Length(), 2000);
}

TEST_F(StreamTest, WritesAreSeenByLaterReads) {
    const auto path = WriteFile("a.bin", Pattern(100));
    FileStream s(path, FileMode::Open, FileAccess::ReadWrite, FileShare::None);
    std::uint8_t b[10];
    ASSERT_EQ(s.Read(b, 0, 10), 10);  // fills the read buffer
    s.Seek(2, SeekOrigin::Begin);
    const std::uint8_t patch[] = {9, 9, 9};
    // The write covers bytes 2 to 4, which the stream already holds in its read buffer. The next
    // read must give the new values and not the buffered old ones.
    s.Write(patch, 0, 3);
    EXPECT_EQ(s.Position(), 5);
    s.Seek(0, SeekOrigin::Begin);
    ASSERT_EQ(s.Read(b, 0, 6), 6);
    EXPECT_EQ(b[2], 9);
    EXPECT_EQ(b[4], 9);
    s.SetLength(50);
    EXPECT_EQ(s.Length(), 50);
    s.Seek(0, SeekOrigin::End);
    EXPECT_EQ(s.Read(b, 0, 10), 0);
}

TEST_F(StreamTest, CreateAndTruncateEmptyTheFile) {
    const auto path = WriteFile("a.bin", Pattern(100));
    { FileStream s(path, FileMode::Truncate, FileAccess::Write, FileShare::None); EXPECT_EQ(s.Length(), 0); }
    WriteFile("a.bin", Pattern(100));
    { FileStream s(path, FileMode::Create); EXPECT_EQ(s.Length(), 0); }
    { FileStream s(Path("new.bin"), FileMode::CreateNew); EXPECT_EQ(s.Length(), 0); }
    EXPECT_TRUE(fs::exists(Path("new.bin")));
}

TEST_F(StreamTest, SharingIsEnforcedAmongOpenStreams) {
    const auto path = WriteFile("a.bin", Pattern(10));
    {
        FileStream reader(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        FileStream second(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        // Sharing is checked in both directions. The open readers allow only other readers, so a
        // writer is refused, and an open that allows nobody else is refused because readers exist.
        EXPECT_THROW(FileStream(path, FileMode::Open, FileAccess::ReadWrite, FileShare::Read), IOException);
        EXPECT_THROW(FileStream(path, FileMode::Open, FileAccess::Read, FileShare::None), IOException);
        // A refused truncating open leaves the file as it was.
        EXPECT_THROW(FileStream(path, FileMode::Create), IOException);
        EXPECT_EQ(reader.Length(), 10);
    }
    {
        FileStream exclusive(path, FileMode::Open, FileAccess::ReadWrite, FileShare::None);
        EXPECT_THROW(FileStream(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite), IOException);
        // Close gives up the claim on the file at once. The object itself lives to the end of the
        // block, so the next open does not depend on its destructor.
        exclusive.Close();
        FileStream after(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    }
    FileStream writer(path, FileMode::Open, FileAccess::Write, FileShare::Read);
    FileStream reader(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite);
    EXPECT_TRUE(reader.CanRead());
}

TEST_F(StreamTest, ClosedStreamsRefuseEverythingButClose) {
    const auto path = WriteFile("a.bin", Pattern(10));
    FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    s.Close();
    s.Close();
    EXPECT_TRUE(s.IsClosed());
    EXPECT_FALSE(s.CanRead());
    EXPECT_FALSE(s.CanSeek());
    std::uint8_t b[4];
    EXPECT_THROW(s.Read(b, 0, 4), ObjectDisposedException);
    EXPECT_THROW(s.Length(), ObjectDisposedException);
    EXPECT_THROW(s.Seek(0, SeekOrigin::Begin), ObjectDisposedException);

    MemoryStream m(Pattern(4));
    m.Close();
    EXPECT_THROW(m.Read(b, 0, 4), ObjectDisposedException);
    EXPECT_EQ(m.ToArray().size(), 4u);
}

TEST_F(StreamTest, ReadOnlyStreamsRefuseWrites) {
    const auto path = WriteFile("a.bin", Pattern(10));
    FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    const std::uint8_t b[1] = {1};
    EXPECT_THROW(s.Write(b, 0, 1), NotSupportedException);
    MemoryStream m(Pattern(4), false);
    EXPECT_FALSE(m.CanWrite());
    EXPECT_THROW(m.Write(b, 0, 1), NotSupportedException);
}

TEST_F(StreamTest, MemoryStreamGrowsAndSeeks) {
    MemoryStream m;
    const auto bytes = Pattern(50);
    m.Write(bytes, 10, 20);
    EXPECT_EQ(m.Length(), 20);
    // The seek goes 10 bytes past the end without changing the length. The write then fills
    // positions 30 to 34, so the length becomes 35 and positions 20 to 29 are the gap.
    m.Seek(30, SeekOrigin::Begin);
    m.Write(bytes, 0, 5);
    EXPECT_EQ(m.Length(), 35);
    m.SetPosition(0);
    std::vector<std::uint8_t> got(40, 0xee);
    EXPECT_EQ(m.Read(got, 0, 40), 35);
    EXPECT_EQ(got[0], bytes[10]);
    EXPECT_EQ(got[25], 0);  // the gap reads as zeros
    EXPECT_EQ(got[30], bytes[0]);
    EXPECT_EQ(got[36], 0xee);
    EXPECT_THROW(m.Seek(-1, SeekOrigin::Begin), IOException);
    // The position was 35 after the read and may not stay beyond the new end, so it is pulled back
    // to 5.
    m.SetLength(5);
    EXPECT_EQ(m.Position(), 5);
    EXPECT_EQ(m.ToArray(), std::vector<std::uint8_t>(bytes.begin() + 10, bytes.begin() + 15));
}

// A read-only stream copies small reads out of a mapping of the file. Whoever cuts the file short
// under it (here another handle of this process; another process is no different) takes pages
// from the mapping: a read of a page that is gone raises IOException instead of a bus error, and
// later reads go through the buffer and see the file as it is now.
TEST_F(StreamTest, AFileCutShortUnderAMappedStreamGivesAnIOError) {
    const std::int64_t size = 4 * FileStream::kBufferSize;
    const auto bytes = Pattern(static_cast<std::size_t>(size));
    struct Case {
        const char* what;
        std::int64_t cutTo;
        std::int64_t readAt;
        bool fails;
    };
    // The last case starts 100 bytes before the cut. Those bytes still exist, yet the read fails
    // as a whole instead of delivering 100.
    const Case cases[] = {
        {"emptied, read at the start", 0, 0, true},
        {"emptied, read further on", 0, 150000, true},
        {"halved, read in the half kept", size / 2, 1000, false},
        {"halved, read in the half gone", size / 2, size / 2 + 3 * 4096 + 5, true},
        {"halved, a read that runs into the half gone", size / 2, size / 2 - 100, true},
    };
    for (const auto& c : cases) {
        const auto path = WriteFile("cut.bin", bytes);
        FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite);
        std::vector<std::uint8_t> got(1024);
        ASSERT_EQ(s.Read(got, 0, 1024), 1024) << c.what;
        ASSERT_EQ(got[1000], bytes[1000]);
        fs::resize_file(path, static_cast<std::uintmax_t>(c.cutTo));
        s.Seek(c.readAt, SeekOrigin::Begin);
        if (!c.fails) {
            ASSERT_EQ(s.Read(got, 0, 1024), 1024) << c.what;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + c.readAt)) << c.what;
            continue;
        }
        try {
            s.Read(got, 0, 1024);
            ADD_FAILURE() << c.what << ": the read did not fail";
        } catch (const IOException& e) {
            EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("cut.bin"), std::string::npos) << e.what();
        }
        EXPECT_EQ(s.Position(), c.readAt) << c.what;
        // The stream goes on over the file as it now is.
        EXPECT_EQ(s.Length(), c.cutTo);
        std::vector<std::uint8_t> rest;
        s.Seek(0, SeekOrigin::Begin);
        // Reads on until 0 comes back. For an emptied file that is at once and rest stays empty;
        // for a halved one it is after half the pattern.
        for (int n; (n = s.Read(got, 0, 1024)) > 0;) rest.insert(rest.end(), got.begin(), got.begin() + n);
        EXPECT_EQ(rest, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.cutTo)) << c.what;
    }
}

// Bytes written to the file after a read-only stream mapped it are read too, past the mapping.
TEST_F(StreamTest, AMappedStreamReadsWhatIsAppendedAfterItMapped) {
    const auto bytes = Pattern(100000);
    // 70001 is not a multiple of a page: with pages of 4096 bytes the file ends 369 bytes into its
    // eighteenth page. The appended bytes therefore begin in the middle of that page.
    const auto path = WriteFile("grow.bin", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 70001));
    FileStream reader(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite);
    std::vector<std::uint8_t> got(bytes.size());
    ASSERT_EQ(reader.Read(got, 0, 10), 10);
    {
        FileStream writer(path, FileMode::Append, FileAccess::Write, FileShare::Read);
        writer.Write(bytes, 70001, static_cast<int>(bytes.size()) - 70001);
    }
    int total = 10;
    // When all 100000 bytes are in, the count asked for is 0 and so is the result, which ends the
    // loop.
    for (int n; (n = reader.Read(got, total, std::min(1000, static_cast<int>(got.size()) - total))) > 0;) total += n;
    EXPECT_EQ(total, static_cast<int>(bytes.size()));
    EXPECT_EQ(got, bytes);
}

// A file system that cannot map its files (sysfs) is read through the buffer, as before.
TEST_F(StreamTest, AFileThatCannotBeMappedIsReadThroughTheBuffer) {
    std::string path;
    for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling", "/sys/power/state",
                                  "/sys/kernel/uevent_seqnum"}) {
        const int fd = ::open(candidate, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Only a regular file with a size is tried, as mapping a length of 0 fails anyway and
        // would say nothing about the file system.
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        void* map = regular ? ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (map != MAP_FAILED) ::munmap(map, static_cast<std::size_t>(st.st_size));
        ::close(fd);
        if (regular && map == MAP_FAILED) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) GTEST_SKIP() << "no readable file here lives on a file system that cannot map";
    std::ifstream in(path, std::ios::binary);
    // Reads to the real end instead of using the size from fstat, because sysfs files commonly
    // report a size larger than their content.
    const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());
    FileStream s(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite);
    std::vector<std::uint8_t> got;
    std::uint8_t piece[7];
    for (int n; (n = s.Read(piece, 0, 7)) > 0;) got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, expected);
}

namespace {

// A file stream that something static holds is closed by the static destructors at exit, in
// whatever order they run relative to the streams' own book-keeping.
TEST(FileStreamAtExitTest, AStreamClosedByAStaticDestructorEndsTheProcessCleanly) {
    // This style starts the test program again for the child instead of continuing in a forked
    // copy, so other threads of the parent cannot leave locks held in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto path = std::filesystem::temp_directory_path() / ("ek-stream-exit-" + std::to_string(::getpid()));
    std::ofstream(path) << "bytes";
    // std::exit runs the static destructors. A crash in one of them would end the child by a
    // signal, and the check for exit code 0 would fail.
    EXPECT_EXIT(
        {
            // Made before the first stream opens, so it is destroyed after everything a stream sets up.
            static std::vector<std::shared_ptr<Runtime::FileStream>> held;
            for (int i = 0; i < 3; ++i) {
                held.push_back(std::make_shared<Runtime::FileStream>(path.string(), Runtime::FileMode::Open, Runtime::FileAccess::Read,
                                                                     Runtime::FileShare::Read));
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::filesystem::remove(path);
}

}  // namespace

// The guard of the mapped reads catches only its own copies: any other bus error still ends the
// process as it would without the streams.
TEST(FileStreamMappingDeathTest, ABusErrorOutsideAStreamsReadStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto path = std::filesystem::temp_directory_path() / ("ek-stream-bus-" + std::to_string(::getpid()));
    std::ofstream(path) << std::string(3 * 4096, 'x');
    auto touchACutMapping = [&] {
        Runtime::FileStream stream(path.string(), Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::ReadWrite);
        std::uint8_t b[4];
        // The exit codes 3 to 6 each mark a different way of failing the setup or getting past the
        // touch, so none is mistaken for the bus error.
        if (stream.Read(b, 0, 4) != 4) std::exit(3);  // the stream has mapped the file: the guard is in place
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // This mapping belongs to the test and not to the stream. volatile keeps the compiler from
        // dropping the read of it.
        auto* map = static_cast<volatile std::uint8_t*>(::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (map == MAP_FAILED) std::exit(4);
        // With the file empty no page of the mapping has anything behind it, so touching the third
        // page raises SIGBUS.
        std::filesystem::resize_file(path, 0);
        std::exit(map[2 * 4096] == 0 ? 5 : 6);  // a bus error, not an exit
    };
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_DEATH(touchACutMapping(), "");  // the sanitizer's own handler reports it
#else
    EXPECT_EXIT(touchACutMapping(), ::testing::KilledBySignal(SIGBUS), "");
#endif
    std::filesystem::remove(path);
}
