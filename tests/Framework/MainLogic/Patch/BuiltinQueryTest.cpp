// The built-in file query over the built-in file manifest. The index is built once per run (per
// test process), so each manifest has a test of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "Engine/Application.h"
#include "Engine/Content/DataAsset.h"
#include "Framework/MainLogic/Patch/BuildinFileManifest.h"
#include "Framework/MainLogic/Patch/GameQueryServices.h"
#include "Framework/MainLogic/Patch/StreamingAssetDefine.h"
#include "Framework/MainLogic/Patch/StreamingAssetsHelper.h"
#include "Packages/PackageFiles.h"
#include "Runtime/Exceptions.h"

namespace {

namespace fs = std::filesystem;

class BuiltinQueryTest : public ::testing::Test {
protected:
    BuiltinQueryTest() {
        builtin = fs::temp_directory_path() /
                  ("ek-builtin-query-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an earlier run could carry the same name and
        // bring an old manifest with it.
        fs::remove_all(builtin);
        fs::create_directories(builtin / "Resources");
        // Has to come before the first query, because that query reads the manifest from this
        // folder.
        Engine::Application::SetBuiltinFolder(builtin.string());
        // The switch is static and outlives the fixture, so it is reset on the way in and on the
        // way out.
        GameQueryServices::CompareFileCRC = false;
    }
    ~BuiltinQueryTest() override {
        GameQueryServices::CompareFileCRC = false;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        std::error_code ec;
        fs::remove_all(builtin, ec);
    }
    // Writes the built-in file manifest with entries of (package, file, CRC text).
    void WriteManifest(const std::vector<std::array<std::string, 3>>& entries) {
        // Entries are written in the given order and without any check for duplicates, so a test
        // can also produce a manifest that the index refuses.
        BuildinFileManifest m;
        for (const auto& [package, file, crc] : entries) {
            BuildinFileManifest::Element e;
            e.PackageName = package;
            e.FileName = file;
            e.FileCRC32 = crc;
            m.BuildinFiles.push_back(e);
        }
        // The temporary stream closes at the end of the statement, so a query right after this
        // call reads the complete file.
        std::ofstream(builtin / "Resources/BuildinFileManifest.asset", std::ios::trunc) << m.ToJson();
    }
    bool Query(const std::string& package, const std::string& file, const std::string& crc) { return service.Query(package, file, crc); }

    fs::path builtin;
    GameQueryServices service;
};

TEST_F(BuiltinQueryTest, NamesCompareExactlyAndTheCrcCountsOnlyWhileTheSwitchIsOn) {
    // The entries of DefaultPackage are split by one of another package. Finding b.bundle shows
    // that a package seen again adds to its index and does not start a new one.
    WriteManifest({{"DefaultPackage", "a.bundle", "ab12"}, {"Other", "o.bundle", "0001"}, {"DefaultPackage", "b.bundle", "ffff"}});
    struct Case {
        bool compareCrc;
        const char* package;
        const char* file;
        const char* crc;
        bool expected;
    };
    const Case cases[] = {
        {false, "DefaultPackage", "a.bundle", "ab12", true},
        {false, "DefaultPackage", "a.bundle", "anything", true},
        {false, "DefaultPackage", "a.bundle", "", true},
        {false, "DefaultPackage", "A.bundle", "ab12", false},
        {false, "defaultpackage", "a.bundle", "ab12", false},
        {false, "DefaultPackage", "o.bundle", "0001", false},  // listed under another package
        {false, "Other", "o.bundle", "", true},
        {false, "Missing", "a.bundle", "ab12", false},
        {true, "DefaultPackage", "a.bundle", "ab12", true},
        {true, "DefaultPackage", "a.bundle", "AB12", false},
        {true, "DefaultPackage", "a.bundle", " ab12", false},
        {true, "DefaultPackage", "a.bundle", "0xab12", false},
        {true, "DefaultPackage", "b.bundle", "ffff", true},
        {false, "DefaultPackage", "b.bundle", "FFFF", true},  // the switch is read at every query
    };
    for (const auto& c : cases) {
        // Set before each query against an index that is already built. The last row turns the
        // switch off again after rows that had it on, and "FFFF" then matches an entry stored as
        // "ffff".
        GameQueryServices::CompareFileCRC = c.compareCrc;
        EXPECT_EQ(Query(c.package, c.file, c.crc), c.expected) << c.package << "/" << c.file << " " << c.crc << " crc " << c.compareCrc;
    }
}

// Lookup goes by package first and by file name within it, so equal names are no duplicate here.
// The crossed checks, such as "2222" asked under DefaultPackage, would pass if one entry had
// overwritten the other.
TEST_F(BuiltinQueryTest, TheSameFileNameInTwoPackagesIsIndexedUnderEach) {
    WriteManifest({{"DefaultPackage", "a.bundle", "1111"}, {"Other", "a.bundle", "2222"}});
    GameQueryServices::CompareFileCRC = true;
    EXPECT_TRUE(Query("DefaultPackage", "a.bundle", "1111"));
    EXPECT_FALSE(Query("DefaultPackage", "a.bundle", "2222"));
    EXPECT_TRUE(Query("Other", "a.bundle", "2222"));
    EXPECT_FALSE(Query("Other", "a.bundle", "1111"));
}

TEST_F(BuiltinQueryTest, WithoutAManifestEveryFileCountsAsNotBuiltInAndTheAssetIsAskedForOnce) {
    // This query finds no manifest and leaves an empty index behind, which counts as built.
    EXPECT_FALSE(Query("DefaultPackage", "a.bundle", "ab12"));
    // A manifest that appears later in the run is not read: the index was built by the first query.
    WriteManifest({{"DefaultPackage", "a.bundle", "ab12"}});
    EXPECT_FALSE(Query("DefaultPackage", "a.bundle", "ab12"));
    // An explicit Init does not rebuild the index either, so the manifest has to be in place
    // before the first query of a process.
    StreamingAssetsHelper::Init();
    EXPECT_FALSE(StreamingAssetsHelper::FileExists("DefaultPackage", "a.bundle", "ab12"));
}

TEST_F(BuiltinQueryTest, AManifestThatIsNotABuiltinFileManifestCountsAsNone) {
    // The text names the right type but lies in a .bytes file and not in an .asset file. The query
    // answers false and does not throw.
    std::ofstream(builtin / "Resources/BuildinFileManifest.bytes") << R"({"type":"BuildinFileManifest","fields":{}})";
    EXPECT_FALSE(Query("DefaultPackage", "a.bundle", "ab12"));
}

// Entries are indexed in order until the fourth, which repeats a.bundle within DefaultPackage and
// throws. By then first.bundle, a.bundle with CRC 2 and other.bundle are stored; after.bundle and
// the whole package Later are never reached.
TEST_F(BuiltinQueryTest, ADuplicateIsRaisedOnceAndThePartialIndexAnswersAfterwards) {
    WriteManifest({{"DefaultPackage", "first.bundle", "1"},
                   {"DefaultPackage", "a.bundle", "2"},
                   {"Other", "other.bundle", "3"},
                   {"DefaultPackage", "a.bundle", "4"},
                   {"DefaultPackage", "after.bundle", "5"},
                   {"Later", "later.bundle", "6"}});
    try {
        (void)Query("DefaultPackage", "first.bundle", "1");
        FAIL() << "the duplicate was not raised";
    } catch (const Runtime::DuplicateKeyException& e) {
        // The message names the file but not the package it was repeated in.
        EXPECT_STREQ(e.what(), "An item with the same key has already been added. Key: a.bundle");
    }
    // The failed build is not tried again: this query neither throws nor reads the manifest anew,
    // and answers from what was stored before the duplicate.
    EXPECT_TRUE(Query("DefaultPackage", "first.bundle", "1"));
    EXPECT_TRUE(Query("DefaultPackage", "a.bundle", "2"));
    EXPECT_TRUE(Query("Other", "other.bundle", "3"));
    // Files listed after the duplicate count as not built in for the rest of the process, even
    // though the manifest names them.
    EXPECT_FALSE(Query("DefaultPackage", "after.bundle", "5"));
    EXPECT_FALSE(Query("Later", "later.bundle", "6"));
    // Without the CRC comparison both a.bundle entries would give the same answer. With it, "2"
    // matches and "4" does not, which shows which of the two was kept.
    GameQueryServices::CompareFileCRC = true;
    EXPECT_TRUE(Query("DefaultPackage", "a.bundle", "2"));  // the first entry of the name stays
    EXPECT_FALSE(Query("DefaultPackage", "a.bundle", "4"));
    EXPECT_NO_THROW(StreamingAssetsHelper::Init());
}

TEST(BuiltinFileManifestTest, TheTypeIsRegisteredAndReadsBackWhatItWrites) {
    // Nothing in this test registers the type, so linking the class in has to be enough.
    EXPECT_TRUE(Engine::DataAssetTypes::Contains("BuildinFileManifest"));
    BuildinFileManifest m;
    EXPECT_TRUE(m.BuildinFiles.empty());
    // The names are deliberately out of alphabetical order, so a reader or writer that sorted them
    // would fail the comparison by index below.
    for (const auto* name : {"b.bundle", "a.bundle", "c.bundle"}) {
        BuildinFileManifest::Element e;
        e.PackageName = "P";
        e.FileName = name;
        // Gives "b0", "a0" and "c0", a different value for each file, so a CRC attached to the
        // wrong element is noticed.
        e.FileCRC32 = std::string(name).substr(0, 1) + "0";
        m.BuildinFiles.push_back(e);
    }
    auto back = BuildinFileManifest::FromJson(m.ToJson());
    // Fatal on a wrong size, because the loop indexes three elements.
    ASSERT_EQ(back->BuildinFiles.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {  // in the order stored
        EXPECT_EQ(back->BuildinFiles[i].PackageName, "P");
        EXPECT_EQ(back->BuildinFiles[i].FileName, m.BuildinFiles[i].FileName);
        EXPECT_EQ(back->BuildinFiles[i].FileCRC32, m.BuildinFiles[i].FileCRC32);
    }
    EXPECT_EQ(back->TypeName(), "BuildinFileManifest");
    // Both texts are valid JSON with the wrong shape: a number where a file name belongs, and an
    // array in place of the root object. Each is reported as a format error and not read as an
    // empty manifest.
    EXPECT_THROW(BuildinFileManifest::FromJson(R"({"type":"BuildinFileManifest","fields":{"BuildinFiles":[{"FileName":7}]}})"),
                 Runtime::FormatException);
    EXPECT_THROW(BuildinFileManifest::FromJson("[]"), Runtime::FormatException);
}

TEST(StreamingAssetDefineTest, TheRootFolderIsThePackageManagersOwn) {
    EXPECT_EQ(StreamingAssetDefine::RootFoldName, Packages::PackageFiles::BuiltinRootFolder);
    // The comparison above would still hold if both constants changed together, so the length is
    // pinned separately.
    EXPECT_EQ(StreamingAssetDefine::RootFoldName.size(), 3u);
}

}  // namespace
