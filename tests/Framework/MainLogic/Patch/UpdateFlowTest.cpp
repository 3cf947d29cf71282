// The update flow end to end against the test content server, on the manual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FlowWorld.h"
#include "Framework/MainLogic/Patch/LoadHotUpdateDllNode.h"
#include "Framework/MainLogic/Patch/UpdateNodes.h"
#include "Framework/MainLogic/Patch/UserEventDefine.h"
#include "Packages/PackageFiles.h"
#include "Runtime/Exceptions.h"
#include "Runtime/Metadata.h"

// The progress handler, as the package manager calls it.
struct DownloadHandlersTestAccess {
    // Calls the handler directly, so no server or package is needed; the two counts are fixed at 3
    // and 1. The order is total before current, the reverse of the fields in ProgressCase.
    static void Progress(std::int64_t total, std::int64_t current) {
        DownLoadWebFilesNode::OnDownloadProgress(3, 1, total, current);
    }
    static void Start() { DownLoadWebFilesNode::OnDownloadStart("a.bundle", 10); }
};

namespace FlowTest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the state messages the flow sends.
struct StateMessages : std::enable_shared_from_this<StateMessages> {
    // One handler serves both message types: the dynamic cast that succeeds tells which one
    // arrived. State tips are kept in arrival order with repeats, so a retry shows up as a second
    // entry.
    void On(const EkFrameWork::Event::EventMessagePtr& message) {
        if (auto change = std::dynamic_pointer_cast<PatchEvent::PatchStateChange>(message)) tips.push_back(change->tips);
        if (std::dynamic_pointer_cast<PatchEvent::InitializeFailed>(message)) ++initializeFailed;
    }
    // Call this after StartFramework, which initialises the event system, and before
    // PatchManager::Run. Run enters the first step at once, so a listener added later could miss
    // messages. The object must be owned by a shared_ptr, since shared_from_this throws otherwise.
    void Listen() {
        EkFrameWork::Event::EkEvent::AddListener<PatchEvent::PatchStateChange>(
            EkFrameWork::Event::EventListener(shared_from_this(), &StateMessages::On));
        EkFrameWork::Event::EkEvent::AddListener<PatchEvent::InitializeFailed>(
            EkFrameWork::Event::EventListener(shared_from_this(), &StateMessages::On));
    }
    std::vector<std::string> tips;
    int initializeFailed = 0;
};

class UpdateFlowTest : public FlowWorld {
protected:
    // Held by shared_ptr because Listen calls shared_from_this. It records nothing until a test
    // calls Listen.
    std::shared_ptr<StateMessages> messages = std::make_shared<StateMessages>();
};

