/*
 * Tests the cache folder of a package: which names it accepts, when a file on disk counts as
 * cached, and how small files are stored, loaded and removed. Place puts published bytes straight
 * into the folder, and IsCached is then asked with the check computed from them. A passed check
 * leaves a marker file for the path, and several tests depend on that marker being there before
 * they change the file or the expectation.
 */
#include <gmock/gmock.h>

#include "NetTest.h"
#include "Runtime/Exceptions.h"

namespace EkTest {
namespace {

using Packages::Net::PackageCache;

class PackageCacheTest : public NetTest {
protected:
    // Puts a good file straight into the cache folder, as an earlier run would have left it.
    void Place(const std::string& name, std::size_t size, unsigned seed) {
        // Has to run first, as it fills the published entry that the next line reads.
        Publish(name, size, seed);
        WriteAll(cache->PathOf(name), published.at(name));
    }
};

TEST_F(PackageCacheTest, NamesThatCouldLeaveTheFolderAreRejected) {
    // The explicit length 3 keeps the zero byte inside the name; a plain literal would end at "x".
    // The 256 characters are one more than the 255 bytes that common Linux file systems allow in a
    // name.
    const std::string bad[] = {"", ".", "..", "../x.bin", "/etc/passwd", "a/b.bin", "a\\b.bin", ".hidden",
                               ".x.bin.part", std::string("x\0y", 3), "line\nbreak", std::string(256, 'n')};
    for (const auto& name : bad) {
        EXPECT_FALSE(Packages::Net::IsPlainFileName(name)) << name;
        EXPECT_THROW((void)cache->PathOf(name), Runtime::ArgumentException) << name;
        EXPECT_THROW(cache->Store(name, "x"), Runtime::ArgumentException) << name;
        EXPECT_THROW((void)cache->IsCached(name, {}), Runtime::ArgumentException) << name;
        // The package name becomes a folder below the cache root, so it has to obey the same rule
        // as a file name.
        EXPECT_THROW(PackageCache(dir / "cache", name), Runtime::ArgumentException) << name;
    }
    // "x..y" shows that two dots inside a name are harmless, and the last entry that non-ASCII
    // UTF-8 passes.
    for (const std::string good : {"a.bundle", "DefaultPackage_1.0.3.json", "x..y", "资源.bin"}) {
        EXPECT_TRUE(Packages::Net::IsPlainFileName(good)) << good;
        EXPECT_EQ(cache->PathOf(good), dir / "cache" / "DefaultPackage" / good);
    }
    EXPECT_FALSE(fs::exists(dir / "x.bin"));
}

TEST_F(PackageCacheTest, AGoodFileIsCheckedOnceAndThenTrustedThroughItsMarker) {
    Place("a.bin", 4096, 1);
    const auto path = cache->PathOf("a.bin");
    // The file did not come through the cache, so nothing has vouched for it yet; the first
    // successful IsCached creates the marker.
    EXPECT_FALSE(fs::exists(Packages::Net::VerifiedMarkPathOf(path)));
    EXPECT_TRUE(cache->IsCached("a.bin", CheckOf("a.bin")));
    EXPECT_TRUE(fs::exists(Packages::Net::VerifiedMarkPathOf(path)));
    EXPECT_TRUE(Packages::Net::IsMarkedVerified(path, CheckOf("a.bin")));
    EXPECT_TRUE(cache->IsCached("a.bin", CheckOf("a.bin")));
    // A marker vouches only for the check it recorded.
    auto other = CheckOf("a.bin");
    other.crc32 = "1";
    EXPECT_FALSE(Packages::Net::IsMarkedVerified(path, other));
}

TEST_F(PackageCacheTest, ACachedFileThatFailsItsCheckIsDeletedAndMissing) {
    struct Spoil {
        const char* name;
        std::function<void(const fs::path&, const std::string&)> apply;
    };
    const Spoil spoils[] = {
        {"changed bytes, same size",
         [](const fs::path& p, const std::string& bytes) {
             // One bit flips and the length stays 4096, so a look at the size would not notice,
             // and the marker made just before must not vouch for the file.
             auto changed = bytes;
             changed[10] = static_cast<char>(changed[10] ^ 1);
             WriteAll(p, changed);
         }},
        {"cut short", [](const fs::path& p, const std::string& bytes) { WriteAll(p, bytes.substr(0, 100)); }},
    };
    // Serves as both content seed and name, giving f20.bin and f21.bin, so no marker carries over
    // from one case to the next.
    unsigned seed = 20;
    for (const auto& s : spoils) {
        const std::string name = "f" + std::to_string(seed) + ".bin";
        Place(name, 4096, seed++);
        ASSERT_TRUE(cache->IsCached(name, CheckOf(name))) << s.name;  // checked and marked
        const auto path = cache->PathOf(name);
        s.apply(path, published.at(name));
        EXPECT_FALSE(cache->IsCached(name, CheckOf(name))) << s.name;
        // IsCached is more than a query: on a failed check it removes the file together with its
        // marker.
        EXPECT_FALSE(fs::exists(path)) << s.name;
        EXPECT_FALSE(fs::exists(Packages::Net::VerifiedMarkPathOf(path))) << s.name;
    }
}

TEST_F(PackageCacheTest, AFileOfAnotherVersionDoesNotCountForTheNewCheck) {
    Place("v.bin", 2048, 30);
    // Taken before the second Publish, which replaces the bytes CheckOf works from.
    const auto oldCheck = CheckOf("v.bin");
    ASSERT_TRUE(cache->IsCached("v.bin", oldCheck));
    // Both versions are 2048 bytes long, so the size cannot tell them apart. Publish writes to the
    // served folder and leaves the cached copy as it was.
    Publish("v.bin", 2048, 31);  // the server now has other bytes under the name
    EXPECT_FALSE(cache->IsCached("v.bin", CheckOf("v.bin")));
    EXPECT_FALSE(fs::exists(cache->PathOf("v.bin")));
}

TEST_F(PackageCacheTest, StoreReplacesAWholeFileAndLeavesNoTemporary) {
    // A missing file is an ordinary answer, nullopt, and not an exception.
    EXPECT_EQ(cache->Load("DefaultPackage.version"), std::nullopt);
    cache->Store("DefaultPackage.version", "1.0.2");
    cache->Store("DefaultPackage.version", "1.0.3");
    EXPECT_EQ(cache->Load("DefaultPackage.version"), "1.0.3");
    EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
    EXPECT_TRUE(cache->Remove("DefaultPackage.version"));
    // The return value tells whether there was a file to remove, so a second call gives false.
    EXPECT_FALSE(cache->Remove("DefaultPackage.version"));
    EXPECT_EQ(cache->Load("DefaultPackage.version"), std::nullopt);
}

TEST_F(PackageCacheTest, RemoveTemporariesDeletesOnlyTemporaries) {
    Place("a.bin", 1024, 40);
    // Temporaries have a leading dot, which IsPlainFileName refuses, so they cannot collide with
    // the name of a cached file.
    WriteAll(cache->Folder() / ".a.bin.part", "partial");
    WriteAll(cache->Folder() / ".b.bin.part", "partial");
    EXPECT_EQ(cache->RemoveTemporaries(), 2);
    EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
    EXPECT_TRUE(cache->IsCached("a.bin", CheckOf("a.bin")));
    // A package that has stored nothing yields 0 and not an error.
    EXPECT_EQ(PackageCache(dir / "cache", "Unknown").RemoveTemporaries(), 0);
}

}  // namespace
}  // namespace EkTest
