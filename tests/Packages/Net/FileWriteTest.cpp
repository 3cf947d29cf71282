#include <gmock/gmock.h>

#include <thread>

#include "NetTest.h"
#include "support/FileSizeLimit.h"
#include "Packages/Net/FileChecker.h"

namespace EkTest {
namespace {

using Packages::Net::FileCheck;
using Packages::Net::FileChecker;
using Packages::Net::FileCheckJob;
using Packages::Net::FileWrite;
using ::testing::HasSubstr;

FileCheck CheckOfBytes(const std::string& bytes) {
    const auto digest = Packages::Net::DigestOf(bytes);
    return {digest.size, Packages::Net::Crc32Text(digest.crc32), digest.sha256};
}

// Waits for a background job (bounded: a stuck writer fails the test instead of hanging it).
bool Finished(const std::shared_ptr<const FileCheckJob>& job) {
    for (int i = 0; i < 20000 && !job->IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return job->IsDone();
}

class FileWriteTest : public NetTest {
protected:
    // Writes `bytes` in pieces of `piece` bytes to `path`, checked against `check`; the job's verdict.
    std::string WriteInPieces(const fs::path& path, const std::string& bytes, std::size_t piece, const FileCheck& check) {
        std::string why;
        FileWrite write = FileChecker::Instance().Write(path, check, why);
        EXPECT_TRUE(write) << why;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            if (!write.Append(std::string_view(bytes).substr(at, piece))) break;
        }
        auto job = write.Finish();
        EXPECT_FALSE(write) << "a finished write is over";
        EXPECT_TRUE(Finished(job));
        return job->Mismatch();
    }
};

TEST_F(FileWriteTest, PiecesOfAnySizeLandWholeAndInOrderAndPassTheirCheck) {
    // Around the writer's 256 KiB blocks, past its 1 MiB early write-back, and beyond the 32 MiB
    // it lets wait (so Append has to wait for the writer).
    struct Case {
        std::size_t size;
        std::size_t piece;
    };
    const Case cases[] = {{0, 1},           {1, 1},          {(256 << 10) - 1, 1000}, {256 << 10, 256 << 10},
                          {(256 << 10) + 1, 16 << 10}, {(3 << 20) + 7, (64 << 10) + 3}, {40 << 20, 1 << 20}};
    for (const auto& c : cases) {
        const auto bytes = RandomBytes(c.size, static_cast<unsigned>(c.size));
        const auto path = dir / ("f" + std::to_string(c.size));
        EXPECT_EQ(WriteInPieces(path, bytes, c.piece, CheckOfBytes(bytes)), "") << c.size;
        EXPECT_TRUE(ReadAll(path) == bytes) << c.size;
    }
}

TEST_F(FileWriteTest, BytesThatDoNotMatchTheCheckFailIt) {
    const auto bytes = RandomBytes(600 << 10, 7);
    struct Case {
        const char* name;
        std::string sent;
        const char* errorPart;
    };
    std::string changed = bytes;
    changed[300 << 10] = static_cast<char>(changed[300 << 10] ^ 1);
    const Case cases[] = {
        {"one byte changed", changed, "CRC-32 mismatch"},
        {"one byte short", bytes.substr(0, bytes.size() - 1), "size mismatch"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(WriteInPieces(dir / "bad.bin", c.sent, 16 << 10, CheckOfBytes(bytes)), HasSubstr(c.errorPart)) << c.name;
    }
}

TEST_F(FileWriteTest, AnAbandonedWriteNeverTouchesTheNextFileOfTheSameName) {
    const auto path = dir / "again.bin";
    {
        std::string why;
        FileWrite first = FileChecker::Instance().Write(path, CheckOfBytes(""), why);
        ASSERT_TRUE(first) << why;
        const std::string lots(4 << 20, 'a');
        EXPECT_TRUE(first.Append(lots));
    }
    // As a retry does: the abandoned file is removed and the name written afresh at once.
    fs::remove(path);
    const auto bytes = RandomBytes(1000, 3);
    EXPECT_EQ(WriteInPieces(path, bytes, 100, CheckOfBytes(bytes)), "");
    EXPECT_TRUE(ReadAll(path) == bytes);
}

TEST_F(FileWriteTest, AFailedWriteStopsTheFileAndSaysWhy) {
    // Files may grow to 1 MiB in this process: the writer's write fails beyond it.
    FileSizeLimit limit(1 << 20);
    ASSERT_TRUE(limit.Applied());
    const auto bytes = RandomBytes(4 << 20, 5);
    const std::string verdict = WriteInPieces(dir / "big.bin", bytes, 16 << 10, CheckOfBytes(bytes));
    limit.Lift();
    EXPECT_THAT(verdict, HasSubstr("could not write " + (dir / "big.bin").string()));
}

}  // namespace
}  // namespace EkTest
