/*
 * Runs the package update as three chained routines: fetch the version, update the manifest,
 * download the files, then hand over to LoadHotUpdateDllNode. OnEnter starts a node's routine on
 * the singleton host and the routine itself picks the next node, so the OnUpdate and OnExit bodies
 * are empty. The version travels from the first step to the second in the manager's
 * packageVersion. The version label and the download progress go to the loading window and are
 * skipped when there is none.
 */
#include "Framework/MainLogic/Patch/UpdateNodes.h"

#include "Framework/Log/EkLog.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Patch/LoadHotUpdateDllNode.h"
#include "Framework/MainLogic/Patch/PatchEvent.h"
#include "Framework/MainLogic/Patch/PatchFlow.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/Unit/LoadingWindow.h"
#include "Packages/PackageManager.h"
#include "Runtime/Format.h"

using EkFrameWork::Log::EkLog;
using EkFrameWork::Singleton::EkSingleton;
using MachineRef = std::weak_ptr<EkFrameWork::StateMachine::EkStateMachine>;

namespace {

// Applies to the version and manifest requests; the downloader is given no timeout here.
constexpr double kRequestTimeoutSeconds = 60;
constexpr float kPauseSeconds = 0.5f;

// "DefaultPackage", or the reason the step cannot go on without it.
std::shared_ptr<Packages::Package> FlowPackage(std::string& error) {
    // Looked up anew by each routine after its pause. The error text is filled only when the
    // result is null, ready to be appended to the caller's log line.
    auto package = Packages::PackageManager::TryGetPackage(PatchFlow::kPackageName);
    if (!package) error = std::string("the package ") + PatchFlow::kPackageName + " is not registered";
    return package;
}

void ShowVersion(const std::string& version) {
    auto* window = PatchFlow::Window();
    // Showing the version is optional: without a window or label the update still goes on to the
    // manifest.
    if (window == nullptr || !window->versionText) return;
    if (auto object = window->versionText->GetSceneObject()) object->SetActive(true);
    window->versionText->SetText("游戏版本:" + version);
}

// A free function with by-value parameters: the coroutine frame owns its copies and never touches
// the node that started it. The weak reference also means that a waiting routine does not keep the
// machine alive.
Engine::Routine VersionRoutine(MachineRef machine) {
    PatchFlow::SetTips("正在获取游戏版本信息....");
    co_yield Engine::WaitForSeconds{kPauseSeconds};
    std::string error;
    auto package = FlowPackage(error);
    if (!package) {
        EkLog::Error("更新资源版本失败，Error:" + error);
        co_return;
    }
    auto operation = package->RequestVersionAsync(false, kRequestTimeoutSeconds);
    co_yield operation;
    // A failed request returns before packageVersion is written, so the manager keeps the value it
    // had.
    if (!operation.IsSucceeded()) {
        EkLog::Error("更新资源版本失败，Error:" + operation.Error());
        co_return;
    }
    EkLog::Log("更新资源版本成功");
    auto* manager = PatchFlow::Manager();
    if (manager == nullptr) co_return;
    // A successful operation may still carry no version. The manager's earlier value then stays,
    // and it is the one shown here and requested by the manifest step.
    if (operation.HasPackageVersion()) manager->packageVersion = operation.PackageVersion();
    ShowVersion(manager->packageVersion);
    // Comes last because ManifestRoutine reads packageVersion, which must be stored by then.
    PatchFlow::ChangeTo<UpdateManifestNode>(machine);
}

Engine::Routine ManifestRoutine(MachineRef machine) {
    PatchFlow::SetTips("正在更新资源清单.....");
    co_yield Engine::WaitForSeconds{kPauseSeconds};
    // Fetched after the pause, so no manager pointer is held across that wait. Without a manager
    // there is no version to ask for, and the routine ends before any request.
    auto* manager = PatchFlow::Manager();
    if (manager == nullptr) co_return;
    std::string error;
    auto package = FlowPackage(error);
    if (!package) {
        EkLog::Error("更新资源清单失败，Error:" + error);
        co_return;
    }
    auto operation = package->UpdateManifestAsync(manager->packageVersion, true, kRequestTimeoutSeconds);
    co_yield operation;
    if (!operation.IsSucceeded()) {
        EkLog::Error("更新资源清单失败，Error:" + operation.Error());
        co_return;
    }
    EkLog::Log("资源清单更新成功");
    PatchFlow::ChangeTo<DownLoadWebFilesNode>(machine);
}

}  // namespace

// ---- UpdateVersionNode

void UpdateVersionNode::OnCreate(EkFrameWork::StateMachine::EkStateMachine& stateMachine) { machine = &stateMachine; }

void UpdateVersionNode::OnEnter() {
    PatchEvent::PatchStateChange::SendEventMessage("更新资源版本");
    (void)EkSingleton::StartCoroutine(GetStaticVersion());
}

void UpdateVersionNode::OnUpdate() {}

void UpdateVersionNode::OnExit() {}

// Reads the member machine here, in a plain function, and gives the routine its own reference; the
// routine then needs nothing from this node.
Engine::Routine UpdateVersionNode::GetStaticVersion() { return VersionRoutine(PatchFlow::Hold(machine)); }

// ---- UpdateManifestNode

void UpdateManifestNode::OnCreate(EkFrameWork::StateMachine::EkStateMachine& stateMachine) { machine = &stateMachine; }

void UpdateManifestNode::OnEnter() {
    PatchEvent::PatchStateChange::SendEventMessage("更新资源清单");
    (void)EkSingleton::StartCoroutine(UpdateManifest());
}