TEST_F(UpdateFlowTest, AHostServerRunDownloadsTheNewVersionAndHandsOver) {
    BuildBoth();
    auto& server = StartServer();
    MakeLoadingScreen();
    // Progress as the files arrive, seen by the window's controls.
    std::vector<std::string> percents;
    // Started without running, which leaves a gap to register the listener before the flow sends
    // its first message.
    StartFramework(Packages::PlayMode::HostServer, /*run=*/false);
    messages->Listen();
    manager->Run(Packages::PlayMode::HostServer);
    // No frame has run yet: Run itself enters the first node and sets its tip before it returns.
    EXPECT_EQ(Current(), "PatchPrepareNode");
    EXPECT_EQ(Tip(), "正在初始化游戏......");
    EXPECT_FALSE(window->loadingSlider->GetSceneObject()->ActiveSelf());
    EXPECT_FALSE(window->percentText->GetSceneObject()->ActiveSelf());

    // Seeded with the first tip, so that tips.back() is valid in the first frame below.
    std::vector<std::string> tips{Tip()};
    std::string versionShown;
    ASSERT_TRUE(RunUntil([&] {
        // The handle can turn empty while the flow runs. Skipping those frames keeps the "<no
        // window>" placeholder of Tip() out of the list, so the last entry stays the last tip
        // really shown.
        if (window) {
            if (tips.back() != Tip()) tips.push_back(Tip());
            const auto percent = window->percentText->GetText();
            // The percentage counts only while its control is active, and only when it differs
            // from the last one noted. A text set on a hidden control is therefore not taken for
            // progress.
            if (window->percentText->GetSceneObject()->ActiveSelf() && (percents.empty() || percents.back() != percent)) {
                percents.push_back(percent);
            }
            if (window->versionText->GetSceneObject()->ActiveSelf()) versionShown = window->versionText->GetText();
        }
        return HandedOver();
    })) << ::testing::PrintToString(log->AllTexts());

    EXPECT_THAT(log->Lines(Engine::LogLevel::Error), IsEmpty());
    EXPECT_THAT(log->Lines(Engine::LogLevel::Warning), IsEmpty());
    const auto info = InfoLines();
    const std::vector<std::string> flowLines{"开始热更",       "启动状态机",     "进入资源更新准备界面", "资源包初始化成功",
                                             "更新资源版本成功", "资源清单更新成功", "下载资源成功",         "补充元数据dll",
                                             "场景MainScene 加载成功"};
    // Keeps just the log lines of interest, in logged order. Unrelated info lines do no harm,
    // while a missing, repeated or swapped flow line makes the comparison fail.
    std::vector<std::string> seen;
    for (const auto& line : info) {
        if (std::find(flowLines.begin(), flowLines.end(), line) != flowLines.end()) seen.push_back(line);
    }
    EXPECT_EQ(seen, flowLines);

    // The tips in order: preparation, initialisation, version, manifest, the download, entering.
    ASSERT_GE(tips.size(), 6u);
    EXPECT_EQ(tips[0], "正在初始化游戏......");
    EXPECT_EQ(tips[1], "初始化游戏资源....");
    EXPECT_EQ(tips[2], "正在获取游戏版本信息....");
    EXPECT_EQ(tips[3], "正在更新资源清单.....");
    EXPECT_EQ(tips.back(), "正在进入游戏....");
    // The first four tips and the last one are checked above, so this range holds the download
    // tips. With seven tips in all it covers indexes 4 and 5; the size check above guarantees at
    // least one element.
    EXPECT_THAT(std::vector<std::string>(tips.begin() + 4, tips.end() - 1),
                ::testing::Each(::testing::AnyOf(std::string("开始下载资源....."), ::testing::StartsWith("正在下载资源.....["))));
    // Fewer entries than the window's tips: the download and the entering of the game change the
    // window without sending a PatchStateChange.
    EXPECT_THAT(messages->tips, ElementsAre("初始化资源包", "更新资源版本", "更新资源清单"));
    EXPECT_EQ(versionShown, "游戏版本:2.0.0");
    // Sampled once a frame: a file's start (0%) and its first report can fall into one frame.
    ASSERT_FALSE(percents.empty());
    for (const auto& p : percents) {
        ASSERT_TRUE(p.ends_with('%')) << p;
        const double value = std::stod(p.substr(0, p.size() - 1));
        EXPECT_TRUE(value >= 0 && value <= 100) << p;
    }
    EXPECT_EQ(percents.back(), "100%");

    // The state the flow leaves behind.
    EXPECT_EQ(Current(), "PatchFinishNode");
    EXPECT_EQ(manager->packageVersion, "2.0.0");
    EXPECT_EQ(manager->playMode, Packages::PlayMode::HostServer);
    EXPECT_TRUE(manager->hotUpdateAssembly);
    auto package = Packages::PackageManager::GetPackage("DefaultPackage");
    EXPECT_EQ(ResManager::Instance()->package, package);
    EXPECT_EQ(Packages::PackageManager::DefaultPackage(), package);
    // The changed files were fetched with the server's bytes; the unchanged ones came from the app.
    int fetched = 0;
    // A bundle with the same name and the same file name in both manifests is unchanged, so it
    // must be read from the app and never reach the cache. Every other bundle must be in the
    // cache, byte for byte as the server holds it.
    for (const auto& b : v2.bundles) {
        const auto cached = cache / "DefaultPackage" / b.fileName;
        if (v1.FindBundle(b.name) && v1.FindBundle(b.name)->fileName == b.fileName) {
            EXPECT_FALSE(fs::exists(cached)) << b.name << " ships in the app";
            continue;
        }
        ++fetched;
        EXPECT_EQ(ReadText(cached), ReadText(RemoteFolder() / b.fileName)) << b.name;
    }
    // Build writes the version into both the map and the table, so at least their two bundles
    // differ between 1.0.0 and 2.0.0.
    EXPECT_GE(fetched, 2);
    EXPECT_EQ(server.RequestCount(RemotePath("DefaultPackage.version")), 1);
}


