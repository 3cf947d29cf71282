#include "Player/StallWatch.h"

namespace Player {

void StallWatch::NoteLog(Engine::LogLevel level, double now) {
    if (handedOver_) return;
    const bool initWarning = level == Engine::LogLevel::Warning && node_ == InitializeNodeName;
    if (level != Engine::LogLevel::Error && !initWarning) return;
    if (!trouble_) quietSince_ = now;
    trouble_ = true;
}

void StallWatch::Observe(double now, const std::string& node, bool screenChanged) {
    if (handedOver_ || stoodStill_) return;
    if (node != node_) {
        node_ = node;
        trouble_ = false;
        quietSince_ = now;
        if (node_ == LastNodeName) {
            handedOver_ = true;
            return;
        }
    }
    if (screenChanged) quietSince_ = now;
    if (trouble_ && now - quietSince_ >= patience_) stoodStill_ = true;
}

}  // namespace Player
