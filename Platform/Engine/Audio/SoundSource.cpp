#include "Engine/Audio/SoundSource.h"

#include <cmath>

#include "Engine/Log.h"
#include "Engine/Time.h"
#include "Runtime/Exceptions.h"

namespace Engine {

void SoundSource::SetClip(Handle<SoundClip> clip) {
    Stop();
    clip_ = std::move(clip);
}

void SoundSource::SetVolume(float volume) {
    if (std::isnan(volume)) throw Runtime::ArgumentException("A sound source's volume must be a number.");
    volume_ = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

void SoundSource::Play() {
    startedOnce_ = true;
    if (!clip_) {
        Rewind();
        Log::Warning("Sound source on '" + (GetSceneObject() ? GetSceneObject()->Name() : std::string()) +
                     "' has no clip to play.");
        return;
    }
    playing_ = true;
    position_ = 0;
    startFrame_ = Time::FrameCount();
}

void SoundSource::Stop() { Rewind(); }

void SoundSource::Rewind() {
    playing_ = false;
    position_ = 0;
}

void SoundSource::OnCreated() {
    if (playOnCreation_ && clip_ && IsActiveAndEnabled()) Play();
}

void SoundSource::OnFirstFrame() {
    if (playOnCreation_ && !startedOnce_ && clip_) Play();
}

void SoundSource::OnFrame() {
    if (!playing_) return;
    if (!clip_) {
        Rewind();
        return;
    }
    if (startFrame_ == Time::FrameCount()) return;
    position_ += static_cast<double>(Time::UnscaledDeltaTime());
    const double length = static_cast<double>(clip_->Length());
    if (position_ < length) return;
    if (!loop_) {
        Rewind();
    } else {
        // An empty clip has nothing to wrap round: it loops standing at its start.
        position_ = length > 0 ? std::fmod(position_, length) : 0.0;
    }
}

}  // namespace Engine
