#pragma once
// The audio manager: one looping music source and one sound source under the audio host object,
// clips from the built-in resources or the current package, volumes linear on the sources or in
// decibels on the mixer's exposed parameters.
#include <map>
#include <memory>
#include <string>

#include "Engine/Audio/SoundSource.h"
#include "Engine/Content/AudioAssets.h"
#include "Engine/SceneObject.h"
#include "Framework/Singleton/ISingleton.h"
#include "Framework/Singleton/SingletonInstance.h"
#include "Tasks/Task.h"

// Created by the game's code with EkSingleton::CreateSingleton<AudioManager>(parent, priority)
// (it must be shared-owned, as EkSingleton makes it): a transform as the parameter hangs the host
// object "AudioManager" under it, anything else leaves the host at the scene's root. The host and
// its children live as long as their parent; the manager never destroys them. Main thread only.
class AudioManager : public EkFrameWork::Singleton::SingletonInstance<AudioManager>,
                     public EkFrameWork::Singleton::ISingleton {
public:
    AudioManager();

    // Builds "AudioManager" with its listener and the children "SoundSource" and "MusicSource".
    void OnCreate(const Runtime::ObjectRef& createParam) override;
    void OnUpdate() override;
    void OnDestroy() override;

    // Loads the package's mixer "AudioMix" of "MainWorld" into the manager (none included) and
    // routes the sound source to its first group under "Master/" and the music source to the
    // second. Ends with the load's error, changing nothing, when the load fails or there is no
    // ResManager. With one group under "Master/" only the sound source is routed.
    [[nodiscard]] Tasks::Task<> InitAudoMixer();
    // While canPlayMusic is set: plays the clip `musicName` looped on the music source, from the
    // built-in resources (inGame false, within the call) or from the current package's music
    // folder (inGame true, when its load ends). A missing clip plays nothing. Runs as a forgotten
    // task: a failed load (or any other error) goes to the task library's unobserved-error handler.
    void PlayMusic(const std::string& musicName, bool inGame);
    // Stops the music source if it plays; musicPlaying becomes false.
    void StopMusic();
    // While canPlaySound is set: plays the clip at the package location `soundName` once on the
    // sound source when its load ends. A missing clip plays nothing. Runs as a forgotten task: a
    // failed load goes to the task library's unobserved-error handler.
    void PlaySound(const std::string& soundName);
    // With a mixer loaded: sets its parameter `type` to 20 × log10(volumn) dB (volumn at or below
    // 0.0001 counts as 0.01) and stores that volume for "Sound" and "bgm". Neither source changes.
    // Without a mixer: nothing. Not-a-number is an argument error and changes nothing.
    void SetVolumn(const std::string& type, float volumn);
    // Stores `volume` as the music volume and sets it on the music source at once.
    void UpdateMusicVolume(float volume);
    // Stores `volume` as the sound volume and sets it on the sound source at once.
    void UpdateSoundVolume(float volume);

    // The stored linear volumes; writing them touches neither a source nor the mixer.
    // Not-a-number is an argument error and changes nothing.
    float SoundVolume() const { return soundVolume; }
    void SetSoundVolume(float value);
    float MusicVolume() const { return musicVolume; }
    void SetMusicVolume(float value);

private:
    std::shared_ptr<AudioManager> Self();
    static Tasks::Task<> LoadMixer(std::shared_ptr<AudioManager> self);
    static Tasks::Task<> LoadAndPlayMusic(std::shared_ptr<AudioManager> self, std::string musicName, bool inGame);
    static Tasks::Task<> LoadAndPlaySound(std::shared_ptr<AudioManager> self, std::string soundName);

    Engine::Handle<Engine::SceneObject> audioObj;
    Engine::Handle<Engine::SceneObject> soundObj;
    Engine::Handle<Engine::SceneObject> musicObj;
    Engine::Handle<Engine::SoundSource> musicSource;
    Engine::Handle<Engine::SoundSource> soundSrouce;
    Engine::Handle<Engine::Mixer> audioMixer;
    float soundVolume = 0;
    float musicVolume = 0;
    float multiply = 0;

public:
    // While false, PlayMusic does nothing.
    bool canPlayMusic = false;
    // While false, PlaySound does nothing.
    bool canPlaySound = false;
    // True once PlayMusic started a clip; false after StopMusic.
    bool musicPlaying = false;
    // Clips by name for the game's code; the manager neither reads nor fills it.
    std::map<std::string, Engine::Handle<Engine::SoundClip>> AudioClipDict;
};