TEST_F(UpdateFlowTest, NothingToDownloadMovesOnAtOnceAndLeavesTheManifestTip) {
    builtin = dir / "builtin";
    // The same build goes to the server and into the app, so the server's version is 1.0.0 as well
    // and every bundle is already there.
    v1 = Build("1.0.0", RemoteFolder(), builtin);
    Engine::Application::SetBuiltinFolder(builtin.string());
    StartServer();
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer);
    // Stops at the first step after the download step, before later steps can replace the tip that
    // is checked below.
    ASSERT_TRUE(RunUntil([&] { return Current() == "LoadHotUpdateDllNode"; }));
    EXPECT_EQ(log->Count("无需更新资源"), 1);
    EXPECT_FALSE(log->Contains("下载资源成功"));
    EXPECT_EQ(Tip(), "正在更新资源清单.....");
    EXPECT_FALSE(window->loadingSlider->GetSceneObject()->ActiveSelf());
    EXPECT_FALSE(window->percentText->GetSceneObject()->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); }));
    for (const auto& b : v1.bundles) EXPECT_FALSE(fs::exists(cache / "DefaultPackage" / b.fileName)) << b.name << " was downloaded";
}

using ::DownloadHandlersTestAccess;

// One report of the progress handler and what the window must show for it. The sizes are in bytes,
// and the slider runs from 0 to 1.
struct ProgressCase {
    std::int64_t current, total;
    const char* tip;
    const char* percent;
    float slider;
};

class DownloadProgressTest : public FlowWorld, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(DownloadProgressTest, TipPercentAndSlider) {
    MakeLoadingScreen();
    // Only the managers are wanted here. With run set to false the play mode is not used and no
    // step is entered.
    StartFramework(Packages::PlayMode::Offline, /*run=*/false);
    // Set by hand, because the preparation step that would find the window does not run in this
    // test. The handlers reach the controls through the manager.
    manager->loadingWindow = window;
    DownloadHandlersTestAccess::Start();
    EXPECT_EQ(Tip(), "开始下载资源.....");
    EXPECT_EQ(window->percentText->GetText(), "0%");
    DownloadHandlersTestAccess::Progress(GetParam().total, GetParam().current);
    EXPECT_EQ(Tip(), GetParam().tip);
    EXPECT_EQ(window->percentText->GetText(), GetParam().percent);
    EXPECT_FLOAT_EQ(window->loadingSlider->Value(), GetParam().slider);
    // The next file starts the bar and the percentage again.
    DownloadHandlersTestAccess::Start();
    // Checked after a report that may have left the bar at 1.0, so a start that failed to reset it
    // would show in the full-download case.
    EXPECT_EQ(window->loadingSlider->Value(), 0.0f);
    EXPECT_EQ(window->percentText->GetText(), "0%");
}

// Megabytes are 1,048,576 bytes: 1,572,864 gives 1.5MB, and divided by 10,485,760 it gives 15% and
// 0.15. The case with a total of zero must show 0% and an empty bar instead of the result of a
// division by zero. In the last case 52,429 of 104,858 bytes is exactly one half, although both
// sizes print as 0.1MB.
INSTANTIATE_TEST_SUITE_P(Table, DownloadProgressTest,
                         ::testing::Values(ProgressCase{1'572'864, 10'485'760, "正在下载资源.....[1.5MB/10.0MB]", "15%", 0.15f},
                                           ProgressCase{10'485'760, 10'485'760, "正在下载资源.....[10.0MB/10.0MB]", "100%", 1.0f},
                                           ProgressCase{0, 0, "正在下载资源.....[0.0MB/0.0MB]", "0%", 0.0f},
                                           // Half a tenth rounds away from zero: 0.05 MB.
                                           ProgressCase{52'429, 104'858, "正在下载资源.....[0.1MB/0.1MB]", "50%", 0.5f}));

class OfflineFlowTest : public UpdateFlowTest {
protected:
    // Runs after the constructors, so a derived fixture must change `edit` in its constructor for
    // the build to see it. The framework is not started here; each test does that itself.
    void SetUp() override {
        builtin = dir / "builtin";
        v1 = Build("1.0.0", dir / "v1-server", builtin, edit);
        Engine::Application::SetBuiltinFolder(builtin.string());
        MakeLoadingScreen();
    }
    // How the app's package departs from the demo content; the default leaves it complete.
    ContentEdit edit;

