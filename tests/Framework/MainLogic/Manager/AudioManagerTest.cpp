// The audio manager over the demo content's mixer and clips.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AudioWorld.h"
#include "support/PackageTestUtil.h"
#include "Engine/Audio/SoundListener.h"
#include "Engine/Log.h"
#include "Engine/Math.h"

using Engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace AudioTest;

namespace {

// ---- Creation ----

struct HostCase {
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    // The create parameter, made under a parent object at (5, 0, 0).
    std::function<Runtime::ObjectRef(const Engine::Handle<Engine::SceneObject>& parent)> param;
    // Whether the host is expected below the parent; otherwise it belongs at the top level.
    bool underParent;
};
// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class AudioHostTest : public AudioWorld, public ::testing::WithParamInterface<HostCase> {};

// Only a living transform is taken as the parent. A scene object, nothing, or a destroyed
// transform puts the host at the top level without an error or a log line.
TEST_P(AudioHostTest, BuildsTheHostUnderATransformOrAtTheRoot) {
    auto parent = Engine::SceneObject::Create("Parent");
    // Sits off the origin so that the two ways of attaching differ: with the world placement kept,
    // the host's local x is 0 - 5 = -5.
    parent->GetTransform()->SetPosition({5, 0, 0});
    CreateAudio(GetParam().param(parent));

    auto host = Engine::SceneObject::Find("AudioManager");
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->GetBehaviour<Engine::SoundListener>());
    if (GetParam().underParent) {
        EXPECT_TRUE(host->GetTransform()->Parent() == parent->GetTransform());
        EXPECT_EQ(host->GetTransform()->LocalPosition().x, -5.0f);  // world placement kept at the origin
    } else {
        EXPECT_FALSE(host->GetTransform()->Parent());
    }
    EXPECT_EQ(host->GetTransform()->Position().x, 0.0f);
    // The order of the children is fixed as well: sound first, then music.
    ASSERT_EQ(host->GetTransform()->ChildCount(), 2);
    EXPECT_EQ(host->GetTransform()->GetChild(0)->GetSceneObject()->Name(), "SoundSource");
    EXPECT_EQ(host->GetTransform()->GetChild(1)->GetSceneObject()->Name(), "MusicSource");

    auto music = Music();
    auto sound = Sound();
    ASSERT_TRUE(music && sound);
    EXPECT_TRUE(music->Loop());
    EXPECT_FALSE(sound->Loop());
    for (const auto& source : {music, sound}) {
        EXPECT_FALSE(source->PlayOnCreation());
        EXPECT_FALSE(source->Clip());
        EXPECT_FALSE(source->OutputGroup());
        EXPECT_EQ(source->Volume(), 1.0f);  // the engine's default for a new source
    }
    EXPECT_TRUE(audio->canPlayMusic);
    EXPECT_TRUE(audio->canPlaySound);
    EXPECT_FALSE(audio->musicPlaying);
    EXPECT_TRUE(audio->AudioClipDict.empty());
    // The stored volumes start at 0 although the new sources stand at 1. The two meet only when
    // something is played or an Update method is called.
    EXPECT_EQ(audio->SoundVolume(), 0.0f);
    EXPECT_EQ(audio->MusicVolume(), 0.0f);
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Params, AudioHostTest,
    ::testing::Values(
        HostCase{"Transform", [](const auto& p) -> Runtime::ObjectRef { return p->GetTransform(); }, true},
        HostCase{"SceneObject", [](const auto& p) -> Runtime::ObjectRef { return p; }, false},
        HostCase{"None", [](const auto&) { return Runtime::ObjectRef{}; }, false},
        HostCase{"DestroyedTransform",
                 [](const auto&) -> Runtime::ObjectRef {
                     // The transform is fetched while its object lives and handed over after the
                     // object is destroyed.
                     auto gone = Engine::SceneObject::Create("Gone");
                     Runtime::ObjectRef transform = gone->GetTransform();
                     Engine::DestroyNow(gone);
                     return transform;
                 },
                 false}),
    [](const auto& info) { return info.param.name; });

