/*
 * Applies the options to the engine and the game's settings, loads the first scene and runs frames
 * until a stop signal, a stall or the game itself ends them. Two log sinks are attached for the
 * run: one passes lines to the loading screen, the other feeds the StallWatch, which the frame
 * loop also feeds with the flow's node and the screen's changes. The signal handler shares just
 * one atomic number with the loop. Once the sinks are attached, every way out goes through the
 * same finishing steps.
 */
#include "Player/PlayerApp.h"

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "Engine/Application.h"
#include "Engine/Content/Scenes.h"
#include "Engine/Log.h"
#include "Engine/Time.h"
#include "Engine/World.h"
#include "Framework/Event/EkEvent.h"
#include "Framework/GameStart.h"
#include "Framework/MainLogic/Patch/ContentServerSettings.h"
#include "Framework/MainLogic/Patch/ProcessStateMachien.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Framework/StateMachine/StateMachineManager.h"
#include "Packages/PackageManager.h"
#include "Player/StallWatch.h"
#include "Runtime/Exceptions.h"

namespace Player {

namespace {

std::atomic<int> stopSignal{0};

// Does nothing but store the number, as little else is allowed inside a signal handler; the frame
// loop does the rest.
extern "C" void OnStopSignal(int signal) { stopSignal.store(signal); }

// The flow's current node, "" while its machine does not exist.
std::string CurrentFlowNode() {
    using EkFrameWork::Singleton::EkSingleton;
    using EkFrameWork::StateMachine::StateMachineManager;
    // An empty text also stands for a manager without this machine, so callers need to handle just
    // one "not started" value.
    if (!EkSingleton::Contains<StateMachineManager>()) return {};
    auto* machines = EkSingleton::GetInstance<StateMachineManager>();
    if (!machines) return {};
    auto machine = machines->GetStateMachine<ProcessStateMachien>();
    return machine ? machine->CurrentNode() : std::string();
}

// Feeds the stand-still rule from the log.
class WatchLogSink final : public Engine::LogSink {
public:
    void Write(Engine::LogLevel level, std::string_view) override {
        if (level == Engine::LogLevel::Info) return;
        // Read before locking: nothing that logs runs under the lock.
        const std::string node = CurrentFlowNode();
        // StallWatch has no lock of its own; this mutex also covers the frame loop's calls in
        // RunPlayer.
        std::lock_guard lock(mutex);
        watch->NoteLog(level, Engine::Time::UnscaledTimeSinceStart(), node);
    }
    std::mutex mutex;
    // Borrowed from RunPlayer's stack: set before the sink is added, and the sink is removed
    // before the watch goes out of scope.
    StallWatch* watch = nullptr;
};

// Ends everything the run started: the framework's systems (their managers' teardown stops the
// framework's routines), every scene object (routines and tasks that hold downloads let go of
// them), then the package manager, whose downloads stop and remove their temporary files.
void Shutdown() {
    EkFrameWork::Singleton::EkSingleton::Destroy();
    EkFrameWork::Event::EkEvent::Destroy();
    for (const auto& root : Engine::World::Roots()) Engine::DestroyNow(root.Shared());
    Packages::PackageManager::Destroy();
}

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The first signal asks the loop to stop; the handler then reverts, so a second one ends the process.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return stopSignal.load(); }

int RunPlayer(const Options& options, const std::shared_ptr<LoadingScreen>& screen, double stallPatience) {
    namespace fs = std::filesystem;
    Engine::Application::SetBuiltinFolder(options.builtinDir.value_or(EK_DEFAULT_BUILTIN_FOLDER));
    if (options.cacheDir) {
        std::error_code ec;
        fs::create_directories(*options.cacheDir, ec);
        if (ec) {
            screen->Say("Player: the cache folder '" + *options.cacheDir + "' cannot be made: " + ec.message());
            screen->Close();
            // Returns directly, without the finishing steps below, because no sink is attached and
            // no scene is loaded yet.
            return ExitStoodStill;
        }
        Engine::Application::SetPersistentFolder(*options.cacheDir);
        Packages::PackageManager::SetCacheRoot(*options.cacheDir);
    }
    if (options.caFile) Packages::PackageManager::SetCaFile(*options.caFile);
    if (options.contentHost) ContentServerSettings::SetHost(*options.contentHost);
    if (options.bucket) ContentServerSettings::SetBucket(*options.bucket);
    // Passed on even when empty, unlike the settings above, which are left alone when their option
    // was not given.
    GameStart::SetPlayModeOverride(options.playMode);

    StallWatch watch(stallPatience);
    auto screenSink = std::make_shared<ScreenLogSink>(screen);
    auto watchSink = std::make_shared<WatchLogSink>();
    watchSink->watch = &watch;
    // The log reaches the terminal through the screen's sink during the run; finish turns the
    // console back on.
    Engine::Log::SetConsoleEnabled(false);
    Engine::Log::AddSink(screenSink);
    Engine::Log::AddSink(watchSink);

    auto finish = [&](int status, const std::string& lastLine) {
        // Shutdown comes first, while both sinks are still attached, so what the teardown logs
        // still appears above the screen. The last line is said after Close, so it follows the
        // screen's final state.
        Shutdown();
        Engine::Log::RemoveSink(watchSink);
        Engine::Log::RemoveSink(screenSink);
        Engine::Log::SetConsoleEnabled(true);
        screen->Close();
        screen->Say(lastLine);
        return status;
    };

    const auto load = Engine::Scenes::Load(FirstSceneName);
    if (!load.IsValid() || !load.IsSucceeded()) {
        return finish(ExitStoodStill, "Player: the first scene '" + Engine::Scenes::BuiltinScenePath(FirstSceneName) + "' could not be opened" +
                                          (load.IsValid() ? ": " + load.Error() : ""));
    }

    ScreenControls controls;
    ScreenState last;
    bool screenChanged = false;
    const int drawStep = Engine::World::AddStep(Engine::FrameStage::Present, [&] {
        const ScreenState now = controls.Read();
        // The first frame is compared with an empty ScreenState, so it counts as a change if any
        // control shows something.
        screenChanged = now != last;
        last = now;
        screen->Show(now);
    });
    Engine::World::Run([&] {
        if (StopSignal() != 0) return false;
        // Looked up before taking the lock, as in the sink's Write: a log line raised by the
        // lookup would need the same mutex.
        const std::string node = CurrentFlowNode();
        std::lock_guard lock(watchSink->mutex);
        watch.Observe(Engine::Time::UnscaledTimeSinceStart(), node, screenChanged);
        return !watch.StoodStill();
    });
    // The step refers to locals of this function, so it must be gone before they are.
    Engine::World::RemoveStep(drawStep);

    if (const int signal = StopSignal()) {
        // A signal is checked before a stall, so it decides the status when both happened. SIGINT
        // is 2 and gives 130, SIGTERM is 15 and gives 143.
        return finish(128 + signal, std::string("Player: stopped by ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"));
    }
    if (watch.StoodStill()) {
        const std::string where = watch.Node().empty() ? "before the update flow started" : "in " + watch.Node();
        return finish(ExitStoodStill, "Player: the start-up stood still " + where + " after an error");
    }
    return finish(ExitQuit, "Player: the game quit");
}

}  // namespace Player
