// The player: the engine's app. Options, the terminal, the run (PlayerApp.h).
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Player/PlayerApp.h"

int main(int argc, char** argv) {
    Player::Options options;
    try {
        // The first element of argv is the program's name, which ParseOptions does not expect.
        options = Player::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Player::OptionError& e) {
        std::fprintf(stderr, "Player: %s\n%s", e.what(), Player::Usage().c_str());
        return Player::ExitBadOption;
    }
    if (options.help) {
        std::fputs(Player::Usage().c_str(), stdout);
        return 0;
    }
    // Installed before the run starts, so a stop signal that arrives during set-up is remembered
    // and seen at the frame loop's first check.
    Player::InstallStopSignals();
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    int columns = 0;
    // The width stays 0, which the screen takes as unknown, when the output is not a terminal or
    // the size query fails.
    if (winsize size{}; terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) columns = size.ws_col;
    auto screen = std::make_shared<Player::LoadingScreen>(Player::ChooseStyle(terminal, std::getenv("NO_COLOR"), std::getenv("TERM")),
                                                          [](std::string_view bytes) {
                                                              std::fwrite(bytes.data(), 1, bytes.size(), stdout);
                                                              // Flushed on every write, because a redraw in place
                                                              // need not end in a newline and stdio could hold it
                                                              // back.
                                                              std::fflush(stdout);
                                                          },
                                                          columns);
    return Player::RunPlayer(options, screen);
}
