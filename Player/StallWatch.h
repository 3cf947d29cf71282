#pragma once
// Tells when the start-up flow stands still with an error, so the player can end the run.
//
// The rule: trouble is an error logged (or a warning logged while the flow initialises its package,
// the initialisation's failure report) before the game has control; it belongs to the node that
// was current when it was logged. The flow stands still when there is trouble, the flow is still
// in that node, and for `patience` seconds since the trouble, the node's start or the loading
// screen's last change, whichever came last, nothing changed. Leaving the node clears the trouble:
// the flow went on. Once the flow is in its last node the game is about to take over, and the
// watch never trips again.
//
// A healthy run never trips it: it logs no error and no warning, and where the platform reports a
// retried download as an error, the download's progress keeps changing the screen.
#include <string>

#include "Engine/Log.h"

namespace Player {

class StallWatch {
public:
    explicit StallWatch(double patienceSeconds = 3.0) : patience_(patienceSeconds) {}

    // A log line at `now` (seconds), logged while the flow was in `node` ("" before its machine exists).
    void NoteLog(Engine::LogLevel level, double now, const std::string& node);
    // Once per frame: the flow's current node ("" before the flow's machine exists) and whether
    // the loading screen changed since the last call.
    void Observe(double now, const std::string& node, bool screenChanged);

    bool StoodStill() const { return stoodStill_; }
    // The node the flow stood in ("" when the flow's machine did not exist).
    const std::string& Node() const { return node_; }

    static constexpr char InitializeNodeName[] = "InitializeNode";
    static constexpr char LastNodeName[] = "PatchFinishNode";

private:
    double patience_;
    std::string node_;
    std::string troubleNode_;
    bool trouble_ = false;
    bool handedOver_ = false;
    bool stoodStill_ = false;
    double quietSince_ = 0;
};

}  // namespace Player