    // The code files stored so far, in the order they arrived.
    static std::vector<std::string> Stored(std::vector<std::string> order) {
        // Takes the names found so far and appends those that have arrived since. A file not yet
        // stored makes GetAssetData throw KeyNotFoundException, which here only means "not yet".
        // Names that arrive between two calls are appended in list order, so the result shows the
        // real order only when each call adds at most one.
        std::vector<std::string> names{std::string(Runtime::MetadataFiles::kGameModule)};
        for (auto n : Runtime::MetadataFiles::kNames) names.emplace_back(n);
        for (const auto& n : names) {
            if (std::find(order.begin(), order.end(), n) != order.end()) continue;
            try {
                (void)LoadHotUpdateDllNode::GetAssetData(n);
                order.push_back(n);
            } catch (const Runtime::KeyNotFoundException&) {
            }
        }
        return order;
    }
};

TEST_F(OfflineFlowTest, CodeFilesLoadOneAtATimeThenTheMetadataThenTheModule) {
    // Nothing is stored before the flow runs, which also shows that the lookup throws and does not
    // return empty bytes. Stored relies on that.
    EXPECT_THROW((void)LoadHotUpdateDllNode::GetAssetData("HotUpdate.dll"), Runtime::KeyNotFoundException);
    StartFramework(Packages::PlayMode::Offline);
    std::vector<std::string> order;
    bool moduleBeforeChange = false;
    ASSERT_TRUE(RunUntil([&] {
        // This runs on every poll, so comparing the sizes before and after catches two files
        // arriving in the same step. It is also what makes the final order check meaningful.
        const auto before = order.size();
        order = Stored(order);
        EXPECT_LE(order.size(), before + 1) << "one load at a time";
        if (order.size() < 9) {
            EXPECT_THAT(Runtime::SupplementaryMetadata::LoadedModules(), IsEmpty()) << "nothing handed over before all nine";
        }
        // Latches once the module has been seen in the finish step. It is sampled before
        // HandedOver is asked, so the last poll counts too.
        if (Current() == "PatchFinishNode" && !moduleBeforeChange) moduleBeforeChange = static_cast<bool>(manager->hotUpdateAssembly);
        return HandedOver();
    })) << ::testing::PrintToString(log->AllTexts());
    std::vector<std::string> expected{std::string(Runtime::MetadataFiles::kGameModule)};
    std::vector<std::string> metadata;
    for (auto n : Runtime::MetadataFiles::kNames) metadata.emplace_back(n);
    expected.insert(expected.end(), metadata.begin(), metadata.end());
    EXPECT_EQ(order, expected);
    // The supplementary metadata must be handed over in the order of kNames, and the game module
    // must not be among it.
    EXPECT_EQ(Runtime::SupplementaryMetadata::LoadedModules(), metadata);
    EXPECT_TRUE(moduleBeforeChange);
    EXPECT_EQ(log->Count("场景MainScene 加载成功"), 1);
    // The game's start creates a root object named GameRoot, so a second call would leave two of
    // them.
    int roots = 0;
    for (const auto& r : Engine::World::Roots()) roots += r->Name() == "GameRoot";
    EXPECT_EQ(roots, 1) << "Start is called once";
    EXPECT_EQ(manager->packageVersion, "1.0.0");
    // The stored bytes must equal the file on disk, which shows that packing and loading as an
    // asset leave the code unchanged.
    EXPECT_EQ(LoadHotUpdateDllNode::GetAssetData("Framework.dll"), std::vector<std::uint8_t>(
        [] { std::ifstream in(std::string(EK_CODE_DIR) + "/Framework.dll", std::ios::binary);
             return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()); }()));
}

class MissingCodeTest : public OfflineFlowTest {
protected:
    // Set in the constructor because SetUp builds the package from it.
    MissingCodeTest() { edit.withoutCode = {"Tasks.dll"}; }
};

TEST_F(MissingCodeTest, AMissingCodeFileStopsBeforeAnythingIsHandedOver) {
    StartFramework(Packages::PlayMode::Offline);
    ASSERT_TRUE(RunUntil([&] { return !log->Lines(Engine::LogLevel::Error).empty(); }));
    // The condition is never true, so this simply runs two more simulated seconds, in which a
    // second error or a late hand-over would appear. The result is ignored on purpose.
    RunUntil([] { return false; }, 2);
    const auto errors = log->Lines(Engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("Assets/BundleRes/MainWorld/Codes/Tasks.dll.bytes"));
    EXPECT_FALSE(log->Contains("补充元数据dll"));
    EXPECT_THAT(Runtime::SupplementaryMetadata::LoadedModules(), IsEmpty());
    EXPECT_FALSE(manager->hotUpdateAssembly);
    // The flow stays in the loading step, so the main scene is never asked for.
    EXPECT_EQ(Current(), "LoadHotUpdateDllNode");
}

