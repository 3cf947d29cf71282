#pragma once
// The player's run: settings from the options, the first scene from the built-in folder, frames at
// the target frame rate until the game quits, a stop signal arrives or the start-up stands still,
// then a clean shutdown.
#include <memory>

#include "Player/LoadingScreen.h"
#include "Player/PlayerOptions.h"

namespace Player {

// The first scene: <built-in folder>/Scenes/Launch.scene.
inline constexpr char FirstSceneName[] = "Launch";

// Exit statuses.
inline constexpr int ExitQuit = 0;
inline constexpr int ExitStoodStill = 1;
inline constexpr int ExitBadOption = 2;

// SIGINT and SIGTERM end the run after the current frame (128 + the signal's number is the run's
// status); a second one ends the process at once.
void InstallStopSignals();
// The stop signal received so far, or 0.
int StopSignal();

// Runs the game with the options' settings; the log and the loading screen go to `screen`.
// Returns the exit status. `stallPatience` is the stand-still rule's wait (StallWatch.h).
int RunPlayer(const Options& options, const std::shared_ptr<LoadingScreen>& screen, double stallPatience = 3.0);

}  // namespace Player
