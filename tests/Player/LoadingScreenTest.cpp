/*
 * Checks how the player's start-up screen turns into text and how its state is read from the
 * scene. The drawing tests pass a ScreenState to LoadingScreen through Captured, whose callback
 * appends the output to a string, and then compare plain lines or search for ANSI escape
 * sequences. No real terminal is needed, because style and width are passed in. The last test
 * covers the other end: it builds scene objects from which ScreenControls produces a ScreenState.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineTest.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Player/LoadingScreen.h"

using Player::LoadingScreen;
using Player::ScreenState;
using Player::ScreenStyle;

namespace {

// A screen that writes into a string.
struct Captured {
    // The callback holds this, so a Captured must stay where it was built; the screen of a copy
    // would still write into the first one's string. out is declared before screen, so it exists
    // before the screen can write to it.
    explicit Captured(ScreenStyle style, int columns = 0)
        : screen(std::make_shared<LoadingScreen>(style, [this](std::string_view b) { out += b; }, columns)) {}
    std::string out;
    std::shared_ptr<LoadingScreen> screen;
};

// Counts matches that do not overlap, as the search resumes behind the last one: "aa" is found
// once in "aaa". The piece must not be empty, or the search would not move on.
int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// Shows all four controls, which take three rows on a terminal: the tip, the bar with the percent
// beside it, and the version. The cursor-up count of 3 expected below rests on this.
ScreenState Downloading(float fraction, std::string percent) {
    ScreenState s;
    s.tipsShown = true;
    s.tips = "正在下载资源.....[0.5MB/1.0MB]";
    s.sliderShown = true;
    s.sliderFraction = fraction;
    s.percentShown = true;
    s.percent = std::move(percent);
    s.versionShown = true;
    s.version = "游戏版本:1.1.0";
    return s;
}

}  // namespace

TEST(LoadingScreenStyleTest, TerminalColourAndDumbTerminals) {
    struct Case {
        bool tty;
        const char* noColour;
        const char* term;
        ScreenStyle style;
    } cases[] = {
        {true, nullptr, "xterm-256color", ScreenStyle::Terminal},
        {true, "1", "xterm", ScreenStyle::TerminalNoColour},
        {true, "", "xterm", ScreenStyle::Terminal},  // an empty NO_COLOR does not count
        {true, nullptr, "dumb", ScreenStyle::Plain},
        {true, nullptr, nullptr, ScreenStyle::Terminal},
        {false, nullptr, "xterm", ScreenStyle::Plain},
        {false, "1", "xterm", ScreenStyle::Plain},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Player::ChooseStyle(c.tty, c.noColour, c.term), c.style) << c.tty << " " << (c.noColour ? c.noColour : "-") << " " << (c.term ? c.term : "-");
    }
}

TEST(LoadingScreenTest, PlainOutputIsTheLogAndOneLinePerTipChange) {
    Captured c(ScreenStyle::Plain);
    ScreenState s;
    s.tipsShown = true;
    s.tips = "正在初始化游戏......";
    c.screen->Show(s);
    c.screen->Show(s);
    c.screen->Log(Engine::LogLevel::Info, "进入资源更新准备界面");
    s.percentShown = true;  // other controls change: no line
    s.percent = "50%";
    c.screen->Show(s);
    s.tips = "初始化游戏资源....";
    c.screen->Show(s);
    c.screen->Log(Engine::LogLevel::Error, "更新资源版本失败，Error:down");
    c.screen->Close();
    // Seven calls give four lines: the repeated Show, the Show that changed just the percent and
    // the Close add nothing.
    EXPECT_EQ(c.out,
              "[Tips] 正在初始化游戏......\n"
              "[Info] 进入资源更新准备界面\n"
              "[Tips] 初始化游戏资源....\n"
              "[Error] 更新资源版本失败，Error:down\n");
}

TEST(LoadingScreenTest, TheTerminalRedrawsInPlaceWithTheLogAbove) {
    Captured c(ScreenStyle::Terminal);
    c.screen->Show(Downloading(0.5f, "50%"));
    const std::string first = c.out;
    EXPECT_NE(first.find("正在下载资源"), std::string::npos);
    // The bar has 30 cells, so a fraction of 0.5 fills 15 of them.
    EXPECT_NE(first.find("[###############---------------] 50%"), std::string::npos);
    EXPECT_NE(first.find("游戏版本:1.1.0"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[3F"), std::string::npos);  // nothing to erase yet

    // The same state draws nothing; a change moves up over the three lines and draws again.
    c.screen->Show(Downloading(0.5f, "50%"));
    EXPECT_EQ(c.out, first);
    c.screen->Show(Downloading(1.0f, "100%"));
    // The first sequence moves the cursor up three rows, the second erases from there down. One
    // match after three Shows: the first had nothing to erase and the second drew nothing.
    EXPECT_EQ(Count(c.out, "\x1b[3F\x1b[J"), 1);
    EXPECT_NE(c.out.find("[##############################] 100%"), std::string::npos);

    // A log line erases the screen, is written, and the screen comes back below it.
    const auto before = c.out.size();
    c.screen->Log(Engine::LogLevel::Error, "下载资源失败，boom");
    const std::string tail = c.out.substr(before);
    // rfind with position 0 can match just at the start, so this tests a prefix: the erase has to
    // come before the log text, or the line would land under the old screen.
    EXPECT_EQ(tail.rfind("\x1b[3F\x1b[J\x1b[31m[Error] 下载资源失败，boom\x1b[0m\n", 0), 0u) << tail;
    EXPECT_NE(tail.find("100%"), std::string::npos);

    // Closing gives the cursor back and leaves the screen; later lines go below it.
    c.screen->Close();
    c.screen->Say("Player: the game quit");
    EXPECT_TRUE(c.out.ends_with("\x1b[?25hPlayer: the game quit\n"));
}

TEST(LoadingScreenTest, HiddenControlsAreNotDrawnAndNoColourMeansNoColourCodes) {
    Captured c(ScreenStyle::TerminalNoColour);
    ScreenState s = Downloading(0.25f, "25%");
    s.sliderShown = false;
    s.versionShown = false;
    c.screen->Show(s);
    c.screen->Log(Engine::LogLevel::Warning, "careful");
    EXPECT_EQ(c.out.find("[-"), std::string::npos);  // no bar drawn
    // Without the bar the percent has a row to itself. Two rows are left, so the erase caused by
    // the log line goes up 2 instead of 3.
    EXPECT_NE(c.out.find("\n25%\n"), std::string::npos);
    EXPECT_EQ(c.out.find("游戏版本"), std::string::npos);
    // Cursor movement is there, colour is not.
    EXPECT_NE(c.out.find("\x1b[2F"), std::string::npos);
    EXPECT_EQ(c.out.find("m\x1b"), std::string::npos);
    for (const char* colour : {"\x1b[0m", "\x1b[1m", "\x1b[31m", "\x1b[32m", "\x1b[33m"}) EXPECT_EQ(c.out.find(colour), std::string::npos);
}

TEST(LoadingScreenTest, LinesAreCutToTheTerminalWidthCountingWideCharacters) {
    EXPECT_EQ(Player::DisplayWidth("abc"), 3);
    // Four wide characters take 2 columns each and the two ASCII ones 1 each: 8 + 2 = 10.
    EXPECT_EQ(Player::DisplayWidth("游戏版本:1"), 10);
    Captured c(ScreenStyle::TerminalNoColour, 9);
    ScreenState s;
    s.tipsShown = true;
    s.tips = "正在初始化游戏";  // 14 columns; 8 fit
    c.screen->Show(s);
    // At 9 columns the fifth wide character would end in column 10, so the cut comes after four
    // and one column stays unused.
    EXPECT_NE(c.out.find("正在初始\n"), std::string::npos) << c.out;
    // A tip with a line break or escape cannot move the cursor.
    s.tips = "a\nb\x1b[2J";
    c.screen->Show(s);
    EXPECT_NE(c.out.find("a b [2J"), std::string::npos);
}

namespace {

class ScreenControlsTest : public EkTest::EngineTest {};

}  // namespace

TEST_F(ScreenControlsTest, ReadsTheFourControlsByNameActiveOrNot) {
    auto window = Engine::SceneObject::Create("LoadingWindow");
    auto add = [&](const char* name) {
        auto o = Engine::SceneObject::Create(name);
        o->GetTransform()->SetParent(window->GetTransform());
        return o;
    };
    auto tips = add("Tips")->AddBehaviour<Engine::UI::Text>();
    auto percent = add("Percent")->AddBehaviour<Engine::UI::Text>();
    auto version = add("VersionText")->AddBehaviour<Engine::UI::Text>();
    auto slider = add("LoadingSlider")->AddBehaviour<Engine::UI::Slider>();
    tips->SetText("开始下载资源.....");
    percent->SetText("40%");
    version->SetText("游戏版本:1.1.0");
    // A range other than 0 to 1 shows that Read gives the slider's position within its range: 50 /
    // 200 = 0.25.
    slider->SetRange(0, 200);
    slider->SetValue(50);
    version->GetSceneObject()->SetActive(false);

    // One ScreenControls serves all three reads, so Read has to follow the controls as they are
    // switched on and off and finally destroyed.
    Player::ScreenControls controls;
    auto s = controls.Read();
    EXPECT_TRUE(s.tipsShown && s.percentShown && s.sliderShown);
    EXPECT_FALSE(s.versionShown);  // found although hidden; not shown
    EXPECT_EQ(s.tips, "开始下载资源.....");
    EXPECT_EQ(s.percent, "40%");
    EXPECT_FLOAT_EQ(s.sliderFraction, 0.25f);

    version->GetSceneObject()->SetActive(true);
    slider->GetSceneObject()->SetActive(false);
    s = controls.Read();
    EXPECT_TRUE(s.versionShown);
    EXPECT_EQ(s.version, "游戏版本:1.1.0");
    EXPECT_FALSE(s.sliderShown);

    // Once the loading window is gone (the main scene replaced it) nothing is shown.
    Engine::DestroyNow(window.Shared());
    EXPECT_EQ(controls.Read(), ScreenState{});
}
