#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Player/StallWatch.h"

using Engine::LogLevel;
using Player::StallWatch;

namespace {

// One moment of a run: at `t` seconds either a log line or a frame's observation.
struct Event {
    double t;
    enum Kind { LogLine, Frame } kind;
    LogLevel level = LogLevel::Info;
    std::string node;
    bool screenChanged = false;
};

// A log line, logged while the flow was in `node`.
Event Log(double t, LogLevel level, std::string node) { return {t, Event::LogLine, level, std::move(node), false}; }
Event At(double t, std::string node, bool changed = false) { return {t, Event::Frame, LogLevel::Info, std::move(node), changed}; }

struct Case {
    const char* name;
    std::vector<Event> events;
    bool stoodStill;
    const char* node;
};

}  // namespace

TEST(StallWatchTest, TheStandStillRule) {
    const Case cases[] = {
        {"a healthy run: no error, long quiet download",
         {At(0, "PatchPrepareNode"), At(1, "InitializeNode"), At(2, "DownLoadWebFilesNode"), At(30, "DownLoadWebFilesNode")}, false, ""},
        {"an error, then nothing moves for the patience",
         {At(0, "UpdateVersionNode"), Log(0.5, LogLevel::Error, "UpdateVersionNode"), At(3.4, "UpdateVersionNode"), At(3.5, "UpdateVersionNode")}, true, "UpdateVersionNode"},
        {"an error, but not yet patient enough", {At(0, "UpdateVersionNode"), Log(0.5, LogLevel::Error, "UpdateVersionNode"), At(3.4, "UpdateVersionNode")}, false, ""},
        {"an error, then the flow goes on (the trouble is cleared)",
         {At(0, "PatchPrepareNode"), Log(0.1, LogLevel::Error, "PatchPrepareNode"), At(1, "InitializeNode"), At(10, "InitializeNode")}, false, ""},
        {"the initialisation's warning counts",
         {At(0, "InitializeNode"), Log(0.2, LogLevel::Warning, "InitializeNode"), At(3.3, "InitializeNode")}, true, "InitializeNode"},
        {"a warning in another node does not",
         {At(0, "DownLoadWebFilesNode"), Log(0.2, LogLevel::Warning, "DownLoadWebFilesNode"), At(10, "DownLoadWebFilesNode")}, false, ""},
        {"an error while the download still moves the screen",
         {At(0, "DownLoadWebFilesNode"), Log(0.2, LogLevel::Error, "DownLoadWebFilesNode"), At(2, "DownLoadWebFilesNode", true), At(4, "DownLoadWebFilesNode", true),
          At(6, "DownLoadWebFilesNode", true), At(8.9, "DownLoadWebFilesNode")},
         false, ""},
        {"... and once the screen is quiet too",
         {At(0, "DownLoadWebFilesNode"), Log(0.2, LogLevel::Error, "DownLoadWebFilesNode"), At(2, "DownLoadWebFilesNode", true), At(5, "DownLoadWebFilesNode")}, true,
         "DownLoadWebFilesNode"},
        {"an error before the flow's machine exists", {At(0, ""), Log(0, LogLevel::Error, ""), At(3, "")}, true, ""},
        {"the last node: the game's own errors never count",
         {At(0, "PatchFinishNode"), Log(1, LogLevel::Error, "PatchFinishNode"), At(10, "PatchFinishNode"), At(20, "")}, false, ""},
        {"an error in the frame that entered the node, before the watch saw the node",
         {At(0, ""), Log(0.01, LogLevel::Error, "PatchPrepareNode"), At(0.016, "PatchPrepareNode"), At(3.02, "PatchPrepareNode")}, true,
         "PatchPrepareNode"},
        {"info lines are no trouble", {At(0, "UpdateManifestNode"), Log(1, LogLevel::Info, "UpdateManifestNode"), At(10, "UpdateManifestNode")}, false, ""},
    };
    for (const auto& c : cases) {
        StallWatch watch(3.0);
        for (const auto& e : c.events) {
            if (e.kind == Event::LogLine) {
                watch.NoteLog(e.level, e.t, e.node);
            } else {
                watch.Observe(e.t, e.node, e.screenChanged);
            }
        }
        EXPECT_EQ(watch.StoodStill(), c.stoodStill) << c.name;
        if (c.stoodStill) {
            EXPECT_EQ(watch.Node(), c.node) << c.name;
        }
    }
}
