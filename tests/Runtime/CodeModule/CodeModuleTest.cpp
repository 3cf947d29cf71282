#include "Runtime/CodeModule.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Engine/BehaviourTypes.h"
#include "Engine/SceneObject.h"
#include "support/EngineTest.h"
#include "Runtime/CodeModuleFixtures/Probe.h"
#include "Runtime/Exceptions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many of the loader's memory files this process holds open.
int OpenModuleFiles() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with("/memfd:ek-code-module")) ++count;
    }
    return count;
}

class CodeModuleTest : public EkTest::EngineTest {
protected:
    void Call(const Runtime::CodeModule& module, const std::string& type, const std::string& method) {
        module.GetType(type).GetMethod(method).Invoke();
    }
    Bytes probe = ReadFile(EK_PROBE_MODULE);
};

TEST_F(CodeModuleTest, LoadsAModuleFindsItsTypesAndCallsTheirMethods) {
    auto module = Runtime::CodeModule::Load(probe);
    ASSERT_TRUE(module);
    EXPECT_TRUE(log->Contains("probe module loaded"));
    EXPECT_EQ(OpenModuleFiles(), 1);
    EXPECT_EQ(module.TypeNames(), (std::vector<std::string>{"Counter", "Fixtures::Spawner", "SceneProbe", "SharedProbe", "Widget"}));

    auto counter = module.GetType("Counter");
    EXPECT_EQ(counter.Name(), "Counter");
    auto increment = counter.GetMethod("Increment");
    EXPECT_EQ(increment.Name(), "Increment");
    increment.Invoke();
    increment.Invoke();
    EXPECT_EQ(log->Lines(Engine::LogLevel::Info), (std::vector<std::string>{"probe module loaded", "count=1", "count=2"}));

    auto spawner = module.GetType("Fixtures::Spawner");
    EXPECT_EQ(spawner.Name(), "Spawner");
    EXPECT_EQ(spawner.FullName(), "Fixtures::Spawner");
    spawner.GetMethod("Spawn").Invoke();
    EXPECT_TRUE(log->Contains("spawned"));

    // Names are matched exactly: no namespace guessing, no case folding.
    EXPECT_THROW((void)module.GetType("Spawner"), Runtime::KeyNotFoundException);
    EXPECT_THROW((void)counter.GetMethod("increment"), Runtime::KeyNotFoundException);
}

TEST_F(CodeModuleTest, MissingTypesAndMethodsRaiseKeyNotFound) {
    auto module = Runtime::CodeModule::Load(probe);
    try {
        (void)module.GetType("HotUpdateStart");
        FAIL() << "a missing type was found";
    } catch (const Runtime::KeyNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("HotUpdateStart"), std::string::npos) << e.what();
    }
    try {
        // A member the type has but did not publish is not found either.
        (void)module.GetType("Counter").GetMethod("NotPublished");
        FAIL() << "an unpublished method was found";
    } catch (const Runtime::KeyNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("Counter"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("NotPublished"), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)Runtime::CodeModule().GetType("Counter"), Runtime::InvalidOperationException);
    EXPECT_THROW(Runtime::ModuleMethod().Invoke(), Runtime::InvalidOperationException);
    EXPECT_THROW((void)Runtime::ModuleType().GetMethod("Start"), Runtime::InvalidOperationException);
}

TEST_F(CodeModuleTest, AnExceptionFromModuleCodeReachesTheCallerAndTheModuleGoesOn) {
    auto module = Runtime::CodeModule::Load(probe);
    try {
        Call(module, "Counter", "Fail");
        FAIL() << "nothing was thrown";
    } catch (const Runtime::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "failed inside the module");
    }
    Call(module, "Counter", "Increment");
    EXPECT_TRUE(log->Contains("count=1"));
}

TEST_F(CodeModuleTest, CreatesObjectsFromPublishedFactories) {
    auto module = Runtime::CodeModule::Load(probe);
    auto widgetType = module.GetType("Widget");
    ASSERT_TRUE(widgetType.CanCreateInstance());
    EXPECT_FALSE(module.GetType("Counter").CanCreateInstance());
    EXPECT_THROW((void)module.GetType("Counter").CreateInstance(), Runtime::InvalidOperationException);

    Runtime::ObjectRef object = widgetType.CreateInstance();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetType().FullName(), "Widget");
    auto widget = std::dynamic_pointer_cast<Fixtures::IWidget>(object);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->Value(), 42);
    Call(module, "Widget", "LogAlive");
    EXPECT_TRUE(log->Contains("widgets alive=1"));

    // Released by its last owner, like any object.
    object.reset();
    widget.reset();
    Call(module, "Widget", "LogAlive");
    EXPECT_TRUE(log->Contains("widgets alive=0"));
}

TEST_F(CodeModuleTest, TheCodeStaysWhenTheLastHandleIsGone) {
    auto module = Runtime::CodeModule::Load(probe);
    auto widget = std::dynamic_pointer_cast<Fixtures::IWidget>(module.GetType("Widget").CreateInstance());
    ASSERT_TRUE(widget);
    {
        auto holder = Engine::SceneObject::Create("Holder");
        holder->AddBehaviour(Engine::BehaviourTypes::Create("ModuleBehaviour"));
    }
    module.Reset();

    // Objects, registered types and behaviours made by the module go on working.
    EXPECT_EQ(widget->Value(), 42);
    EXPECT_TRUE(Engine::BehaviourTypes::Contains("ModuleBehaviour"));
    Frame();
    EXPECT_TRUE(log->Contains("ModuleBehaviour first frame"));
    // And the module's memory file stays open, so its path is never handed to another one.
    EXPECT_EQ(OpenModuleFiles(), 1);
}