void UpdateManifestNode::OnUpdate() {}

void UpdateManifestNode::OnExit() {}

Engine::Routine UpdateManifestNode::UpdateManifest() { return ManifestRoutine(PatchFlow::Hold(machine)); }

// ---- DownLoadWebFilesNode

namespace {

constexpr int kDownloadsAtOnce = 10;
constexpr int kDownloadRetries = 3;

// Counts 1048576 bytes to the megabyte: 1572864 bytes give 1.5, and 10485760 give "10.0".
std::string Megabytes(std::int64_t bytes) {
    const float megabytes = static_cast<float>(bytes) / 1048576.0f;
    return Runtime::FormatFixed(megabytes, 1);
}

}  // namespace

void DownLoadWebFilesNode::OnCreate(EkFrameWork::StateMachine::EkStateMachine& stateMachine) { machine = &stateMachine; }

void DownLoadWebFilesNode::OnEnter() { (void)EkSingleton::StartCoroutine(DownLoadWebFiles()); }

void DownLoadWebFilesNode::OnUpdate() {}

void DownLoadWebFilesNode::OnExit() {}

std::string DownLoadWebFilesNode::ProgressTips(std::int64_t currentDownloadBytes, std::int64_t totalDownloadBytes) {
    return "正在下载资源.....[" + Megabytes(currentDownloadBytes) + "MB/" + Megabytes(totalDownloadBytes) + "MB]";
}

namespace {

// Takes the handlers as parameters because they are private static members of
// DownLoadWebFilesNode, which this free function could not name itself.
Engine::Routine DownloadRoutine(MachineRef machine, Packages::PackageDownloader::FileStartHandler onStart,
                                Packages::PackageDownloader::ProgressHandler onProgress,
                                Packages::PackageDownloader::EndHandler onOver,
                                Packages::PackageDownloader::ErrorHandler onError) {
    co_yield Engine::WaitForSeconds{kPauseSeconds};
    // CreateDownloader below is given no package, so the default one must be set before it is
    // called.
    if (!Packages::PackageManager::DefaultPackage()) {
        EkLog::Error("下载资源失败，no default package is set");
        co_return;
    }
    auto downloader = Packages::PackageManager::CreateDownloader(kDownloadsAtOnce, kDownloadRetries);
    // With nothing to fetch, the flow moves on without attaching handlers, so the window's slider
    // and percentage are not touched from here.
    if (downloader.TotalDownloadCount() == 0) {
        EkLog::Log("无需更新资源");
        PatchFlow::ChangeTo<LoadHotUpdateDllNode>(machine);
        co_return;
    }
    // The handlers are attached before BeginDownload so that they are in place for the first
    // file's events.
    downloader.SetErrorHandler(std::move(onError));
    downloader.SetEndHandler(std::move(onOver));
    downloader.SetProgressHandler(std::move(onProgress));
    downloader.SetFileStartHandler(std::move(onStart));
    downloader.BeginDownload();
    // The downloader is a local of the coroutine, so it lives in the frame throughout the wait and
    // can still be asked for its result afterwards.
    co_yield downloader;
    if (!downloader.IsSucceeded()) {
        EkLog::Error("下载资源失败，" + downloader.Error());
        co_return;
    }
    EkLog::Log("下载资源成功");
    PatchFlow::ChangeTo<LoadHotUpdateDllNode>(machine);
}

}  // namespace

// Static members convert to plain function pointers, so the handlers carry no node pointer into
// the download.
Engine::Routine DownLoadWebFilesNode::DownLoadWebFiles() {
    return DownloadRoutine(PatchFlow::Hold(machine), &DownLoadWebFilesNode::OnDownloadStart,
                           &DownLoadWebFilesNode::OnDownloadProgress, &DownLoadWebFilesNode::OnDownloadOver,
                           &DownLoadWebFilesNode::OnDownloadError);
}

void DownLoadWebFilesNode::OnDownloadStart(const std::string& /*fileName*/, std::int64_t /*sizeBytes*/) {
    auto* window = PatchFlow::Window();
    if (window == nullptr) return;
    window->SetTips("开始下载资源.....");
    window->ShowSlider(0);
    window->ShowPercent(0);
}

// The total comes before the current amount here, while ProgressTips takes the current amount
// first; the call below swaps them.
void DownLoadWebFilesNode::OnDownloadProgress(int /*totalDownloadCount*/, int /*currentDownloadCount*/,
                                              std::int64_t totalDownloadBytes, std::int64_t currentDownloadBytes) {
    auto* window = PatchFlow::Window();
    if (window == nullptr) return;
    window->SetTips(ProgressTips(currentDownloadBytes, totalDownloadBytes));
    // A total of 0 gives 0 instead of a division by zero. Otherwise 1572864 of 10485760 bytes
    // gives 0.15. Both sides are cast first, as integer division would yield 0 until the end.
    const float fraction =
        totalDownloadBytes == 0 ? 0.0f : static_cast<float>(currentDownloadBytes) / static_cast<float>(totalDownloadBytes);
    window->UpdateProgress(fraction);
}

// Deliberately does nothing: DownloadRoutine reads the outcome from the downloader after its wait,
// then logs it and changes node there.
void DownLoadWebFilesNode::OnDownloadOver(bool /*isSucceed*/) {}

void DownLoadWebFilesNode::OnDownloadError(const std::string& /*fileName*/, const std::string& /*error*/) {}
