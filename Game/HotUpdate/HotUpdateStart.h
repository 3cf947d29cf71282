#pragma once
// The game module's entry point, published as the type "HotUpdateStart" with the method "Start".

// Hands control to the game once the update flow has entered the main scene.
class HotUpdateStart {
public:
    // Runs once, on the main thread, after the main scene is loaded. Logs, reads the map data
    // through ResManager, creates AudioManager and plays the main theme, loads a sprite, and a
    // few seconds later asks the application to quit. Without the framework's managers it only logs.
    static void Start();
};