// ---- Mixer and decibels ----

class AudioManagerTest : public AudioWorld {
protected:
    // Creates the manager without a parent. No mixer is loaded yet; tests that need one call
    // InitMixer themselves.
    AudioManagerTest() { CreateAudio(); }
};

TEST_F(AudioManagerTest, InitAudoMixerRoutesTheSourcesToTheGroupsUnderMaster) {
    // InitMixer returns the error text of the finished task, so an empty string means success.
    EXPECT_EQ(InitMixer(), "");
    ASSERT_TRUE(Sound()->OutputGroup());
    ASSERT_TRUE(Music()->OutputGroup());
    EXPECT_EQ(Sound()->OutputGroup()->Path(), "Master/Sound");
    EXPECT_EQ(Music()->OutputGroup()->Path(), "Master/Music");
    // Both groups must belong to one mixer, since SetVolumn writes to a single mixer for both
    // names.
    EXPECT_TRUE(Sound()->OutputGroup()->Owner() == Music()->OutputGroup()->Owner());
    EXPECT_EQ(RoutedMixer()->Name(), "AudioMix");
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

// The returned task is dropped at once. The work must still run to its end over the following
// frames, so the test waits for the routing itself.
TEST_F(AudioManagerTest, InitAudoMixerStartedWithoutKeepingItsTaskStillRoutes) {
    (void)audio->InitAudoMixer();
    ASSERT_TRUE(FramesUntil([&] { return static_cast<bool>(Music()->OutputGroup()); }, 50));
    EXPECT_EQ(Sound()->OutputGroup()->Path(), "Master/Sound");
    EXPECT_EQ(Music()->OutputGroup()->Path(), "Master/Music");
}

// A volume passed to SetVolumn, the value the manager then stores, and the decibels the mixer
// receives.
struct DecibelCase {
    float volumn;
    float stored;
    float decibels;
};

TEST_F(AudioManagerTest, SetVolumnWritesDecibelsAndStoresSoundAndBgm) {
    ASSERT_EQ(InitMixer(), "");
    auto mixer = RoutedMixer();
    const DecibelCase table[] = {
        {1, 1, 0},
        {0.5f, 0.5f, -6.0206f},
        {0.1f, 0.1f, -20},
        {0.01f, 0.01f, -40},
        {0.001f, 0.001f, -60},
        {0.00011f, 0.00011f, -79.1721f},
        {0.0001f, 0.01f, -40},
        {0, 0.01f, -40},
        {-3, 0.01f, -40},
        {2, 2, 6.0206f},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.volumn);
        audio->SetVolumn("Sound", row.volumn);
        EXPECT_NEAR(Parameter(mixer, "Sound"), row.decibels, 1e-3);
        EXPECT_EQ(audio->SoundVolume(), row.stored);
        // "bgm" is the music's name in the mixer, so its value is stored as the music volume.
        audio->SetVolumn("bgm", row.volumn);
        EXPECT_NEAR(Parameter(mixer, "bgm"), row.decibels, 1e-3);
        EXPECT_EQ(audio->MusicVolume(), row.stored);
    }
    // The decibels come from single-precision arithmetic.
    audio->SetVolumn("Sound", 0.5f);
    // Compared exactly, unlike the table rows: the float overload of log10 must give the very same
    // bits.
    EXPECT_EQ(Parameter(mixer, "Sound"), 20.0f * std::log10(0.5f));

    // Other names set only the mixer (here: a parameter it does not have) and store nothing;
    // the comparison is case-sensitive.
    audio->SetVolumn("sound", 0.1f);
    audio->SetVolumn("BGM", 0.1f);
    audio->SetVolumn("Master", 0.1f);
    // Still the 0.5 set just above for "Sound", and the 2 from the table's last row for "bgm". The
    // three calls with other names changed neither.
    EXPECT_EQ(audio->SoundVolume(), 0.5f);
    EXPECT_EQ(audio->MusicVolume(), 2.0f);
    EXPECT_NEAR(Parameter(mixer, "Sound"), -6.0206f, 1e-3);
    EXPECT_NEAR(Parameter(mixer, "bgm"), 6.0206f, 1e-3);

    // Not a number: refused, nothing changes.
    EXPECT_THROW(audio->SetVolumn("Sound", std::nanf("")), Runtime::ArgumentException);
    EXPECT_EQ(audio->SoundVolume(), 0.5f);
    EXPECT_NEAR(Parameter(mixer, "Sound"), -6.0206f, 1e-3);
}

