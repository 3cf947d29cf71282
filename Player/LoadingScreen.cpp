/*
 * Shows the state of a scene's loading controls as a few lines of text, with messages printed
 * above them. ScreenControls::Read finds the controls by name and copies what is visible into a
 * ScreenState, which Show compares with the last one and draws when it differs. Redrawing rests on
 * drawnLines_, the number of lines now on screen: Erase moves up by it and clears, so messages go
 * through Above, which erases, prints and draws again. Log, Say, Show and Close hold mutex_
 * throughout; the plain style only appends.
 */
#include "Player/LoadingScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/World.h"

namespace Player {

namespace {

constexpr int kBarWidth = 30;

// The first object of that name in the loaded scenes, active or not (depth first, roots in order).
Engine::Handle<Engine::SceneObject> FindAny(const Engine::Handle<Engine::Transform>& at, const std::string& name) {
    auto object = at->GetSceneObject();
    if (object && object->Name() == name) return object;
    for (int i = 0; i < at->ChildCount(); ++i) {
        if (auto found = FindAny(at->GetChild(i), name)) return found;
    }
    return {};
}

Engine::Handle<Engine::SceneObject> FindAny(const std::string& name) {
    for (const auto& root : Engine::World::Roots()) {
        if (auto found = FindAny(root->GetTransform(), name)) return found;
    }
    return {};
}

// Searches the scenes only while the handle tests false, so a control once found costs no walk on
// later reads, while a missing one is looked for on each read.
template <class Control>
void Refind(Engine::Handle<Control>& held, const char* name) {
    if (held) return;
    if (auto object = FindAny(name)) held = object->template GetBehaviour<Control>();
}

template <class Control>
bool Shown(const Engine::Handle<Control>& control) {
    if (!control) return false;
    auto object = control->GetSceneObject();
    return object && object->ActiveInHierarchy();
}

// The code point starting at `i`, and its length.
char32_t Decode(std::string_view s, std::size_t i, std::size_t& length) {
    // The lead byte gives the length and the first bits, and each further byte adds six: E4 BD A0
    // gives 0x4, 0x13D, then 0x4F60. A byte that cannot lead a sequence counts as one character of
    // length 1, so callers always advance.
    const auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is read as a single byte, which keeps s[i + k] in
    // range.
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    length = static_cast<std::size_t>(n);
    return cp;
}

bool Wide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Control characters would move the cursor behind the screen's back: shown as spaces.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would turn into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return out;
}

const char* LevelColour(Engine::LogLevel level) {
    switch (level) {
        case Engine::LogLevel::Warning: return "\x1b[33m";
        case Engine::LogLevel::Error: return "\x1b[31m";
        default: return "";
    }
}

}  // namespace

ScreenState ScreenControls::Read() {
    Refind(tips_, "Tips");
    Refind(percent_, "Percent");
    Refind(version_, "VersionText");
    Refind(slider_, "LoadingSlider");
    ScreenState s;
    // The assignment both records visibility and guards the dereference; a hidden control leaves
    // its field at the default.
    if ((s.tipsShown = Shown(tips_))) s.tips = tips_->GetText();
    if ((s.percentShown = Shown(percent_))) s.percent = percent_->GetText();
    if ((s.versionShown = Shown(version_))) s.version = version_->GetText();
    if ((s.sliderShown = Shown(slider_))) {
        const float range = slider_->MaxValue() - slider_->MinValue();
        // Limits of 0 and 200 with a value of 50 give 0.25; an empty range gives 0 instead of a
        // division by zero.
        s.sliderFraction = range > 0 ? std::clamp((slider_->Value() - slider_->MinValue()) / range, 0.0f, 1.0f) : 0.0f;
    }
    return s;
}

ScreenStyle ChooseStyle(bool outputIsTerminal, const char* noColour, const char* term) {
    if (!outputIsTerminal || (term && std::strcmp(term, "dumb") == 0)) return ScreenStyle::Plain;
    if (noColour && *noColour) return ScreenStyle::TerminalNoColour;
    return ScreenStyle::Terminal;
}

int DisplayWidth(std::string_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        width += Wide(Decode(text, i, n)) ? 2 : 1;
        i += n;
    }
    return width;
}

