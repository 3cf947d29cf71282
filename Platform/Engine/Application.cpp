#include "Engine/Application.h"

#include <atomic>
#include <filesystem>

namespace Engine {

namespace {
struct AppState {
    int targetFrameRate = -1;
    bool runInBackground = false;
    PlatformId platform = PlatformId::Other;
    std::string builtinFolder = "builtin";
    std::string persistentFolder = (std::filesystem::temp_directory_path() / "EkFrameWork").string();
};
std::atomic<bool> quitRequested{false};
AppState& App() {
    static AppState state;
    return state;
}
}  // namespace

int Application::TargetFrameRate() { return App().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { App().targetFrameRate = fps; }
bool Application::RunInBackground() { return App().runInBackground; }
void Application::SetRunInBackground(bool run) { App().runInBackground = run; }
PlatformId Application::Platform() { return App().platform; }
void Application::SetPlatform(PlatformId platform) { App().platform = platform; }
const std::string& Application::BuiltinFolder() { return App().builtinFolder; }
void Application::SetBuiltinFolder(std::string folder) { App().builtinFolder = std::move(folder); }
const std::string& Application::PersistentFolder() { return App().persistentFolder; }
void Application::SetPersistentFolder(std::string folder) { App().persistentFolder = std::move(folder); }
void Application::Quit() { quitRequested.store(true); }
bool Application::QuitRequested() { return quitRequested.load(); }
void Application::ClearQuitRequest() { quitRequested.store(false); }

}  // namespace Engine