// Without a mixer the call returns before it checks or stores the value. The call is not kept for
// later either: once the mixer is loaded, both parameters still read 0.
TEST_F(AudioManagerTest, SetVolumnBeforeAMixerChangesNothing) {
    audio->SetVolumn("Sound", 0.5f);
    audio->SetVolumn("bgm", 0);
    audio->SetVolumn("bgm", std::nanf(""));  // nothing to set: not even checked
    EXPECT_EQ(audio->SoundVolume(), 0.0f);
    EXPECT_EQ(audio->MusicVolume(), 0.0f);
    ASSERT_EQ(InitMixer(), "");
    EXPECT_EQ(Parameter(RoutedMixer(), "Sound"), 0.0f);
    EXPECT_EQ(Parameter(RoutedMixer(), "bgm"), 0.0f);
}

// ---- Volumes reaching the sources ----

TEST_F(AudioManagerTest, StoredVolumesReachTheSourcesOnlyAtTheNextPlay) {
    ASSERT_EQ(InitMixer(), "");
    auto mixer = RoutedMixer();

    // Nothing set yet: the first music plays at the stored 0.
    audio->PlayMusic("MainTheme", true);
    // The flag is set when the loaded clip starts, not when PlayMusic is called.
    ASSERT_TRUE(FramesUntil([&] { return audio->musicPlaying; }));
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_TRUE(Music()->Loop());
    EXPECT_EQ(ClipName(Music()), "MainTheme");
    // Starting a clip writes the stored volume over the source's default of 1, so this music is
    // silent until a volume is set.
    EXPECT_EQ(Music()->Volume(), 0.0f);
    EXPECT_THAT(log->Lines(LogLevel::Info), ElementsAre("播放BGM：MainTheme"));

    audio->SetVolumn("bgm", 0.5f);
    // SetVolumn has stored 0.5 and set the mixer, but the source keeps its 0 until "Battle"
    // starts.
    EXPECT_EQ(Music()->Volume(), 0.0f);
    audio->PlayMusic("Battle", true);
    ASSERT_TRUE(FramesUntil([&] { return ClipName(Music()) == "Battle"; }));
    EXPECT_EQ(Music()->Volume(), 0.5f);
    EXPECT_NEAR(Parameter(mixer, "bgm"), -6.0206f, 1e-3);

    // Writing the property touches no source; UpdateMusicVolume sets the source at once.
    audio->SetMusicVolume(0.25f);
    EXPECT_EQ(Music()->Volume(), 0.5f);
    // Stores the value and sets the source, but leaves the mixer alone: it stays at the -6.02 dB
    // that came from 0.5.
    audio->UpdateMusicVolume(0.75f);
    EXPECT_EQ(audio->MusicVolume(), 0.75f);
    EXPECT_EQ(Music()->Volume(), 0.75f);
    EXPECT_NEAR(Parameter(mixer, "bgm"), -6.0206f, 1e-3);

    // The same for sounds, which play once.
    audio->PlaySound(kClick);
    ASSERT_TRUE(FramesUntil([&] { return Sound()->IsPlaying(); }));
    EXPECT_EQ(ClipName(Sound()), "Click");
    EXPECT_FALSE(Sound()->Loop());
    EXPECT_EQ(Sound()->Volume(), 0.0f);
    audio->SetVolumn("Sound", 0.1f);
    // Stores the same 0.1 that SetVolumn has just stored, and does not touch the source either.
    audio->SetSoundVolume(0.1f);
    EXPECT_EQ(Sound()->Volume(), 0.0f);
    audio->PlaySound(kCoin);
    ASSERT_TRUE(FramesUntil([&] { return ClipName(Sound()) == "Coin"; }));
    EXPECT_EQ(Sound()->Volume(), 0.1f);
    audio->UpdateSoundVolume(0.3f);
    EXPECT_EQ(audio->SoundVolume(), 0.3f);
    EXPECT_EQ(Sound()->Volume(), 0.3f);
    // Still the -20 dB from 0.1: the 0.3 went to the store and the source only.
    EXPECT_NEAR(Parameter(mixer, "Sound"), -20.0f, 1e-3);

    // The sound ends by itself; the music loops on.
    ASSERT_TRUE(FramesUntil([&] { return !Sound()->IsPlaying(); }, 600));
    // Run on well after the sound has ended, to show that music started with looping on does not
    // stop by itself.
    Frames(300);
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_TRUE(audio->musicPlaying);
    // Holds the texts of errors from tasks nobody waited for. Checking it shows that none of the
    // dropped play calls failed silently.
    EXPECT_THAT(unobserved, IsEmpty());
}