class NoEntryPointTest : public OfflineFlowTest {
protected:
    // Build packs this library under the game module's own name, so the flow loads it like the
    // real module and the difference shows only when the entry point is looked up.
    NoEntryPointTest() { edit.gameModule = std::string(EK_TEST_MODULE_DIR) + "/ProbeModule.so"; }
};

TEST_F(NoEntryPointTest, AModuleWithoutTheEntryPointIsNamedAndNothingIsCalled) {
    StartFramework(Packages::PlayMode::Offline);
    // The scene still loads with such a module, so its log line is the point at which the outcome
    // can be checked.
    ASSERT_TRUE(RunUntil([&] { return log->Contains("场景MainScene 加载成功"); }));
    const auto errors = log->Lines(Engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("HotUpdateStart"));
    EXPECT_FALSE(HandedOver());
}

class NoMainSceneTest : public OfflineFlowTest {
protected:
    // Build deletes the scene file before packing, so the package is valid but the scene's
    // location is not in it.
    NoMainSceneTest() { edit.withoutMainScene = true; }
};

TEST_F(NoMainSceneTest, AFailedMainSceneLoadStandsWithoutALogOrACall) {
    StartFramework(Packages::PlayMode::Offline);
    ASSERT_TRUE(RunUntil([&] { return Current() == "PatchFinishNode"; }));
    // The finish step is entered before the scene load has ended, so three more seconds give the
    // failure time to happen. The node must still be the same afterwards.
    RunUntil([] { return false; }, 3);
    EXPECT_FALSE(log->Contains("场景MainScene 加载成功"));
    EXPECT_FALSE(HandedOver());
    EXPECT_EQ(Current(), "PatchFinishNode");
}

TEST_F(OfflineFlowTest, TheOfflineModeInitialisesWithTheRefusingDecryptionAndGoesOn) {
    StartFramework(Packages::PlayMode::Offline);
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); }));
    EXPECT_EQ(log->Count("无需更新资源"), 1);
    EXPECT_THAT(log->Lines(Engine::LogLevel::Warning), IsEmpty());
}

TEST_F(OfflineFlowTest, ASecondRunChangesOnlyThePlayMode) {
    StartFramework(Packages::PlayMode::Offline);
    // No frame runs between the two calls, so the machine is still in its first step. The second
    // call logs its start and the in-progress line and stores the new mode, but does not enter the
    // preparation again, hence the counts 2, 1 and 1.
    manager->Run(Packages::PlayMode::Web);
    EXPECT_EQ(manager->playMode, Packages::PlayMode::Web);
    EXPECT_EQ(log->Count("开始热更"), 2);
    EXPECT_EQ(log->Count("更新正在进行中..."), 1);
    EXPECT_EQ(log->Count("进入资源更新准备界面"), 1);
    EXPECT_EQ(Current(), "PatchPrepareNode");
}

class FailingInitTest : public UpdateFlowTest {
protected:
    // Replaces the build of the parent fixtures with an existing but empty folder. The run starts
    // here, after Listen, so the tests begin with the flow already under way.
    void SetUp() override {
        // No package in the app: the offline initialisation fails.
        builtin = dir / "empty-builtin";
        fs::create_directories(builtin);
        Engine::Application::SetBuiltinFolder(builtin.string());
        MakeLoadingScreen();
        StartFramework(Packages::PlayMode::Offline, /*run=*/false);
        messages->Listen();
        manager->Run(Packages::PlayMode::Offline);
    }
};

