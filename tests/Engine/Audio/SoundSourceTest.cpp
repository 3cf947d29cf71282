#include "Engine/Audio/SoundSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "Engine/Audio/SoundListener.h"
#include "Engine/Content/AudioAssets.h"
#include "Engine/Time.h"
#include "support/EngineTest.h"

namespace {

using Engine::Handle;
using Engine::LogLevel;
using Engine::Mixer;
using Engine::SceneObject;
using Engine::SoundClip;
using Engine::SoundSource;

// A mono clip of `seconds` at 100 samples per second.
Handle<SoundClip> ClipOf(double seconds) {
    const auto samples = static_cast<std::size_t>(std::lround(seconds * 100));
    return Handle<SoundClip>(std::make_shared<SoundClip>("clip", 1, 100, std::vector<float>(samples)));
}

class SoundSourceTest : public EkTest::EngineTest {
protected:
    Handle<SceneObject> object = SceneObject::Create("Speaker");
    Handle<SoundClip> second = ClipOf(1.0);
};

TEST_F(SoundSourceTest, StartsSilentWithTheDefaults) {
    auto source = object->AddBehaviour<SoundSource>();
    EXPECT_FALSE(source->Clip());
    EXPECT_EQ(source->Volume(), 1.0f);
    EXPECT_FALSE(source->Loop());
    EXPECT_TRUE(source->PlayOnCreation());
    EXPECT_FALSE(source->OutputGroup());
    EXPECT_FALSE(source->IsPlaying());
    Frames(3);
    EXPECT_FALSE(source->IsPlaying());  // play-on-creation without a clip starts nothing
    EXPECT_EQ(source->PlaybackPosition(), 0.0f);
}

// Playback runs in unscaled frame time, from the frame after Play; at the end of the clip a
// looping source wraps round and any other stops and rewinds.
struct PlaybackCase {
    const char* name;
    bool loop;
    float timeScale;
    int frames;
    double dt;
    bool playing;
    float position;
};
void PrintTo(const PlaybackCase& c, std::ostream* os) { *os << c.name; }

class SoundSourcePlayback : public SoundSourceTest, public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(SoundSourcePlayback, AdvancesWithTheFrames) {
    const auto& c = GetParam();
    Engine::Time::SetTimeScale(c.timeScale);
    auto source = object->AddBehaviour<SoundSource>();
    source->SetPlayOnCreation(false);
    source->SetLoop(c.loop);
    source->SetClip(second);
    Frame();
    source->Play();
    Frames(c.frames, c.dt);
    EXPECT_EQ(source->IsPlaying(), c.playing);
    EXPECT_NEAR(source->PlaybackPosition(), c.position, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundSourcePlayback,
                         ::testing::Values(PlaybackCase{"MidClip", false, 1, 3, 0.25, true, 0.75f},
                                           PlaybackCase{"TimeScaleZero", false, 0, 3, 0.25, true, 0.75f},
                                           PlaybackCase{"DoubleTimeScale", false, 2, 3, 0.25, true, 0.75f},
                                           PlaybackCase{"EndsAtItsLength", false, 1, 4, 0.25, false, 0.0f},
                                           PlaybackCase{"LoopWraps", true, 1, 3, 0.4, true, 0.2f},
                                           PlaybackCase{"LoopWrapsTwice", true, 1, 5, 0.5, true, 0.5f}),
                         [](const auto& info) { return info.param.name; });

// Plays the source from inside its own per-frame callback, before the source's callback runs.
class Starter : public Engine::Behaviour {
public:
    Handle<SoundSource> target;
    bool start = false;

protected:
    void OnFrame() override {
        if (start) {
            start = false;
            target->Play();
        }
    }
};

TEST_F(SoundSourceTest, TheFrameOfPlayDoesNotCount) {
    auto starter = object->AddBehaviour<Starter>();
    auto source = object->AddBehaviour<SoundSource>();
    source->SetPlayOnCreation(false);
    source->SetClip(second);
    starter->target = source;
    Frame(0.1);
    starter->start = true;
    Frame(0.3);  // Play runs in this frame, before the source's own callback
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->PlaybackPosition(), 0.0f);
    Frame(0.25);
    EXPECT_NEAR(source->PlaybackPosition(), 0.25f, 1e-6);
}

TEST_F(SoundSourceTest, StandsStillWhileInactiveOrDisabled) {
    auto source = object->AddBehaviour<SoundSource>();
    source->SetClip(second);
    source->Play();
    Frame(0.2);
    object->SetActive(false);
    Frames(5, 0.2);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->PlaybackPosition(), 0.2f, 1e-6);
    object->SetActive(true);
    source->SetEnabled(false);
    Frames(5, 0.2);
    EXPECT_NEAR(source->PlaybackPosition(), 0.2f, 1e-6);
    source->SetEnabled(true);
    Frame(0.2);
    EXPECT_NEAR(source->PlaybackPosition(), 0.4f, 1e-6);
}

