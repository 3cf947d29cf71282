/*
 * Settles on one play mode, then brings the framework up in a fixed order. The override is shared
 * by the whole process and must be set before a GameStart reads its fields, as ReadFields is where
 * it is applied. OnFirstFrame hands the resulting mode to PatchManager as its last step, once the
 * managers exist.
 */
#include "Framework/GameStart.h"

#include "Engine/Application.h"
#include "Engine/BehaviourTypes.h"
#include "Engine/Content/Fields.h"
#include "Engine/Log.h"
#include "Engine/World.h"
#include "Framework/Event/EkEvent.h"
#include "Framework/MainLogic/Manager/AssetManager.h"
#include "Framework/MainLogic/Manager/MySceneManager.h"
#include "Framework/MainLogic/Manager/PatchManager.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/MainLogic/Manager/TimeManager.h"
#include "Framework/MainLogic/Patch/ProcessStateMachien.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/StateMachine/StateMachineManager.h"
#include "Packages/PackageManager.h"
#include "Runtime/Exceptions.h"
#include "Runtime/Format.h"

namespace {

// A function-local static is built at the first call, so it is ready even during another file's
// static initialisation.
std::optional<Packages::PlayMode>& Override() {
    static std::optional<Packages::PlayMode> mode;
    return mode;
}

// Exists only for its initialiser, which registers the class while static objects are being set
// up.
[[maybe_unused]] const bool registered = [] {
    Engine::BehaviourTypes::Register<GameStart>("GameStart");
    return true;
}();

}  // namespace

void GameStart::SetPlayModeOverride(std::optional<Packages::PlayMode> mode) { Override() = mode; }

std::optional<Packages::PlayMode> GameStart::PlayModeOverride() { return Override(); }

void GameStart::ReadFields(const Engine::Fields& fields) {
    if (fields.Has("PlayMode")) {
        const std::int64_t value = fields.GetInt("PlayMode");
        // Tested on the 64-bit value before the cast, so 4 or -1 raises and leaves PlayMode as it
        // was.
        if (value < 0 || value > 3) {
            throw Runtime::FormatException("The field 'PlayMode' of GameStart is " + std::to_string(value) +
                                           "; it takes 0 (editor simulation), 1 (offline), 2 (host server) or 3 (web).");
        }
        PlayMode = static_cast<Packages::PlayMode>(value);
    }
    // Outside the field test, so the override also wins when the scene has no such field. A bad
    // field has already raised by then, override or not.
    if (Override()) PlayMode = *Override();
}

void GameStart::OnCreated() {
    // Straight to the engine's log, not through EkLog.
    Engine::Log::Info(Runtime::Format("资源运行模式:{0}", Packages::PlayModeName(PlayMode)));
    Engine::Application::SetTargetFrameRate(60);
    Engine::Application::SetRunInBackground(true);
}

void GameStart::OnFirstFrame() {
    using EkFrameWork::Event::EkEvent;
    using EkFrameWork::Manager::PatchManager;
    using EkFrameWork::Singleton::EkSingleton;
    using EkFrameWork::StateMachine::StateMachineManager;

    gameManager = Engine::SceneObject::Find("GameManager");
    Engine::World::KeepAcrossLoads(gameManager);
    // Raises for an empty parent and when the event system is already initialised, so neither case
    // gets as far as creating managers.
    EkEvent::Init(gameManager);
    EkSingleton::Init(gameManager);
    Packages::PackageManager::Initialize(nullptr);
    Packages::PackageManager::SetOperationTimeBudget(30);
    EkSingleton::CreateSingleton<StateMachineManager>(0);
    EkSingleton::CreateSingleton<MySceneManager>(0);
    EkSingleton::CreateSingleton<ResManager>(0);
    EkSingleton::CreateSingleton<TimeManager>(0);
    // As AssetManager's createParam this transform becomes the parent of the "PoolManager" root.
    const Runtime::ObjectRef singletonHost = EkSingleton::driver->GetTransform().Shared();
    EkSingleton::CreateSingleton<AssetManager>(singletonHost, 0);
    StateMachineManager::Instance()->AddStateMachine<ProcessStateMachien>(singletonHost);
    EkSingleton::CreateSingleton<PatchManager>(0);
    PatchManager::Instance()->Run(PlayMode);
}
