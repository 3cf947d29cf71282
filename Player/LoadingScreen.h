#pragma once
// The loading screen in the terminal, drawn from the engine's UI controls of the scene objects
// "Tips", "Percent", "VersionText" (text) and "LoadingSlider" (slider), with the log above it.
//
// Terminal style (standard output is a terminal): the tip line, a bar for the slider value while
// the slider's object is active, the percent text and the version text while theirs are, redrawn
// in place when a control changes; log lines scroll above it. Without colour (NO_COLOR) the same
// without colour codes. Plain style (not a terminal, or TERM=dumb): the log lines, and one line
// per tip change.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"

namespace Player {

// What the loading screen shows.
struct ScreenState {
    bool tipsShown = false;
    std::string tips;
    bool sliderShown = false;
    // The slider's value as a fraction of its range.
    float sliderFraction = 0.0f;
    bool percentShown = false;
    std::string percent;
    bool versionShown = false;
    std::string version;
    friend bool operator==(const ScreenState&, const ScreenState&) = default;
};

// Reads the four controls from the loaded scenes; objects are found by name whether active or not
// (the version text starts hidden), and found again once the ones held are destroyed.
class ScreenControls {
public:
    ScreenState Read();

private:
    Engine::Handle<Engine::UI::Text> tips_, percent_, version_;
    Engine::Handle<Engine::UI::Slider> slider_;
};

enum class ScreenStyle { Plain, Terminal, TerminalNoColour };

// Terminal when standard output is one and TERM is not "dumb"; without colour when NO_COLOR is set
// (to anything but the empty text).
ScreenStyle ChooseStyle(bool outputIsTerminal, const char* noColour, const char* term);

// Terminal columns of a UTF-8 text: East Asian wide characters count two.
int DisplayWidth(std::string_view text);

class LoadingScreen {
public:
    // `write` takes every byte the screen puts out; `columns` is the terminal's width (0: unknown).
    LoadingScreen(ScreenStyle style, std::function<void(std::string_view)> write, int columns = 0);

    // A log line; callable from any thread.
    void Log(Engine::LogLevel level, std::string_view text);
    // A line of the player's own, above the screen like a log line.
    void Say(std::string_view text);
    // Shows this state; draws only when it differs from the one shown.
    void Show(const ScreenState& state);
    // Leaves the screen as it stands (its last lines stay) and gives the cursor back. Idempotent.
    void Close();

private:
    void Above(std::string_view line);
    void Erase();
    void Draw();
    std::string Fit(std::string line) const;

    ScreenStyle style_;
    std::function<void(std::string_view)> write_;
    int columns_;
    std::mutex mutex_;
    ScreenState shown_;
    bool anything_ = false;
    int drawnLines_ = 0;
    bool closed_ = false;
};

// Sends the engine's log to a loading screen.
class ScreenLogSink final : public Engine::LogSink {
public:
    explicit ScreenLogSink(std::shared_ptr<LoadingScreen> screen) : screen_(std::move(screen)) {}
    void Write(Engine::LogLevel level, std::string_view text) override { screen_->Log(level, text); }

private:
    std::shared_ptr<LoadingScreen> screen_;
};

}  // namespace Player
