#pragma once
// A sound source: plays a clip on its scene object, optionally routed to a mixer group.
//
// There is no sound device: playback is a state that advances with the frames. While a source
// plays and is active and enabled, its per-frame callback moves the playback position on by the
// frame's unscaled time (sound does not slow down with the time scale). The frame in which Play
// is called does not count, so the position measures the frames that ran after the start. A source
// that is not active and enabled keeps playing but its position stands still. At the end of the
// clip a looping source wraps round; any other source stops and rewinds to the start.
#include "Engine/Content/AudioAssets.h"
#include "Engine/SceneObject.h"

namespace Engine {

// Plays one clip at a time. Linear volume from 0 to 1 (default 1), loop flag (default off),
// play-on-creation flag (default on), output mixer group (default none).
class SoundSource : public Behaviour {
public:
    SoundSource() = default;
    // A source created with a clip: with play-on-creation set it starts inside AddBehaviour when
    // its object is active.
    explicit SoundSource(Handle<SoundClip> clip) : clip_(std::move(clip)) {}

    // The clip, or empty (also once the clip has been destroyed).
    Handle<SoundClip> Clip() const { return clip_ ? clip_ : Handle<SoundClip>(); }
    // Sets the clip (empty: none). A playing source stops and rewinds; the clip plays at the next Play.
    void SetClip(Handle<SoundClip> clip);

    float Volume() const { return volume_; }
    // Sets the linear volume, clamped into [0, 1], at once, also while playing. Not-a-number is an
    // argument error and changes nothing.
    void SetVolume(float volume);

    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }

    // With the flag set, the source starts by itself once: at its creation when it has a clip and
    // its object is active, else at its first frame when it has a clip by then, unless Play was
    // called before.
    bool PlayOnCreation() const { return playOnCreation_; }
    void SetPlayOnCreation(bool playOnCreation) { playOnCreation_ = playOnCreation; }

    // The mixer group the source feeds, or empty (also once the mixer is gone).
    Handle<MixerGroup> OutputGroup() const { return output_ ? output_ : Handle<MixerGroup>(); }
    // Routes the source to `group` (empty: straight to the listener). Holding a group keeps its
    // mixer counted as in use.
    void SetOutputGroup(Handle<MixerGroup> group) { output_ = std::move(group); }

    // Plays the clip from its start (restarting it when it plays already). Without a clip it logs
    // a warning and nothing plays.
    void Play();
    // Stops and rewinds; nothing when not playing.
    void Stop();
    // True from Play until Stop, until a clip without loop has played to its end, or until the clip goes.
    bool IsPlaying() const { return playing_ && static_cast<bool>(clip_); }
    // Seconds into the clip; 0 when not playing.
    float PlaybackPosition() const { return IsPlaying() ? static_cast<float>(position_) : 0.0f; }

protected:
    void OnCreated() override;
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void Rewind();

    Handle<SoundClip> clip_;
    Handle<MixerGroup> output_;
    float volume_ = 1.0f;
    bool loop_ = false;
    bool playOnCreation_ = true;
    bool playing_ = false;
    bool startedOnce_ = false;  // Play ran at least once: play-on-creation has nothing left to do
    int startFrame_ = -1;       // the frame in which Play ran: its time was spent before the start
    double position_ = 0;
};

}  // namespace Engine
