/*
 * Keeps the time of the last sign of progress and compares it with the patience on each observed
 * frame, while log lines set the trouble.
 */
#include "Player/StallWatch.h"

namespace Player {

void StallWatch::NoteLog(Engine::LogLevel level, double now, const std::string& node) {
    if (handedOver_ || node == LastNodeName) return;
    const bool initWarning = level == Engine::LogLevel::Warning && node == InitializeNodeName;
    if (level != Engine::LogLevel::Error && !initWarning) return;
    trouble_ = true;
    troubleNode_ = node;
    quietSince_ = now;
}

void StallWatch::Observe(double now, const std::string& node, bool screenChanged) {
    if (handedOver_ || stoodStill_) return;
    if (node != node_) {
        node_ = node;
        quietSince_ = now;
        if (node_ == LastNodeName) {
            handedOver_ = true;
            return;
        }
    }
    if (trouble_ && node != troubleNode_) trouble_ = false;
    if (screenChanged) quietSince_ = now;
    // With trouble at 10 s, a screen change at 11.5 s and 3 s patience, it trips at the first
    // frame from 14.5 s on.
    if (trouble_ && now - quietSince_ >= patience_) stoodStill_ = true;
}

}  // namespace Player
