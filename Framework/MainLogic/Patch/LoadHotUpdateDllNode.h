#pragma once
// The game's code: the game module "HotUpdate.dll" and the eight supplementary-metadata files,
// loaded one after another as raw bytes from the package, the eight handed to the code runtime
// as metadata, then the game module loaded from its bytes; and the last node, which enters the
// main scene and calls the game's entry point.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Routine.h"
#include "Framework/StateMachine/EkStateMachine.h"
#include "Framework/StateMachine/IStateNode.h"

class LoadHotUpdateDllNode : public EkFrameWork::StateMachine::IStateNode {
public:
    LoadHotUpdateDllNode() = default;

    void OnCreate(EkFrameWork::StateMachine::EkStateMachine& machine) override;
    // Starts the loading routine, which calls CompleteLoadDlls when all nine are loaded.
    void OnEnter() override;
    void OnUpdate() override;
    // Leaves a running loading routine running.
    void OnExit() override;

    // The bytes loaded under `dllName`; Runtime::KeyNotFoundException for a name never loaded.
    static const std::vector<std::uint8_t>& GetAssetData(const std::string& dllName);

    // Where a code file sits in the package: "Assets/BundleRes/MainWorld/Codes/" + name + ".bytes".
    static std::string CodeLocation(const std::string& dllName);

private:
    // Runs LoadDlls to its end, then calls `onComplete` when all nine arrived. Static: the
    // routine may outlive the node, so it holds nothing of it.
    static Engine::Routine StartLoadDlls(std::function<void()> onComplete);
    // The nine loads, one after another; sets *allLoaded when every one gave raw bytes.
    static Engine::Routine LoadDlls(std::shared_ptr<bool> allLoaded);
    void CompleteLoadDlls();
    static void LoadAotDlls();

    EkFrameWork::StateMachine::EkStateMachine* machine = nullptr;
    // The file names of the metadata files, in the order they are handed over.
    static const std::vector<std::string> AOTMetaAssemblyNames;
    // The bytes of every code file loaded, by file name, for the life of the app.
    static std::map<std::string, std::vector<std::uint8_t>, std::less<>> assetDatas;
};

// The end of the flow: the tip, a second's pause, the main scene, then "Start" of
// "HotUpdateStart" in the game module. The machine stays here for good.
class PatchFinishNode : public EkFrameWork::StateMachine::IStateNode {
public:
    PatchFinishNode() = default;

    void OnCreate(EkFrameWork::StateMachine::EkStateMachine& machine) override;
    // Starts the hand-over routine.
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override;

private:
    static Engine::Routine StartHotUpdate();

    EkFrameWork::StateMachine::EkStateMachine* machine = nullptr;
};
