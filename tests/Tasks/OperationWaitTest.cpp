// Tasks waiting on the package manager's operations and handles are woken by them instead of
// polling them: every way an operation or handle comes to count as done must wake its waiters,
// or a task would wait for ever. Each case waits twice on the same variable, once woken and once
// through a polled condition, and both must resume in the same step, in the order they began.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Time.h"
#include "Packages/Internal/OperationState.h"
#include "Packages/PackageManager.h"
#include "Tasks/Task.h"
#include "Tasks/Wait.h"
#include "support/PackageTestUtil.h"

using namespace Packages;
using namespace PackageTest;
using Tasks::Task;

namespace {

const std::string kText = "Assets/W/Text/A.txt";
const std::string kScene = "Assets/W/Levels/Main.scene";

static_assert(Engine::DoneSignalling<AssetHandle> && Engine::DoneSignalling<SceneHandle> && Engine::DoneSignalling<Operation>);

template <class Op>
Task<> DoneThenNote(Op& op, std::string name, int base, std::vector<std::string>& trace) {
    co_await Tasks::WaitDone(op);
    trace.push_back(name + "@" + std::to_string(Engine::Time::FrameCount() - base));
}

template <class F>
Task<> UntilThenNote(F condition, std::string name, int base, std::vector<std::string>& trace) {
    co_await Tasks::WaitUntil(std::move(condition));
    trace.push_back(name + "@" + std::to_string(Engine::Time::FrameCount() - base));
}

template <class F>
Task<> NextFrameThenCall(F then, std::string name, int base, std::vector<std::string>& trace) {
    co_await Tasks::NextFrame();
    trace.push_back(name + "@" + std::to_string(Engine::Time::FrameCount() - base));
    then();
}

class OperationWaitTest : public PackageWorld {
protected:
    std::shared_ptr<Package> MakePackage(const std::string& name) {
        WritePackage(builtin, name, "1.0.0",
                     {{"text", {{kText, Bytes("a")}}}, {"levels", {{kScene, Bytes(R"({"objects":[{"name":"Root"}]})")}}}});
        return InitOffline(name);
    }

    // Waits on `op` woken and polled, with `end` done once both wait (and, when `inTheStep`, by a
    // task that began to wait before them, in the first task step instead); runs frames until
    // both resumed.
    template <class Op, class End>
    std::vector<std::string> WaitOn(Op& op, End end, bool inTheStep = false) {
        std::vector<std::string> out;
        const int base = Engine::Time::FrameCount();
        std::vector<Task<>> tasks;
        if (inTheStep) tasks.push_back(NextFrameThenCall(end, "ender", base, out));
        tasks.push_back(DoneThenNote(op, "woken", base, out));
        tasks.push_back(UntilThenNote([&op] { return op.IsDone(); }, "polled", base, out));
        if (!inTheStep) end();
        EXPECT_TRUE(FramesUntil([&] { return tasks.back().IsDone() && tasks[tasks.size() - 2].IsDone(); }, 30));
        return out;
    }
};

}  // namespace

