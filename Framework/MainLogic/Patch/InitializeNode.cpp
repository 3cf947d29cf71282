// The initialise step's node operations: tips, the state message, and the initialisation task.
#include "Framework/MainLogic/Patch/InitializeNode.h"

#include "Framework/Log/EkLog.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/MainLogic/Patch/GameQueryServices.h"
#include "Framework/MainLogic/Patch/PatchEvent.h"
#include "Framework/MainLogic/Patch/PatchFlow.h"
#include "Framework/MainLogic/Patch/UpdateNodes.h"
#include "Packages/PackageManager.h"
#include "Runtime/Exceptions.h"
#include "Tasks/Wait.h"

using EkFrameWork::Log::EkLog;

void InitializeNode::OnCreate(EkFrameWork::StateMachine::EkStateMachine& stateMachine) { machine = &stateMachine; }

void InitializeNode::OnEnter() {
    PatchFlow::SetTips("正在初始化资源包.....");
    PatchEvent::PatchStateChange::SendEventMessage("初始化资源包");
    // Not awaited: its error goes to the task library's handler for unobserved errors.
    InitPackage().Forget();
}

void InitializeNode::OnUpdate() {}

void InitializeNode::OnExit() {}

Tasks::Task<> InitializeNode::InitPackage() { return InitPackageTask(weak_from_this()); }

// The task outlives any entry of the node and may outlive the machine: it holds the node weakly
// and never across a wait, and reaches everything else through the managers.
Tasks::Task<> InitializeNode::InitPackageTask(std::weak_ptr<InitializeNode> self) {
    PatchFlow::SetTips("初始化游戏资源....");
    co_await Tasks::Delay(0.1);
    auto node = self.lock();
    if (!node || node->isInit) co_return;
    node->isInit = true;

    auto* manager = PatchFlow::Manager();
    if (manager == nullptr) co_return;
    const Packages::PlayMode playMode = manager->playMode;

    auto package = Packages::PackageManager::TryGetPackage(PatchFlow::kPackageName);
    if (!package) {
        package = Packages::PackageManager::CreatePackage(PatchFlow::kPackageName);
        Packages::PackageManager::SetDefaultPackage(package);
    }
    node->package = package;
    const auto machine = PatchFlow::Hold(node->machine);
    auto initialisation = node->InitPackage(playMode, package, PatchFlow::kPackageName);
    node.reset();
    const Packages::InitializationOperation operation = co_await std::move(initialisation);

    if (operation.Status() == Packages::OperationStatus::Succeed) {
        EkLog::Log("资源包初始化成功");
        if (auto* resManager = ResManager::Instance()) resManager->package = package;
        PatchFlow::ChangeTo<UpdateVersionNode>(machine);
        co_return;
    }
    EkLog::Warning(operation.Error());
    PatchEvent::InitializeFailed::SendEventMessage();
}

Tasks::Task<Packages::InitializationOperation> InitializeNode::InitPackage(Packages::PlayMode playMode,
                                                                          std::shared_ptr<Packages::Package> package,
                                                                          std::string packageName) {
    using Packages::PackageManager;
    // Both modes with a content server take the same three services: the server's address as the
    // main and the fallback address, the descrambling stream and the built-in file query.
    const auto RemoteParameters = [] {
        const auto defaultHostServer = GetHostServerUrl();
        const auto fallbackHostServer = GetHostServerUrl();
        return Packages::HostServerParameters{std::make_shared<RemoteServices>(defaultHostServer, fallbackHostServer),
                                              std::make_shared<FileStreamDecryption>(), std::make_shared<GameQueryServices>()};
    };
    Packages::InitializationOperation operation;
    switch (playMode) {
        case Packages::PlayMode::EditorSimulate: {
            // Needs an editor: outside one the build step raises, before anything is started.
            auto manifestPath = PackageManager::EditorSimulateBuild(PackageManager::BuiltinBuildPipeline, packageName);
            operation = package->InitializeAsync(Packages::EditorSimulationParameters{std::move(manifestPath)});
            break;
        }
        case Packages::PlayMode::Offline:
            operation = package->InitializeAsync(Packages::OfflineParameters{std::make_shared<GameDecryptionServices>()});
            break;
        case Packages::PlayMode::HostServer:
            operation = package->InitializeAsync(RemoteParameters());
            break;
        case Packages::PlayMode::Web: {
            auto remote = RemoteParameters();
            operation = package->InitializeAsync(
                Packages::WebParameters{std::move(remote.remoteAddresses), std::move(remote.decryption), std::move(remote.builtinQuery)});
            PackageManager::DisableWebCache();
            break;
        }
        default:
            throw Runtime::ArgumentException("not a play mode: " +
                                                                       std::to_string(static_cast<int>(playMode)));
    }
    co_await Tasks::WaitDone(operation);
    co_return operation;
}
