/*
 * Checks the player's command line: ParseOptions is given argument lists, and either the fields of
 * its result are compared or an OptionError is expected. The fixture first lays out a small folder
 * tree, because some options name files and folders that must already exist. The accepting tests
 * come first and the refusals follow as one table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Player/PlayerOptions.h"

using Player::OptionError;
using Player::ParseOptions;
namespace fs = std::filesystem;

namespace {

class PlayerOptionsTest : public ::testing::Test {
protected:
    // The process id in the name keeps test programs running at the same time apart. The tree
    // offers what the path options need: an existing folder, a file for --ca-file, and a plain
    // file to pass where a folder is due.
    PlayerOptionsTest() : dir(fs::temp_directory_path() / ("player-options-" + std::to_string(::getpid()))) {
        fs::create_directories(dir / "builtin");
        std::ofstream(dir / "ca.pem") << "not checked here\n";
        std::ofstream(dir / "file") << "x";
    }
    ~PlayerOptionsTest() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST_F(PlayerOptionsTest, EveryOptionInBothSpellings) {
    const auto o = ParseOptions({"--play-mode", "web", "--content-host=127.0.0.1:8443", "--bucket", "0123abcd-0000-4000-8000-00000000beef",
                                 "--ca-file", (dir / "ca.pem").string(), "--cache-dir=" + (dir / "new-cache").string(), "--builtin-dir",
                                 (dir / "builtin").string()});
    EXPECT_EQ(o.playMode, Packages::PlayMode::Web);
    EXPECT_EQ(o.contentHost, "127.0.0.1:8443");
    EXPECT_EQ(o.bucket, "0123abcd-0000-4000-8000-00000000beef");
    EXPECT_EQ(o.caFile, (dir / "ca.pem").string());
    // A cache folder that does not exist yet is made by the run.
    EXPECT_EQ(o.cacheDir, (dir / "new-cache").string());
    EXPECT_EQ(o.builtinDir, (dir / "builtin").string());
    EXPECT_FALSE(o.help);

    const auto none = ParseOptions({});
    // Options that were not given stay empty, so a caller can tell them from options with a value.
    EXPECT_FALSE(none.playMode || none.contentHost || none.bucket || none.caFile || none.cacheDir || none.builtinDir || none.help);
    EXPECT_TRUE(ParseOptions({"--help"}).help);
}

TEST_F(PlayerOptionsTest, TheFourPlayModes) {
    const std::pair<const char*, Packages::PlayMode> modes[] = {{"offline", Packages::PlayMode::Offline},
                                                                {"host-server", Packages::PlayMode::HostServer},
                                                                {"web", Packages::PlayMode::Web},
                                                                {"editor-simulation", Packages::PlayMode::EditorSimulate}};
    for (const auto& [text, mode] : modes) EXPECT_EQ(ParseOptions({"--play-mode", text}).playMode, mode) << text;
}

TEST_F(PlayerOptionsTest, BadOptionsAndValuesAreOneLineErrors) {
    const std::string file = (dir / "file").string();
    // Many of these are near misses: wrong letter case, a scheme or path in the host, port 0, a
    // folder where a file is due and the reverse. A missing folder is refused for --builtin-dir,
    // though the first test accepts one for --cache-dir.
    const std::vector<std::vector<std::string>> cases = {
        {"--fly"},
        {"play-mode", "web"},
        {"--play-mode"},
        {"--play-mode", "Offline"},
        {"--play-mode", "2"},
        {"--play-mode="},
        {"--content-host", "https://127.0.0.1"},
        {"--content-host", "127.0.0.1:0"},
        {"--content-host", "host/path"},
        {"--bucket", "0123ABCD-0000-4000-8000-00000000BEEF"},
        {"--bucket", "not-a-bucket"},
        {"--ca-file", (dir / "missing.pem").string()},
        {"--ca-file", dir.string()},
        {"--cache-dir", ""},
        {"--cache-dir", file},
        {"--builtin-dir", file},
        {"--builtin-dir", (dir / "missing").string()},
        {"--help=yes"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        try {
            (void)ParseOptions(args);
            // Records the accepted case and lets the loop go on, so one run can show several. An
            // exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const OptionError& e) {
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << joined;
            EXPECT_FALSE(std::string(e.what()).empty()) << joined;
        }
    }
}
