/*
 * Checks how the decimal text of a CRC-32 is read and written and how a digest is compared with an
 * expected size, CRC and SHA-256. One digest of nine bytes is compared three times while the
 * expectation is spoiled field by field.
 */
#include <gtest/gtest.h>

#include "Packages/Net/FileCheck.h"

namespace {

TEST(FileCheckTest, TextsAndMismatches) {
    EXPECT_EQ(Packages::Net::ParseCrc32Text("0"), 0u);
    EXPECT_EQ(Packages::Net::ParseCrc32Text("4294967295"), 0xFFFFFFFFu);
    // The largest 32-bit value passes above; 4294967296 is one more and must give nullopt, not
    // wrap to 0.
    for (const char* bad : {"", "4294967296", "-1", "0x10", "12 ", "abc", "99999999999"}) {
        EXPECT_EQ(Packages::Net::ParseCrc32Text(bad), std::nullopt) << bad;
    }
    // The well-known check values of the ASCII digits "123456789".
    const auto digest = Packages::Net::DigestOf("123456789");
    EXPECT_EQ(Packages::Net::Crc32Text(digest.crc32), "3421780262");
    EXPECT_EQ(digest.sha256, "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225");
    Packages::Net::FileCheck check{9, "3421780262", "15E2B0D3C33891EBB0F1EF609EC419420C20E320CE94C65FBC8C3312448EB225"};
    EXPECT_EQ(Packages::Net::CheckMismatch(check, digest), "") << "SHA-256 text is read in either case";
    check.crc32 = "1";
    EXPECT_EQ(Packages::Net::CheckMismatch(check, digest), "CRC-32 mismatch: expected 1, got 3421780262");
    // The CRC text is still wrong here, so this message shows that size is compared first.
    check.size = 10;
    EXPECT_EQ(Packages::Net::CheckMismatch(check, digest), "size mismatch: expected 10 bytes, got 9");
}

}  // namespace
