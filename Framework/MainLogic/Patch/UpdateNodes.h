#pragma once
// The three steps that bring the package up to date: its version, its manifest, and the files
// the device lacks. Each works in a routine on the singleton host: a pause of half a second, one
// package-manager operation waited on until done, then success (a log and the next node) or an
// error log ending with the operation's error text, after which the flow stands in the node.
// Leaving a node never stops its routine: a routine that succeeds later moves the machine on from
// whatever node is then current.
#include <cstdint>
#include <string>

#include "Engine/Routine.h"
#include "Framework/StateMachine/EkStateMachine.h"
#include "Framework/StateMachine/IStateNode.h"

// Fetches the package's current version, keeps it in PatchManager and shows it.
class UpdateVersionNode : public EkFrameWork::StateMachine::IStateNode {
public:
    UpdateVersionNode() = default;
    void OnCreate(EkFrameWork::StateMachine::EkStateMachine& machine) override;
    // Sends the state message "更新资源版本" and starts the version routine.
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override;

private:
    Engine::Routine GetStaticVersion();

    EkFrameWork::StateMachine::EkStateMachine* machine = nullptr;
};

// Updates the package's manifest to the version PatchManager holds.
class UpdateManifestNode : public EkFrameWork::StateMachine::IStateNode {
public:
    UpdateManifestNode() = default;
    void OnCreate(EkFrameWork::StateMachine::EkStateMachine& machine) override;
    // Sends the state message "更新资源清单" and starts the manifest routine.
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override;

private:
    Engine::Routine UpdateManifest();

    EkFrameWork::StateMachine::EkStateMachine* machine = nullptr;
};

// Downloads the default package's files that the device lacks, with progress on the loading screen.
class DownLoadWebFilesNode : public EkFrameWork::StateMachine::IStateNode {
public:
    DownLoadWebFilesNode() = default;
    void OnCreate(EkFrameWork::StateMachine::EkStateMachine& machine) override;
    // Starts the download routine; no state message.
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override;

    // "正在下载资源.....[1.5MB/10.0MB]": megabytes in single precision, one decimal.
    static std::string ProgressTips(std::int64_t currentDownloadBytes, std::int64_t totalDownloadBytes);

private:
    Engine::Routine DownLoadWebFiles();

    // The downloader's handlers. They use only the loading screen, reached through PatchManager,
    // so a download that outlives the node never calls into it.
    static void OnDownloadStart(const std::string& fileName, std::int64_t sizeBytes);
    static void OnDownloadProgress(int totalDownloadCount, int currentDownloadCount, std::int64_t totalDownloadBytes,
                                   std::int64_t currentDownloadBytes);
    static void OnDownloadOver(bool isSucceed);
    static void OnDownloadError(const std::string& fileName, const std::string& error);

    EkFrameWork::StateMachine::EkStateMachine* machine = nullptr;

    friend struct DownloadHandlersTestAccess;
};