TEST_F(FailingInitTest, AFailureWarnsWithTheErrorTextSendsOnceAndStands) {
    ASSERT_TRUE(RunUntil([&] { return messages->initializeFailed > 0; }));
    // One more second, so that a repeated warning or a second failure message would be counted.
    RunUntil([] { return false; }, 1);
    const auto warnings = log->Lines(Engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(warnings[0].empty()) << "the package manager's error text";
    EXPECT_EQ(messages->initializeFailed, 1);
    EXPECT_EQ(Current(), "InitializeNode");
    EXPECT_EQ(ResManager::Instance()->package, nullptr);
    EXPECT_EQ(Tip(), "初始化游戏资源....");

    // A retry shows the tips and the state message again, then nothing more.
    UserEventDefine::UserTryInitializeAgain::SendEventMessage();
    EXPECT_EQ(Tip(), "初始化游戏资源....");
    // Checked without a frame in between: the retry event is handled inside SendEventMessage.
    EXPECT_THAT(messages->tips, ElementsAre("初始化资源包", "初始化资源包"));
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(log->Lines(Engine::LogLevel::Warning).size(), 1u);
    EXPECT_EQ(messages->initializeFailed, 1);
    EXPECT_EQ(Current(), "InitializeNode");
}

TEST_F(UpdateFlowTest, ARetryWhileTheFirstAttemptRunsMovesOnOnce) {
    BuildBoth();
    StartServer();
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer, /*run=*/false);
    messages->Listen();
    manager->Run(Packages::PlayMode::HostServer);
    ASSERT_TRUE(RunUntil([&] { return Current() == "InitializeNode"; }));
    // Still in the first attempt's 100 ms pause.
    UserEventDefine::UserTryInitializeAgain::SendEventMessage();
    ASSERT_TRUE(RunUntil([&] { return Current() == "UpdateManifestNode"; }));
    // Both attempts overlap, yet only one may report success. The doubled first message below
    // comes from entering the step twice, while the later steps appear once each.
    EXPECT_EQ(log->Count("资源包初始化成功"), 1);
    EXPECT_THAT(messages->tips, ElementsAre("初始化资源包", "初始化资源包", "更新资源版本", "更新资源清单"));
}

TEST_F(UpdateFlowTest, ALateVersionSuccessMovesOnFromWhereverTheMachineIs) {
    BuildBoth();
    StartServer();
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer);
    ASSERT_TRUE(RunUntil([&] { return Current() == "UpdateVersionNode"; }));
    // The version routine is in its pause: the retry sends the machine back.
    UserEventDefine::UserTryInitializeAgain::SendEventMessage();
    // The event moves the machine back at once, but the version routine already waiting is not
    // cancelled. Its success then moves the machine on to the manifest step although the current
    // node is InitializeNode.
    EXPECT_EQ(Current(), "InitializeNode");
    ASSERT_TRUE(RunUntil([&] { return Current() == "UpdateManifestNode"; }));
    EXPECT_EQ(log->Count("更新资源版本成功"), 1);
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); }));
}

TEST_F(UpdateFlowTest, AServerThatIsDownStandsInTheVersionStep) {
    BuildBoth();
    auto& server = StartServer();
    // Stopped only after StartServer has set the host, so the flow has an address that no longer
    // answers.
    server.Stop();
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer, /*run=*/false);
    messages->Listen();
    manager->Run(Packages::PlayMode::HostServer);
    // The limit is 70 simulated seconds instead of the usual 20, to leave room for the request to
    // give up.
    ASSERT_TRUE(RunUntil([&] { return !log->Lines(Engine::LogLevel::Error).empty(); }, 70));
    const auto errors = log->Lines(Engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("更新资源版本失败，Error:"));
    // Something must follow the prefix, so the cause of the failure is in the log.
    EXPECT_GT(errors[0].size(), std::string("更新资源版本失败，Error:").size());
    EXPECT_EQ(Current(), "UpdateVersionNode");
    EXPECT_EQ(Tip(), "正在获取游戏版本信息....");
    EXPECT_EQ(manager->packageVersion, "");
    EXPECT_FALSE(window->versionText->GetSceneObject()->ActiveSelf());
    EXPECT_THAT(messages->tips, ElementsAre("初始化资源包", "更新资源版本"));
}

TEST_F(UpdateFlowTest, AMissingManifestStandsInTheManifestStep) {
    BuildBoth();
    auto& server = StartServer();
    // Only the manifest of 2.0.0 gets the 404. The version file is still served, so the version
    // step succeeds and its text is on the window when the flow stops.
    server.SetFault(RemotePath(Packages::PackageFiles::ManifestFileName("DefaultPackage", "2.0.0")),
                    EkTest::Fault{EkTest::Fault::Kind::Status, 404});
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer);
    ASSERT_TRUE(RunUntil([&] { return !log->Lines(Engine::LogLevel::Error).empty(); }, 70));
    EXPECT_THAT(log->Lines(Engine::LogLevel::Error), ElementsAre(::testing::StartsWith("更新资源清单失败，Error:")));
    EXPECT_EQ(Current(), "UpdateManifestNode");
    EXPECT_EQ(Tip(), "正在更新资源清单.....");
    EXPECT_EQ(window->versionText->GetText(), "游戏版本:2.0.0");
}