TEST_F(CodeModuleTest, TwoLoadsOfTheSameBytesAreTwoModulesWithTheirOwnStatics) {
    auto first = Runtime::CodeModule::Load(probe);
    auto second = Runtime::CodeModule::Load(probe);
    EXPECT_FALSE(first == second);
    EXPECT_EQ(OpenModuleFiles(), 2);

    Call(first, "Counter", "Increment");
    Call(first, "Counter", "Increment");
    Call(second, "Counter", "Increment");
    EXPECT_EQ(log->Count("count=1"), 2);
    EXPECT_EQ(log->Count("count=2"), 1);

    // Letting go of both and loading again gives a fresh module, not one of the earlier two.
    first.Reset();
    second.Reset();
    log->Clear();
    auto third = Runtime::CodeModule::Load(probe);
    Call(third, "Counter", "Increment");
    EXPECT_EQ(log->Lines(Engine::LogLevel::Info), (std::vector<std::string>{"probe module loaded", "count=1"}));
    EXPECT_EQ(OpenModuleFiles(), 3);
}

TEST_F(CodeModuleTest, AFdPathThatTheSystemLoaderAlreadyKnowsIsNotReused) {
    // Other code loads a library through /proc/self/fd/N and closes N: the loader still knows
    // that path, and would hand its library to anyone who opens the same path.
    int fd = ::open(EK_NOT_A_MODULE, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* foreign = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(foreign, nullptr) << ::dlerror();
    ::close(fd);
    int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(next);
    ASSERT_EQ(next, fd) << "the module's memory file would not get the freed number";

    auto module = Runtime::CodeModule::Load(probe);
    Call(module, "Counter", "Increment");
    EXPECT_TRUE(log->Contains("count=1"));
    // The memory file moved off the known number.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(OpenModuleFiles(), 1);
}

TEST_F(CodeModuleTest, TheModuleReachesTheSameEngineAndFrameworkAsTheProgram) {
    auto module = Runtime::CodeModule::Load(probe);

    // Scene objects, both ways.
    auto madeByTest = Engine::SceneObject::Create("MadeByTest");
    Call(module, "SceneProbe", "FindObject");
    EXPECT_TRUE(log->Contains("module found MadeByTest"));
    Call(module, "SceneProbe", "CreateObject");
    EXPECT_TRUE(Engine::SceneObject::Find("MadeByModule"));

    // A header template static of a shared library, and the framework's log reaching our sink.
    Call(module, "SharedProbe", "Touch");
    EXPECT_EQ(Fixtures::SharedSlot<Fixtures::ProbeTag>::value, 1);
    EXPECT_EQ(Fixtures::LibrarySlotValue(), 1);
    EXPECT_TRUE(log->Contains("slot seen by the module=1"));
    ++Fixtures::SharedSlot<Fixtures::ProbeTag>::value;
    Call(module, "SharedProbe", "Touch");
    EXPECT_TRUE(log->Contains("slot seen by the module=3"));

    // The behaviour type it registered on load is in the engine's registry, and runs.
    ASSERT_TRUE(Engine::BehaviourTypes::Contains("ModuleBehaviour"));
    auto holder = Engine::SceneObject::Create("Holder");
    holder->AddBehaviour(Engine::BehaviourTypes::Create("ModuleBehaviour"));
    EXPECT_FALSE(log->Contains("ModuleBehaviour first frame"));
    Frame();
    EXPECT_TRUE(log->Contains("ModuleBehaviour first frame"));
}

struct RefusedCase {
    const char* name;
    Bytes bytes;
    const char* messagePart;
    bool loaded = false;  // the system loader took it before the table was read
};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(CodeModuleTest, BytesThatAreNotAModuleRaiseArgumentErrorsAndLeaveNothingOpen) {
    std::mt19937 random(7);
    Bytes noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    Bytes elfThenNoise = noise;
    std::copy(probe.begin(), probe.begin() + 64, elfThenNoise.begin());
    // Cut inside the first loaded segment.
    Bytes truncated(probe.begin(), probe.begin() + 2000);
    Bytes executable = ReadFile("/proc/self/exe");

    const std::vector<RefusedCase> cases = {
        {"empty", {}, "empty"},
        {"text", Text("this is not a module"), "not an ELF file"},
        {"short ELF magic", Text("\x7f" "ELF"), "too short"},
        {"noise", noise, "not an ELF file"},
        {"ELF header then noise", elfThenNoise, "not a code module"},
        {"truncated module", truncated, "truncated or damaged"},
        {"an executable", executable, "not a code module"},
        {"a shared object without the table", ReadFile(EK_NOT_A_MODULE), "exports no ek_code_module_table", true},
        {"wrong magic", ReadFile(EK_BROKEN_MODULE_1), "wrong magic number", true},
        {"another table version", ReadFile(EK_BROKEN_MODULE_2), "table version", true},
        {"a method published twice", ReadFile(EK_BROKEN_MODULE_3), "Twice.Run twice", true},
        {"a method without a name", ReadFile(EK_BROKEN_MODULE_4), "without a type, a name or a function", true},
    };
    int resident = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)Runtime::CodeModule::Load(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const Runtime::ArgumentException& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
        // Bytes that the system loader refused leave nothing open; a shared object it loaded
        // stays, as every loaded module does.
        if (c.loaded) ++resident;
        EXPECT_EQ(OpenModuleFiles(), resident);
    }
}

TEST_F(CodeModuleTest, AFailingLoadHookRaisesInvalidOperation) {
    try {
        (void)Runtime::CodeModule::Load(ReadFile(EK_BROKEN_MODULE_5));
        FAIL() << "loaded";
    } catch (const Runtime::InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("the load hook refused"), std::string::npos) << e.what();
    }
}

}  // namespace
