#pragma once
// The update flow over real packages: content made by the content builder from the demo content
// (version 1.0.0 built into the app, version 2.0.0 on the server with the map and a large table
// changed), served by the test HTTPS server under the content server's address layout, and a
// framework started as the start-up behaviour starts it, with a loading screen in the scene.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Application.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Engine/World.h"
#include "Framework/Event/EkEvent.h"
#include "Framework/MainLogic/Manager/AssetManager.h"
#include "Framework/MainLogic/Manager/MySceneManager.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/MainLogic/Manager/TimeManager.h"
#include "Framework/MainLogic/Patch/BundleStream.h"
#include "Framework/MainLogic/Patch/ContentServerSettings.h"
#include "Framework/MainLogic/Patch/PatchEvent.h"
#include "Framework/MainLogic/Patch/ProcessStateMachien.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/StateMachine/StateMachineManager.h"
#include "Framework/Unit/LoadingWindow.h"
#include "Packages/PackageManager.h"
#include "Runtime/MetadataFiles.h"
#include "Tools/ContentBuilder/ContentBuild.h"
#include "support/EngineTest.h"
#include "support/HttpsServer.h"

namespace FlowTest {

namespace fs = std::filesystem;
using EkFrameWork::Manager::PatchManager;
using EkFrameWork::Singleton::EkSingleton;
using EkFrameWork::StateMachine::StateMachineManager;

inline const std::string kMapLocation = "Assets/BundleRes/MainWorld/MapTxt/Map1.txt";
inline const std::string kTableLocation = "Assets/BundleRes/MainWorld/Config/Table.txt";

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How a package differs from the demo content.
struct ContentEdit {
    // Code files left out of the package (by file name, "HotUpdate.dll" or a metadata file).
    std::vector<std::string> withoutCode;
    // A file to pack as the game module instead of the built one.
    std::string gameModule;
    bool withoutMainScene = false;
};

class FlowWorld : public EkTest::EngineTest {
protected:
    FlowWorld() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("ek-flow-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        certificate = EkTest::TestCertificate::Make(dir / "certs");
        www = dir / "www";
        cache = dir / "cache";
        Packages::PackageManager::SetCaFile(certificate.certFile.string());
        Packages::PackageManager::SetCacheRoot(cache.string());
    }
    ~FlowWorld() override {
        Packages::PackageManager::Destroy();
        servers.clear();
        ContentServerSettings::Reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The server's folder for the package, under the content server's address layout.
    fs::path RemoteFolder() const {
        return www / ("client_api/v1/buckets/" + ContentServerSettings::Bucket() + "/content/CDN/PC/DefaultPackage/v1.0");
    }

    // Builds the demo content at `version` into the two folders; `mapText` marks the version.
    Packages::PackageManifest Build(const std::string& version, const fs::path& serverOut, const fs::path& builtinOut,
                                    const ContentEdit& edit = {}) {
        const fs::path content = dir / ("content-" + version);
        fs::remove_all(content);
        fs::create_directories(content);
        fs::copy(fs::path(EK_DEMO_CONTENT_DIR) / "Assets", content / "Assets", fs::copy_options::recursive);
        if (edit.withoutMainScene) fs::remove(content / "Assets/BundleRes/MainWorld/Levels/MainScene.scene");
        WriteText(content / kMapLocation, "map of " + version);
        std::string table;
        for (int i = 0; table.size() < 300 * 1024; ++i) table += std::to_string(i * 7919 % 10007) + ",";
        WriteText(content / kTableLocation, table + version);
        ContentBuilder::Settings s;
        s.contentFolder = content.string();
        s.packageName = "DefaultPackage";
        s.packageVersion = version;
        s.scrambledBundles = {"mainworld_maptxt", "mainworld_audio"};
        // The key the Framework's bundle read stream descrambles with (the build's, whatever it is).
        s.scrambleKey = BundleStream::KEY;
        s.serverFolder = serverOut.string();
        s.builtinFolder = builtinOut.string();
        std::vector<std::string> names{std::string(Runtime::MetadataFiles::kGameModule)};
        for (auto name : Runtime::MetadataFiles::kNames) names.emplace_back(name);
        for (const auto& name : names) {
            if (std::find(edit.withoutCode.begin(), edit.withoutCode.end(), name) != edit.withoutCode.end()) continue;
            std::string file = std::string(EK_CODE_DIR) + "/" + name;
            if (name == Runtime::MetadataFiles::kGameModule && !edit.gameModule.empty()) file = edit.gameModule;
            s.extraFiles.emplace_back("Assets/BundleRes/MainWorld/Codes/" + name + ".bytes", file);
        }
        return ContentBuilder::Build(s).manifest;
    }

    // Version 1.0.0 in the app, 2.0.0 (`serverEdit`) on the server.
    void BuildBoth(const ContentEdit& serverEdit = {}, const ContentEdit& builtinEdit = {}) {
        builtin = dir / "builtin";
        v1 = Build("1.0.0", dir / "v1-server", builtin, builtinEdit);
        v2 = Build("2.0.0", RemoteFolder(), dir / "v2-builtin", serverEdit);
        Engine::Application::SetBuiltinFolder(builtin.string());
    }

    EkTest::HttpsServer& StartServer() {
        servers.push_back(std::make_unique<EkTest::HttpsServer>(www, certificate));
        ContentServerSettings::SetHost("127.0.0.1:" + std::to_string(servers.back()->Port()));
        return *servers.back();
    }
    std::string RemotePath(const std::string& fileName) const { return fs::relative(RemoteFolder(), www).string() + "/" + fileName; }

    // The first scene's loading screen: the four controls, then the window.
    void MakeLoadingScreen() {
        for (const char* name : {"Tips", "Percent", "VersionText"}) (void)Engine::SceneObject::Create(name)->AddBehaviour<Engine::UI::Text>();
        (void)Engine::SceneObject::Create("LoadingSlider")->AddBehaviour<Engine::UI::Slider>();
        window = Engine::SceneObject::Create("LoadingWindow")->AddBehaviour<LoadingWindow>();
    }

    // What the start-up behaviour does before its first frame, then the flow's start.
    void StartFramework(Packages::PlayMode mode, bool run = true) {
        gameManager = Engine::SceneObject::Create("GameManager");
        Engine::World::KeepAcrossLoads(gameManager);
        EkFrameWork::Event::EkEvent::Init(gameManager);
        EkSingleton::Init(gameManager);
        Packages::PackageManager::Initialize();
        Packages::PackageManager::SetOperationTimeBudget(30);
        (void)EkSingleton::CreateSingleton<StateMachineManager>(0);
        (void)EkSingleton::CreateSingleton<MySceneManager>(0);
        (void)EkSingleton::CreateSingleton<ResManager>(0);
        (void)EkSingleton::CreateSingleton<TimeManager>(0);
        (void)EkSingleton::CreateSingleton<AssetManager>(EkSingleton::driver->GetTransform(), 0);
        StateMachineManager::Instance()->AddStateMachine<ProcessStateMachien>(EkSingleton::driver->GetTransform());
        manager = EkSingleton::CreateSingleton<PatchManager>(0);
        if (run) manager->Run(mode);
    }

    std::shared_ptr<ProcessStateMachien> Machine() const {
        return StateMachineManager::Instance()->GetStateMachine<ProcessStateMachien>();
    }
    std::string Current() const { return Machine()->CurrentNode(); }
    std::string Tip() const { return window && window->tipsText ? window->tipsText->GetText() : "<no window>"; }

    // Frames at 60 a second with the network running between them, until `done` or `seconds` of
    // simulated time have passed.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        return Pump(done, static_cast<int>(seconds * 60));
    }
    bool HandedOver() const { return Engine::SceneObject::Find("GameRoot") != nullptr; }

    // The tip each frame, without repeats, while frames run.
    std::vector<std::string> TipsUntil(const std::function<bool()>& done, double seconds = 20) {
        std::vector<std::string> tips;
        auto note = [&] {
            if (!window) return;
            const auto tip = Tip();
            if (tips.empty() || tips.back() != tip) tips.push_back(tip);
        };
        note();
        RunUntil([&] {
            note();
            return done();
        }, seconds);
        return tips;
    }

    std::vector<std::string> InfoLines() const { return log->Lines(Engine::LogLevel::Info); }

    fs::path dir, www, cache, builtin;
    EkTest::TestCertificate certificate;
    std::vector<std::unique_ptr<EkTest::HttpsServer>> servers;
    Packages::PackageManifest v1, v2;
    Engine::Handle<Engine::SceneObject> gameManager;
    Engine::Handle<LoadingWindow> window;
    PatchManager* manager = nullptr;
};

}  // namespace FlowTest
