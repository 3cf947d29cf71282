#include "Framework/MainLogic/Patch/LoadHotUpdateDllNode.h"

#include <span>

#include "Engine/Content/RawBytesAsset.h"
#include "Framework/Log/EkLog.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/MainLogic/Patch/PatchFlow.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/Unit/LoadingWindow.h"
#include "Packages/PackageManager.h"
#include "Runtime/CodeModule.h"
#include "Runtime/Exceptions.h"
#include "Runtime/Metadata.h"
#include "Runtime/MetadataFiles.h"

using EkFrameWork::Log::EkLog;
using EkFrameWork::Singleton::EkSingleton;

namespace {

std::vector<std::string> MetadataNames() {
    std::vector<std::string> names;
    for (auto name : Runtime::MetadataFiles::kNames) names.emplace_back(name);
    return names;
}

const std::string kGameModule(Runtime::MetadataFiles::kGameModule);

}  // namespace

const std::vector<std::string> LoadHotUpdateDllNode::AOTMetaAssemblyNames = MetadataNames();
std::map<std::string, std::vector<std::uint8_t>, std::less<>> LoadHotUpdateDllNode::assetDatas;

std::string LoadHotUpdateDllNode::CodeLocation(const std::string& dllName) {
    return "Assets/BundleRes/MainWorld/Codes/" + dllName + ".bytes";
}

const std::vector<std::uint8_t>& LoadHotUpdateDllNode::GetAssetData(const std::string& dllName) {
    auto found = assetDatas.find(dllName);
    if (found == assetDatas.end()) throw Runtime::KeyNotFoundException("no code file was loaded under the name " + dllName);
    return found->second;
}

void LoadHotUpdateDllNode::OnCreate(EkFrameWork::StateMachine::EkStateMachine& stateMachine) { machine = &stateMachine; }

void LoadHotUpdateDllNode::OnEnter() {
    // The completion reaches the node only while its machine, which owns it, is alive.
    auto held = PatchFlow::Hold(machine);
    std::function<void()> onComplete = [held, this] {
        if (!held.expired()) CompleteLoadDlls();
    };
    auto routine = StartLoadDlls(std::move(onComplete));
    (void)EkSingleton::StartCoroutine(std::move(routine));
}

void LoadHotUpdateDllNode::OnUpdate() {}

void LoadHotUpdateDllNode::OnExit() {}

Engine::Routine LoadHotUpdateDllNode::StartLoadDlls(std::function<void()> onComplete) {
    auto allLoaded = std::make_shared<bool>(false);
    auto loads = LoadDlls(allLoaded);
    co_yield std::move(loads);
    if (*allLoaded && onComplete) onComplete();
}

Engine::Routine LoadHotUpdateDllNode::LoadDlls(std::shared_ptr<bool> allLoaded) {
    std::vector<std::string> names{kGameModule};
    names.insert(names.end(), AOTMetaAssemblyNames.begin(), AOTMetaAssemblyNames.end());
    for (const auto& name : names) {
        const auto location = CodeLocation(name);
        auto package = Packages::PackageManager::TryGetPackage(PatchFlow::kPackageName);
        if (!package) {
            EkLog::Error("加载代码失败，" + location + ": the package " + PatchFlow::kPackageName + " is not registered");
            co_return;
        }
        auto handle = package->LoadAssetAsync<Engine::RawBytesAsset>(location, 0);
        co_yield handle;
        auto asset = handle.GetAsset<Engine::RawBytesAsset>();
        if (!asset) {
            // Nothing further is handed over or loaded with a code file missing.
            EkLog::Error("加载代码失败，" + location + " is missing or is not a raw-byte asset" +
                         (handle.Error().empty() ? std::string() : ": " + handle.Error()));
            co_return;
        }
        assetDatas[name] = asset->Bytes();
    }
    *allLoaded = true;
}

void LoadHotUpdateDllNode::CompleteLoadDlls() {
    LoadAotDlls();
    auto* manager = PatchFlow::Manager();
    if (manager == nullptr) return;
    manager->hotUpdateAssembly = Runtime::CodeModule::Load(std::span<const std::uint8_t>(GetAssetData(kGameModule)));
    PatchFlow::ChangeTo<PatchFinishNode>(PatchFlow::Hold(machine));
}

void LoadHotUpdateDllNode::LoadAotDlls() {
    EkLog::Log("补充元数据dll");
    for (const auto& name : AOTMetaAssemblyNames) {
        // The runtime's answer is not looked at: a descriptor it already holds, or one it does
        // not know, leaves the game module to fail on its own when it loads.
        (void)Runtime::SupplementaryMetadata::Load(std::span<const std::uint8_t>(GetAssetData(name)),
                                                   Runtime::MetadataMode::Superset);
    }
}

// ---- PatchFinishNode

void PatchFinishNode::OnCreate(EkFrameWork::StateMachine::EkStateMachine& stateMachine) { machine = &stateMachine; }

void PatchFinishNode::OnEnter() { (void)EkSingleton::StartCoroutine(StartHotUpdate()); }

void PatchFinishNode::OnUpdate() {}

void PatchFinishNode::OnExit() {}

namespace {

// "Start" of "HotUpdateStart" in the game module, or an error log naming what is missing.
void CallEntryPoint(const Runtime::CodeModule& module) {
    if (!module) {
        EkLog::Error("进入游戏失败: no game module is loaded");
        return;
    }
    Runtime::ModuleType type;
    try {
        type = module.GetType("HotUpdateStart");
    } catch (const Runtime::KeyNotFoundException&) {
        EkLog::Error("进入游戏失败: the game module has no type HotUpdateStart");
        return;
    }
    Runtime::ModuleMethod start;
    try {
        start = type.GetMethod("Start");
    } catch (const Runtime::KeyNotFoundException&) {
        EkLog::Error("进入游戏失败: HotUpdateStart has no public static method Start");
        return;
    }
    start.Invoke();
}

}  // namespace

Engine::Routine PatchFinishNode::StartHotUpdate() {
    if (auto* window = PatchFlow::Window()) {
        window->SetTips("正在进入游戏....");
        window->HideSlider();
        window->HidePercent();
    }
    co_yield Engine::WaitForSeconds{1.0f};
    auto* resManager = ResManager::Instance();
    if (resManager == nullptr) co_return;
    const std::string sceneName = "MainScene";
    const auto location = resManager->GetScenePath(sceneName, "MainWorld");
    auto handle = Packages::PackageManager::LoadSceneAsync(location, Engine::SceneLoadMode::Single, false, 100);
    co_yield handle;
    if (!handle.IsSucceeded()) co_return;
    EkLog::Log("场景" + sceneName + " 加载成功");
    auto* manager = PatchFlow::Manager();
    if (manager == nullptr) co_return;
    CallEntryPoint(manager->hotUpdateAssembly);
}