TEST_F(UpdateFlowTest, ADownloadThatFailsAfterItsRetriesStandsWithItsLastProgress) {
    BuildBoth();
    auto& server = StartServer();
    // The faulty bundle holds the large table that Build changes per version, so it is certain to
    // be in the download list.
    for (const auto& b : v2.bundles) {
        if (b.name == "mainworld_config") server.SetFault(RemotePath(b.fileName), EkTest::Fault{EkTest::Fault::Kind::Status, 404});
    }
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer);
    ASSERT_TRUE(RunUntil([&] { return !log->Lines(Engine::LogLevel::Error).empty(); }, 70));
    EXPECT_THAT(log->Lines(Engine::LogLevel::Error), ElementsAre(::testing::StartsWith("下载资源失败，")));
    EXPECT_EQ(Current(), "DownLoadWebFilesNode");
    // Either tip is right, depending on whether a progress report came in before the failure.
    EXPECT_THAT(Tip(), ::testing::AnyOf(std::string("开始下载资源....."), ::testing::StartsWith("正在下载资源.....[")));
    EXPECT_TRUE(window->loadingSlider->GetSceneObject()->ActiveSelf());
    const auto tip = Tip();
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(Tip(), tip) << "nothing moves once the download failed";
}

TEST_F(UpdateFlowTest, AMachineRemovedWhileAStepWaitsEndsTheFlowQuietly) {
    BuildBoth();
    StartServer();
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer);
    ASSERT_TRUE(RunUntil([&] { return Current() == "UpdateVersionNode"; }));
    // The version routine is still waiting when its machine goes away. When it resumes it must
    // neither log an error nor go on to the manifest step.
    StateMachineManager::Instance()->RemoveStateMachine<ProcessStateMachien>();
    RunUntil([] { return false; }, 3);
    EXPECT_THAT(log->Lines(Engine::LogLevel::Error), IsEmpty());
    EXPECT_FALSE(log->Contains("资源清单更新成功"));
}

TEST_F(UpdateFlowTest, TornDownSystemsWhileTheInitialisationWaitsEndItQuietly) {
    BuildBoth();
    StartServer();
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::HostServer);
    ASSERT_TRUE(RunUntil([&] { return Current() == "InitializeNode"; }));
    // Everything the waiting routine would use goes away, first the singletons and then the
    // window. The checks below read only the log, since the managers and the machine can no longer
    // be asked.
    EkSingleton::Destroy();
    Engine::DestroyNow(window->GetSceneObject());
    RunUntil([] { return false; }, 2);
    EXPECT_THAT(log->Lines(Engine::LogLevel::Error), IsEmpty());
    EXPECT_FALSE(log->Contains("资源包初始化成功"));
}

// No content is built either: preparation looks for the window first, so the flow ends before a
// package is needed.
TEST_F(UpdateFlowTest, WithoutALoadingWindowTheFlowStopsInPreparation) {
    StartFramework(Packages::PlayMode::Offline);
    RunUntil([] { return false; }, 2);
    EXPECT_THAT(log->Lines(Engine::LogLevel::Error), ElementsAre("LoadingWindwo is not exist"));
    EXPECT_EQ(Current(), "PatchPrepareNode");
    EXPECT_FALSE(manager->loadingWindow);
}

TEST_F(UpdateFlowTest, AWindowObjectWithoutItsBehaviourStopsThePreparationToo) {
    (void)Engine::SceneObject::Create("LoadingWindow");
    // The object can be found by its name, but it carries no LoadingWindow behaviour. The flow
    // must treat that exactly like a missing object.
    StartFramework(Packages::PlayMode::Offline);
    RunUntil([] { return false; }, 2);
    EXPECT_THAT(log->Lines(Engine::LogLevel::Error), ElementsAre("LoadingWindwo is not exist"));
    EXPECT_EQ(Current(), "PatchPrepareNode");
}

