/*
 * Plays music and sounds through two sources, one looping and one not, on child objects built in
 * OnCreate, which must run before anything plays. PlayMusic and PlaySound start a task and return
 * without waiting; once its clip is loaded, the task sets up and starts the shared source. The
 * stored volumes are what those tasks apply, so a volume set earlier reaches the next clip. Mixer
 * routing is separate: it comes from InitAudoMixer, whose task goes back to the caller.
 */
#include "Framework/MainLogic/Manager/AudioManager.h"

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Audio/SoundListener.h"
#include "Engine/Content/BuiltinResources.h"
#include "Engine/Log.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Runtime/Exceptions.h"

using EkFrameWork::Singleton::SingletonInstance;

namespace {

constexpr char MixerName[] = "AudioMix";
constexpr char WorldName[] = "MainWorld";

// The resource manager, read afresh at each use; its lookup has logged when there is none.
ResManager& RequireResManager() {
    ResManager* manager = SingletonInstance<ResManager>::Instance();
    if (manager == nullptr) throw Runtime::InvalidOperationException("ResManager has not been created.");
    return *manager;
}

// NaN compares false with everything, so a range test such as the one in SetVolumn would let it
// through to be stored.
void RequireNumber(float value, const char* what) {
    if (std::isnan(value)) throw Runtime::ArgumentException(std::string(what) + " must be a number.");
}

Engine::Handle<Engine::SceneObject> CreateChild(const char* name, const Engine::Handle<Engine::SceneObject>& parent) {
    auto child = Engine::SceneObject::Create(name);
    child->GetTransform()->SetParent(parent->GetTransform(), true);
    return child;
}

}  // namespace

AudioManager::AudioManager() : multiply(20), canPlayMusic(true), canPlaySound(true) {}

void AudioManager::OnCreate(const Runtime::ObjectRef& createParam) {
    audioObj = Engine::SceneObject::Create("AudioManager");
    if (auto parent = Engine::Cast<Engine::Transform>(createParam)) audioObj->GetTransform()->SetParent(parent, true);
    (void)audioObj->AddBehaviour<Engine::SoundListener>();
    soundObj = CreateChild("SoundSource", audioObj);
    musicObj = CreateChild("MusicSource", audioObj);
    musicSource = musicObj->AddBehaviour<Engine::SoundSource>();
    musicSource->SetLoop(true);
    musicSource->SetPlayOnCreation(false);
    soundSrouce = soundObj->AddBehaviour<Engine::SoundSource>();
    soundSrouce->SetPlayOnCreation(false);
    soundSrouce->SetLoop(false);
}

void AudioManager::OnUpdate() {}

void AudioManager::OnDestroy() {}

Tasks::Task<> AudioManager::InitAudoMixer() { return LoadMixer(Self()); }

// The tasks hold the manager, so that one still running when EkSingleton lets the manager go
// finds it alive.
std::shared_ptr<AudioManager> AudioManager::Self() { return std::static_pointer_cast<AudioManager>(shared_from_this()); }

Tasks::Task<> AudioManager::LoadMixer(std::shared_ptr<AudioManager> self) {
    ResManager& resManager = RequireResManager();
    const std::string location = resManager.GetAudioMixerPath(MixerName, WorldName);
    auto result = co_await resManager.LoadAssetAsync<Engine::Mixer>(location, false);
    // Stored even when empty, so a failed load leaves no mixer and SetVolumn then does nothing.
    self->audioMixer = result.assetObj();
    if (!self->audioMixer) co_return;
    const std::vector<Engine::Handle<Engine::MixerGroup>> groups = self->audioMixer->FindGroups("Master/");
    if (groups.empty()) co_return;
    // Position decides the routing: the first group returned takes the sounds, the second the
    // music.
    self->soundSrouce->SetOutputGroup(groups[0]);
    // A mixer with a single group under "Master/" feeds only the sound source; the music source
    // keeps the routing it had.
    if (groups.size() >= 2) self->musicSource->SetOutputGroup(groups[1]);
}

