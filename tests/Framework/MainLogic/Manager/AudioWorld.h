/*
 * Builds real content into a temporary folder for one test, starts the package manager and the
 * singletons over it, and takes both down again afterwards. The order of construction matters: the
 * content is packed before the package is initialised, and the singleton host exists before
 * managers are created on it. A test calls CreateAudio first, because InitMixer works through the
 * pointer that it stores. The source helpers search the scene by object name at each call, so they
 * show its present state. Errors that no caller observed collect in `unobserved` for the test to
 * check.
 */
#pragma once
// A started framework over the demo content: the content builder packs Game/Content into a
// package "DefaultPackage", initialised offline as the default and current package; the built-in
// resources hold one clip, "Audio/Title". AssetManager and ResManager exist; the AudioManager is
// created by each test with the parameter it needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "Engine/Application.h"
#include "Engine/Audio/SoundSource.h"
#include "Engine/Content/AudioAssets.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"
#include "Framework/MainLogic/Manager/AssetManager.h"
#include "Framework/MainLogic/Manager/AudioManager.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Packages/PackageManager.h"
#include "Tasks/Scheduler.h"
#include "Tools/ContentBuilder/ContentBuild.h"

namespace AudioTest {

namespace fs = std::filesystem;

// The mixer location carries its file extension, the two sounds have none, and the music folder
// ends in a slash so that a name can follow directly.
inline const std::string kMixer = "Assets/BundleRes/MainWorld/Audio/Mixer/AudioMix.mixer";
inline const std::string kClick = "Assets/BundleRes/MainWorld/Audio/Sound/Click";
inline const std::string kCoin = "Assets/BundleRes/MainWorld/Audio/Sound/Coin";
inline const std::string kMusicFolder = "Assets/BundleRes/MainWorld/Audio/BGM/";

// GoogleTest constructs a new fixture for each test, so each one packs the content again into its
// own folder.
class AudioWorld : public EkTest::EngineTest {
protected:
    AudioWorld() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name keep parallel test processes apart: process 812 running
        // test T of suite S uses "ek-audio-812-S-T".
        root = fs::temp_directory_path() /
               ("ek-audio-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Clears what an earlier process with the same id may have left; a folder that does not
        // exist is no error here.
        fs::remove_all(root);
        ContentBuilder::Settings settings;
        settings.contentFolder = EK_DEMO_CONTENT_DIR;
        settings.packageName = "DefaultPackage";
        settings.packageVersion = "1.0.0";
        settings.serverFolder = (root / "server").string();
        settings.builtinFolder = (root / "builtin").string();
        static_cast<void>(ContentBuilder::Build(settings));
        // copy_file creates no parent folders, so they have to exist first.
        fs::create_directories(root / "builtin/Resources/Audio");
        fs::copy_file(fs::path(EK_DEMO_CONTENT_DIR) / "Assets/BundleRes/MainWorld/Audio/BGM/Battle.wav",
                      root / "builtin/Resources/Audio/Title.wav");
        // Has to come before the offline initialisation, whose parameters name no folder of their
        // own.
        Engine::Application::SetBuiltinFolder((root / "builtin").string());

        Packages::PackageManager::Initialize();
        package = Packages::PackageManager::CreatePackage("DefaultPackage");
        const auto init = package->InitializeAsync(Packages::OfflineParameters{});
        // The ASSERT macros cannot be used in a constructor, so a failed start is recorded and
        // construction goes on.
        EXPECT_TRUE(FramesUntil([&] { return init.IsDone(); }, 50));
        EXPECT_TRUE(init.IsSucceeded()) << init.Error();
        Packages::PackageManager::SetDefaultPackage(package);

        auto gameManager = Engine::SceneObject::Create("GameManager");
        // Keeps the singleton host alive when a test loads another scene.
        Engine::World::KeepAcrossLoads(gameManager);
        EkFrameWork::Singleton::EkSingleton::Init(gameManager);
        assets = EkFrameWork::Singleton::EkSingleton::CreateSingleton<AssetManager>(
            EkFrameWork::Singleton::EkSingleton::driver->GetTransform(), 0);
        res = EkFrameWork::Singleton::EkSingleton::CreateSingleton<ResManager>(0);
        // ResManager's current package is separate from the package manager's default, so both are
        // set.
        res->package = package;

        // An exception_ptr gives access to its text only by rethrowing. The handler captures
        // `this`, so it must not outlive the fixture.
        Tasks::SetUnobservedErrorHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                unobserved.emplace_back(e.what());
            }
        });
        // Drops the lines that the start itself logged, so tests can compare the whole log.
        log->Clear();
    }
    ~AudioWorld() override {
        // The handler goes first because it writes into this object; the folder goes last, after
        // the package manager that reads from it.
        Tasks::SetUnobservedErrorHandler(nullptr);
        Packages::PackageManager::Destroy();
        fs::remove_all(root);
    }

    AudioManager& CreateAudio(const Runtime::ObjectRef& param = {}) {
        audio = EkFrameWork::Singleton::EkSingleton::CreateSingleton<AudioManager>(param, 0);
        return *audio;
    }
    // The audio manager's sources, found as the game would find them.
    static Engine::Handle<Engine::SoundSource> SourceOn(const std::string& objectName) {
        auto object = Engine::SceneObject::Find(objectName);
        // A missing object gives an empty handle, which a test can check.
        return object ? object->GetBehaviour<Engine::SoundSource>() : Engine::Handle<Engine::SoundSource>();
    }
    Engine::Handle<Engine::SoundSource> Music() const { return SourceOn("MusicSource"); }
    Engine::Handle<Engine::SoundSource> Sound() const { return SourceOn("SoundSource"); }
    // The clip that a source holds, by name; "<none>" without one.
    static std::string ClipName(const Engine::Handle<Engine::SoundSource>& source) {
        // Only the clip may be missing; `source` itself must not be empty.
        auto clip = source->Clip();
        return clip ? clip->Name() : "<none>";
    }
    // Runs InitAudoMixer to its end; returns its error text (empty when it succeeded).
    std::string InitMixer() {
        auto task = audio->InitAudoMixer();
        EXPECT_TRUE(FramesUntil([&] { return task.IsDone(); }, 50));
        try {
            // Result() rethrows the error that ended the task.
            task.Result();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    // The mixer the sound source is routed to.
    Engine::Handle<Engine::Mixer> RoutedMixer() const {
        // The sound source must exist; one without an output group gives an empty handle.
        auto group = Sound()->OutputGroup();
        return group ? group->Owner() : Engine::Handle<Engine::Mixer>();
    }
    static float Parameter(const Engine::Handle<Engine::Mixer>& mixer, const std::string& name) {
        // If the lookup fails without writing, -1000 comes back and the expectation has already
        // marked the test as failed.
        float value = -1000;
        EXPECT_TRUE(mixer->TryGetParameter(name, value)) << name;
        return value;
    }
public:
    // Parks an object in the pool that the resource manager asks first for `location`.
    template <class T>
    Engine::Handle<T> Park(const std::string& location, std::shared_ptr<T> object) {
        Engine::Handle<T> handle(std::move(object));
        // The location serves as pool name and entry name alike; `false` marks the object as no
        // game object.
        assets->Set(location, location, handle, false);
        return handle;
    }

protected:
    fs::path root;
    std::shared_ptr<Packages::Package> package;
    AssetManager* assets = nullptr;
    ResManager* res = nullptr;
    // Null until CreateAudio runs.
    AudioManager* audio = nullptr;
    std::vector<std::string> unobserved;
};

}  // namespace AudioTest