TEST_F(OperationWaitTest, EveryWayAHandleEndsWakesItsWaitersInThePolledStep) {
    struct Case {
        const char* what;
        bool scene;  // a scene load held back from activation (it never ends by itself), else an asset load
        std::function<void(OperationWaitTest&, AssetHandle&, SceneHandle&)> end;
        bool inTheStep;
        std::vector<std::string> expected;  // empty: whatever frame the load ends in, the same for both
        bool succeeded;
    };
    const std::vector<Case> cases = {
        {"its load ends over frames", false, [](auto&, auto&, auto&) {}, false, {}, true},
        {"WaitForCompletion between frames", false, [](auto&, AssetHandle& h, auto&) { h.WaitForCompletion(); }, false, {"woken@1", "polled@1"}, true},
        {"WaitForCompletion by a task in the step", false, [](auto&, AssetHandle& h, auto&) { h.WaitForCompletion(); }, true,
         {"ender@1", "woken@2", "polled@2"}, true},
        {"released", true, [](auto&, auto&, SceneHandle& h) { h.Release(); }, false, {"woken@1", "polled@1"}, false},
        {"released by a task in the step", true, [](auto&, auto&, SceneHandle& h) { h.Release(); }, true, {"ender@1", "woken@2", "polled@2"}, false},
        {"its package destroyed", true, [](auto&, auto&, auto&) { PackageManager::DestroyPackage("P"); }, false, {"woken@1", "polled@1"}, false},
        {"the variable given an empty handle", true, [](auto&, auto&, SceneHandle& h) { h = SceneHandle(); }, false, {"woken@1", "polled@1"}, false},
        {"the variable given a copy's move", true, [](auto&, auto&, SceneHandle& h) { SceneHandle taken(std::move(h)); }, false,
         {"woken@1", "polled@1"}, false},
        {"the variable given a handle failed up front", true,
         [](OperationWaitTest&, auto&, SceneHandle& h) { h = PackageManager::GetPackage("P")->LoadSceneAsync("Assets/W/Nowhere.scene"); }, false,
         {"woken@1", "polled@1"}, false},
    };
    for (const auto& c : cases) {
        auto package = MakePackage("P");
        AssetHandle asset;
        SceneHandle scene;
        std::vector<std::string> trace;
        if (c.scene) {
            scene = package->LoadSceneAsync(kScene, Engine::SceneLoadMode::Additive, true);
            ASSERT_FALSE(scene.IsDone()) << c.what;
            trace = WaitOn(scene, [&] { c.end(*this, asset, scene); }, c.inTheStep);
            EXPECT_EQ(scene.IsSucceeded(), c.succeeded) << c.what;
        } else {
            asset = package->LoadAssetAsync<Engine::RawBytesAsset>(kText);
            ASSERT_FALSE(asset.IsDone()) << c.what;
            trace = WaitOn(asset, [&] { c.end(*this, asset, scene); }, c.inTheStep);
            EXPECT_EQ(asset.IsSucceeded(), c.succeeded) << c.what << ": " << asset.Error();
        }
        if (c.expected.empty()) {
            ASSERT_EQ(trace.size(), 2u) << c.what;
            EXPECT_EQ(trace[0].substr(0, 6), "woken@") << c.what;
            EXPECT_EQ(trace[0].substr(6), trace[1].substr(7)) << c.what << ": the woken wait resumed in another step";
        } else {
            EXPECT_EQ(trace, c.expected) << c.what;
        }
        PackageManager::DestroyPackage("P");
    }
}

TEST_F(OperationWaitTest, AnOperationWakesItsWaitersWhenItEndsOrTheVariableIsGivenAnother) {
    struct Case {
        const char* what;
        std::function<void(Operation&)> end;
        std::vector<std::string> expected;  // empty: whatever frame it ends in, the same for both
    };
    const std::vector<Case> cases = {
        {"it ends over frames", [](Operation&) {}, {}},
        {"WaitForCompletion", [](Operation& op) { op.WaitForCompletion(); }, {"woken@1", "polled@1"}},
        {"the variable given an empty operation", [](Operation& op) { op = Operation(); }, {"woken@1", "polled@1"}},
    };
    WritePackage(builtin, "Q", "1.0.0", {{"text", {{kText, Bytes("a")}}}});
    for (const auto& c : cases) {
        auto package = PackageManager::CreatePackage("Q");
        Operation init = package->InitializeAsync(OfflineParameters{});
        ASSERT_FALSE(init.IsDone()) << c.what;
        auto trace = WaitOn(init, [&] { c.end(init); });
        if (c.expected.empty()) {
            ASSERT_EQ(trace.size(), 2u) << c.what;
            EXPECT_EQ(trace[0].substr(6), trace[1].substr(7)) << c.what << ": the woken wait resumed in another step";
            EXPECT_NE(trace[0], "woken@1") << c.what << ": the case is meant to take more than one frame";
        } else {
            EXPECT_EQ(trace, c.expected) << c.what;
        }
        PackageManager::DestroyPackage("Q");
    }
}

// A wait on an operation failed up front goes on inside the call; a wait on a temporary keeps
// the operation it was given and still wakes.
namespace {
Task<std::string> LoadText(std::shared_ptr<Package> package, std::string location) {
    try {
        co_await Tasks::WaitSucceeded(package->LoadAssetAsync<Engine::RawBytesAsset>(location));
    } catch (const Runtime::Exception& e) {
        co_return std::string("raised: ") + e.what();
    }
    co_return "loaded";
}
}  // namespace

TEST_F(OperationWaitTest, AFailureUpFrontGoesOnAtOnceAndATemporaryIsKeptUntilItEnds) {
    auto package = MakePackage("P");
    auto missing = LoadText(package, "Assets/W/Nowhere.txt");
    ASSERT_TRUE(missing.IsDone());
    EXPECT_EQ(missing.Result(), "raised: The location 'Assets/W/Nowhere.txt' is not in package 'P'.");
    auto later = LoadText(package, kText);
    EXPECT_FALSE(later.IsDone());
    ASSERT_TRUE(FramesUntil([&] { return later.IsDone(); }, 30));
    EXPECT_EQ(later.Result(), "loaded");
}