TEST_F(UpdateFlowTest, TheEditorSimulationModeStandsInInitialisationWithTheBuildStepsError) {
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::EditorSimulate, /*run=*/false);
    messages->Listen();
    manager->Run(Packages::PlayMode::EditorSimulate);
    RunUntil([] { return false; }, 3);
    EXPECT_THAT(log->Lines(Engine::LogLevel::Warning), IsEmpty());
    // This error does not take the path of a failed initialisation, which would log a warning and
    // send InitializeFailed. It leaves the step as an exception and is logged as an error.
    EXPECT_EQ(messages->initializeFailed, 0);
    const auto errors = log->Lines(Engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << "the unawaited task's error reaches the log";
    EXPECT_THAT(errors[0], ::testing::HasSubstr("editor"));
    EXPECT_EQ(Current(), "InitializeNode");
    EXPECT_EQ(ResManager::Instance()->package, nullptr);
    EXPECT_EQ(Packages::PackageManager::DefaultPackage(), Packages::PackageManager::TryGetPackage("DefaultPackage"));
}

TEST_F(UpdateFlowTest, APackageRegisteredBeforeIsUsedAndNotMadeTheDefault) {
    builtin = dir / "builtin";
    v1 = Build("1.0.0", dir / "v1-server", builtin);
    Engine::Application::SetBuiltinFolder(builtin.string());
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::Offline, /*run=*/false);
    // Must come after StartFramework, which initialises the package manager, and before Run, so
    // that the flow finds the package already registered.
    auto registered = Packages::PackageManager::CreatePackage("DefaultPackage");
    manager->Run(Packages::PlayMode::Offline);
    ASSERT_TRUE(RunUntil([&] { return Current() == "UpdateVersionNode"; }));
    EXPECT_EQ(ResManager::Instance()->package, registered);
    // The flow sets the default package only when it creates the package itself, so here none is
    // set.
    EXPECT_EQ(Packages::PackageManager::DefaultPackage(), nullptr);
}

TEST_F(UpdateFlowTest, TheWebModeSwitchesTheWebCacheOffAndHandsOver) {
    BuildBoth();
    StartServer();
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::Web);
    ASSERT_TRUE(RunUntil([&] { return Current() == "UpdateVersionNode"; }));
    EXPECT_TRUE(Packages::PackageManager::IsWebCacheDisabled());
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << ::testing::PrintToString(log->AllTexts());
    EXPECT_EQ(manager->packageVersion, "2.0.0");
}

TEST_F(UpdateFlowTest, RunRegistersTwoListenersThatOnDestroyWithdraws) {
    MakeLoadingScreen();
    StartFramework(Packages::PlayMode::Offline);
    EXPECT_EQ(Current(), "PatchPrepareNode");
    UserEventDefine::UserDownLoadWebFilesBegin::SendEventMessage();
    EXPECT_EQ(Current(), "PatchPrepareNode");
    UserEventDefine::UserTryInitializeAgain::SendEventMessage();
    EXPECT_EQ(Current(), "InitializeNode");
    // Kept as the reference for the check after OnDestroy.
    EXPECT_EQ(Machine()->PreviousNode(), "PatchPrepareNode");
    manager->OnDestroy();
    UserEventDefine::UserTryInitializeAgain::SendEventMessage();
    // Current() would read InitializeNode whether or not the event was handled, so the previous
    // node is compared instead: entering the step again would have changed it.
    EXPECT_EQ(Machine()->PreviousNode(), "PatchPrepareNode") << "no listener: nothing changed";
}

}  // namespace
}  // namespace FlowTest

namespace FlowTest {
namespace {

// A game that leaves without tearing anything down: the process ends through the static
// destructors of every library, with the managers, the flow's machine and its package still held.
class ExitAfterHandOverTest : public OfflineFlowTest {};

TEST_F(ExitAfterHandOverTest, TheProcessEndsCleanlyWithoutATeardown) {
    // In this style the child process runs the test binary again from its start, so it builds its
    // own content and does not inherit the threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the static destructors but not the fixture's destructor, so the managers and
    // the package are still held at that point. A crash there ends the child by a signal and fails
    // the check. Code 3 marks a flow that never handed over, and _Exit skips the destructors so
    // that the two failures stay apart.
    EXPECT_EXIT(
        {
            StartFramework(Packages::PlayMode::Offline);
            if (!RunUntil([&] { return HandedOver(); })) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace FlowTest