TEST_F(SoundSourceTest, PlayOnCreationStartsOnceWithAClip) {
    // Created with a clip on an active object: playing inside AddBehaviour.
    auto atCreation = object->AddBehaviour<SoundSource>(second);
    EXPECT_TRUE(atCreation->IsPlaying());

    // Given its clip after creation: starts at its first frame.
    auto atFirstFrame = object->AddBehaviour<SoundSource>();
    atFirstFrame->SetClip(second);
    EXPECT_FALSE(atFirstFrame->IsPlaying());

    // The flag cleared: never starts by itself.
    auto cleared = object->AddBehaviour<SoundSource>();
    cleared->SetPlayOnCreation(false);
    cleared->SetClip(second);

    // Played and stopped before its first frame: the first frame does not start it again.
    auto stopped = object->AddBehaviour<SoundSource>();
    stopped->SetClip(second);
    stopped->Play();
    stopped->Stop();

    // Created with a clip under an inactive object: starts at the first frame it is active.
    auto hidden = SceneObject::Create("Hidden");
    hidden->SetActive(false);
    auto late = hidden->AddBehaviour<SoundSource>(second);
    EXPECT_FALSE(late->IsPlaying());

    Frame(0.1);
    EXPECT_TRUE(atCreation->IsPlaying());
    EXPECT_NEAR(atCreation->PlaybackPosition(), 0.1f, 1e-6);
    EXPECT_TRUE(atFirstFrame->IsPlaying());
    EXPECT_EQ(atFirstFrame->PlaybackPosition(), 0.0f);  // its start frame does not count
    EXPECT_FALSE(cleared->IsPlaying());
    EXPECT_FALSE(stopped->IsPlaying());
    EXPECT_FALSE(late->IsPlaying());

    hidden->SetActive(true);
    Frame(0.1);
    EXPECT_TRUE(late->IsPlaying());

    // Once started and ended, play-on-creation does not start it again.
    atFirstFrame->Stop();
    Frames(3);
    EXPECT_FALSE(atFirstFrame->IsPlaying());
}

TEST_F(SoundSourceTest, PlayRestartsAndAClipChangeStops) {
    auto source = object->AddBehaviour<SoundSource>(second);
    Frames(2, 0.3);
    EXPECT_NEAR(source->PlaybackPosition(), 0.6f, 1e-6);
    source->Play();  // restarts from the beginning
    EXPECT_EQ(source->PlaybackPosition(), 0.0f);
    Frame(0.1);
    EXPECT_NEAR(source->PlaybackPosition(), 0.1f, 1e-6);

    source->SetClip(ClipOf(2.0));
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->Clip()->Length(), 2.0f);
    source->Play();
    Frames(3, 0.5);  // 1.5 s: past the old clip's end, within the new one's
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(SoundSourceTest, PlayWithoutAClipWarnsAndPlaysNothing) {
    auto source = object->AddBehaviour<SoundSource>();
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(log->Lines(LogLevel::Warning), std::vector<std::string>{"Sound source on 'Speaker' has no clip to play."});
}

TEST_F(SoundSourceTest, ADestroyedClipEndsPlayback) {
    auto source = object->AddBehaviour<SoundSource>(second);
    Frame();
    Engine::DestroyNow(second);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(source->Clip());
    Frame();
    source->SetClip(ClipOf(1.0));
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(SoundSourceTest, VolumeIsClampedAndANaNIsRefused) {
    auto source = object->AddBehaviour<SoundSource>();
    struct Case {
        float in, out;
    };
    for (auto c : {Case{0.5f, 0.5f}, Case{0.0f, 0.0f}, Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.25f, 0.25f}}) {
        source->SetVolume(c.in);
        EXPECT_EQ(source->Volume(), c.out) << c.in;
    }
    EXPECT_THROW(source->SetVolume(std::nanf("")), Runtime::ArgumentException);
    EXPECT_EQ(source->Volume(), 0.25f);
}

TEST_F(SoundSourceTest, OutputGroupHoldsItsMixerInUseUntilTheMixerGoes) {
    auto mixer = Handle<Mixer>(Mixer::Create("Mix", {"Master", "Master/Sound"}, {}));
    auto source = object->AddBehaviour<SoundSource>();
    EXPECT_FALSE(mixer->PartsInUse());
    source->SetOutputGroup(mixer->FindGroups("Master/").at(0));
    EXPECT_EQ(source->OutputGroup()->Path(), "Master/Sound");
    EXPECT_TRUE(mixer->PartsInUse());
    source->SetOutputGroup({});
    EXPECT_FALSE(mixer->PartsInUse());
    source->SetOutputGroup(mixer->FindGroups("Master/").at(0));
    Engine::DestroyNow(mixer);
    EXPECT_FALSE(source->OutputGroup());
}

TEST_F(SoundSourceTest, AListenerIsFoundOnItsObject) {
    (void)object->AddBehaviour<Engine::SoundListener>();
    EXPECT_TRUE(object->GetBehaviour<Engine::SoundListener>());
    EXPECT_FALSE(object->GetBehaviour<SoundSource>());
}

}  // namespace