void AudioManager::PlayMusic(const std::string& musicName, bool inGame) { LoadAndPlayMusic(Self(), musicName, inGame).Forget(); }

// The name is taken by value because the task may outlive the caller's string while it waits for
// the load.
Tasks::Task<> AudioManager::LoadAndPlayMusic(std::shared_ptr<AudioManager> self, std::string musicName, bool inGame) {
    if (!self->canPlayMusic) co_return;
    Engine::Handle<Engine::SoundClip> clip;
    // Music outside the game comes from the built-in resources, with no await and no need for a
    // ResManager.
    if (!inGame) {
        clip = Engine::BuiltinResources::Load<Engine::SoundClip>(musicName);
    } else {
        ResManager& resManager = RequireResManager();
        const std::string location = resManager.GetMusicPath(musicName, WorldName);
        auto result = co_await resManager.LoadAssetAsync<Engine::SoundClip>(location, false);
        clip = result.assetObj();
    }
    // Tested before StopMusic, so a clip that cannot be loaded leaves the current music playing.
    if (!clip) co_return;
    self->StopMusic();
    self->musicSource->SetClip(clip);
    self->musicSource->Play();
    self->musicSource->SetVolume(self->musicVolume);
    self->musicPlaying = true;
    Engine::Log::Info("播放BGM：" + musicName);
}

void AudioManager::StopMusic() {
    if (musicSource->IsPlaying()) musicSource->Stop();
    musicPlaying = false;
}

void AudioManager::PlaySound(const std::string& soundName) { LoadAndPlaySound(Self(), soundName).Forget(); }

// The sound name is itself the load location, unlike music, whose name goes through GetMusicPath.
// All sounds share one source, so each new clip replaces the one set before.
Tasks::Task<> AudioManager::LoadAndPlaySound(std::shared_ptr<AudioManager> self, std::string soundName) {
    if (!self->canPlaySound) co_return;
    ResManager& resManager = RequireResManager();
    auto result = co_await resManager.LoadAssetAsync<Engine::SoundClip>(soundName, false);
    Engine::Handle<Engine::SoundClip> clip = result.assetObj();
    if (!clip) co_return;
    self->soundSrouce->SetClip(clip);
    // Read after the load, so a volume changed while the clip was loading still counts.
    self->soundSrouce->SetVolume(self->soundVolume);
    self->soundSrouce->Play();
}

// Passes a linear volume to the mixer parameter named by type, as multiply times log10 of it. With
// the constructor's 20 that is the usual decibel scale: 1 gives 0, 0.5 about -6 and 0.1 gives -20.
// Without a mixer it returns at once, before even the number check, and stores nothing.
void AudioManager::SetVolumn(const std::string& type, float volumn) {
    if (!audioMixer) return;
    RequireNumber(volumn, "A volume");
    float v = volumn;
    if (v <= 0.0001f) v = 0.01f;
    (void)audioMixer->SetParameter(type, multiply * std::log10(v));
    // The mixer is given whatever name comes in, but only these two names also change a stored
    // volume. The sources themselves are not touched here.
    if (type == "Sound") {
        soundVolume = v;
    } else if (type == "bgm") {
        musicVolume = v;
    }
}

// Takes effect at once on the source and is also stored, so that the next clip does not fall back
// to the old volume.
void AudioManager::UpdateMusicVolume(float volume) {
    RequireNumber(volume, "A volume");
    musicVolume = volume;
    musicSource->SetVolume(volume);
}

void AudioManager::UpdateSoundVolume(float volume) {
    RequireNumber(volume, "A volume");
    soundVolume = volume;
    soundSrouce->SetVolume(volume);
}

// Only stores the value: the source keeps its present volume until LoadAndPlaySound starts another
// clip. UpdateSoundVolume is the one that acts at once.
void AudioManager::SetSoundVolume(float value) {
    RequireNumber(value, "A volume");
    soundVolume = value;
}

// Likewise stored only, so music already playing stays as loud as it is until the next
// LoadAndPlayMusic.
void AudioManager::SetMusicVolume(float value) {
    RequireNumber(value, "A volume");
    musicVolume = value;
}