// The check comes before any change, so both the stored volumes and the sources keep their values.
// Music and sound get different numbers so that a mix-up between them would show.
TEST_F(AudioManagerTest, AVolumeThatIsNotANumberIsRefused) {
    audio->UpdateMusicVolume(0.5f);
    audio->UpdateSoundVolume(0.25f);
    EXPECT_THROW(audio->UpdateMusicVolume(std::nanf("")), Runtime::ArgumentException);
    EXPECT_THROW(audio->UpdateSoundVolume(std::nanf("")), Runtime::ArgumentException);
    EXPECT_THROW(audio->SetMusicVolume(std::nanf("")), Runtime::ArgumentException);
    EXPECT_THROW(audio->SetSoundVolume(std::nanf("")), Runtime::ArgumentException);
    EXPECT_EQ(audio->MusicVolume(), 0.5f);
    EXPECT_EQ(audio->SoundVolume(), 0.25f);
    EXPECT_EQ(Music()->Volume(), 0.5f);
    EXPECT_EQ(Sound()->Volume(), 0.25f);
}

// ---- Music loads that overlap ----

struct OverlapCase {
    const char* name;
    // Starts the second PlayMusic while the package load of "MainTheme" runs.
    std::function<void(AudioWorld&, AudioManager&)> second;
    const char* playingAfterSecond;  // right after the second call
    const char* playingAtEnd;
    // The play messages in the order the loads end, which may differ from the order of the calls.
    std::vector<std::string> logs;
};
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class AudioMusicOverlapTest : public AudioManagerTest, public ::testing::WithParamInterface<OverlapCase> {};