LoadingScreen::LoadingScreen(ScreenStyle style, std::function<void(std::string_view)> write, int columns)
    : style_(style), write_(std::move(write)), columns_(columns) {
    if (style_ != ScreenStyle::Plain) write_("\x1b[?25l");  // no cursor blinking over the bar
}

std::string LoadingScreen::Fit(std::string line) const {
    // A line longer than the terminal would wrap, and the redraw would lose count of its lines.
    if (columns_ <= 1) return line;
    const int limit = columns_ - 1;
    int width = 0;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t n = 1;
        const int w = Wide(Decode(line, i, n)) ? 2 : 1;
        // Cuts before the character that does not fit, never inside one: with 80 columns the limit
        // is 79, and a wide character starting after 78 is dropped whole.
        if (width + w > limit) return line.substr(0, i);
        width += w;
        i += n;
    }
    return line;
}

void LoadingScreen::Erase() {
    // Terminals take a count of 0 as 1, so without this return the line above would be erased.
    if (drawnLines_ == 0) return;
    write_("\x1b[" + std::to_string(drawnLines_) + "F\x1b[J");
    drawnLines_ = 0;
}

void LoadingScreen::Draw() {
    const bool colour = style_ == ScreenStyle::Terminal;
    std::string out;
    auto line = [&](const std::string& text, const char* on) {
        // Colour codes are added after Fit, which would count their bytes as columns. Each line
        // ends in a newline, leaving the cursor just below the block, where Erase expects it.
        out += colour && *on ? on + Fit(text) + "\x1b[0m\n" : Fit(text) + "\n";
        ++drawnLines_;
    };
    const auto& s = shown_;
    if (s.tipsShown) line(OneLine(s.tips), "\x1b[1m");
    if (s.sliderShown || s.percentShown) {
        std::string bar;
        if (s.sliderShown) {
            // Rounds to the nearest cell: 0.5 fills 15 of 30, and 0.99 (29.7) already fills all
            // 30.
            const int filled = static_cast<int>(std::lround(s.sliderFraction * kBarWidth));
            bar = "[";
            for (int i = 0; i < kBarWidth; ++i) bar += i < filled ? "#" : "-";
            bar += "]";
        }
        if (s.percentShown) bar += (bar.empty() ? "" : " ") + OneLine(s.percent);
        line(bar, "\x1b[32m");
    }
    if (s.versionShown) line(OneLine(s.version), "\x1b[2m");
    write_(out);
}

void LoadingScreen::Above(std::string_view text) {
    if (style_ == ScreenStyle::Plain) {
        write_(std::string(text) + "\n");
        return;
    }
    Erase();
    write_(std::string(text) + "\n");
    if (!closed_) Draw();
}

void LoadingScreen::Log(Engine::LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    // Cleaned before the colour codes are added, since OneLine would blank their escape character
    // too.
    const std::string line = std::string("[") + Engine::LogLevelName(level) + "] " + (style_ == ScreenStyle::Plain ? std::string(text) : OneLine(text));
    if (style_ == ScreenStyle::Terminal && *LevelColour(level)) {
        Above(LevelColour(level) + line + "\x1b[0m");
    } else {
        Above(line);
    }
}

void LoadingScreen::Say(std::string_view text) {
    std::lock_guard lock(mutex_);
    Above(text);
}

void LoadingScreen::Show(const ScreenState& state) {
    std::lock_guard lock(mutex_);
    // anything_ lets the first state through even when it equals the initial shown_.
    if (closed_ || (anything_ && state == shown_)) return;
    const bool tipChanged = !anything_ ? state.tipsShown : (state.tips != shown_.tips || state.tipsShown != shown_.tipsShown);
    anything_ = true;
    // Stored before drawing because Draw reads shown_, as does a later redraw from Above.
    shown_ = state;
    if (style_ == ScreenStyle::Plain) {
        if (tipChanged && state.tipsShown) write_("[Tips] " + state.tips + "\n");
        return;
    }
    Erase();
    Draw();
}

void LoadingScreen::Close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    drawnLines_ = 0;  // the last screen stays where it is; later lines go below it
    if (style_ != ScreenStyle::Plain) write_("\x1b[?25h");
}

}  // namespace Player
