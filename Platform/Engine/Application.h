#pragma once
// Application settings and facts: frame rate, background running, platform, folders.
#include <string>

namespace Engine {

enum class PlatformId { Android, IPhone, Web, Other };

class Application {
public:
    Application() = delete;
    // Frames per second the player aims for; -1 (the default) means as fast as it can.
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool RunInBackground();
    static void SetRunInBackground(bool run);
    static PlatformId Platform();
    static void SetPlatform(PlatformId platform);
    // The app's read-only built-in folder (first scene, built-in resources, shipped package files).
    static const std::string& BuiltinFolder();
    static void SetBuiltinFolder(std::string folder);
    // A writable folder for caches; defaults to a folder under the system's temporary directory.
    static const std::string& PersistentFolder();
    static void SetPersistentFolder(std::string folder);

    // Asks the app to quit: the frame loop (World::Run) ends after the frame it was asked in.
    // Any thread may ask; the request stays until ClearQuitRequest.
    static void Quit();
    static bool QuitRequested();
    // Forgets a quit request (a test, or a player that starts its loop again).
    static void ClearQuitRequest();
};

}  // namespace Engine