// A later call does not cancel an earlier load. Whichever load ends last sets the clip, even if it
// was requested first, and every clip that starts writes its own log line.
TEST_P(AudioMusicOverlapTest, TheLoadThatEndsLastPlays) {
    const auto& c = GetParam();
    audio->PlayMusic("MainTheme", true);
    EXPECT_FALSE(audio->musicPlaying) << "the package load runs over frames";
    c.second(*this, *audio);
    EXPECT_EQ(ClipName(Music()), c.playingAfterSecond);
    // One line appears for each clip started, so the number of lines tells when both loads have
    // ended.
    ASSERT_TRUE(FramesUntil([&] { return log->Lines(LogLevel::Info).size() == c.logs.size(); }));
    // A few more frames, so that an extra start or a late change of clip would be seen.
    Frames(5);
    EXPECT_EQ(log->Lines(LogLevel::Info), c.logs);
    EXPECT_EQ(ClipName(Music()), c.playingAtEnd);
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_TRUE(audio->musicPlaying);
    EXPECT_THAT(unobserved, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioMusicOverlapTest,
    ::testing::Values(
        // Both from the package: started in order, they end in order.
        OverlapCase{"BothFromThePackage", [](AudioWorld&, AudioManager& a) { a.PlayMusic("Battle", true); }, "<none>", "Battle",
                    {"播放BGM：MainTheme", "播放BGM：Battle"}},
        // The second ends first (from a pool, inside the call); the first replaces it later.
        OverlapCase{"SecondFromAPool",
                    [](AudioWorld& w, AudioManager& a) {
                        // Puts a clip into the pool under the location "Battle" is loaded from.
                        // Its own name differs, which shows that the pool's clip was played and
                        // not the package's; the log line still carries the requested name.
                        static_cast<void>(w.Park(kMusicFolder + "Battle",
                                                 std::make_shared<Engine::SoundClip>("PooledBattle", 1, 100, std::vector<float>(100))));
                        a.PlayMusic("Battle", true);
                    },
                    "PooledBattle", "MainTheme", {"播放BGM：Battle", "播放BGM：MainTheme"}},
        // The second from the built-in resources plays within the call; the package load replaces it.
        OverlapCase{"SecondBuiltIn", [](AudioWorld&, AudioManager& a) { a.PlayMusic("Audio/Title", false); }, "Title", "MainTheme",
                    {"播放BGM：Audio/Title", "播放BGM：MainTheme"}}),
    [](const auto& info) { return info.param.name; });

// Asking for the clip that is already playing starts it again from the beginning. Built-in clips
// start within the call, so no waiting is needed.
TEST_F(AudioManagerTest, PlayMusicTwiceRestartsTheClip) {
    audio->PlayMusic("Audio/Title", false);
    Frames(3, 0.05);
    // Three frames of 0.05 seconds make 0.15.
    EXPECT_NEAR(Music()->PlaybackPosition(), 0.15f, 1e-5);
    audio->PlayMusic("Audio/Title", false);
    EXPECT_EQ(Music()->PlaybackPosition(), 0.0f);
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_EQ(log->Count("播放BGM：Audio/Title"), 2);
}

// ---- Switches and stops ----

TEST_F(AudioManagerTest, SwitchedOffPlaysNothingAndWhatPlaysGoesOn) {
    audio->PlayMusic("MainTheme", true);
    audio->PlaySound(kClick);
    ASSERT_TRUE(FramesUntil([&] { return audio->musicPlaying && Sound()->IsPlaying(); }));
    // Drops the line of the first music, so that the later check for an empty log covers only the
    // refused calls.
    log->Clear();

    audio->canPlayMusic = false;
    audio->canPlaySound = false;
    // Tries both sources of music, because a package load and a built-in clip take different
    // paths.
    audio->PlayMusic("Battle", true);
    audio->PlayMusic("Audio/Title", false);
    audio->PlaySound(kCoin);
    // Time for a load to finish and show itself, had one been started in spite of the switches.
    Frames(10);
    EXPECT_EQ(ClipName(Music()), "MainTheme");
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_EQ(ClipName(Sound()), "Click");
    EXPECT_THAT(log->AllTexts(), IsEmpty());

    // Stopping works although music is switched off: the switch only keeps new music from
    // starting.
    audio->StopMusic();
    EXPECT_FALSE(Music()->IsPlaying());
    EXPECT_FALSE(audio->musicPlaying);
    audio->StopMusic();  // nothing playing: only the flag
    EXPECT_FALSE(audio->musicPlaying);
    EXPECT_THAT(unobserved, IsEmpty());
}

// ---- Failures ----

TEST_F(AudioManagerTest, MissingClipsPlayNothingAndFailedLoadsReachTheUnobservedHandler) {
    // Leaves a clip playing as the baseline. None of the failing calls below may replace or stop
    // it.
    audio->PlayMusic("Audio/Title", false);
    log->Clear();

    audio->PlayMusic("NoSuchTune", false);  // not a built-in resource: nothing, no log
    audio->PlayMusic("NoSuchTune", true);   // the package has no such location
    audio->PlaySound(kMusicFolder + "NoSuchSound");
    // Two errors, from the package music and the sound. The missing built-in clip raises none.
    ASSERT_TRUE(FramesUntil([&] { return unobserved.size() == 2; }));
    for (const auto& error : unobserved) EXPECT_THAT(error, ::testing::HasSubstr("NoSuch")) << error;

    // With no package the load fails inside the call, so the errors are there without running a
    // frame.
    res->package = nullptr;
    audio->PlayMusic("Battle", true);
    audio->PlaySound(kClick);
    EXPECT_THAT(unobserved, ElementsAre(::testing::_, ::testing::_, "资源包为空", "资源包为空"));

    Frames(5);
    EXPECT_EQ(ClipName(Music()), "Title");
    EXPECT_TRUE(audio->musicPlaying);
    EXPECT_FALSE(Sound()->Clip());
    EXPECT_THAT(log->AllTexts(), IsEmpty());  // the manager logs nothing of its own
}

// The failed load ends the task before the mixer or the routing is replaced, so volumes still go
// to the first mixer.
TEST_F(AudioManagerTest, ASecondInitAudoMixerThatFailsKeepsTheFirst) {
    ASSERT_EQ(InitMixer(), "");
    auto first = RoutedMixer();

    res->package = nullptr;
    EXPECT_EQ(InitMixer(), "资源包为空");
    EXPECT_TRUE(RoutedMixer() == first);
    EXPECT_EQ(Music()->OutputGroup()->Path(), "Master/Music");
    audio->SetVolumn("bgm", 0.1f);  // the first mixer is still the manager's
    EXPECT_NEAR(Parameter(first, "bgm"), -20.0f, 1e-3);
    EXPECT_EQ(audio->MusicVolume(), 0.1f);
    // The error was read through the task's result, so it does not count as unobserved.
    EXPECT_THAT(unobserved, IsEmpty());
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

TEST_F(AudioManagerTest, ASecondInitAudoMixerThatFindsNoMixerLeavesNoneAndKeepsTheRouting) {
    // The first mixer comes from the pool.
    auto first = Park(kMixer, Engine::Mixer::Create("First", {"Master", "Master/S", "Master/M"}, {{"bgm", 0}}));
    ASSERT_EQ(InitMixer(), "");
    // The groups below "Master" are taken by position, not by name: the first, "Master/S", goes to
    // the sound and the second, "Master/M", to the music.
    EXPECT_EQ(Music()->OutputGroup()->Path(), "Master/M");

    // The second loads the package's mixer, which is gone by the time the task reads the result
    // (a load beside it ends in the same frame's package step; the task reads in the next frame's
    // task step): the load completes without a mixer.
    auto task = audio->InitAudoMixer();
    auto beside = package->LoadAssetAsync<Engine::Mixer>(kMixer);
    // Stops at whichever ends first. If the task were done already, the check below would fail
    // rather than the test go on with the wrong timing.
    ASSERT_TRUE(FramesUntil([&] { return beside.IsDone() || task.IsDone(); }));
    ASSERT_TRUE(beside.IsSucceeded()) << beside.Error();
    ASSERT_FALSE(task.IsDone());
    // Destroys the shared mixer between the end of the load and the moment the task looks at it.
    Engine::DestroyNow(beside.GetAsset<Engine::Mixer>());
    ASSERT_TRUE(FramesUntil([&] { return task.IsDone(); }, 5));
    // Result would rethrow an error of the task. A load that ends without a mixer is not one.
    EXPECT_NO_THROW(task.Result());

    EXPECT_TRUE(Sound()->OutputGroup()->Owner() == first);
    EXPECT_TRUE(Music()->OutputGroup()->Owner() == first);
    audio->SetVolumn("bgm", 0.1f);  // no mixer now: nothing at all
    // The old mixer is no longer the manager's although the sources still play through it, so its
    // parameter keeps the 0 it was created with.
    EXPECT_EQ(Parameter(first, "bgm"), 0.0f);
    EXPECT_EQ(audio->MusicVolume(), 0.0f);
}

TEST_F(AudioManagerTest, LocationsHoldingAssetsOfAnotherTypeLeaveNoMixerAndPlayNothing) {
    ASSERT_EQ(InitMixer(), "");
    auto first = RoutedMixer();
    // One byte of raw data, so the locations exist and load, but hold neither a mixer nor a clip.
    const std::vector<std::uint8_t> bytes{'x'};
    // Builds a second package with the three locations the manager will ask for. The manager
    // cannot tell it from the real one until it looks at the type of what was loaded.
    PackageTest::WritePackage(root / "builtin", "Odd", "1.0.0",
                              {PackageTest::TestBundle{"odd",
                                                       {{kMixer, bytes, Engine::AssetKind::RawBytes},
                                                        {kMusicFolder + "Battle", bytes, Engine::AssetKind::RawBytes},
                                                        {kClick, bytes, Engine::AssetKind::RawBytes}}}});
    auto odd = Packages::PackageManager::CreatePackage("Odd");
    const auto init = odd->InitializeAsync(Packages::OfflineParameters{});
    // Setting up the package runs over frames and must be finished before the manager loads from
    // it.
    ASSERT_TRUE(FramesUntil([&] { return init.IsDone(); }, 50));
    ASSERT_TRUE(init.IsSucceeded()) << init.Error();
    // The manager reads its package through ResManager, so this redirects the loads that follow.
    res->package = odd;

    EXPECT_EQ(InitMixer(), "") << "another type is none, not an error";
    audio->SetVolumn("bgm", 0.1f);  // no mixer now: nothing at all
    EXPECT_EQ(Parameter(first, "bgm"), 0.0f);
    EXPECT_EQ(audio->MusicVolume(), 0.0f);
    EXPECT_TRUE(RoutedMixer() == first) << "the routing stays";

    audio->PlayMusic("Battle", true);
    audio->PlaySound(kClick);
    // The loads succeed, so no error will arrive to wait for. A fixed number of frames lets them
    // end.
    Frames(10);
    EXPECT_FALSE(audio->musicPlaying);
    EXPECT_FALSE(Music()->Clip());
    EXPECT_FALSE(Sound()->Clip());
    EXPECT_THAT(unobserved, IsEmpty());
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

// A second InitAudoMixer that finds a mixer (parked in the pool at the mixer's location) with
// fewer groups under "Master/" replaces the mixer; what it cannot route stays as it was.
struct RerouteCase {
    const char* name;
    // The groups of the second mixer. Only those below "Master/" can be given to a source.
    std::vector<std::string> groups;
    const char* sound;  // the sound source's group afterwards, and its mixer
    const char* music;
};
void PrintTo(const RerouteCase& c, std::ostream* os) { *os << c.name; }

class AudioRerouteTest : public AudioManagerTest, public ::testing::WithParamInterface<RerouteCase> {};

// The mixer is replaced whatever its groups are, while routing is done per source. A source
// without a matching group therefore stays on the first mixer, which SetVolumn no longer reaches.
TEST_P(AudioRerouteTest, ASecondMixerRoutesWhatItCan) {
    const auto& c = GetParam();
    ASSERT_EQ(InitMixer(), "");
    // Parked after the first InitMixer, so that only the second call finds it in the pool.
    auto second = Park(kMixer, Engine::Mixer::Create("Second", c.groups, {{"bgm", 0}}));
    EXPECT_EQ(InitMixer(), "");
    EXPECT_EQ(Sound()->OutputGroup()->Owner()->Name() + ":" + Sound()->OutputGroup()->Path(), c.sound);
    EXPECT_EQ(Music()->OutputGroup()->Owner()->Name() + ":" + Music()->OutputGroup()->Path(), c.music);
    // SetVolumn now sets the second mixer.
    audio->SetVolumn("bgm", 0.1f);
    EXPECT_NEAR(Parameter(second, "bgm"), -20.0f, 1e-3);
    // The two values are equal only if the music has moved to the second mixer. Otherwise its
    // group belongs to the first one, whose "bgm" did not receive the -20 dB.
    EXPECT_EQ(Parameter(Music()->OutputGroup()->Owner(), "bgm") == Parameter(second, "bgm"),
              std::string(c.music).starts_with("Second"));
}

// No group below "Master" moves nothing, one group moves only the sound, and with three the first
// two are used and the third is ignored.
INSTANTIATE_TEST_SUITE_P(Cases, AudioRerouteTest,
                         ::testing::Values(RerouteCase{"NoGroupUnderMaster", {"Master"}, "AudioMix:Master/Sound", "AudioMix:Master/Music"},
                                           RerouteCase{"OneGroup", {"Master", "Master/Only"}, "Second:Master/Only", "AudioMix:Master/Music"},
                                           RerouteCase{"ThreeGroups", {"Master", "Master/A", "Master/B", "Master/C"}, "Second:Master/A",
                                                       "Second:Master/B"}),
                         [](const auto& info) { return info.param.name; });

// On a first call there is no earlier routing to keep, so the music source is left without a
// group, and this is neither an error nor logged.
TEST_F(AudioManagerTest, OneGroupOnTheFirstCallLeavesTheMusicUnrouted) {
    static_cast<void>(Park(kMixer, Engine::Mixer::Create("Single", {"Master", "Master/Only"}, {})));
    EXPECT_EQ(InitMixer(), "");
    EXPECT_EQ(Sound()->OutputGroup()->Path(), "Master/Only");
    EXPECT_FALSE(Music()->OutputGroup());
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

// The running load belongs to the manager object that started it and does not look up the current
// instance when it ends.
TEST_F(AudioManagerTest, ALoadOutlivingTheManagersListEndsOnTheManagerItStartedWith) {
    audio->PlayMusic("MainTheme", true);
    AudioManager* first = audio;
    // Takes the manager off the singleton list while its load is still running. The system is then
    // set up again under a new object, with ResManager first because the audio manager loads
    // through it.
    EkFrameWork::Singleton::EkSingleton::Destroy();
    EkFrameWork::Singleton::EkSingleton::Init(Engine::SceneObject::Create("GameManager2"));
    res = EkFrameWork::Singleton::EkSingleton::CreateSingleton<ResManager>(0);
    CreateAudio();  // the first manager is out of the singleton system's list
    // The old pointer is only compared. The checks on state below use the new manager.
    ASSERT_NE(audio, first);
    // The line can come only from the first manager's load, as the new one was never asked to
    // play.
    ASSERT_TRUE(FramesUntil([&] { return log->Contains("播放BGM：MainTheme"); }));
    EXPECT_THAT(unobserved, IsEmpty());
    // The new manager's flag must not be set by the old load.
    EXPECT_FALSE(audio->musicPlaying);
}

// Without ResManager the package calls end with an error before anything is loaded.
class AudioWithoutResManagerTest : public EkTest::EngineTest {
protected:
    // The handler rethrows the error to read its text. It captures this fixture, so the destructor
    // has to take it off again before the list of texts is gone.
    AudioWithoutResManagerTest() {
        Tasks::SetUnobservedErrorHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                unobserved.emplace_back(e.what());
            }
        });
    }
    ~AudioWithoutResManagerTest() override { Tasks::SetUnobservedErrorHandler(nullptr); }
    std::vector<std::string> unobserved;
};

TEST_F(AudioWithoutResManagerTest, PackageCallsFailAfterTheSingletonSystemsLog) {
    auto* audio = EkFrameWork::Singleton::EkSingleton::CreateSingleton<AudioManager>(0);
    auto task = audio->InitAudoMixer();
    // Done without a frame having run: the missing manager is noticed before any load begins.
    ASSERT_TRUE(task.IsDone());
    EXPECT_THROW(task.Result(), Runtime::InvalidOperationException);
    audio->PlayMusic("MainTheme", true);
    audio->PlaySound(kClick);
    // Only the two play calls show up here. The mixer's error was picked up through Result.
    EXPECT_THAT(unobserved, ElementsAre("ResManager has not been created.", "ResManager has not been created."));
    // One line for each of the three calls, including the one whose error was caught.
    EXPECT_EQ(log->Count("ResManager was not create,please use EkSingleton.Create() to create"), 3);
    EXPECT_FALSE(audio->musicPlaying);
}

}  // namespace
