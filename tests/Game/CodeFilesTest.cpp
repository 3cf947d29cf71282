// The nine files that the build writes for the content package, read back as the update flow
// uses them: the descriptors handed over as metadata, the game module loaded and started.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/SceneObject.h"
#include "support/EngineTest.h"
#include "Runtime/CodeModule.h"
#include "Runtime/Metadata.h"
#include "Runtime/MetadataFiles.h"

namespace {

std::vector<std::uint8_t> ReadCodeFile(std::string_view name) {
    std::string path = std::string(EK_CODE_DIR) + "/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CodeFilesTest : public EkTest::EngineTest {};

TEST_F(CodeFilesTest, TheBuiltDescriptorsAreHandedOverInOrder) {
    std::vector<std::string> names;
    for (auto name : Runtime::MetadataFiles::kNames) {
        EXPECT_EQ(Runtime::SupplementaryMetadata::Load(ReadCodeFile(name), Runtime::MetadataMode::Superset), Runtime::MetadataResult::Ok)
            << name;
        names.emplace_back(name);
    }
    EXPECT_EQ(Runtime::SupplementaryMetadata::LoadedModules(), names);
}

TEST_F(CodeFilesTest, TheGameModuleStartsAndUsesTheFramework) {
    auto module = Runtime::CodeModule::Load(ReadCodeFile(Runtime::MetadataFiles::kGameModule));
    auto start = module.GetType("HotUpdateStart").GetMethod("Start");
    EXPECT_FALSE(Engine::SceneObject::Find("GameRoot"));
    start.Invoke();
    EXPECT_TRUE(log->Contains("HotUpdateStart.Start: the game's code is in control"));
    EXPECT_TRUE(Engine::SceneObject::Find("GameRoot"));
}

}  // namespace
