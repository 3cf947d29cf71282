/*
 * Checks how module descriptors, small line-based texts with a name and an ABI version, are made,
 * judged and recorded. Load answers each input with one result, and only an accepted one adds its
 * name to LoadedModules. That record is reached through static calls and no test here resets it,
 * so the tests that expect it to be empty must run in a process where nothing was loaded before.
 */
#include "Runtime/Metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Exceptions.h"
#include "Runtime/MetadataFiles.h"
#include "Runtime/ModuleExport.h"

namespace {

using Runtime::MetadataMode;
using Runtime::MetadataResult;
using Runtime::SupplementaryMetadata;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Puts the text together without checking anything, so the tests can also build descriptors that
// MakeDescriptor refuses. The name line comes before the version line and each ends in a single
// line feed; both are part of the format.
std::string Descriptor(const std::string& name, const std::string& abi) {
    return "EkModuleDescriptor\nname=" + name + "\nabi=" + abi + "\n";
}

const std::string kAbi = std::to_string(Runtime::ModuleAbi::kVersion);

TEST(SupplementaryMetadataTest, RecordsEachAppModuleOnceAndCallsARepeatAlreadyLoaded) {
    std::vector<std::string> expected;
    for (auto name : Runtime::MetadataFiles::kNames) {
        EXPECT_EQ(SupplementaryMetadata::Load(SupplementaryMetadata::MakeDescriptor(name), MetadataMode::Superset), MetadataResult::Ok) << name;
        expected.emplace_back(name);
    }
    EXPECT_EQ(SupplementaryMetadata::LoadedModules(), expected);

    // A repeat gets its own result and adds no second entry, so the list stays as it was, in load
    // order.
    for (auto name : Runtime::MetadataFiles::kNames)
        EXPECT_EQ(SupplementaryMetadata::Load(SupplementaryMetadata::MakeDescriptor(name), MetadataMode::Superset),
                  MetadataResult::AlreadyLoaded)
            << name;
    EXPECT_EQ(SupplementaryMetadata::LoadedModules(), expected);
}

TEST(SupplementaryMetadataTest, RefusesWhatIsNotADescriptorOfAnAppModuleAndRecordsNothing) {
    struct Case {
        const char* name;
        Bytes bytes;
        MetadataResult expected;
    };
    // Valid as it stands, so a case that alters it is refused for that one change. Dropping the
    // last character removes the final line feed, and the first 10 characters are only EkModuleDe.
    const std::string good = Descriptor("Framework.dll", kAbi);
    // The results tell form from content: an unknown name in a well-formed descriptor gives
    // UnknownModule, and a known name with another version gives UnsupportedVersion. 99999999999
    // does not fit in 32 bits and counts as malformed, not as another version.
    const std::vector<Case> cases = {
        {"empty", {}, MetadataResult::NotADescriptor},
        {"text", Text("Framework.dll"), MetadataResult::NotADescriptor},
        {"binary", Bytes{0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0}, MetadataResult::NotADescriptor},
        {"no final line feed", Text(good.substr(0, good.size() - 1)), MetadataResult::NotADescriptor},
        {"cut in the header", Text(good.substr(0, 10)), MetadataResult::NotADescriptor},
        {"a line more", Text(good + "extra\n"), MetadataResult::NotADescriptor},
        {"a NUL after it", Text(good + std::string(1, '\0')), MetadataResult::NotADescriptor},
        {"CR LF lines", Text("EkModuleDescriptor\r\nname=Framework.dll\r\nabi=" + kAbi + "\r\n"), MetadataResult::NotADescriptor},
        {"lines swapped", Text("EkModuleDescriptor\nabi=" + kAbi + "\nname=Framework.dll\n"), MetadataResult::NotADescriptor},
        {"empty name", Text(Descriptor("", kAbi)), MetadataResult::NotADescriptor},
        {"name with a path", Text(Descriptor("../Framework.dll", kAbi)), MetadataResult::NotADescriptor},
        {"name with a space", Text(Descriptor("Frame work.dll", kAbi)), MetadataResult::NotADescriptor},
        {"empty version", Text(Descriptor("Framework.dll", "")), MetadataResult::NotADescriptor},
        {"version with a sign", Text(Descriptor("Framework.dll", "+" + kAbi)), MetadataResult::NotADescriptor},
        {"version with a leading zero", Text(Descriptor("Framework.dll", "0" + kAbi)), MetadataResult::NotADescriptor},
        {"version too large", Text(Descriptor("Framework.dll", "99999999999")), MetadataResult::NotADescriptor},
        {"the game module", Text(Descriptor("HotUpdate.dll", kAbi)), MetadataResult::UnknownModule},
        {"a module the app does not have", Text(Descriptor("Other.dll", kAbi)), MetadataResult::UnknownModule},
        {"names differ in case", Text(Descriptor("framework.dll", kAbi)), MetadataResult::UnknownModule},
        {"another ABI version", Text(Descriptor("Framework.dll", std::to_string(Runtime::ModuleAbi::kVersion + 1))),
         MetadataResult::UnsupportedVersion},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SupplementaryMetadata::Load(c.bytes, MetadataMode::Superset), c.expected) << c.name;
    EXPECT_TRUE(SupplementaryMetadata::LoadedModules().empty());
}

TEST(SupplementaryMetadataTest, AModeOtherThanSupersetIsRefusedBeforeTheBytesAreRead) {
    const Bytes good = Text(Descriptor("Tasks.dll", kAbi));
    EXPECT_EQ(SupplementaryMetadata::Load(good, static_cast<MetadataMode>(0)), MetadataResult::BadMode);
    // These three bytes are no descriptor either, so BadMode shows that the mode is judged first.
    EXPECT_EQ(SupplementaryMetadata::Load(Bytes{1, 2, 3}, static_cast<MetadataMode>(2)), MetadataResult::BadMode);
    EXPECT_TRUE(SupplementaryMetadata::LoadedModules().empty());
    EXPECT_EQ(SupplementaryMetadata::Load(good, MetadataMode::Superset), MetadataResult::Ok);
}

TEST(SupplementaryMetadataTest, DescriptorsAreOnlyMadeForPlainFileNames) {
    // An empty name, a path separator, a space and a length of 129 are each refused.
    for (const std::string& name : std::vector<std::string>{"", "a/b.dll", "a b.dll", std::string(129, 'a')})
        EXPECT_THROW((void)SupplementaryMetadata::MakeDescriptor(name), Runtime::ArgumentException) << name;
    EXPECT_EQ(SupplementaryMetadata::MakeDescriptor("Framework.dll"), Text(Descriptor("Framework.dll", kAbi)));
}

}  // namespace
