#pragma once
// A headless world stepped by hand: a manual clock and a captured log.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Clock.h"
#include "Engine/Log.h"
#include "Engine/World.h"

namespace EkTest {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : clock(Engine::World::UseManualClock()) {}

    // Advances the clock by `seconds` and runs one frame.
    void Frame(double seconds = 1.0 / 60.0) {
        clock->Advance(seconds);
        Engine::World::Step();
    }
    void Frames(int count, double seconds = 1.0 / 60.0) {
        for (int i = 0; i < count; ++i) Frame(seconds);
    }
    // Runs frames until `done` holds or `maxFrames` ran; returns whether it held.
    template <class Pred>
    bool FramesUntil(Pred done, int maxFrames = 1000, double seconds = 1.0 / 60.0) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame(seconds);
        }
        return done();
    }
    // Like FramesUntil, but each frame is followed by the frame's wait, in which the network runs.
    template <class Pred>
    bool Pump(Pred done, int maxFrames = 3000, double seconds = 1.0 / 60.0) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame(seconds);
            Engine::World::WaitFor(0.005);
        }
        return done();
    }

    std::shared_ptr<Engine::ManualClock> clock;
    Engine::ScopedLogCapture log;
};

}  // namespace EkTest
